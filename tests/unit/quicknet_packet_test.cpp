#include "multiplayer/quicknet_packet.h"

#include <gtest/gtest.h>

#include "platform/failure.h"
#include "platform/testing/doubles.h"

using multiplayer::QuickNetPacket;

namespace {

struct QuickNetPacketTest : ::testing::Test {
    platform::testing::Rig rig;
};

TEST_F(QuickNetPacketTest, WritesExactlyOneQuotedLine) {
    multiplayer::writeQuickNetPacket(*rig.files, "QUICKNET.DAT",
                                     {"DOOM -DEVPARM -WARP 1 1 -SKILL 4", "-NONE-"});
    EXPECT_EQ(rig.read("QUICKNET.DAT"), "\"DOOM -DEVPARM -WARP 1 1 -SKILL 4\",\"-NONE-\"\r\n");
}

TEST_F(QuickNetPacketTest, EmptyPasswordRoundTrips) {
    multiplayer::writeQuickNetPacket(*rig.files, "QUICKNET.DAT", {"SERSETUP -COM 2", ""});
    EXPECT_EQ(rig.read("QUICKNET.DAT"), "\"SERSETUP -COM 2\",\"\"\r\n");
    EXPECT_EQ(multiplayer::readQuickNetPacket(*rig.files, "QUICKNET.DAT"),
              (QuickNetPacket{"SERSETUP -COM 2", ""}));
}

TEST_F(QuickNetPacketTest, SecondWriteReplacesTheFirst) {
    multiplayer::writeQuickNetPacket(
        *rig.files, "QUICKNET.DAT",
        {"IPXSETUP -DEVPARM -NODES 2 -PORT 1 -WARP 1 1 -SKILL 4 -FILE A.WAD", "PW"});
    multiplayer::writeQuickNetPacket(*rig.files, "QUICKNET.DAT", {"DOOM", "-NONE-"});
    EXPECT_EQ(rig.read("QUICKNET.DAT"), "\"DOOM\",\"-NONE-\"\r\n");
}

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
}

TEST(QuickNetPacketParse, FewerThanTwoFieldsIsInputPastEnd) {
    for (const char* content : {"", "\"DOOM -DEVPARM\"\r\n", "\r\n"}) {
        try {
            multiplayer::parseQuickNetPacket(content);
            ADD_FAILURE() << "read past the end of: " << content;
        } catch (const platform::Failure& f) {
            EXPECT_EQ(f.number, platform::inputPastEndOfFile);
        }
    }
}

}  // namespace
