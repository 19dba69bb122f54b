/*
 * Checks how lines of a game configuration text become rows of a GameSettingsView, and which file
 * on disk that text is taken from. The parser tests hand a string straight to applyGameSettings
 * and read view.texts by row index. The ReadGameSettings tests put files into a rig's game
 * directory, call readGameSettings and look at the session's gameSettings. Both functions write
 * into a view that may already hold text, so two tests call them twice and check which rows
 * survive.
 */
#include "session/game_settings.h"

#include <gtest/gtest.h>

#include "app/run_state.h"
#include "platform/failure.h"
#include "platform/testing/doubles.h"

namespace {

using session::GameSettingsView;

// Rows of the view (text i stands on screen row 9 + i).
constexpr std::size_t music = 0, sfx = 1, irq = 2, sfxVolume = 5, useMouse = 8, useJoystick = 9;

struct Case {
    const char* what;
    std::string cfg;
    std::size_t row;
    std::string want;
};

TEST(GameSettingsParser, LinesOfTheFile) {
    const std::vector<Case> cases{
        {"music device by its table", "snd_musicdevice\t\t3\r\n", music, "Sound Blaster"},
        {"key case ignored", "SND_MUSICDEVICE\t\t3\r\n", music, "Sound Blaster"},
        {"blanks instead of TABs", "SND_MUSICDEVICE  3\r\n", music, ""},
        {"one TAB only", "SND_MUSICDEVICE\t3\r\n", music, ""},
        {"music has no 1", "SND_MUSICDEVICE\t\t1\r\n", music, ""},
        {"compared as text", "SND_MUSICDEVICE\t\t03\r\n", music, ""},
        {"music Gravis", "SND_MUSICDEVICE\t\t5\r\n", music, "Gravis UltraSound"},
        {"sfx Gravis", "SND_SFXDEVICE\t\t5\r\n", sfx, "Gravis Ultrasound"},
        {"sfx has no 2", "SND_SFXDEVICE\t\t2\r\n", sfx, ""},
        {"value trimmed", "SND_SBIRQ\t\t  7  \r\n", irq, "7"},
        {"bare LF lines", "SND_SBIRQ\t\t5\nSFX_VOLUME\t\t8\n", sfxVolume, "8"},
        {"last line without end", "SFX_VOLUME\t\t15", sfxVolume, "15"},
        {"later key wins", "SND_SBIRQ\t\t5\r\nSND_SBIRQ\t\t7\r\n", irq, "7"},
        {"switch 1 is Yes", "USE_MOUSE\t\t1\r\n", useMouse, "Yes"},
        {"switch 0 is No", "USE_MOUSE\t\t0\r\n", useMouse, "No"},
        {"switch 2 is No", "USE_JOYSTICK\t\t2\r\n", useJoystick, "No"},
        {"switch text is No", "USE_JOYSTICK\t\tyes\r\n", useJoystick, "No"},
        {"key must start the line", " SND_SBIRQ\t\t5\r\n", irq, ""},
        {"value cut at 80", "SND_SBIRQ\t\t" + std::string(85, 'X') + "\r\n", irq,
         std::string(80, 'X')},
    };
    for (const Case& c : cases) {
        // A fresh view for each case: an expected empty text then means that the line set nothing,
        // with no leftover from the case before.
        GameSettingsView view;
        session::applyGameSettings(c.cfg, view);
        EXPECT_EQ(view.texts[c.row], c.want) << c.what;
    }
}

// The second text is laid over the first. Device 8 gave "General MIDI"; 9 has no name in the table
// and OTHER is no known key, so neither the music row nor the mouse row changes.
TEST(GameSettingsParser, UnknownValuesKeepEarlierText) {
    GameSettingsView view;
    session::applyGameSettings("SND_MUSICDEVICE\t\t8\r\nUSE_MOUSE\t\t1\r\n", view);
    session::applyGameSettings("SND_MUSICDEVICE\t\t9\r\nOTHER\t\t1\r\n", view);
    EXPECT_EQ(view.texts[music], "General MIDI");
    EXPECT_EQ(view.texts[useMouse], "Yes");
}

// Members are built in the order they stand in: the rig first, since owner uses its services, then
// run, which refers into owner. Reordering them would bind to objects that do not exist yet.
struct ReadGameSettings : ::testing::Test {
    platform::testing::Rig rig;
    app::RunState owner{*rig.services, {}};
    session::Session& run = owner.session;
    const std::string& text(std::size_t row) const { return run.gameSettings.texts[row]; }
};

// The two files disagree on the IRQ, so 5 shows that DOOMDATA was read and 7 would show the other
// file.
TEST_F(ReadGameSettings, DoomDataFileWinsOverCurrentDirectory) {
    rig.write("DOOMDATA/default.cfg", "SND_SBIRQ\t\t5\r\nSFX_VOLUME\t\t8\r\n");
    rig.write("DEFAULT.CFG", "SND_SBIRQ\t\t7\r\n");
    session::readGameSettings(run);
    EXPECT_EQ(text(irq), "5");
    EXPECT_EQ(text(sfxVolume), "8");
}

TEST_F(ReadGameSettings, CurrentDirectoryFileWithoutSfxVolume) {
    rig.write("DEFAULT.CFG", "SND_SBIRQ\t\t7\r\nSND_SFXDEVICE\t\t1\r\n");
    session::readGameSettings(run);
    EXPECT_EQ(text(irq), "7");
    EXPECT_EQ(text(sfx), "PC Speaker");
    EXPECT_EQ(text(sfxVolume), "Not Available");
}

// With no file left, the second reading keeps IRQ 7 but the volume row goes from the file's 8 to
// "Not Available".
TEST_F(ReadGameSettings, NoFileKeepsEarlierReading) {
    rig.write("DEFAULT.CFG", "SND_SBIRQ\t\t7\r\nSFX_VOLUME\t\t8\r\n");
    session::readGameSettings(run);
    std::filesystem::remove(rig.gameDir / "DEFAULT.CFG");
    session::readGameSettings(run);
    EXPECT_EQ(text(irq), "7");
    EXPECT_EQ(text(sfxVolume), "Not Available");
}

// A found but empty DOOMDATA file leaves the volume row blank, unlike the "Not Available" of the
// fallback.
TEST_F(ReadGameSettings, EmptyFileIsAFileWithoutSettings) {
    rig.write("DOOMDATA/DEFAULT.CFG", "");
    EXPECT_NO_THROW(session::readGameSettings(run));
    EXPECT_EQ(text(sfxVolume), "");
}

// A directory search that fails (here on every path from the root) is "not found".
struct FailingRootSearch : platform::DosFiles {
    using platform::DosFiles::DosFiles;
    // Relative paths still reach the real lookup, so DEFAULT.CFG in the current directory can be
    // found after the root search has thrown.
    bool exists(std::string_view path) const override {
        if (path.starts_with("\\")) throw platform::Failure(platform::pathNotFound, "search");
        return platform::DosFiles::exists(path);
    }
};

TEST_F(ReadGameSettings, FailedSearchCountsAsNotFound) {
    FailingRootSearch files{rig.env, rig.gameDir};
    // The rig's own parts with only the file access exchanged. Locals are destroyed in reverse
    // order, so failingOwner goes before the services and files it was built on.
    platform::Services services{*rig.console,   rig.clock, rig.env,        files,
                                *rig.processes, rig.modem, rig.randomBytes};
    app::RunState failingOwner{services, {}};
    session::Session& failing = failingOwner.session;
    rig.write("DEFAULT.CFG", "SND_SBIRQ\t\t7\r\n");
    EXPECT_NO_THROW(session::readGameSettings(failing));
    EXPECT_EQ(failing.gameSettings.texts[irq], "7");
    EXPECT_EQ(failing.gameSettings.texts[sfxVolume], "Not Available");
}

}  // namespace
