/*
 * Plays scripted keys and clicks into the session screen and checks its text, colours and option
 * marks, the stored options and the command handed to the next program. The script, random numbers
 * and files have to be in place before open(), which plays them through and returns the way the
 * run ended: script used up, chained, restarted or exited. Lambdas passed to then() look at the
 * screen in the middle of a script, since the final screen no longer shows that state. Tests that
 * try several cases build a fresh SessionRun for each, so that no cursor, mark or option carries
 * over.
 */
#include <gtest/gtest.h>

#include "app/run_state.h"
#include "session/game_options.h"
#include "tests/screen/session_screen_fixture.h"

namespace {

using namespace screen_test;
namespace scan = platform::scan;

// A control character is the letter's code less 0x40: T is 0x54, so Ctrl-T is 0x14, and W is 0x57,
// so Ctrl-W is 0x17.
const std::string ctrlT = "\x14", ctrlW = "\x17", esc = "\x1b";

TEST_F(SessionScreen, OpeningShowsStartValues) {
    rig.write("DOOMDATA/DEFAULT.CFG", "SND_MUSICDEVICE\t\t3\r\n");
    // Opening uses up the first number and F5 the second, so the socket checked at the end can
    // only come from the redraw by F5.
    rig.clock.randoms = {0.0, 0.9999999};
    rig.terminal.special(scan::f5);
    EXPECT_EQ(open(), Ended::scriptDone);

    EXPECT_EQ(rig.console->screen().rows(), 50);
    EXPECT_EQ(rig.text(11, 6, 3), "One");
    EXPECT_TRUE(highlighted(11));
    EXPECT_EQ(rig.cell(11, 6).fg, 15);
    EXPECT_FALSE(highlighted(12));
    // Rows 11, 16, 20, 33 and 39 are the start choices of five groups. Row 33 is the fourth of the
    // skill rows 30 to 34, which is why an unchanged screen launches with -SKILL 4.
    for (int row : {11, 16, 20, 33, 39}) EXPECT_TRUE(marked(row)) << row;
    for (int row : {12, 17, 21, 32, 36, 37, 40}) EXPECT_FALSE(marked(row)) << row;
    EXPECT_EQ(rig.text(45, 10, 6), "-NONE-");
    EXPECT_EQ(run.options.quickNetPassword, "-NONE-");

    EXPECT_EQ(rig.text(9, 3, 28), "[ESC] Quit    [F10] Run DOOM");
    EXPECT_EQ(rig.text(10, 2, 20), "\xC4\xC4\xC4Number of Players");
    EXPECT_EQ(rig.cell(10, 2).fg, 15);
    EXPECT_EQ(rig.cell(10, 5).fg, 10);
    EXPECT_EQ(rig.text(21, 2, 17), "( ) Nuclear Plant");
    EXPECT_EQ(rig.text(28, 6, 22), "Military Base (Secret)");
    EXPECT_EQ(rig.text(42, 6, 28), "Enter new socket (Default=0)");
    EXPECT_EQ(rig.text(9, 40, 33), "Music Device      : Sound Blaster");
    // A value starts at column 60, the last of these 21 characters. It is blank because the
    // DEFAULT.CFG written above has no line for the volume.
    EXPECT_EQ(rig.text(14, 40, 21), "SFX Volume        :  ");
    EXPECT_EQ(rig.text(21, 50, 14), "[F9] Run SETUP");
    EXPECT_EQ(rig.text(28, 40, 36), "[F4] Send Sudden Death QuickNet Info");
    EXPECT_EQ(rig.cell(28, 40).fg, 14);
    EXPECT_EQ(rig.text(1, 1, 1), "\xB0");
    EXPECT_NE(rig.text(2, 1, 80).find(" FragDeck v2.01 "), std::string::npos);

    // Random sockets lie in 1 to 65000: the lowest at opening, the highest after F5.
    EXPECT_EQ(rig.text(43, 10, 6), " 65000");
    EXPECT_EQ(run.options.networkSocket, 65000);
}

TEST_F(SessionScreen, LowestRandomSocketIsOne) {
    // The socket is the whole part of the random number times 65000, plus 1: 0.0 gives 1, and
    // 0.9999999 gives 64999 + 1 = 65000.
    rig.clock.randoms = {0.0};
    open();
    // The number is right-aligned in six columns, and two blanks fill the field up to its eight.
    EXPECT_EQ(rig.text(43, 10, 8), "     1  ");
    EXPECT_EQ(rig.cell(43, 10).bg, 0);
}

TEST(ConfigurationCursor, SkipsHeadingsAndWraps) {
    // Item n stands on row n + 9, so item 2 is row 11 and item 33 is row 42. The cursor starts on
    // row 11. Seven presses of Down go through 12, 13, 14, 16, 17 and 18 to 20, passing over the
    // headings on rows 15 and 19.
    const std::vector<std::pair<std::vector<char>, int>> cases{
        {{scan::up}, 42},                                        // item 2 up: the socket entry
        {{scan::up, scan::down}, 11},                            // item 33 down: item 2
        {{scan::down, scan::down, scan::down, scan::down}, 16},  // item 5 down: item 7
        {{scan::down, scan::down, scan::down, scan::down, scan::up}, 14},  // item 7 up: item 5
        {{scan::down, scan::down, scan::down, scan::down, scan::down, scan::down, scan::down}, 20},
    };
    for (const auto& [presses, row] : cases) {
        SessionRun s;
        for (char key : presses) s.rig.terminal.special(key);
        s.open();
        int lit = 0;
        // Counting the lit rows over the whole list, headings included, catches a bar that was
        // drawn at the new place without being removed from the old one.
        for (int r = 10; r <= 42; ++r) lit += s.highlighted(r) ? 1 : 0;
        EXPECT_TRUE(s.highlighted(row)) << row;
        EXPECT_EQ(lit, 1) << row;
    }
}

TEST_F(SessionScreen, InfernoRedrawsLevelNamesAndKeepsLevelMark) {
    rig.terminal.click(18, 5);  // a click both moves the cursor and selects
    open();
    EXPECT_EQ(run.options.episode, 3);
    EXPECT_TRUE(highlighted(18));
    EXPECT_TRUE(marked(18));
    EXPECT_FALSE(marked(16));
    EXPECT_TRUE(marked(20));
    // The table counts episodes from 0, the option from 1, so episode 3 is entry 2.
    const auto& names = session::levelNameTable()[2];
    for (int row = 20; row <= 28; ++row) {
        std::string want(names[static_cast<std::size_t>(row - 20)]);
        // The padding makes the comparison cover the rest of the column too. Row 28 held the 22
        // characters of "Military Base (Secret)" before, and the 16 of "Warrens (Secret)" would
        // leave six of them behind if the redraw did not blank them.
        want.resize(29, ' ');
        EXPECT_EQ(rig.text(row, 6, 29), want) << row;
    }
    EXPECT_EQ(rig.text(28, 6, 16), "Warrens (Secret)");
}

TEST_F(SessionScreen, ClickOnLevelNameMovesCursorAndMarksIt) {
    rig.terminal.click(2, 2).click(23, 10);  // the first is outside every zone
    open();
    // Levels start on row 20, so row 23 is level 4.
    EXPECT_EQ(run.options.startLevel, 4);
    EXPECT_TRUE(highlighted(23));
    EXPECT_FALSE(highlighted(11));
    EXPECT_TRUE(marked(23));
    EXPECT_FALSE(marked(20));
}

TEST_F(SessionScreen, MonsterMarkMovesAndSurvivesF6) {
    rig.terminal.click(36, 5).click(37, 5).special(scan::f6);
    open();
    EXPECT_EQ(run.options.monsterOption, 2);
    EXPECT_TRUE(marked(37));
    EXPECT_FALSE(marked(36));
    // The skill group must keep its one mark on row 33 while the monster mark moves and F6 picks a
    // new level.
    for (int row = 30; row <= 34; ++row) EXPECT_EQ(marked(row), row == 33) << row;
}

TEST_F(SessionScreen, F6NeverPicksLevelEightOrSecret) {
    // The opening takes 0.5 for the socket, which leaves 0.9999 for F6. With 3 episodes that gives
    // 2 + 1 = 3, and with 7 levels 6 + 1 = 7; a draw among 8 or 9 levels would end on 8 or 9
    // instead.
    rig.clock.randoms = {0.5, 0.9999};
    rig.terminal.special(scan::f6).special(scan::f6).special(scan::f6);
    open();
    EXPECT_EQ(run.options.episode, 3);
    EXPECT_EQ(run.options.startLevel, 7);
    EXPECT_TRUE(marked(18));
    EXPECT_TRUE(marked(26));
    for (int row : {16, 17, 20, 27, 28}) EXPECT_FALSE(marked(row)) << row;
    for (int row : {11, 33, 39}) EXPECT_TRUE(marked(row)) << row;
    EXPECT_EQ(rig.text(19, 2, 3), "\xC4\xC4\xC4");  // the heading between the groups stays
}

TEST_F(SessionScreen, SuddenDeathWithFourPlayersStartsSingleGame) {
    // After the socket's 0.5, F3 draws the episode from 0.0, which gives 1, and then the level
    // from 0.9999, which gives 7. Drawn the other way round, the command would say -WARP 3 1.
    rig.clock.randoms = {0.5, 0.0, 0.9999};
    rig.terminal.click(14, 5).special(scan::f3);
    EXPECT_EQ(open(), Ended::chained);
    // Row 14 chose four players, yet the command starts DOOM directly, without IPXSETUP and its
    // -NODES, and the log counts one player.
    EXPECT_EQ(handedOver().commandLine, "DOOM -DEVPARM -WARP 1 7 -SKILL 4");
    EXPECT_EQ(handedOver().password, "-NONE-");
    EXPECT_EQ(rig.processes->chains, std::vector<std::string>{"gamehop"});
    EXPECT_NE(rig.read("DOOM.LOG").find("Number of players : 1\r\n"), std::string::npos);
}

TEST(ConfigurationSocket, TypedValues) {
    struct Case {
        std::string typed;
        char ending;         // 0: Enter, then F10 on the screen
        std::string typing;  // the 8-column field before the ending, over the random 32501
        std::string field, port;
    };
    const std::string block = "\xDB";
    // The number is taken from the front of the text, so "12X" counts as 12 and an empty entry as
    // 0. The field shows a whole number, but the command keeps the fraction: "0.5" is shown as 1
    // and passed as .5. A positive number has a blank where a negative one has its minus, hence
    // "-PORT 12" but "-PORT-5". The sixth character of "123456" is not accepted, and with five
    // typed the block is gone.
    const std::vector<Case> cases{
        {"12X", 0, "12X" + block + "    ", "    12", "-PORT 12 "},
        {"-5", 0, "-5" + block + "     ", "    -5", "-PORT-5 "},
        {"0.5", 0, "0.5" + block + "    ", "     1", "-PORT .5 "},
        {"", 0, block + "       ", "     0", "-PORT 0 "},
        {"123456", 0, "12345   ", " 12345", "-PORT 12345 "},
        // Backspace takes the last character and moves the block back over it.
        {"123\b", 0, "12" + block + "     ", "    12", "-PORT 12 "},
        {"1\b\b", 0, block + "       ", "     0", "-PORT 0 "},
        {"77", scan::f10, "77" + block + "     ", "", "-PORT 77 "},  // F10 ends it and launches
    };
    for (const Case& c : cases) {
        SessionRun s;
        std::string field, typing;
        std::vector<int> backgrounds;
        // Row 12 selects two players, because a game for one starts without IPXSETUP and its
        // command would have no port to check. The lambda runs inside open(), while the entry is
        // still being typed.
        s.rig.terminal.click(12, 5).click(43, 12).keys(c.typed).then([&] {
            typing = s.rig.text(43, 10, 8);
            for (int col = 10; col <= 18; ++col) backgrounds.push_back(s.rig.cell(43, col).bg);
        });
        // With F10 the entry ends in the launch, so there is no moment to sample the stored field,
        // and the case expects it empty.
        if (c.ending) {
            s.rig.terminal.special(c.ending);
        } else {
            s.rig.terminal.key("\r")
                .then([&] { field = s.rig.text(43, 10, 6); })
                .special(scan::f10);
        }
        EXPECT_EQ(s.open(), Ended::chained) << c.typed;
        EXPECT_EQ(typing, c.typing) << c.typed;
        // The field's eight blanks are black; the option box goes on in blue.
        EXPECT_EQ(backgrounds, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 1})) << c.typed;
        EXPECT_EQ(field, c.field) << c.typed;
        const std::string command = s.handedOver().commandLine;
        // The blank at the end of each expected port makes the whole number count: without it,
        // -PORT 12 would also match -PORT 123.
        EXPECT_TRUE(command.starts_with("IPXSETUP -DEVPARM -NODES 2 " + c.port)) << command;
    }
}

