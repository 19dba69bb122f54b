/*
 * Compares the command lines and session log records built from GameOptions and a WadList with
 * their exact expected text. A command grows in steps: a build function writes the program and its
 * basic switches, then the append functions add monsters, deathmatch, and a COM port or PWAD files
 * at the end. The tests chain these steps in small lambdas, since the order of the calls decides
 * the order of the switches. The log record is checked separately, with the command passed in as
 * plain text.
 */
#include "session/launch_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace session;

namespace {

// Marks are given as positions counted from 1, while the arrays count from 0: {1, 2} marks the
// entries at index 0 and 1. A position of 0 would wrap to a huge index.
content::WadList wadsMarked(const std::vector<std::string>& names, const std::vector<int>& marked) {
    content::WadList w;
    for (std::size_t i = 0; i < names.size(); ++i) w.wadNames[i] = names[i];
    for (int p : marked) w.wadMarked[static_cast<std::size_t>(p - 1)] = true;
    w.wadCount = static_cast<int>(names.size());
    return w;
}

// Shared start for the network cases: monsterOption 1 comes out as -RESPAWN and playType 2 as
// -DEATHMATCH. Callers get a copy and may change single fields.
GameOptions twoPlayerDeathmatch() {
    GameOptions o;
    o.playerCount = 2;
    o.networkSocket = 12345;
    o.episode = 2;
    o.startLevel = 3;
    o.skill = 3;
    o.monsterOption = 1;
    o.playType = 2;
    return o;
}

struct CommandCase {
    const char* what;
    // The cases' lambdas refer to the test's local options, so they may be called only while that
    // test is running.
    std::function<std::string()> build;
    std::string want;
};

TEST(LaunchCommands, EveryFormByteForByte) {
    const GameOptions start;
    GameOptions deathmatchSingle;
    deathmatchSingle.playType = 2;
    GameOptions negSocket = twoPlayerDeathmatch();
    // A minus sign takes the place of the blank before the number: 12345 gives "-PORT 12345", but
    // -5 gives "-PORT-5".
    negSocket.networkSocket = -5;
    GameOptions halfSocket = twoPlayerDeathmatch();
    // The socket can hold a fraction, and a value below one is written without its leading zero:
    // 0.5 gives "-PORT .5".
    halfSocket.networkSocket = 0.5f;
    GameOptions noMonsters;
    noMonsters.monsterOption = 2;
    GameOptions noMonstersDm = noMonsters;
    noMonstersDm.playType = 2;
    GameOptions recordNet;
    recordNet.playerCount = 3;
    recordNet.networkSocket = 7;

    // One player gets the DOOM form, any other count the IPXSETUP form with nodes and port. The
    // files are appended last, so -FILE and its names end the line.
    const auto launch = [](const GameOptions& o, const content::WadList& w = {}) {
        std::string c = o.playerCount == 1 ? buildSingleCommand(o) : buildNetworkCommand(o);
        return appendPwadFiles(appendDeathmatch(appendMonsterOption(c, o), o), w);
    };
    // The serial form takes no node count or socket from the options, so twoPlayerDeathmatch shows
    // neither 2 nor 12345 here. The port is written as given, 0 included.
    const auto modem = [](const GameOptions& o, int port) {
        return appendComPort(appendDeathmatch(appendMonsterOption(buildSerialCommand(o), o), o),
                             port);
    };
    // There is no deathmatch step in this chain, which is why playType 2 leaves no trace in a
    // recording command. The monster switch follows the demo name.
    const auto record = [](const GameOptions& o, const char* name) {
        return appendMonsterOption(buildRecordCommand(o, name), o);
    };

    const std::vector<CommandCase> cases{
        {"start values", [&] { return launch(start); }, "DOOM -DEVPARM -WARP 1 1 -SKILL 4"},
        {"two players, respawn, deathmatch", [&] { return launch(twoPlayerDeathmatch()); },
         "IPXSETUP -DEVPARM -NODES 2 -PORT 12345 -WARP 2 3 -SKILL 3 -RESPAWN -DEATHMATCH"},
        {"marked PWADs in position order",
         [&] {
             return launch(twoPlayerDeathmatch(), wadsMarked({"A.WAD", "B.WAD", "C.WAD"}, {1, 2}));
         },
         "IPXSETUP -DEVPARM -NODES 2 -PORT 12345 -WARP 2 3 -SKILL 3 -RESPAWN -DEATHMATCH -FILE "
         "A.WAD B.WAD"},
        {"only marked positions",
         [&] {
             return launch(start, wadsMarked({"A.WAD", "B.WAD", "C.WAD"}, {3}));
         },
         "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -FILE C.WAD"},
        {"listed but none marked", [&] { return launch(start, wadsMarked({"A.WAD"}, {})); },
         "DOOM -DEVPARM -WARP 1 1 -SKILL 4"},
        {"single player deathmatch", [&] { return launch(deathmatchSingle); },
         "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -DEATHMATCH"},
        {"negative socket", [&] { return buildNetworkCommand(negSocket); },
         "IPXSETUP -DEVPARM -NODES 2 -PORT-5 -WARP 2 3 -SKILL 3"},
        {"fractional socket", [&] { return buildNetworkCommand(halfSocket); },
         "IPXSETUP -DEVPARM -NODES 2 -PORT .5 -WARP 2 3 -SKILL 3"},
        {"modem game on COM2", [&] { return modem(start, 2); },
         "SERSETUP -DEVPARM -WARP 1 1 -SKILL 4 -COM 2"},
        {"modem game, port 0", [&] { return modem(twoPlayerDeathmatch(), 0); },
         "SERSETUP -DEVPARM -WARP 2 3 -SKILL 3 -RESPAWN -DEATHMATCH -COM 0"},
        {"record, no monsters", [&] { return record(noMonsters, "MYDEMO"); },
         "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -RECORD MYDEMO -NOMONSTERS"},
        {"record ignores deathmatch", [&] { return record(noMonstersDm, "MYDEMO"); },
         "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -RECORD MYDEMO -NOMONSTERS"},
        {"record with several players uses the network form",
         [&] { return record(recordNet, "NET"); },
         "IPXSETUP -DEVPARM -NODES 3 -PORT 7 -WARP 1 1 -SKILL 4 -RECORD NET"},
        {"playback", [&] { return buildPlaybackCommand("DEMO1"); },
         "DOOM -DEVPARM -PLAYDEMO DEMO1"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.build(), c.want) << c.what;
}

TEST(LaunchCommands, PwadListStopsAtWadCount) {
    // Names beyond the last listing's count are stale and never loaded.
    content::WadList w = wadsMarked({"A.WAD", "B.WAD"}, {2});
    // Index 5 is marked and named but lies beyond the count of 2. Only indexes 0 and 1 are looked
    // at, and of these only B.WAD is marked.
    w.wadMarked[5] = true;
    w.wadNames[5] = "OLD.WAD";
    EXPECT_EQ(appendPwadFiles("DOOM", w), "DOOM -FILE B.WAD");
    w.wadCount = 0;  // the picker has not been opened in this run
    EXPECT_EQ(appendPwadFiles("DOOM", w), "DOOM");
}

// With one player the record goes from the second Episode line straight to the console line.
TEST(SessionLogRecord, SinglePlayerHasNoTypeOfPlayLine) {
    const GameOptions start;
    EXPECT_EQ(sessionLogRecord(start, "DOOM -DEVPARM -WARP 1 1 -SKILL 4", "12-20-1994", "21:05:33",
                               "JOHN"),
              "-----------------------------\r\n"
              "DOOM Started on 12-20-1994 at 21:05:33\r\n"
              "DOOM -DEVPARM -WARP 1 1 -SKILL 4\r\n"
              "Network Port      : 0\r\n"
              "Number of players : 1\r\n"
              "Episode           : 1\r\n"
              "Level             : 1\r\n"
              "Episode           : 1\r\n"
              "JOHN at console\r\n");
}

// An empty user name still gets its line, which then begins with the blank before "at console".
// Changing playType from 2 to 1 changes only the wording after the colon.
TEST(SessionLogRecord, SeveralPlayersNameThePlayType) {
    GameOptions o = twoPlayerDeathmatch();
    const std::string dm = sessionLogRecord(o, "IPX", "01-02-1995", "08:00:00", "");
    EXPECT_EQ(dm,
              "-----------------------------\r\n"
              "DOOM Started on 01-02-1995 at 08:00:00\r\n"
              "IPX\r\n"
              "Network Port      : 12345\r\n"
              "Number of players : 2\r\n"
              "Episode           : 2\r\n"
              "Level             : 3\r\n"
              "Episode           : 2\r\n"
              "Type of Play      : DEATHMATCH\r\n"
              " at console\r\n");
    o.playType = 1;
    const std::string coop = sessionLogRecord(o, "IPX", "01-02-1995", "08:00:00", "");
    EXPECT_NE(coop.find("\r\nType of Play      : Co-Operative\r\n at console\r\n"),
              std::string::npos);
}

}  // namespace
