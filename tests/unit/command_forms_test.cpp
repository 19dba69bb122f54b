/*
 * Checks which launch command lines the predicates in command_forms accept, by feeding them
 * literal lines and lines put together by the session builders. The accepted and refused lists
 * work as a pair: many refused lines differ from an accepted one in a single detail, so together
 * they mark the edge of each rule. Two small helpers produce lines that are too long or too
 * dependent on number formatting to write out. The last test covers the narrower check for network
 * lines and the reading of add-on names from them.
 */
#include "multiplayer/command_forms.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/text.h"
#include "session/launch_commands.h"

using multiplayer::isGameCommand;

namespace {

// This must itself stay an accepted line, because withFiles builds on it. If it were not, the
// 100-file case would be refused for the wrong reason and no longer test the file limit.
const std::string single = "DOOM -DEVPARM -WARP 1 1 -SKILL 4";

// The single-player line with `count` add-on files F1.WAD, F2.WAD, ...
std::string withFiles(int count) {
    std::string line = single + " -FILE";
    // Each name brings its own leading space, so a count of 2 ends in "-FILE F1.WAD F2.WAD" with
    // single spaces throughout; a doubled space is among the refused forms. A count of 0 would
    // leave a bare "-FILE", which is refused too.
    for (int i = 1; i <= count; ++i) line += " F" + std::to_string(i) + ".WAD";
    return line;
}

// The network line with a socket as numberText writes it.
std::string withSocket(float socket) {
    // No space follows -PORT here because the number's text supplies that character: a blank for
    // 12345 gives "-PORT 12345", and the minus sign of -5 gives "-PORT-5".
    return "IPXSETUP -DEVPARM -NODES 2 -PORT" + platform::numberText(socket) +
           " -WARP 2 3 -SKILL 3";
}

TEST(GameCommandForms, EveryFormFragDeckBuildsIsAccepted) {
    // Order matters in these lines: the monster option comes before -DEATHMATCH, and -FILE or -COM
    // comes last. With -RECORD the demo name directly follows the skill, and a monster option may
    // come after it, while -DEATHMATCH or -FILE there is refused. In add-on names a tilde may
    // stand inside, as in MYWADS~1.WAD, but not first.
    const std::vector<std::string> accepted{
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -DEATHMATCH",
        "DOOM -DEVPARM -WARP 3 9 -SKILL 5 -NOMONSTERS -DEATHMATCH -FILE A.WAD B.WAD",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -FILE my_lvl-2.wad",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -FILE MYWADS~1.WAD",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -FILE doom.2.wad",
        "IPXSETUP -DEVPARM -NODES 2 -PORT 12345 -WARP 2 3 -SKILL 3 -RESPAWN -DEATHMATCH",
        "IPXSETUP -DEVPARM -NODES 2 -PORT 12345 -WARP 2 3 -SKILL 3 -RESPAWN -DEATHMATCH -FILE "
        "A.WAD B.WAD",
        "IPXSETUP -DEVPARM -NODES 2 -PORT-5 -WARP 2 3 -SKILL 3",
        "IPXSETUP -DEVPARM -NODES 2 -PORT .5 -WARP 2 3 -SKILL 3",
        "IPXSETUP -DEVPARM -NODES 4 -PORT 1.25 -WARP 3 9 -SKILL 1",
        "SERSETUP -DEVPARM -WARP 1 1 -SKILL 4",
        "SERSETUP -DEVPARM -WARP 1 1 -SKILL 4 -COM 2",
        "SERSETUP -DEVPARM -WARP 2 3 -SKILL 3 -RESPAWN -DEATHMATCH -COM 0",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -RECORD MYDEMO -NOMONSTERS",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -RECORD DEMO.LM",
        "IPXSETUP -DEVPARM -NODES 3 -PORT 7 -WARP 1 1 -SKILL 4 -RECORD NET",
        "DOOM -DEVPARM -PLAYDEMO DEMO1",
        "DOOM -DEVPARM -PLAYDEMO LONGDEMONAME",
        withFiles(99),  // as many as the picker lists
        // Typed sockets read as reals ("3E38", "1E-45") give the widest numbers.
        withSocket(std::numeric_limits<float>::max()),
        withSocket(-std::numeric_limits<float>::denorm_min()),
    };
    for (const auto& line : accepted) EXPECT_TRUE(isGameCommand(line)) << line;
}

TEST(GameCommandForms, TheBuildersOutputIsAccepted) {
    session::GameOptions o;
    o.playerCount = 2;
    // A negative socket takes the builder through the form where the minus sign directly follows
    // -PORT. The warp and skill numbers are not set here, so the defaults of the options have to
    // lie in the accepted ranges.
    o.networkSocket = -5;
    o.monsterOption = 2;
    o.playType = 2;
    content::WadList w;
    w.wadNames[0] = "E1.WAD";
    w.wadMarked[0] = true;
    w.wadCount = 1;
    // The calls nest in the order the parts must appear: network line, monster option, deathmatch,
    // files. Swapping the two inner appends would put -DEATHMATCH before -RESPAWN, an order the
    // refused list contains.
    const std::string net = session::appendPwadFiles(
        session::appendDeathmatch(session::appendMonsterOption(session::buildNetworkCommand(o), o),
                                  o),
        w);
    EXPECT_TRUE(isGameCommand(net)) << net;
    const std::string serial = session::appendComPort(session::buildSerialCommand(o), 2);
    EXPECT_TRUE(isGameCommand(serial)) << serial;
}

TEST(GameCommandForms, AnythingElseIsRefused) {
    // The number cases sit just outside the limits: warp 0, 4 and 10, skill 0 and 6, nodes 1 and
    // 5. The socket of 1 with 53 zeros exceeds the largest float, about 3.4E38. The last entry
    // needs its explicit length, since construction from the bare literal would stop at the
    // embedded null and leave the accepted 32-character line; 32 characters, the null, 8 more and
    // the literal's own terminator make 42.
    const std::vector<std::string> refused{
        "",
        "SETUP",
        "DOOM",
        "doom -DEVPARM -WARP 1 1 -SKILL 4",
        "COMMAND /C DEL *.*",
        "sh -c reboot",
        "DOOM2 -DEVPARM -WARP 1 1 -SKILL 4",
        "DOOM; rm -rf /",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4; rm -rf /",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4 && reboot",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4 | mail x",
        "DOOM -FILE ../x",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -FILE ../x.WAD",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -FILE A/../HANGAR2.WAD",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -FILE A.WAD B/C.WAD",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -RECORD A/../X",
        "DOOM -DEVPARM -PLAYDEMO DEMOS/../../X",
        withFiles(100),
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -FILE /etc/x.WAD",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -FILE C:\\x.WAD",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -FILE `reboot`.WAD",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -FILE $(reboot).WAD",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -FILE A.WAD>OUT",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4 > /dev/null",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4 <IN",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -FILE \"A B.WAD\"",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -FILE",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -FILE A.WAD  B.WAD",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -FILE A.WAD -CONFIG",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -FILE A.EXE",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -FILE .WAD",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -FILE ..WAD",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -FILE ~X.WAD",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -FILE A!.WAD",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -FILE A*.WAD",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -CONFIG X",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -NET 1",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4 ",
        " DOOM -DEVPARM -WARP 1 1 -SKILL 4",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4\r\n",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -COM 2",
        "DOOM -DEVPARM -WARP 1 -SKILL 4",
        "DOOM -DEVPARM -WARP 1 1 -SKILL",
        "DOOM -DEVPARM -WARP 1x 1 -SKILL 4",
        "DOOM -DEVPARM -WARP 1. 1 -SKILL 4",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -RESPAWN -NOMONSTERS",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -DEATHMATCH -RESPAWN",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -RECORD ../../home/x",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -RECORD -FILE",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -RECORD X -DEATHMATCH",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -RECORD X -FILE A.WAD",
        "DOOM -DEVPARM -PLAYDEMO ",
        "DOOM -DEVPARM -PLAYDEMO DEMO1 -FILE A.WAD",
        "DOOM -DEVPARM -PLAYDEMO /tmp/x",
        "DOOM -DEVPARM -PLAYDEMO D\xE9MO",
        "IPXSETUP -DEVPARM -WARP 1 1 -SKILL 4",
        "IPXSETUP -DEVPARM -NODES 2 -PORT 1 -WARP 1 1 -SKILL 4 -COM 2",
        "SERSETUP -DEVPARM -WARP 1 1 -SKILL 4 -COM ",
        "SERSETUP -DEVPARM -WARP 1 1 -SKILL 4 -COM 06",
        "SERSETUP -DEVPARM -WARP 1 1 -SKILL 4 -COM 12",
        "SERSETUP -DEVPARM -WARP 1 1 -SKILL 4 -COM 2; reboot",
        "SERSETUP -DEVPARM -WARP 1 1 -SKILL 4 -FILE A.WAD",
        "SERSETUP -DEVPARM -WARP 1 1 -SKILL 4 -RECORD X",
        "ATDT5551234 DOOM -DEVPARM -WARP 1 1 -SKILL 4",
        // Numbers outside what the screen can choose.
        "IPXSETUP -DEVPARM -NODES 4 -PORT 1.25 -WARP-1 .5 -SKILL 16123460000",
        "DOOM -DEVPARM -WARP 0 1 -SKILL 4",
        "DOOM -DEVPARM -WARP 4 1 -SKILL 4",
        "DOOM -DEVPARM -WARP 1 10 -SKILL 4",
        "DOOM -DEVPARM -WARP 1 01 -SKILL 4",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 6",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 0",
        "DOOM -DEVPARM -WARP 1 1 -SKILL 4.5",
        "SERSETUP -DEVPARM -WARP 9 9 -SKILL 99",
        "IPXSETUP -DEVPARM -NODES 0 -PORT 7 -WARP 1 1 -SKILL 4",
        "IPXSETUP -DEVPARM -NODES 1 -PORT 7 -WARP 1 1 -SKILL 4 -RECORD NET",
        "IPXSETUP -DEVPARM -NODES 5 -PORT 7 -WARP 1 1 -SKILL 4",
        "IPXSETUP -DEVPARM -NODES 2.5 -PORT 7 -WARP 1 1 -SKILL 4",
        // A socket only in the one form numberText writes.
        "IPXSETUP -DEVPARM -NODES 2 -PORT 01 -WARP 1 1 -SKILL 4",
        "IPXSETUP -DEVPARM -NODES 2 -PORT 0.5 -WARP 1 1 -SKILL 4",
        "IPXSETUP -DEVPARM -NODES 2 -PORT 1.50 -WARP 1 1 -SKILL 4",
        "IPXSETUP -DEVPARM -NODES 2 -PORT 7.0 -WARP 1 1 -SKILL 4",
        "IPXSETUP -DEVPARM -NODES 2 -PORT-0 -WARP 1 1 -SKILL 4",
        "IPXSETUP -DEVPARM -NODES 2 -PORT 1.2345678 -WARP 1 1 -SKILL 4",
        "IPXSETUP -DEVPARM -NODES 2 -PORT 1" + std::string(53, '0') + " -WARP 1 1 -SKILL 4",
        std::string("DOOM -DEVPARM -WARP 1 1 -SKILL 4\0; reboot", 42),
    };
    for (const auto& line : refused) EXPECT_FALSE(isGameCommand(line)) << line;
}

// The quick-net check is stricter than isGameCommand: the plain DOOM and SERSETUP lines below pass
// there but must fail here, and so must a network line that records a demo.
TEST(GameCommandForms, OnlyTheQuickNetSendsFormReachesAWaitingPlayer) {
    const std::string net = "IPXSETUP -DEVPARM -NODES 2 -PORT 12345 -WARP 2 3 -SKILL 3";
    for (const std::string& line : {net, net + " -RESPAWN -DEATHMATCH -FILE A.WAD B.WAD"}) {
        EXPECT_TRUE(multiplayer::isQuickNetCommand(line)) << line;
    }
    // The literals are wrapped in std::string because a braced list in a range-for needs one
    // element type; mixing bare literals with the concatenated strings would not compile.
    for (const std::string& line :
         {std::string("DOOM -DEVPARM -WARP 1 1 -SKILL 4"), net + " -RECORD NET",
          std::string("SERSETUP -DEVPARM -WARP 1 1 -SKILL 4"), net + " -FILE ../X.WAD",
          net + "; reboot"}) {
        EXPECT_FALSE(multiplayer::isQuickNetCommand(line)) << line;
    }
    // Names come back in the order written, without the -FILE switch. The parentheses around the
    // expected vector keep the macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(multiplayer::addOnFileNames(net + " -DEATHMATCH -FILE A.WAD B.WAD"),
              (std::vector<std::string>{"A.WAD", "B.WAD"}));
    // A line without -FILE yields an empty list rather than a failure.
    EXPECT_TRUE(multiplayer::addOnFileNames(net + " -DEATHMATCH").empty());
}

}  // namespace