TEST_F(SessionScreen, DownInSocketBoxStoresItAndStaysOnEntry) {
    rig.terminal.click(43, 12).keys("77").special(scan::down);
    open();
    EXPECT_EQ(run.options.networkSocket, 77);
    EXPECT_EQ(rig.text(43, 10, 8), "    77  ");
    // On the screen itself Down on row 42 wraps to row 11. Here the key ends the entry and is used
    // up by that, so the cursor must not move as well.
    EXPECT_TRUE(highlighted(42));
    EXPECT_FALSE(highlighted(11));
}

TEST_F(SessionScreen, ClickOnRunDoomLaunches) {
    rig.terminal.click(9, 20);
    EXPECT_EQ(open(), Ended::chained);
    EXPECT_EQ(handedOver().commandLine, "DOOM -DEVPARM -WARP 1 1 -SKILL 4");
}

TEST(ConfigurationClicks, EachZoneReachesItsLastColumnAndNoFurther) {
    // What the click did, read when the run has ended.
    struct Case {
        const char* zone;
        int row, lastCol;
        std::function<bool(SessionRun&, Ended)> acted;
    };
    const auto chose = [](int row) {
        // The rows tested this way, 12, 17, 21, 30, 36 and 40, are unmarked when the screen opens,
        // so a click that does nothing cannot pass for a choice. The row is captured by value
        // because the returned lambda outlives the argument.
        return [row](SessionRun& s, Ended) { return s.marked(row) && s.highlighted(row); };
    };
    const auto ended = [](Ended want) {
        return [want](SessionRun&, Ended e) { return e == want; };
    };
    // A zone on an option row may reach past its name: "Two" ends at column 8, but its zone at
    // column 10. The key lines end with their text, such as "[ESC] Quit" in columns 3 to 12.
    const std::vector<Case> cases{
        {"Two", 12, 10, chose(12)},
        {"The Shores of Hell", 17, 26, chose(17)},
        {"Nuclear Plant", 21, 27, chose(21)},
        {"I'm too young to die", 30, 25, chose(30)},
        {"Respawn Monsters", 36, 21, chose(36)},
        {"DEATHMATCH", 40, 17, chose(40)},
        {"[ESC] Quit", 9, 12, ended(Ended::exited)},
        {"[F10] Run DOOM", 9, 30, ended(Ended::chained)},
        {"[F9] Run SETUP", 21, 63, ended(Ended::restarted)},
        {"[CTRL-T] Toggle", 25, 74,
         [](SessionRun& s, Ended) { return s.run.options.linkMode == session::LinkMode::modem; }},
        {"the socket field", 43, 17,
         [](SessionRun& s, Ended) { return s.run.options.networkSocket == 77; }},
    };
    for (const Case& c : cases) {
        for (const int col : {c.lastCol, c.lastCol + 1}) {
            SessionRun s;
            // Typed into the socket entry, answered to the exit question, ignored elsewhere.
            s.rig.terminal.click(c.row, col).keys("77\ry");
            const Ended e = s.open();
            // One check covers both sides of the edge: the click has to act on the last column and
            // must not act one column further right.
            EXPECT_EQ(c.acted(s, e), col == c.lastCol) << c.zone << ", column " << col;
        }
    }
}

