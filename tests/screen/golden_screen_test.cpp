// Every screen of both programs, driven by scripted keys and compared as a whole
// with its golden file (format and regeneration: tests/screen/golden.h).
// The notice of a terminal too small for the screen is drawn straight to curses;
// its lines come from platform::sizeNoticeLines, laid here on a grid as the
// terminal shows them (top left, normal colours).
#include <gtest/gtest.h>

#include "app/fragdeck.h"
#include "platform/testing/doubles.h"
#include "relaunch/gamehop.h"
#include "tests/screen/golden.h"
#include "textui/ui.h"

namespace {

using platform::testing::Rig;
using platform::testing::ScriptExhausted;
namespace scan = platform::scan;
namespace keys = textui::keys;

// The game's own settings file, as its SETUP writes it.
constexpr const char* gameSettings =
    "mouse_sensitivity\t\t5\r\nsfx_volume\t\t8\r\nmusic_volume\t\t8\r\nuse_mouse\t\t1\r\n"
    "use_joystick\t\t0\r\nshowmessages\t\t1\r\nsnd_channels\t\t3\r\nsnd_musicdevice\t\t3\r\n"
    "snd_sfxdevice\t\t3\r\nsnd_sbport\t\t544\r\nsnd_sbirq\t\t5\r\nsnd_sbdma\t\t1\r\n";

struct GoldenScreens : ::testing::Test {
    Rig rig;

    void SetUp() override { rig.write("DOOMDATA/DEFAULT.CFG", gameSettings); }
    // Runs FragDeck until it waits for a key its script no longer has.
    void runFragDeck() {
        try {
            app::runFragDeck(*rig.services);
            ADD_FAILURE() << "FragDeck ended";
        } catch (const ScriptExhausted&) {
        }
        EXPECT_TRUE(rig.terminal.scriptDone());
    }
    const platform::TextScreen& screen() const { return rig.console->screen(); }
};

TEST_F(GoldenScreens, MainMenu) {
    rig.terminal.idle(1);
    runFragDeck();
    EXPECT_TRUE(screen_test::matchesGolden(screen(), "main_menu"));
}

TEST_F(GoldenScreens, ConfigurationScreenFresh) {
    rig.terminal.special(scan::f1);
    runFragDeck();
    EXPECT_TRUE(screen_test::matchesGolden(screen(), "configuration_fresh"));
}

TEST_F(GoldenScreens, ConfigurationScreenMarked) {
    rig.terminal.special(scan::f1)
        .special(scan::down)
        .key(std::string(keys::space))  // two players
        .click(17, 5)                   // The Shores of Hell
        .click(34, 5)                   // NIGHTMARE!!!
        .click(40, 5)                   // DEATHMATCH
        .special(scan::up)
        .special(scan::up);  // over the heading onto "No Monsters", not marked
    runFragDeck();
    EXPECT_TRUE(screen_test::matchesGolden(screen(), "configuration_marked"));
}

TEST_F(GoldenScreens, PwadPicker) {
    // One name the game cannot take: the picker counts it under its help lines.
    for (const char* name : {"A.WAD", "B.WAD", "MYLEVEL.WAD", "MY LEVEL.WAD"})
        rig.write(name, "PWAD");
    rig.write("PWADFILE.NDX", "\"B.WAD\",\"E1M4\",\"THE HANGAR, REBUILT\"\r\n");
    rig.terminal.special(scan::f1)
        .key(std::string(keys::ctrlW))
        .special(scan::down)
        .key(std::string(keys::space));  // B.WAD marked
    runFragDeck();
    EXPECT_TRUE(screen_test::matchesGolden(screen(), "pwad_picker"));
}

TEST_F(GoldenScreens, MovieList) {
    // Two names the game cannot take: the list counts them under its help lines.
    for (const char* name : {"DEMO1.LMP", "DEMO2.LMP", "RUN3.LMP", "MY DEMO.LMP", "-X.LMP"})
        rig.write(name, "LMP");
    rig.terminal.special(scan::f1).special(scan::f2).special(scan::down);
    runFragDeck();
    EXPECT_TRUE(screen_test::matchesGolden(screen(), "movie_list"));
}

TEST_F(GoldenScreens, ExitConfirmation) {
    rig.terminal.special(scan::f1).key(std::string(keys::escape));
    runFragDeck();
    EXPECT_TRUE(screen_test::matchesGolden(screen(), "exit_confirmation"));
}

TEST(GoldenGameHop, AfterTheGame) {
    Rig rig{platform::Presentation::fullScreen};
    rig.write("FRAGDECK.DAT",
              "\"C:\\\",\"AT&K0\",\"ATZH0\",\"COM2:\",\"ATDT5551234\",\"US ROBOTICS SPORTSTER "
              "14.4K\"\r\n");
    rig.env.vars["FRAGDECK_HANDED_COMMAND"] = "DOOM -DEVPARM -WARP 1 1 -SKILL 4";
    rig.terminal.idle(1);  // the spinner's first passes
    try {
        relaunch::runGameHop(*rig.services);
        ADD_FAILURE() << "GameHop ended";
    } catch (const ScriptExhausted&) {
    }
    EXPECT_EQ(rig.processes->commands.size(), 1U);
    EXPECT_TRUE(screen_test::matchesGolden(rig.console->screen(), "gamehop_after_game"));
}

TEST(GoldenSizeNotice, ATerminalOfSixtyColumnsByTwentyRows) {
    platform::TextScreen screen;
    screen.setColor(7, 0);
    screen.setRows(25);
    int row = 1;
    for (const std::string& line : platform::sizeNoticeLines(50, 60, 20)) {
        screen.locate(row++, 1);
        screen.print(line);
    }
    EXPECT_TRUE(screen_test::matchesGolden(screen, "size_notice"));
    // A terminal of one row keeps the first line only, cut to its width.
    EXPECT_EQ(platform::sizeNoticeLines(50, 10, 1), std::vector<std::string>{"The screen"});
}

}  // namespace
