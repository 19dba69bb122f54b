/*
 * Checks the small file that carries a command line, a password and an optional game key from one
 * program to the next. The tests write packets through the rig's files and compare the exact
 * bytes, then go back through the parser, the inspector and the file reader. The parser throws on
 * too few fields, while inspecting and reading report a state instead. The hand-over tests follow
 * the same packet through the environment as well, and check what is left behind when the chain
 * fails.
 */
#include "multiplayer/quicknet_packet.h"

#include <gtest/gtest.h>

#include "multiplayer/hand_over.h"
#include "platform/failure.h"
#include "platform/testing/doubles.h"

using multiplayer::QuickNetPacket;

namespace {

// GoogleTest builds this fixture anew for each test, so each has its own Rig and no test may count
// on a packet written by another.
struct QuickNetPacketTest : ::testing::Test {
    platform::testing::Rig rig;
};

// The 32 lowercase hex digits of the bytes 0 to 15. They are also the first sixteen bytes of the
// counting random source, so this one string serves as sample key and as expected result.
const std::string key = "000102030405060708090a0b0c0d0e0f";

// The whole file is compared, so the quotes, the comma and the closing CR LF are all part of the
// format. A packet without a key gets no third field at all, not even an empty pair of quotes.
TEST_F(QuickNetPacketTest, WritesExactlyOneQuotedLine) {
    multiplayer::writeQuickNetPacket(*rig.files, "QUICKNET.DAT",
                                     {"DOOM -DEVPARM -WARP 1 1 -SKILL 4", "-NONE-"});
    EXPECT_EQ(rig.read("QUICKNET.DAT"), "\"DOOM -DEVPARM -WARP 1 1 -SKILL 4\",\"-NONE-\"\r\n");
    // The key is a third field, after the two every reader takes.
    multiplayer::writeQuickNetPacket(*rig.files, "QUICKNET.DAT",
                                     {"IPXSETUP -DEVPARM", "-NONE-", key});
    EXPECT_EQ(rig.read("QUICKNET.DAT"), "\"IPXSETUP -DEVPARM\",\"-NONE-\",\"" + key + "\"\r\n");
}

// Each key takes sixteen bytes and the source counts on between calls, so the second key starts at
// 10 hex.
TEST(GameKey, HexOfSixteenRandomBytes) {
    platform::testing::CountingRandomBytes random;
    EXPECT_EQ(multiplayer::makeGameKey(random), key);
    EXPECT_EQ(multiplayer::makeGameKey(random), "101112131415161718191a1b1c1d1e1f");
    // Bytes with the top bit set must still give exactly two digits each; the sixteen from f0 end
    // on ff.
    random.next = 0xf0;
    EXPECT_EQ(multiplayer::makeGameKey(random), "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
    EXPECT_TRUE(multiplayer::isGameKey(key));
    // In order: nothing, 31 digits, 33 digits, capital letters, a letter past f, and 32 characters
    // of which the last is a space. Length alone is therefore not enough.
    for (const std::string& bad :
         std::vector<std::string>{"", key.substr(1), key + "0", "000102030405060708090A0B0C0D0E0F",
                                  "000102030405060708090a0b0c0d0e0g", std::string(31, '0') + " "}) {
        EXPECT_FALSE(multiplayer::isGameKey(bad)) << bad;
    }
}

TEST_F(QuickNetPacketTest, TheHandOverGivesGameHopTheCommandAndKeyInItsEnvironment) {
    const QuickNetPacket packet{"IPXSETUP -DEVPARM -NODES 2 -PORT 1 -WARP 1 1 -SKILL 4", "PW", key};
    // The process double throws ChainRecorded where a real chain would leave this program. The
    // throw is the expected way out, so it is swallowed and the checks go on below.
    try {
        multiplayer::handOverToGameHop(*rig.files, *rig.processes, "QUICKNET.DAT", packet,
                                       "GAMEHOP");
    } catch (const platform::testing::ChainRecorded&) {
    }
    // The packet file is written as well as the environment, and it carries all three fields.
    EXPECT_EQ(multiplayer::parseQuickNetPacket(rig.read("QUICKNET.DAT")), packet);
    EXPECT_EQ(rig.processes->handed,
              (platform::EnvironmentValues{{"FRAGDECK_HANDED_COMMAND", packet.commandLine},
                                           {"FRAGDECK_HANDED_KEY", key}}));

    // What GameHop takes back out, leaving nothing for what it starts.
    for (const auto& [name, value] : rig.processes->handed) rig.env.vars[name] = value;
    // This name is not among the values handed over, yet the environment must be empty after the
    // take, so takeHandedGame has to remove it too.
    rig.env.vars["FRAGDECK_GAME_KEY"] = key;
    EXPECT_EQ(multiplayer::takeHandedGame(rig.env),
              (multiplayer::HandedGame{packet.commandLine, key}));
    EXPECT_TRUE(rig.env.vars.empty());
    // The values can be taken just once. A second call gives no game at all, not one with empty
    // fields.
    EXPECT_EQ(multiplayer::takeHandedGame(rig.env), std::nullopt);
    // A key of another form is dropped; the command still runs.
    rig.env.vars = {{"FRAGDECK_HANDED_COMMAND", "DOOM"}, {"FRAGDECK_HANDED_KEY", "-K"}};
    EXPECT_EQ(multiplayer::takeHandedGame(rig.env), (multiplayer::HandedGame{"DOOM", ""}));
}

// An empty password is still written as a pair of quotes. Without them the line would hold one
// field and would read back as fewerThanTwo.
TEST_F(QuickNetPacketTest, EmptyPasswordRoundTrips) {
    multiplayer::writeQuickNetPacket(*rig.files, "QUICKNET.DAT", {"SERSETUP -COM 2", ""});
    EXPECT_EQ(rig.read("QUICKNET.DAT"), "\"SERSETUP -COM 2\",\"\"\r\n");
    const multiplayer::PacketReading reading =
        multiplayer::readQuickNetPacket(*rig.files, "QUICKNET.DAT");
    EXPECT_EQ(reading.state, multiplayer::PacketState::complete);
    EXPECT_EQ(reading.packet, (QuickNetPacket{"SERSETUP -COM 2", ""}));
}

// The first packet is the longer one, so a write that did not cut the file down would leave its
// tail behind the DOOM line.
TEST_F(QuickNetPacketTest, SecondWriteReplacesTheFirst) {
    multiplayer::writeQuickNetPacket(
        *rig.files, "QUICKNET.DAT",
        {"IPXSETUP -DEVPARM -NODES 2 -PORT 1 -WARP 1 1 -SKILL 4 -FILE A.WAD", "PW"});
    multiplayer::writeQuickNetPacket(*rig.files, "QUICKNET.DAT", {"DOOM", "-NONE-"});
    EXPECT_EQ(rig.read("QUICKNET.DAT"), "\"DOOM\",\"-NONE-\"\r\n");
}

// Nothing puts in a missing separator: F:\NET followed directly by the file name is one file,
// NETQUICKNET.DAT, in the root of the drive.
TEST_F(QuickNetPacketTest, PathWithAndWithoutTrailingBackslash) {
    const auto drive = rig.mapDrive('F');
    std::filesystem::create_directories(drive / "NET");
    multiplayer::writeQuickNetPacket(*rig.files, "F:\\NET\\QUICKNET.DAT", {"A", "B"});
    EXPECT_TRUE(std::filesystem::exists(drive / "NET" / "QUICKNET.DAT"));
    multiplayer::writeQuickNetPacket(*rig.files, "F:\\NETQUICKNET.DAT", {"A", "B"});
    EXPECT_TRUE(std::filesystem::exists(drive / "NETQUICKNET.DAT"));
}

TEST(QuickNetPacketParse, ListInputRules) {
    // Commas inside a quoted command are kept.
    EXPECT_EQ(multiplayer::parseQuickNetPacket("\"DOOM -X 1,2\",\"-NONE-\"\r\n"),
              (QuickNetPacket{"DOOM -X 1,2", "-NONE-"}));
    // A hand-edited file: unquoted fields, one per line, bare LF.
    EXPECT_EQ(multiplayer::parseQuickNetPacket("DOOM -DEVPARM  \nSECRET\n"),
              (QuickNetPacket{"DOOM -DEVPARM", "SECRET"}));
    // The key is the third field of the line; one on a later line is no key.
    EXPECT_EQ(multiplayer::parseQuickNetPacket("\"IPX\",\"PW\",\"" + key + "\"\r\n"),
              (QuickNetPacket{"IPX", "PW", key}));
    // The second field may come from a later line, as SECRET does above, but the third may not.
    // The result equals a packet whose key was left empty.
    EXPECT_EQ(multiplayer::parseQuickNetPacket("\"IPX\",\"PW\"\r\n\"" + key + "\"\r\n"),
              (QuickNetPacket{"IPX", "PW"}));
}

TEST(QuickNetPacketParse, FewerThanTwoFieldsIsInputPastEnd) {
    // An empty file, one field alone and a blank line all fall short of two fields. Parsing must
    // throw for each; ADD_FAILURE only records the miss, so the loop still tries the others.
    for (const char* content : {"", "\"DOOM -DEVPARM\"\r\n", "\r\n"}) {
        try {
            multiplayer::parseQuickNetPacket(content);
            ADD_FAILURE() << "read past the end of: " << content;
        } catch (const platform::Failure& f) {
            EXPECT_EQ(f.number, platform::inputPastEndOfFile);
        }
    }
}

TEST(QuickNetPacketInspect, TellsWholePacketsFromPartAndDamagedOnes) {
    using multiplayer::PacketState;
    // A line feed alone ends a packet, but a carriage return alone does not, since its line feed
    // may still be on the way. A quote left open in the first field counts as too few fields, and
    // one byte over maxPacketBytes is already too long.
    const struct {
        std::string content;
        PacketState state;
    } cases[]{
        {"\"IPXSETUP -DEVPARM\",\"PW\"\r\n", PacketState::complete},
        {"\"IPXSETUP -DEVPARM\",\"\"\n", PacketState::complete},
        // Still being written: the second field has begun, the line end is missing.
        {"\"IPXSETUP -DEVPARM\",\"P", PacketState::unended},
        {"\"IPXSETUP -DEVPARM\",\"PW\"\r", PacketState::unended},
        {"\"IPXSETUP -DEV", PacketState::fewerThanTwo},
        {"", PacketState::fewerThanTwo},
        {std::string(multiplayer::maxPacketBytes + 1, 'A'), PacketState::tooLong},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(multiplayer::inspectQuickNetPacket(c.content).state, c.state)
            << c.content.substr(0, 40);
    }
    // The longest command FragDeck builds, with 99 add-on names, is a packet.
    std::string longest =
        "IPXSETUP -DEVPARM -NODES 4 -PORT-1234567 -WARP 3 9 -SKILL 5 -NOMONSTERS "
        "-DEATHMATCH -FILE";
    // Each name adds 255 characters (a space, 250 letters and .WAD), so 99 of them make 25,245
    // before the options are counted. maxPacketBytes has to leave room for that.
    for (int i = 0; i < 99; ++i) longest += " " + std::string(250, 'W') + ".WAD";
    const auto reading =
        multiplayer::inspectQuickNetPacket(multiplayer::formatQuickNetPacket({longest, "SEVENCH"}));
    EXPECT_EQ(reading.state, multiplayer::PacketState::complete);
    EXPECT_EQ(reading.packet.commandLine, longest);
}

TEST_F(QuickNetPacketTest, AHugeSparseFileIsReadOnlyAsFarAsTheLimit) {
    // A file anyone on the network could plant: 2 GB of nothing.
    const auto path = rig.gameDir / "QUICKNET.DAT";
    // The file must exist before resize_file can extend it. The added part reads as zeros, and a
    // reader that took in the whole file would need 2,000,000,000 bytes of memory.
    rig.write("QUICKNET.DAT", "");
    std::filesystem::resize_file(path, 2'000'000'000);
    const auto reading = multiplayer::readQuickNetPacket(*rig.files, "QUICKNET.DAT");
    EXPECT_EQ(reading.state, multiplayer::PacketState::tooLong);
}

TEST_F(QuickNetPacketTest, AFailedChainRemovesOurPacketButKeepsAMastersOne) {
    // With no chain targets left, the chain fails with fileNotFound instead of ending in
    // ChainRecorded.
    rig.processes->chainTargets.clear();
    const QuickNetPacket packet{"DOOM -DEVPARM -WARP 1 1 -SKILL 4", "-NONE-"};
    // removePacket goes first, so the second pass starts without a file; finding one afterwards
    // shows that this pass wrote it and kept it.
    for (const auto onFailure :
         {multiplayer::OnChainFailure::removePacket, multiplayer::OnChainFailure::keepPacket}) {
        try {
            multiplayer::handOverToGameHop(*rig.files, *rig.processes, "QUICKNET.DAT", packet,
                                           "GAMEHOP", onFailure);
        } catch (const platform::Failure& f) {
            EXPECT_EQ(f.number, platform::fileNotFound);
        }
        EXPECT_EQ(rig.has("QUICKNET.DAT"), onFailure == multiplayer::OnChainFailure::keepPacket);
    }
}

}  // namespace
