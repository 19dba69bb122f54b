/*
 * Drives the text screens' building blocks against a scripted terminal, a settable clock and a
 * screen that can be read back cell by cell. Most tests queue keys and idle passes on the
 * terminal, call the Ui once for each expected input, then look at its result fields and at the
 * screen. Time is counted in passes of 5 ms, and the idle tests also limit how often the terminal
 * was waited on. The plain functions for numbers, clock text, centring and names are checked with
 * tables of cases.
 */
#include <gtest/gtest.h>

#include "platform/testing/doubles.h"
#include "platform/text.h"
#include "textui/ui.h"

using platform::numberText;
using platform::scan::f5;

namespace {

// The rig must stay declared before the Ui: members are built in order of declaration, and the Ui
// is made from the rig's console, clock and environment.
struct UiTest : ::testing::Test {
    platform::testing::Rig rig;
    textui::Ui ui{*rig.console,
                  rig.clock,
                  rig.env,
                  {"ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT"}};
    // The tests read the status line on row 50, so the screen needs 50 rows first.
    void SetUp() override { rig.console->selectRows(50); }
    // For a call that would go on waiting for keys: the terminal throws ScriptExhausted when its
    // script is used up, which ends the call. Other exceptions pass through and fail the test.
    void run(const std::function<void()>& f) {
        try {
            f();
        } catch (const platform::testing::ScriptExhausted&) {
        }
    }
};

TEST(NumberText, SignPlaceAndShortestForm) {
    // A number that is not negative has a space where the minus would stand, and no zero is put
    // before the point. Seven significant digits are kept: 16123456789 rounds to 1612346 and is
    // filled up with zeros to 16123460000.
    const std::vector<std::pair<double, std::string>> cases{{1, " 1"},
                                                            {0, " 0"},
                                                            {0.5, " .5"},
                                                            {-5, "-5"},
                                                            {12345, " 12345"},
                                                            {65000, " 65000"},
                                                            {-0.25, "-.25"},
                                                            {1.1, " 1.1"},
                                                            {1234567, " 1234567"},
                                                            {16123456789.0, " 16123460000"},
                                                            {0.001, " .001"},
                                                            {99999, " 99999"}};
    for (const auto& [v, want] : cases) EXPECT_EQ(numberText(v), want) << v;
}

TEST(CenterColumn, HalvesGoToTheEvenColumn) {
    EXPECT_EQ(textui::centerColumn(27), 26);
    EXPECT_EQ(textui::centerColumn(13), 34);
    EXPECT_EQ(textui::centerColumn(25), 28);
    EXPECT_EQ(textui::centerColumn(79), 0);
}

// The hour after noon is padded with a space, so the text stays 11 characters wide. Midnight keeps
// its 00 and noon its 12.
TEST(StatusClock, AmPmRules) {
    EXPECT_EQ(textui::statusClock("13:05:09"), " 1:05:09 PM");
    EXPECT_EQ(textui::statusClock("00:30:00"), "00:30:00 AM");
    EXPECT_EQ(textui::statusClock("12:00:00"), "12:00:00 PM");
    EXPECT_EQ(textui::statusClock("09:05:00"), "09:05:00 AM");
}

TEST_F(UiTest, DrawBoxClearsAndFramesWithTitle) {
    // The frame lies outside the given rows, on 8 and 17, and on column 9 to the left, but on the
    // right it stands on column 70 itself. That leaves columns 10 to 69 inside, the 60 blanks
    // checked below.
    ui.drawBox({.top = 9, .left = 10, .bottom = 16, .right = 70}, "Main Menu",
               textui::colors::normal);
    EXPECT_EQ(rig.text(8, 9, 1), "\xDA");
    EXPECT_EQ(rig.text(17, 70, 1), "\xD9");
    EXPECT_EQ(rig.text(8, 11, 11), "\xB4Main Menu\xC3");
    EXPECT_EQ(rig.text(9, 9, 1), "\xB3");
    EXPECT_EQ(rig.text(9, 70, 1), "\xB3");
    EXPECT_EQ(rig.text(12, 10, 60), std::string(60, ' '));
    EXPECT_EQ(rig.cell(12, 10).bg, 1);
}

// Each readKey takes one event from the script. A special key sets keyName and an ordinary one
// lastKey; the next key clears the old keyName, so a caller can't mistake it for a new press.
TEST_F(UiTest, ReadKeyNamesSpecialKeysAndReportsClicks) {
    rig.terminal.special(f5).key("a").key("\x1b").click(12, 30);
    ui.readKey(textui::colors::normal);
    EXPECT_EQ(ui.keyName, "f5");
    ui.readKey(textui::colors::normal);
    EXPECT_EQ(ui.keyName, "");
    EXPECT_EQ(ui.lastKey, "a");
    ui.readKey(textui::colors::normal);
    EXPECT_EQ(ui.lastKey, "\x1b");
    ui.readKey(textui::colors::normal);
    EXPECT_TRUE(ui.mouseClicked);
    EXPECT_EQ(ui.mouseRow, 12);
    EXPECT_EQ(ui.mouseCol, 30);
    // The reader also draws the status line while it waits, with no separate call.
    EXPECT_NE(rig.text(50, 15, 17).find("Available memory"), std::string::npos);
    EXPECT_EQ(rig.text(50, 71, 10), "12-20-1994");
}

TEST_F(UiTest, TributeLineRotatesEvery1001Passes) {
    // The 999 idle passes and the pass that brings x make 1000, one short of a turn. The pass of
    // the second call is number 1001, so the count has to live on in the Ui between calls.
    rig.terminal.idle(999).key("x").key("y");
    ui.readKey(textui::colors::normal);
    EXPECT_EQ(rig.text(4, 1, 80).find("ONE"), std::string::npos);
    ui.readKey(textui::colors::normal);
    EXPECT_NE(rig.text(4, 1, 80).find("(ONE is godlike!)"), std::string::npos);
    EXPECT_EQ(ui.tributeIndex, 2);
}

TEST_F(UiTest, IdleKeyReaderWakesOnlyForTheClockAndTheTribute) {
    // 5001 passes of 5 ms: the tribute turns on passes 1001, 2002, 3003 and 4004,
    // and the clock's next second is 200 passes away at every wake.
    rig.terminal.idle(5000).key("x");
    ui.readKey(textui::colors::normal);
    EXPECT_EQ(ui.tributeIndex, 5);
    EXPECT_EQ(ui.tributeTick, 5001 - 4004);
    EXPECT_NE(rig.text(4, 1, 80).find("(FOUR is godlike!)"), std::string::npos);
    // At most 25 wakes for the clock (5000 / 200), four for the tribute's turns and one for the
    // key.
    EXPECT_LE(rig.terminal.waits, 5000 / 200 + 4 + 1);

    // A second that turns sooner is waited for sooner; the tribute's next turn,
    // 4 passes away, ends one wait early.
    rig.clock.nextSecond = std::chrono::milliseconds(20);
    // Cleared so that the count covers the next call alone. The tribute tick is not cleared: it
    // stands at 997, which is why the next turn is 4 passes away.
    rig.terminal.waits = 0;
    rig.terminal.idle(100).key("y");
    ui.readKey(textui::colors::normal);
    EXPECT_EQ(rig.terminal.waits, 100 / 4 + 1 + 1);
    EXPECT_EQ(ui.tributeIndex, 6);
}

TEST_F(UiTest, IdleInputBoxWakesOnlyForTheClock) {
    rig.terminal.idle(1000).keys("a\r");
    ui.inputBox(21, 45, 5, false, textui::colors::field);
    EXPECT_EQ(ui.inputResult, "A");
    // 1000 passes are five seconds, so five wakes for the clock and one for each of the two keys.
    // A box that woke on every pass would need over a thousand.
    EXPECT_LE(rig.terminal.waits, 1000 / 200 + 2);
}

TEST_F(UiTest, InputBoxUppercasesLimitsAndKeepsTextOnEscape) {
    rig.terminal.keys("abcdef\r");
    ui.inputBox(21, 45, 5, false, textui::colors::field);
    EXPECT_EQ(ui.inputResult, "ABCDE");
    EXPECT_EQ(rig.text(21, 45, 6), "ABCDE ");

    rig.terminal.keys("xy\x1b");
    ui.inputBox(21, 45, 34, false, textui::colors::field);
    EXPECT_EQ(ui.inputResult, "XY");
    EXPECT_TRUE(ui.escapePressed);

    // The box starts empty and not with the last result, as the XY above shows after ABCDE. These
    // backspaces therefore meet no text and must do nothing.
    rig.terminal.keys("\b\bq\r");
    ui.inputBox(21, 45, 34, false, textui::colors::field);
    EXPECT_EQ(ui.inputResult, "Q");
}

TEST_F(UiTest, InputBoxTakesNoDoubleQuoteNorControlByte) {
    // Tab, CTRL-J (a line feed) and DEL would end a line of a data file; a quote a field.
    rig.terminal.keys("atdt1\",\"inj\tec\x0Ated\x7F\r");
    // The comma stays, since inside a quoted field it ends nothing. The line feed must not act as
    // Enter either, or the result would stop at INJEC.
    ui.inputBox(25, 45, 34, false, textui::colors::field);
    EXPECT_EQ(ui.inputResult, "ATDT1,INJECTED");
    EXPECT_EQ(rig.text(25, 45, 15), "ATDT1,INJECTED ");
}

TEST(WithoutControlBytes, DropsWhatATerminalWouldActOn) {
    // Only the control byte goes; the rest of its sequence stays as harmless text, such as [2J.
    // Bytes from 80 to 9f hex can't be dropped blindly: 9f is the second half of ğ and must stay,
    // while 9b alone, or after c2, is a control. Some literals are split because a hex escape
    // would otherwise swallow the digits after it.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"PLAYER ONE", "PLAYER ONE"},
        {"ev\x1b]0;pwned\x07il", "ev]0;pwnedil"},
        {"a\r\nb\tc\x7f", "abc"},
        {"\x1b[2J\x1b[31mred", "[2J[31mred"},
        {"csi\xc2\x9b"
         "31m",
         "csi31m"},  // U+009B in UTF-8
        {"csi\x9b"
         "31m",
         "csi31m"},                                        // the same as one 8-bit byte
        {"Jos\xc3\xa9 \xc4\x9f", "Jos\xc3\xa9 \xc4\x9f"},  // é and ğ stay whole
        {"\xe2\x96\xa0", "\xe2\x96\xa0"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(textui::withoutControlBytes(in), want) << in;
}

TEST(ShortenedName, KeepsTheEndAndTheExtensionVisible) {
    // With width 24, the extension takes 4 and the "~" 1. The other 19 are shared as 10 from the
    // front and 9 from the end, so names that differ only near the end stay distinct. Without a
    // short extension the whole name is halved: width 9 gives 4 and 4.
    const std::vector<std::tuple<std::string, std::size_t, std::string>> cases{
        {"SHORT.WAD", 24, "SHORT.WAD"},
        {"A_VERY_LONG_NAME_INDEED_AND_MORE.WAD", 24, "A_VERY_LON~_AND_MORE.WAD"},
        {"A_VERY_LONG_NAME_INDEED_AND_LESS.WAD", 24, "A_VERY_LON~_AND_LESS.WAD"},
        {"NO_EXTENSION_AT_ALL_HERE", 9, "NO_E~HERE"},
        {"NAME.LONGEXTENSION", 10, "NAME.~SION"},  // not an extension of a DOS kind
        {"ABCDEFGH.WAD", 6, "ABCDEF"},             // too narrow for both sides of the "~"
    };
    for (const auto& [name, width, want] : cases) {
        EXPECT_EQ(textui::shortenedName(name, width), want) << name;
        EXPECT_LE(textui::shortenedName(name, width).size(), width) << name;
    }
}

// With special keys allowed, Up ends the box and the digits typed so far are kept, so the caller
// gets both the text and the key.
TEST_F(UiTest, InputBoxWithSpecialKeysEndsOnThem) {
    rig.terminal.keys("12").special(platform::scan::up);
    ui.inputBox(43, 10, 5, true, textui::colors::field);
    EXPECT_EQ(ui.inputResult, "12");
    EXPECT_EQ(ui.keyName, "up");
    rig.terminal.keys("1").special(platform::scan::f10);
    // F10 does not end this box, so it reads on until the script runs out; scriptDone then shows
    // that the key was taken.
    run([&] {
        ui.inputBox(43, 10, 5, false, textui::colors::field);
    });  // ignored without special keys
    EXPECT_TRUE(rig.terminal.scriptDone());
}

// Only the echo is masked; inputResult holds the real text, in capitals as ever.
TEST_F(UiTest, MaskedEchoShowsStars) {
    rig.terminal.keys("pw\r");
    ui.inputBox(45, 10, 7, false, textui::colors::field, true);
    EXPECT_EQ(ui.inputResult, "PW");
    EXPECT_EQ(rig.text(45, 10, 3), "** ");
}

TEST_F(UiTest, WindowDrawsTitleAndRestoresOnClose) {
    // Text is put where the window will open, so that closing it has something to bring back. Its
    // background goes from 1 to 4 while the window covers it.
    rig.console->color(15, 1);
    rig.console->locate(12, 20);
    rig.console->print("under");
    ui.openWindow(textui::confirmationWindow);
    EXPECT_EQ(rig.text(10, 12, 1), "\xDA");
    EXPECT_NE(rig.text(10, 12, 55).find(" Confirmation "), std::string::npos);
    EXPECT_EQ(rig.cell(12, 20).bg, 4);
    EXPECT_EQ(rig.console->screen().foreground(), 15);
    EXPECT_EQ(rig.console->screen().background(), 4);
    ui.closeWindow(4);
    EXPECT_EQ(rig.text(12, 20, 5), "under");
}

}  // namespace

TEST_F(UiTest, WaitingBeatTurnsTheSpinnerEvery11PassesAndWakesForTheNearerStep) {
    textui::WaitingBeat beat(ui);  // its spinner at row 12, column 62
    beat.drawSpinner();
    EXPECT_EQ(rig.text(12, 62, 1), "\xB3");
    // passesDue gives the distance to the nearer of two steps, the spinner's 11th pass and the
    // tribute's turn. Waiting longer than that would make one of them late.
    EXPECT_EQ(beat.passesDue(), 11);

    beat.show(10);
    EXPECT_EQ(rig.text(12, 62, 1), "\xB3");
    EXPECT_EQ(beat.passesDue(), 1);
    beat.show(1);
    EXPECT_EQ(rig.text(12, 62, 1), "\\");
    EXPECT_EQ(rig.cell(12, 62).fg, 15);
    EXPECT_EQ(rig.cell(12, 62).bg, 4);
    EXPECT_EQ(rig.console->screen().background(), 1);  // back to 15 on 1 for what follows
    EXPECT_EQ(rig.text(50, 71, 10), "12-20-1994");

    // Many passes at once turn it as often; the tribute line's turn, when nearer, is due first.
    beat.show(3 * 11);
    EXPECT_EQ(rig.text(12, 62, 1), "\xB3");  // frames 3, 4, then 1 again
    // The spinner has just turned and is 11 passes away, so the tribute, set to 4 before its turn,
    // comes first. Once it has turned, the spinner is nearer again, with 11 - 4 = 7 passes to go.
    ui.tributeTick = textui::tributePasses - 4;
    EXPECT_EQ(beat.passesDue(), 4);
    beat.show(4);
    EXPECT_EQ(ui.tributeIndex, 2);
    EXPECT_EQ(beat.passesDue(), 11 - 4);
}

TEST(PassClock, CountsWholePassesAndCarriesTheRestOver) {
    platform::testing::Rig rig;  // passes of 5 ms
    textui::PassClock passes(*rig.console, rig.clock);
    // The steps build on each other, so their order matters. 4 ms gives no pass, 1 more makes the
    // first; 12 ms gives two and leaves 2 ms, which with the next 3 make another. The minute would
    // be 12,000 passes but is cut to 1000.
    const std::pair<int, int> steps[] = {
        {0, 0}, {4, 0}, {1, 1}, {12, 2}, {3, 1}, {60'000, 1000},  // a stall catches up no more
    };
    for (const auto& [ms, want] : steps) {
        rig.clock.now += std::chrono::milliseconds(ms);
        EXPECT_EQ(passes.newPasses(), want) << ms;
    }
}
