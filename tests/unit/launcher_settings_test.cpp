/*
 * Checks how the launcher settings pass between the text of FRAGDECK.DAT and a LauncherSettings
 * value. The tests start from an empty rig or a hand-written file, load, sometimes change fields
 * and save, and then compare the struct or the exact bytes of the file. Two kinds of value are
 * told apart: the six stored fields, and the path and port number worked out from them. The rig is
 * the one thing a load and a later save share, so each test makes its own.
 */
#include "settings/launcher_settings.h"

#include <gtest/gtest.h>

#include "platform/failure.h"
#include "platform/testing/doubles.h"

namespace {

using settings::LauncherSettings;

// The stored order is common directory, init string, hangup string, port, dial command, modem
// name. Position alone tells the fields apart.
const std::string defaultLine =
    "\"C:\\\",\"AT&K0&M0&H0&N6&B0&I0&R1\",\"ATZH0\",\"COM2:\",\"ATDT5551234\","
    "\"US ROBOTICS SPORTSTER 14.4K\"\r\n";

using platform::testing::failureOf;

TEST(LauncherSettings, FirstStartCreatesTheDefaultLineAndLoadsTheDefaults) {
    platform::testing::Rig rig;
    // Loading alone has to write the missing file, as no save is called here.
    const LauncherSettings s = settings::loadSettings(*rig.files);
    EXPECT_EQ(rig.read("FRAGDECK.DAT"), defaultLine);
    const LauncherSettings defaults;
    EXPECT_EQ(s.commonDirectory, defaults.commonDirectory);
    EXPECT_EQ(s.currentModemName, "US ROBOTICS SPORTSTER 14.4K");
    EXPECT_EQ(s.serialSpeed, "9600");
    EXPECT_EQ(s.quickNetPath, "C:\\QUICKNET.DAT");
    EXPECT_EQ(s.comPortNumber, 2);
}

TEST(LauncherSettings, HandEditedLayoutsLoadTheSameValues) {
    // The same six values as one quoted record, one quoted field per line, bare lines, and a bare
    // record with blanks around ATH and a lone line feed at the end.
    const std::vector<std::string> files{
        "\"D:\\NET\\\",\"ATZ\",\"ATH\",\"COM1:\",\"ATDT123\",\"MY MODEM\"\r\n",
        "\"D:\\NET\\\"\r\n\"ATZ\"\r\n\"ATH\"\r\n\"COM1:\"\r\n\"ATDT123\"\r\n\"MY MODEM\"\r\n",
        "D:\\NET\\\r\nATZ\r\nATH\r\nCOM1:\r\nATDT123\r\nMY MODEM\r\n",
        "D:\\NET\\,ATZ,  ATH  ,COM1:,ATDT123,MY MODEM\n",
    };
    for (const std::string& content : files) {
        platform::testing::Rig rig;
        rig.write("FRAGDECK.DAT", content);
        const LauncherSettings s = settings::loadSettings(*rig.files);
        EXPECT_EQ(s.commonDirectory, "D:\\NET\\") << content;
        EXPECT_EQ(s.modemInitString, "ATZ") << content;
        EXPECT_EQ(s.modemHangupString, "ATH") << content;
        EXPECT_EQ(s.comPortDevice, "COM1:") << content;
        EXPECT_EQ(s.dialerCommand, "ATDT123") << content;
        EXPECT_EQ(s.currentModemName, "MY MODEM") << content;
        EXPECT_EQ(s.comPortNumber, 1) << content;
    }
}

TEST(LauncherSettings, ThreeFieldsAreInputPastEndOfFile) {
    platform::testing::Rig rig;
    rig.write("FRAGDECK.DAT", "\"C:\\\",\"ATZ\",\"ATZH0\"\r\n");
    EXPECT_EQ(failureOf([&] { settings::loadSettings(*rig.files); }), platform::inputPastEndOfFile);
}

TEST(LauncherSettings, EmptyFieldGivesAnEmptySetting) {
    {
        // An empty last field that a line end ends right after its comma.
        platform::testing::Rig rig;
        // The sixth field exists but is empty, so this load succeeds where a file with too few
        // fields fails.
        rig.write("FRAGDECK.DAT", "C:\\,AT,ATZ,COM1:,ATDT1,\r\n");
        const LauncherSettings s = settings::loadSettings(*rig.files);
        EXPECT_EQ(s.dialerCommand, "ATDT1");
        EXPECT_EQ(s.currentModemName, "");
    }
    platform::testing::Rig rig;
    rig.write("FRAGDECK.DAT", "\"\",\"ATZ\",\"ATZH0\",\"COM2:\",\"ATDT\",\"X\"\r\n");
    const LauncherSettings s = settings::loadSettings(*rig.files);
    EXPECT_EQ(s.commonDirectory, "");
    // With an empty directory the derived paths are bare file names, without a leading backslash.
    EXPECT_EQ(s.quickNetPath, "QUICKNET.DAT");
    EXPECT_EQ(settings::sessionLogPathOf(s.commonDirectory), "DOOM.LOG");
}

TEST(LauncherSettings, SaveRecomputesTheDerivedValues) {
    platform::testing::Rig rig;
    LauncherSettings s = settings::loadSettings(*rig.files);
    s.commonDirectory = "F:\\GAMES";
    s.comPortDevice = "COM3:";
    settings::saveSettings(s, *rig.files);
    // The directory and the file name are joined as they stand, with no backslash put between
    // them. The save also updates the caller's struct, not just the file.
    EXPECT_EQ(s.quickNetPath, "F:\\GAMESQUICKNET.DAT");
    EXPECT_EQ(s.comPortNumber, 3);  // the serial command must not keep the old port
    EXPECT_EQ(rig.read("FRAGDECK.DAT").substr(0, 12), "\"F:\\GAMES\",\"");
}

TEST(LauncherSettings, TheMarkerIsNeverWrittenOverTheLoadedDirectory) {
    platform::testing::Rig rig;
    rig.write("FRAGDECK.DAT", "\"F:\\LAN\\\",\"ATZ\",\"ATZH0\",\"COM2:\",\"ATDT\",\"X\"\r\n");
    LauncherSettings s = settings::loadSettings(*rig.files);
    s.commonDirectory = settings::notAvailable;
    s.dialerCommand = "ATDT999";
    settings::saveSettings(s, *rig.files);
    EXPECT_EQ(rig.read("FRAGDECK.DAT"),
              "\"F:\\LAN\\\",\"ATZ\",\"ATZH0\",\"COM2:\",\"ATDT999\",\"X\"\r\n");
    EXPECT_EQ(s.commonDirectory, settings::notAvailable);

    // A real directory in place of the marker is written again as usual.
    s.commonDirectory = "C:\\NET\\";
    settings::saveSettings(s, *rig.files);
    EXPECT_EQ(rig.read("FRAGDECK.DAT").substr(0, 11), "\"C:\\NET\\\",\"");
}

TEST(LauncherSettings, SelectModemSavesAtOnce) {
    platform::testing::Rig rig;
    LauncherSettings s = settings::loadSettings(*rig.files);
    // Name and init string change together and reach the file without a separate saveSettings
    // call. The other four fields keep their defaults.
    settings::selectModem(s, "ZOOM 2400", "ATX4", *rig.files);
    EXPECT_EQ(rig.read("FRAGDECK.DAT"),
              "\"C:\\\",\"ATX4\",\"ATZH0\",\"COM2:\",\"ATDT5551234\",\"ZOOM 2400\"\r\n");
}

TEST(LauncherSettings, ComPortNumberIsTheFourthCharacter) {
    // One digit is read, so COM10: gives 1. A fourth character that is missing or no digit gives
    // 0, and the colon is not needed, as COM9 shows.
    const std::vector<std::pair<std::string, int>> cases{{"COM2:", 2}, {"COM10:", 1}, {"COMX:", 0},
                                                         {"COM", 0},   {"", 0},       {"COM9", 9}};
    for (const auto& [device, want] : cases)
        EXPECT_EQ(settings::comPortNumberOf(device), want) << device;
}

}  // namespace