TEST(CommonDirectoryNotAvailable, EveryGameStartSaysSoAndTheScreenGoesOn) {
    // DOS failed the hand-over without a word and went back to the main menu.
    const std::string message =
        "The common directory is not available: set it with F5 on the main menu";
    struct Case {
        const char* what;
        std::function<void(platform::testing::ScriptedTerminal&)> keys;
    };
    const std::vector<Case> cases{
        {"F10", [](auto& t) { t.special(scan::f10); }},
        {"F3", [](auto& t) { t.special(scan::f3); }},
        {"click on [F10] Run DOOM", [](auto& t) { t.click(9, 20); }},
        {"movie playback", [](auto& t) { t.special(scan::f2).key("\r"); }},
        {"movie recording", [](auto& t) { t.special(scan::f1).keys("demo\r"); }},
    };
    const std::string shade(80, '\xB0');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SessionRun s;
        s.run.settings.commonDirectory = std::string(settings::notAvailable);
        s.run.settings.quickNetPath = settings::quickNetPathOf(settings::notAvailable);
        // Playback needs a movie in the list, or Enter would have nothing to start.
        s.run.movies.movieNames = {"DEMO1"};
        c.keys(s.rig.terminal);
        std::string row49, afterIdleKey;
        int noticeBackground = 0;
        // A key that does nothing leaves the notice; the next one that acts (Down
        // on the screen and in the movie list, ESC in the recording box) clears it.
        s.rig.terminal
            .then([&] {
                row49 = s.rig.text(49);
                noticeBackground = s.rig.cell(49, textui::centerColumn(message.size())).bg;
            })
            .key("q")
            .then([&] { afterIdleKey = s.rig.text(49); });
        // Through a string_view the text is compared; two plain pointers would be compared by
        // address.
        if (std::string_view(c.what) == "movie recording") {
            s.rig.terminal.key(esc);
        } else {
            s.rig.terminal.special(scan::down);
        }
        EXPECT_EQ(s.open(), Ended::scriptDone);
        // Screen columns count from 1 and string positions from 0, hence the 1 taken off.
        EXPECT_EQ(row49.substr(textui::centerColumn(message.size()) - 1, message.size()), message);
        EXPECT_EQ(noticeBackground, 4);
        EXPECT_EQ(afterIdleKey, row49);
        // The whole row must be back to the background pattern, in blue instead of the notice's
        // red.
        EXPECT_EQ(s.rig.text(49), shade);
        EXPECT_EQ(s.rig.cell(49, textui::centerColumn(message.size())).bg, 1);
        EXPECT_TRUE(s.rig.processes->chains.empty());
        EXPECT_EQ(s.rig.console->screen().rows(), 50);
    }
}

