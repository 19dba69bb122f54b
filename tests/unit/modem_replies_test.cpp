// The pure pieces of the modem link: reply matching, the bounded receive
// buffer, and the parameters an answering machine takes and checks.
#include "multiplayer/modem_replies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "multiplayer/command_forms.h"
#include "session/launch_commands.h"

namespace {

using namespace std::string_literals;

using multiplayer::InitReply;
using multiplayer::ReceiveBuffer;

TEST(ModemReplies, ErrorWinsOverOkInOneLine) {
    const struct {
        std::string line;
        InitReply reply;
    } cases[] = {
        {"OK", InitReply::ok},
        {"ERROR", InitReply::error},
        {"OK ERROR", InitReply::error},
        {"ERROR OK", InitReply::error},
        {"AT&K0&M0&H0&N6&B0&I0&R1", InitReply::other},  // the modem's echo
        {"", InitReply::other},
        {"ok", InitReply::other},  // letter case as given
    };
    for (const auto& c : cases) EXPECT_EQ(multiplayer::initReply(c.line), c.reply) << c.line;
}

TEST(ReceiveBuffer, EmptyingAfterAMessageKeepsOnlyWhatCameAfterItsLine) {
    const struct {
        std::string arrived, recognised, left;
    } cases[] = {
        // RING and CONNECT in one piece: CONNECT is acted on and nothing stays.
        {"RING\r\nCONNECT 9600\r\n", "CONNECT", ""},
        // A line that has not ended yet goes whole.
        {"CONNECT 96", "CONNECT", ""},
        // The dial echo and the connection in one piece: the connection is still seen.
        {"ATDT5551234\r\r\nCONNECT 9600\r\n", "ATD", "CONNECT 9600\r\n"},
        // The identification and the parameters in one piece: the parameters stay.
        {"--!FRDKINIT!--\rSERSETUP -DEVPARM -WARP 1 1 -SKILL 4\0\r"s, "--!FRDKINIT!--",
         "SERSETUP -DEVPARM -WARP 1 1 -SKILL 4\0\r"s},
        {"no message here", "RING", "no message here"},
    };
    for (const auto& c : cases) {
        ReceiveBuffer b;
        b.append(c.arrived);
        b.consumeThrough(c.recognised);
        EXPECT_EQ(b.text(), c.left) << c.arrived;
    }
}

TEST(ReceiveBuffer, EndlessBytesWithoutByteZeroKeepTheNewestPart) {
    ReceiveBuffer b;
    b.assign("OK");
    for (int i = 0; i < 1000; ++i) b.append(std::string(1000, static_cast<char>('a' + i % 26)));
    EXPECT_EQ(b.text().size(), ReceiveBuffer::limit);
    EXPECT_EQ(b.text().back(), static_cast<char>('a' + 999 % 26));
    EXPECT_FALSE(multiplayer::receivedParameters(b));

    // One huge piece is cut the same way.
    b.append(std::string(3 * ReceiveBuffer::limit, 'x') + "tail");
    EXPECT_EQ(b.text().size(), ReceiveBuffer::limit);
    EXPECT_TRUE(b.text().ends_with("xtail"));
}

TEST(ReceiveBuffer, ParametersAreCollectedUntilByteZero) {
    ReceiveBuffer b;
    b.append("SERSETUP -DEVPARM -WA");
    EXPECT_FALSE(multiplayer::receivedParameters(b));
    b.append("RP 2 3 -SKILL 3");
    EXPECT_FALSE(multiplayer::receivedParameters(b));
    // The line end after byte 0 is not part of the command line.
    b.append(std::string(" -RESPAWN\0\r", 11));
    EXPECT_EQ(multiplayer::receivedParameters(b), "SERSETUP -DEVPARM -WARP 2 3 -SKILL 3 -RESPAWN");
}

TEST(CheckedParameters, OnlyTheSerialGameFormIsHandedOn) {
    const struct {
        std::string received;
        std::optional<std::string> handedOn;
    } cases[] = {
        {"SERSETUP -DEVPARM -WARP 1 1 -SKILL 4", "SERSETUP -DEVPARM -WARP 1 1 -SKILL 4"},
        {"  SERSETUP -DEVPARM -WARP 3 9 -SKILL 5 -NOMONSTERS -DEATHMATCH ",
         "SERSETUP -DEVPARM -WARP 3 9 -SKILL 5 -NOMONSTERS -DEATHMATCH"},
        // The identification's line end, when it came after its text was emptied.
        {"\r\nSERSETUP -DEVPARM -WARP 2 3 -SKILL 1 -RESPAWN",
         "SERSETUP -DEVPARM -WARP 2 3 -SKILL 1 -RESPAWN"},
        {"SERSETUP -DEVPARM -WARP 1 1 -SKILL 4 -COM 2", std::nullopt},  // the port is ours to add
        {"SERSETUP -DEVPARM -WARP 4 1 -SKILL 4", std::nullopt},
        {"SERSETUP -DEVPARM -WARP 1 10 -SKILL 4", std::nullopt},
        {"SERSETUP -DEVPARM -WARP 1 0 -SKILL 4", std::nullopt},
        {"SERSETUP -DEVPARM -WARP 1 1 -SKILL 6", std::nullopt},
        {"SERSETUP -DEVPARM -WARP 1 1 -SKILL .5", std::nullopt},
        {"SERSETUP -DEVPARM -WARP 1 1 -SKILL 4 -DEATHMATCH -RESPAWN", std::nullopt},
        {"SERSETUP -DEVPARM -WARP 1 1 -SKILL 4 -RESPAWN -NOMONSTERS", std::nullopt},
        {"SERSETUP -DEVPARM -WARP 1 1 -SKILL 4  -DEATHMATCH", std::nullopt},
        {"SERSETUP -DEVPARM -WARP 1 1 -SKILL 4 -FILE EVIL.WAD", std::nullopt},
        {"SERSETUP -DEVPARM -WARP 1 1 -SKILL 4;sh", std::nullopt},
        {"SERSETUP -DEVPARM -WARP 1 1 -SKILL 4\rDOOM", std::nullopt},
        {"DOOM -DEVPARM -WARP 1 1 -SKILL 4", std::nullopt},
        {"IPXSETUP -DEVPARM -NODES 2 -PORT 1 -WARP 1 1 -SKILL 4", std::nullopt},
        {"OKSERSETUP -DEVPARM -WARP 1 1 -SKILL 4", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(multiplayer::checkedParameters(c.received), c.handedOn) << c.received;
}

TEST(CheckedParameters, EveryGameTheCallerBuildsPasses) {
    for (int episode = 1; episode <= 3; ++episode) {
        for (int level = 1; level <= 9; ++level) {
            for (int skill = 1; skill <= 5; ++skill) {
                for (int monsters = 0; monsters <= 2; ++monsters) {
                    for (int play = 1; play <= 2; ++play) {
                        session::GameOptions o;
                        o.episode = episode;
                        o.startLevel = level;
                        o.skill = skill;
                        o.monsterOption = monsters;
                        o.playType = play;
                        const std::string sent = session::appendDeathmatch(
                            session::appendMonsterOption(session::buildSerialCommand(o), o), o);
                        ASSERT_TRUE(multiplayer::isSerialGameParameters(sent)) << sent;
                        // What the answering side hands over is still a game command.
                        ASSERT_TRUE(multiplayer::isGameCommand(session::appendComPort(sent, 2)));
                    }
                }
            }
        }
    }
}

}  // namespace
