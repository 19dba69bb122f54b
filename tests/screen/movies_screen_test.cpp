#include <gtest/gtest.h>

#include "session/movies.h"
#include "tests/screen/session_screen_fixture.h"

namespace {

using namespace screen_test;
namespace scan = platform::scan;

const std::string esc = "\x1b";

struct MoviesScreen : SessionScreen {
    MoviesScreen() { run.movies.movieNames = {"DEMO1", "DEMO2", "RUN3"}; }
};

TEST_F(MoviesScreen, PlaybackListKeepsItsCursorWithinTheRun) {
    std::string first, counterAfterUp, notShown;
    run.movies.unplayableCount = 3;
    rig.terminal.special(scan::f2)
        .then([&] {
            first = rig.text(38, 60, 14) + "|" + rig.text(37, 67, 9);
            notShown = rig.text(44, 40, 37);
        })
        .special(scan::up)
        .then([&] { counterAfterUp = rig.text(38, 60, 14); })
        .special(scan::down)
        .special(scan::down)
        .special(scan::down)  // stays on the last
        .special(scan::up)
        .key(esc);
    EXPECT_EQ(open(), Ended::scriptDone);
    EXPECT_EQ(first, " 1 of 3 files |DEMO1    ");
    EXPECT_EQ(rig.cell(37, 67).bg, 0);
    // Under the help lines, inside the panel's frame.
    EXPECT_EQ(notShown, " 3 not shown: names DOOM can't take \xB3");
    EXPECT_EQ(counterAfterUp, " 1 of 3 files ");
    EXPECT_EQ(run.movieCursor, 2);
    // ESC erases the three help lines and the note, and leaves the counter and the name.
    for (int row : {40, 41, 42, 44}) EXPECT_EQ(rig.text(row, 40, 36), std::string(36, ' ')) << row;
    EXPECT_EQ(rig.text(38, 60, 14), " 2 of 3 files ");
    EXPECT_EQ(rig.text(37, 67, 5), "DEMO2");
    EXPECT_EQ(exitQuestions, 0);
    EXPECT_TRUE(marked(11));
}

TEST_F(MoviesScreen, EnterPlaysTheMovieChosenLast) {
    run.movieCursor = 2;  // chosen earlier in the run
    rig.terminal.special(scan::f2).key("\r");
    EXPECT_EQ(open(), Ended::chained);
    EXPECT_EQ(handedOver().commandLine, "DOOM -DEVPARM -PLAYDEMO DEMO2");
    EXPECT_EQ(handedOver().password, "-NONE-");
    EXPECT_EQ(rig.processes->chains, std::vector<std::string>{"gamehop"});
    EXPECT_FALSE(rig.has("DOOM.LOG"));
}

TEST_F(SessionScreen, ListedDemosPlayWhenTheirNameTravelsAsACommandWord) {
    // A short name a FAT mount gives, and a name no command line may carry.
    run.movies.movieNames = {"DEMO~1", "A;RM"};
    rig.terminal.special(scan::f2).key("\r");
    EXPECT_EQ(open(), Ended::chained);
    EXPECT_EQ(handedOver().commandLine, "DOOM -DEVPARM -PLAYDEMO DEMO~1");

    SessionRun other;
    other.run.movies.movieNames = {"DEMO~1", "A;RM"};
    other.run.movieCursor = 2;
    other.rig.terminal.special(scan::f2).key("\r");
    EXPECT_EQ(other.open(), Ended::scriptDone);
    EXPECT_TRUE(other.rig.processes->chains.empty());
}

TEST_F(SessionScreen, EmptyPlaybackListIgnoresEnter) {
    std::string shown;
    rig.terminal.special(scan::f2)
        .key("\r")
        .then([&] {
            shown = rig.text(38, 60, 14) + "|" + rig.text(37, 67, 9) + "|" + rig.text(44, 40, 36);
        })
        .key(esc)
        .special(scan::f10);
    EXPECT_EQ(open(), Ended::chained);
    // Nothing was left out, so nothing is said of it.
    EXPECT_EQ(shown, " 0 of 0 files |         |" + std::string(36, ' '));
    // The screen went on after ESC: F10 started an ordinary game.
    EXPECT_EQ(handedOver().commandLine, "DOOM -DEVPARM -WARP 1 1 -SKILL 4");
}

TEST_F(SessionScreen, RecordingRefusesAnExtensionAndAsksAgain) {
    std::string warning, fieldAfter;
    rig.terminal
        .click(37, 5)  // No Monsters
        .special(scan::f1)
        .keys("demo.lmp\r")
        .then([&] {
            warning = rig.text(41, 40, 36);
            fieldAfter = rig.text(36, 67, 9);
        })
        .keys("mydemo\r");
    EXPECT_EQ(open(), Ended::chained);
    EXPECT_EQ(warning, "I SAID DON'T INCLUDE AN EXTENSION!!!");
    EXPECT_EQ(fieldAfter.substr(1), std::string(8, ' '));  // only the input cursor is back
    EXPECT_EQ(handedOver().commandLine,
              "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -RECORD MYDEMO -NOMONSTERS");
    EXPECT_EQ(rig.processes->chains, std::vector<std::string>{"GameHop"});
    EXPECT_EQ(rig.console->screen().rows(), 25);
    EXPECT_FALSE(rig.has("DOOM.LOG"));
}

TEST(MovieRecording, NamesAcceptedAndRefused) {
    struct Case {
        std::string typed;
        std::string warning;  // empty: accepted as recorded
        std::string recorded;
    };
    const std::vector<Case> cases{
        {"demo.lmp", "I SAID DON'T INCLUDE AN EXTENSION!!!", ""},
        {"", "TYPE A NAME FOR THE MOVIE!!!", ""},
        {"a;rm", "ONLY LETTERS, DIGITS, . - AND _!!!", ""},
        {"my demo", "ONLY LETTERS, DIGITS, . - AND _!!!", ""},
        {"demo.lm", "", "DEMO.LM"},  // only a final ".LMP" is an extension
        {"a.lmpx", "", "A.LMPX"},
        {".hidden", "ONLY LETTERS, DIGITS, . - AND _!!!", ""},
        {"-warp", "ONLY LETTERS, DIGITS, . - AND _!!!", ""},
        {"run~1", "ONLY LETTERS, DIGITS, . - AND _!!!", ""},
        {"x", "", "X"},
        {"run_3-b", "", "RUN_3-B"},
        {"abcdefghi", "", "ABCDEFGH"},  // the ninth character is ignored
    };
    for (const Case& c : cases) {
        SessionRun s;
        std::string warning;
        // Read up to the panel's right frame: a warning must fit inside it whole.
        s.rig.terminal.special(scan::f1).keys(c.typed).key("\r").then(
            [&] { warning = s.rig.text(41, 40, 37); });
        const Ended ended = s.open();
        if (c.warning.empty()) {
            EXPECT_EQ(ended, Ended::chained) << c.typed;
            EXPECT_EQ(s.handedOver().commandLine,
                      "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -RECORD " + c.recorded);
        } else {
            std::string want = c.warning;  // never cut: a longer one must fail here
            if (want.size() < 36) want.append(36 - want.size(), ' ');
            want += textui::glyph::vertical;
            EXPECT_EQ(ended, Ended::scriptDone) << c.typed;
            EXPECT_EQ(warning, want) << c.typed;
            EXPECT_EQ(s.rig.cell(41, 40).fg, 31) << c.typed;
            EXPECT_EQ(s.rig.cell(41, 40).bg, 1) << c.typed;
        }
    }
}

TEST_F(SessionScreen, EscInRecordingBoxErasesBothPromptLinesAndANewRecordingStartsAfresh) {
    std::string promptsAfterEsc, promptAgain;
    bool cursorMoved = false;
    rig.terminal.special(scan::f1)
        .keys("ab")
        .key(esc)
        .special(scan::down)
        .then([&] {
            promptsAfterEsc = rig.text(40, 40, 36) + rig.text(41, 40, 36);
            cursorMoved = highlighted(12);  // the screen's loop went on
        })
        .special(scan::f1)
        .then([&] { promptAgain = rig.text(40, 40, 31) + "|" + rig.text(36, 67, 9); })
        .keys("duel\r");
    // The ESC of the first box is not the second's: it records.
    EXPECT_EQ(open(), Ended::chained);
    EXPECT_EQ(promptsAfterEsc, std::string(72, ' '));
    EXPECT_TRUE(cursorMoved);
    EXPECT_EQ(promptAgain, "Enter filename to save movie as|\xDB        ");
    EXPECT_EQ(exitQuestions, 0);
    EXPECT_EQ(handedOver().commandLine, "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -RECORD DUEL");
}

TEST_F(SessionScreen, TwoPlayerRecordingUsesTheNetworkForm) {
    rig.clock.randoms = {0.1};
    rig.terminal.click(12, 5).special(scan::f1).keys("duel\r");
    EXPECT_EQ(open(), Ended::chained);
    EXPECT_EQ(handedOver().commandLine,
              "IPXSETUP -DEVPARM -NODES 2 -PORT 6501 -WARP 1 1 -SKILL 4 -RECORD DUEL");
}

}  // namespace