TEST_F(SessionScreen, ClickThatOpenedTheScreenIsNotActedOn) {
    // Column 20 lies within "[F10] Run DOOM", columns 17 to 30 of row 9. A click still pending at
    // the opening would therefore start the game, and the run would end in a chain.
    run.ui.mouseClicked = true;  // the main menu's line, where "[F10] Run DOOM" stands here
    run.ui.mouseRow = 9;
    run.ui.mouseCol = 20;
    EXPECT_EQ(open(), Ended::scriptDone);
    EXPECT_TRUE(rig.processes->chains.empty());
}

TEST_F(SessionScreen, LinkModeToggleLeavesNoStrayCharacters) {
    std::string modemF4, modemF8;
    rig.terminal.key(ctrlT)
        .then([&] {
            modemF4 = rig.text(28, 40, 39);
            modemF8 = rig.text(31, 40, 26);
        })
        .key(ctrlT);
    open();
    EXPECT_EQ(modemF4, "[F4] Send Sudden Death QuickModem Info ");
    EXPECT_EQ(modemF8, "[F8] Send QuickModem Info ");
    // "QuickNet" is two letters shorter than "QuickModem", so switching back has to blank the
    // tail. Both samples take the same 39 columns, wide enough to show letters left over.
    EXPECT_EQ(rig.text(28, 40, 39), "[F4] Send Sudden Death QuickNet Info   ");
    EXPECT_EQ(rig.text(31, 40, 26), "[F8] Send QuickNet Info   ");
    EXPECT_EQ(run.options.linkMode, session::LinkMode::network);
}

TEST_F(SessionScreen, ClickOnToggleLineSwitchesToModem) {
    rig.terminal.click(25, 60);
    open();
    EXPECT_EQ(run.options.linkMode, session::LinkMode::modem);
    EXPECT_EQ(rig.text(31, 40, 25), "[F8] Send QuickModem Info");
    EXPECT_EQ(rig.cell(31, 40).fg, 14);
}

TEST(ConfigurationExit, EscAsksAndTheAnswerDecides) {
    struct Case {
        std::function<void(platform::testing::ScriptedTerminal&)> script;
        Ended ended;
    };
    const std::vector<Case> cases{
        {[](auto& t) { t.key(esc).key("x").key("N"); }, Ended::restarted},
        {[](auto& t) { t.key(esc).key("y"); }, Ended::exited},
        {[](auto& t) { t.click(9, 5).key("Y"); }, Ended::exited},  // "[ESC] Quit"
    };
    for (const Case& c : cases) {
        SessionRun s;
        c.script(s.rig.terminal);
        EXPECT_EQ(s.open(), c.ended);
        EXPECT_EQ(s.exitQuestions, 1);
        EXPECT_TRUE(s.rig.processes->chains.empty());
    }
}

TEST(ConfigurationSetup, F9OrClickRunsSetupAndRestarts) {
    for (bool click : {false, true}) {
        SessionRun s;
        if (click) {
            s.rig.terminal.click(21, 63);
        } else {
            s.rig.terminal.special(scan::f9);
        }
        EXPECT_EQ(s.open(), Ended::restarted);
        // SETUP is run as a command and not chained to, so control comes back and the screen can
        // restart. It gets 25 rows in white on black, not the 50-row layout.
        EXPECT_EQ(s.rig.processes->commands, std::vector<std::string>{"SETUP"});
        EXPECT_EQ(s.rig.console->screen().rows(), 25);
        EXPECT_EQ(s.rig.console->screen().foreground(), 15);
        EXPECT_EQ(s.rig.console->screen().background(), 0);
    }
}

TEST_F(SessionScreen, PwadPickerReturnsWithoutLeavingAKey) {
    rig.write("A.WAD", "PWAD");
    // Ctrl-W opens the picker, the space picks A.WAD and ESC closes it. If that ESC were seen
    // again by the screen, it would ask the exit question, and F10 would go to that question.
    rig.terminal.key(ctrlW).key(" ").key(esc).special(scan::f10);
    EXPECT_EQ(open(), Ended::chained);
    EXPECT_EQ(exitQuestions, 0);  // the ESC that closed the picker asks nothing
    EXPECT_EQ(handedOver().commandLine, "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -FILE A.WAD");
}

TEST_F(SessionScreen, ResumeBringsTheWholeScreenBack) {
    rig.write("DEFAULT.CFG", "SND_SBIRQ\t\t7\r\n");
    rig.clock.randoms = {0.5, 0.25};
    open();
    // What a file-not-found failure leaves: a cleared 25-row screen, the file gone.
    std::filesystem::remove(rig.gameDir / "DEFAULT.CFG");
    run.options.quickNetPassword = "ABC";
    rig.console->selectRows(25);
    rig.console->cls();
    // Resuming draws a new socket from the second random number: 0.25 times 65000 is 16250, plus 1
    // is 16251. The password set above must survive, shown as one asterisk for each of its
    // characters.
    EXPECT_EQ(until(session::resumeConfigurationScreen), Ended::scriptDone);
    EXPECT_EQ(rig.console->screen().rows(), 50);
    EXPECT_EQ(rig.text(45, 10, 3), "***");
    EXPECT_EQ(run.options.quickNetPassword, "ABC");
    EXPECT_EQ(rig.text(9, 3, 28), "[ESC] Quit    [F10] Run DOOM");
    // The IRQ read at the opening is still shown although its file has been removed since.
    EXPECT_EQ(rig.text(11, 40, 21), "Sound IRQ         : 7");
    EXPECT_EQ(rig.text(14, 40, 33), "SFX Volume        : Not Available");
    EXPECT_EQ(rig.text(43, 10, 6), " 16251");
    EXPECT_TRUE(highlighted(11));
    EXPECT_TRUE(marked(39));
    EXPECT_EQ(rig.text(37, 40, 21), "[F2] Playback a Movie");
}

}  // namespace
