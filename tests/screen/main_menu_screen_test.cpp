// The main menu driven through whole runs of FragDeck: its drawing, the settings
// edits, the modem list's keys and clicks, and ESC.
#include <gtest/gtest.h>

#include "app/fragdeck.h"
#include "app/main_menu.h"
#include "platform/testing/doubles.h"

namespace {

using app::MenuAction;
using Kind = MenuAction::Kind;
using namespace platform::scan;

// Six quoted fields: the directory, the init and hangup strings, the port, the dialer command and
// the current modem's name. The first start writes this line when there is no file yet.
const std::string defaultLine =
    "\"C:\\\",\"AT&K0&M0&H0&N6&B0&I0&R1\",\"ATZH0\",\"COM2:\",\"ATDT5551234\","
    "\"US ROBOTICS SPORTSTER 14.4K\"\r\n";

// Two lines per modem, name then init string. The number goes into both, so a test can tell from
// either which modem was picked.
std::string modemFile(int count) {
    std::string out;
    for (int i = 1; i <= count; ++i)
        out += "MODEM " + std::to_string(i) + "\r\nATZ" + std::to_string(i) + "\r\n";
    return out;
}

// GoogleTest builds a new fixture for each test, so each starts with its own rig and an empty
// status. Tests that need several runs create further rigs locally.
struct MainMenu : ::testing::Test {
    platform::testing::Rig rig;
    std::optional<int> status;  // set when the program ended

    platform::testing::ScriptedTerminal& script() { return rig.terminal; }
    // Runs FragDeck until it ends or its script runs out. The first step of a
    // script is taken by the one-second pause of the start and kept for the menu.
    void run() {
        // Running out of script is the usual end: the menu was still waiting for a key, and its
        // last screen stays in the rig for the checks. Other exceptions pass through, which the F3
        // test needs to catch ChainRecorded.
        try {
            status = app::runFragDeck(*rig.services);
        } catch (const platform::testing::ScriptExhausted&) {
        }
    }
    void expectCell(int row, int col, char ch, int fg, int bg) {
        const platform::Cell& c = rig.cell(row, col);
        // The cast matters where char is signed: '\xB0' would otherwise be compared as a negative
        // number.
        EXPECT_EQ(c.ch, static_cast<std::uint8_t>(ch)) << row << "," << col;
        EXPECT_EQ(c.fg, fg) << row << "," << col;
        EXPECT_EQ(c.bg, bg) << row << "," << col;
    }
    // Checks the colours under blanks too, so padding the expected text with spaces proves that a
    // field was cleared to its full width.
    void expectText(int row, int col, std::string_view text, int fg, int bg) {
        EXPECT_EQ(rig.text(row, col, static_cast<int>(text.size())), text) << row << "," << col;
        for (int i = 0; i < static_cast<int>(text.size()); ++i) {
            EXPECT_EQ(rig.cell(row, col + i).fg, fg) << row << "," << col + i;
            EXPECT_EQ(rig.cell(row, col + i).bg, bg) << row << "," << col + i;
        }
    }
};

// Frames and the window cover these rectangles (frame lines included); the rest
// of rows 1 to 49 is shading.
bool insideDrawnArea(int row, int col) {
    struct Rect {
        int top, left, bottom, right;
    };
    // Top, left, bottom, right, 1-based and inclusive: the title window, then the main menu,
    // configuration and modem frames.
    constexpr Rect areas[]{{2, 1, 5, 80}, {8, 9, 17, 70}, {19, 2, 28, 79}, {30, 2, 47, 79}};
    for (const Rect& r : areas) {
        if (row >= r.top && row <= r.bottom && col >= r.left && col <= r.right) return true;
    }
    return false;
}

TEST_F(MainMenu, FirstStartDrawsTheWholeMenu) {
    script().idle(1);
    run();
    ASSERT_FALSE(status);
    EXPECT_EQ(rig.read("FRAGDECK.DAT"), defaultLine);
    EXPECT_EQ(rig.terminal.fullScreenModes, std::vector<int>{50});

    for (int row = 1; row <= 49; ++row) {
        for (int col = 1; col <= 80; ++col) {
            if (!insideDrawnArea(row, col)) expectCell(row, col, '\xB0', 15, 1);
        }
    }
    // The title window: frame 0 on 1, title in 15 on the frame's blue, text rows in 15 on 1.
    expectCell(2, 1, '\xDA', 0, 1);
    expectCell(5, 80, '\xD9', 0, 1);
    expectCell(3, 1, '\xB3', 0, 1);
    expectText(2, 33, " FragDeck v2.01 ", 15, 1);
    const std::string credit(textui::Ui::creditLine), tribute(textui::Ui::firstTributeLine);
    expectText(3, textui::centerColumn(credit.size()), credit, 15, 1);
    expectText(4, textui::centerColumn(tribute.size()), tribute, 15, 1);
    expectCell(3, 2, ' ', 0, 1);  // the window's inside is cleared in its frame colours

    // The three frames with their titles.
    expectCell(8, 9, '\xDA', 15, 1);
    expectCell(17, 70, '\xD9', 15, 1);
    expectText(8, 11, "\xB4Main Menu\xC3", 15, 1);
    // The literal is split after \xB4 because C is a hex digit and would be read as part of the
    // escape.
    expectText(19, 4,
               "\xB4"
               "Configuration\xC3",
               15, 1);
    expectCell(28, 2, '\xC0', 15, 1);
    expectText(30, 4, "\xB4Modem Configuration\xC3", 15, 1);
    expectCell(47, 79, '\xD9', 15, 1);
    expectCell(40, 2, '\xB3', 15, 1);

    const std::vector<std::tuple<int, int, std::string>> lines{
        {10, 25, "[F1]  Setup DOOM for Play"},
        {12, 25, "[F3]  Wait for QuickNet Packet"},
        {13, 25, "[F4]  Wait for QuickModem Packet"},
        {15, 25, "[ESC] Quit FragDeck"},
        {21, 15, "[F5]  Common Directory"},
        {22, 15, "[F6]  Modem Init String"},
        {23, 15, "[F7]  Modem Hangup String"},
        {24, 15, "[F8]  COM Port Device Name"},
        {25, 15, "[F9]  Dialer Command"},
        {27, 14, "[F10]  Init Current Modem"},
        {31, 4, "[INS] Add a Modem   [#] Initialize Selected Modem   [Shift-#] Edit Modem"},
        {32, 17, "[Page Down] Next page  [Page Up] Previous page"},
        {33, 65, "Page 1 of 1  "},
        {35, 6, "(1) US ROBOTICS SPORTSTER 14.4K"},
        {35, 42, "AT&K0&M0&H0&N6&B0&I0&R1"},
    };
    for (const auto& [row, col, text] : lines) expectText(row, col, text, 15, 1);
    // The default list has one modem, so positions 2 to 9 on rows 36 to 43 show just their number
    // and 70 blanks.
    for (int p = 2; p <= 9; ++p)
        expectText(34 + p, 6, "(" + std::to_string(p) + ")" + std::string(70, ' '), 15, 1);

    // The settings values in 15 on 0 over 34 cleared columns.
    const std::vector<std::string> values{"C:\\", "AT&K0&M0&H0&N6&B0&I0&R1", "ATZH0",
                                          "COM2:", "ATDT5551234"};
    for (int i = 0; i < 5; ++i) {
        expectText(21 + i, 45, values[i] + std::string(34 - values[i].size(), ' '), 15, 0);
        expectCell(21 + i, 79, '\xB3', 15, 1);
    }
    // The current modem in 14 on 1 over 70 cleared columns.
    expectText(20, 5, std::string(13, ' '), 14, 1);
    // The line is centred: its 43 characters leave 27 of the 70 columns, 13 before it (5 to 17)
    // and 14 after it (61 to 74).
    expectText(20, 18, "Current Modem : US ROBOTICS SPORTSTER 14.4K", 14, 1);
    expectText(20, 61, std::string(14, ' '), 14, 1);

    // The status line.
    expectText(50, 1, " 9:05:33 PM", 15, 1);
    expectText(50, 15, "Available memory  634880 bytes", 15, 1);
    expectText(50, 71, "12-20-1994", 15, 1);
}

TEST_F(MainMenu, SettingsEditsStoreUpperCaseAndSaveAtOnce) {
    struct Edit {
        char key;
        int row;
        int field;  // 0-based in the file
    };
    // Each edit gets its own rig, so a value saved by one key cannot satisfy the check of the
    // next.
    for (const Edit e :
         {Edit{f5, 21, 0}, Edit{f6, 22, 1}, Edit{f7, 23, 2}, Edit{f8, 24, 3}, Edit{f9, 25, 4}}) {
        platform::testing::Rig r;
        r.terminal.special(e.key).keys("c:\\new\\x\r").idle(1);
        try {
            app::runFragDeck(*r.services);
        } catch (const platform::testing::ScriptExhausted&) {
        }
        EXPECT_EQ(r.text(e.row, 45, 34), "C:\\NEW\\X" + std::string(26, ' ')) << e.row;
        EXPECT_EQ(r.cell(e.row, 45).bg, 0);
        std::string line = r.read("FRAGDECK.DAT");
        std::size_t at = 0;
        // Steps over one "," separator per field, 3 characters each, to land on the field's first
        // character. Field 0 makes no step, so the substr below starts at 1 to skip the opening
        // quote.
        for (int i = 0; i < e.field; ++i) at = line.find("\",\"", at) + 3;
        EXPECT_EQ(line.substr(at == 0 ? 1 : at, 8), "C:\\NEW\\X") << line;
    }
}

TEST_F(MainMenu, EditBoxKeeps34CharactersAndWhatWasTypedBeforeEsc) {
    // The field fills its 34 columns up to the frame at column 79, which stays
    // whole while the box is full and after it.
    std::string whileFull;
    // The 35th d finds the box full and is dropped. The text is read before Enter, while the box
    // is still open, and 35 columns wide so that the frame is included. ESC then ends the second
    // edit, yet ATH1 is kept.
    script()
        .special(f9)
        .keys(std::string(35, 'd'))
        .then([&] { whileFull = rig.text(25, 45, 35); })
        .key("\r")
        .special(f7)
        .keys("ath1\x1b")
        .idle(1);
    run();
    EXPECT_EQ(whileFull, std::string(34, 'D') + "\xB3");
    EXPECT_EQ(rig.text(25, 45, 35), std::string(34, 'D') + "\xB3");
    EXPECT_EQ(rig.text(23, 45, 5), "ATH1 ");
    EXPECT_EQ(rig.read("FRAGDECK.DAT"),
              "\"C:\\\",\"AT&K0&M0&H0&N6&B0&I0&R1\",\"ATH1\",\"COM2:\",\"" + std::string(34, 'D') +
                  "\",\"US ROBOTICS SPORTSTER 14.4K\"\r\n");
}

TEST_F(MainMenu, QuotesTypedIntoSettingsAndModemsAreNotTaken) {
    // A quote would split a quoted field of FRAGDECK.DAT: typed into the dialer
    // command it made "INJECTED" the current modem after the restart.
    struct Case {
        const char* what;
        std::function<void(platform::testing::ScriptedTerminal&)> type;
        const char* file;
        std::string want;
    };
    // Only the quote characters vanish; the comma between them stays, so the F9 text is stored as
    // ATDT1,INJECTED inside one field.
    const std::vector<Case> cases{
        {"F9", [](auto& t) { t.special(f9).keys("atdt1\",\"injected\r"); }, "FRAGDECK.DAT",
         "\"C:\\\",\"AT&K0&M0&H0&N6&B0&I0&R1\",\"ATZH0\",\"COM2:\",\"ATDT1,INJECTED\","
         "\"US ROBOTICS SPORTSTER 14.4K\"\r\n"},
        {"F5", [](auto& t) { t.special(f5).keys("c:\\\"x\"\\\r"); }, "FRAGDECK.DAT",
         "\"C:\\X\\\",\"AT&K0&M0&H0&N6&B0&I0&R1\",\"ATZH0\",\"COM2:\",\"ATDT5551234\","
         "\"US ROBOTICS SPORTSTER 14.4K\"\r\n"},
        {"INS", [](auto& t) { t.special(insert).keys("\"hayes\"\rat\"&f\r"); }, "MODEM.DAT",
         "US ROBOTICS SPORTSTER 14.4K\r\nAT&K0&M0&H0&N6&B0&I0&R1\r\nHAYES\r\nAT&F\r\n"},
        {"Shift-1", [](auto& t) { t.key("!").keys("z\"oom\ratz\"\r"); }, "MODEM.DAT",
         "ZOOM\r\nATZ\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::testing::Rig r;
        r.terminal.idle(1);
        c.type(r.terminal);
        r.terminal.key("1").idle(1);  // pick the first modem after the restart: a full save
        try {
            app::runFragDeck(*r.services);
        } catch (const platform::testing::ScriptExhausted&) {
        }
        EXPECT_EQ(r.read(c.file), c.want);
        EXPECT_EQ(r.text(20, 5, 70).find("INJECTED"), std::string::npos) << r.text(20);
    }
}

TEST_F(MainMenu, EnterOnAnEmptyBoxKeepsTheValueAndStillSaves) {
    // The file starts as six unquoted lines, which are read as the same six fields. The lower-case
    // directory stays as it is: upper case is applied to typed text, not to loaded values.
    rig.write("FRAGDECK.DAT", "c:\\lan\\\r\nATZ\r\nATH\r\nCOM1:\r\nATDT1\r\nHAND MADE\r\n");
    script().special(f6).keys("\r").idle(1);
    run();
    EXPECT_EQ(rig.text(22, 45, 4), "ATZ ");
    // Rewritten in the file format although nothing changed.
    EXPECT_EQ(rig.read("FRAGDECK.DAT"),
              "\"c:\\lan\\\",\"ATZ\",\"ATH\",\"COM1:\",\"ATDT1\",\"HAND MADE\"\r\n");
}

TEST_F(MainMenu, LongHandEditedValuesStopAtTheEndOfTheirFields) {
    // Both values are longer than their 34 columns: 53 characters of hangup string and 40 of port
    // name. The 36 columns read from 45 to 80 therefore hold 34 of text, the frame at 79 and the
    // shading at 80.
    const std::string longHangup = "ATH" + std::string(50, 'X');
    rig.write("FRAGDECK.DAT", "\"C:\\\",\"ATZ\",\"" + longHangup + "\",\"" + std::string(40, 'C') +
                                  "\",\"ATDT1\",\"" + std::string(70, 'M') + "\"\r\n");
    std::string comRowAfterF8;
    script().idle(1).special(f8).keys("com1:\r").then([&] { comRowAfterF8 = rig.text(24, 45); });
    run();
    // 34 columns, which the edit clears; the frame at column 79 stands.
    EXPECT_EQ(rig.text(23, 45, 36), longHangup.substr(0, 34) + "\xB3\xB0");
    EXPECT_EQ(comRowAfterF8, "COM1:" + std::string(29, ' ') + "\xB3\xB0");
    expectCell(22, 1, '\xB0', 15, 1);
    // The modem line stays inside the 70 cleared columns and the frame.
    EXPECT_EQ(rig.text(20, 5, 70), ("Current Modem : " + std::string(70, 'M')).substr(0, 70));
    expectCell(20, 2, '\xB3', 15, 1);
}

// A pick takes over the modem's name and its init string together, so the screen and the saved
// file are checked for both.
TEST_F(MainMenu, DigitPicksTheModemOfTheShownPage) {
    rig.write("MODEM.DAT", modemFile(12));
    // "5" is typed during the start's pause and acted on as soon as the menu is up.
    script().key("5").idle(1);
    run();
    EXPECT_EQ(rig.text(20, 28, 23), "Current Modem : MODEM 5");
    EXPECT_EQ(rig.text(22, 45, 5), "ATZ5 ");
    EXPECT_EQ(rig.read("FRAGDECK.DAT"),
              "\"C:\\\",\"ATZ5\",\"ATZH0\",\"COM2:\",\"ATDT5551234\",\"MODEM 5\"\r\n");

    platform::testing::Rig second;
    second.write("MODEM.DAT", modemFile(12));
    // Nine modems fit a page, so page 2 holds 10 to 12 and its position 2 is modem 11. The leading
    // idle step takes up the start's pause.
    second.terminal.idle(1).special(pageDown).key("2").idle(1);
    try {
        app::runFragDeck(*second.services);
    } catch (const platform::testing::ScriptExhausted&) {
    }
    EXPECT_EQ(second.text(33, 65, 13), "Page 2 of 2  ");
    EXPECT_NE(second.text(20).find("Current Modem : MODEM 11"), std::string::npos)
        << second.text(20);
}

TEST_F(MainMenu, PickingABlankPositionEmptiesTheCurrentModem) {
    // The default list has one modem, so position 4 is blank. Picking it is not ignored: name and
    // init string are both saved empty, and the bare 16-character label is centred from column 32.
    script().key("4").idle(1);
    run();
    EXPECT_EQ(rig.read("FRAGDECK.DAT"),
              "\"C:\\\",\"\",\"ATZH0\",\"COM2:\",\"ATDT5551234\",\"\"\r\n");
    EXPECT_EQ(rig.text(20, 32, 16), "Current Modem : ");
}

TEST_F(MainMenu, PageKeysTurnPagesAndStopAtTheEnds) {
    rig.write("MODEM.DAT", modemFile(19));
    // 19 modems make three pages of 9, 9 and 1. The Page Up on page 1 and the third Page Down, on
    // page 3, do nothing.
    script().idle(1).special(pageUp).special(pageDown).special(pageDown).special(pageDown).idle(1);
    run();
    EXPECT_EQ(rig.text(33, 65, 13), "Page 3 of 3  ");
    EXPECT_EQ(rig.text(35, 6, 12), "(1) MODEM 19");
    EXPECT_EQ(rig.text(36, 6, 12), "(2)         ");
}

TEST(MainMenuClicks, ZonesMapToTheirKeys) {
    // Zones are probed at their borders: column 56 still belongs to F1 and 57 does not. An empty
    // action stands for a click that hits nothing.
    const std::vector<std::tuple<int, int, MenuAction>> cases{
        {10, 25, {Kind::configure}},
        {10, 56, {Kind::configure}},
        {10, 57, {}},
        {12, 40, {Kind::quickNet}},
        {13, 24, {}},
        {13, 25, {Kind::quickModem}},
        {21, 15, {Kind::editSetting, 1}},
        {25, 78, {Kind::editSetting, 5}},
        {25, 79, {}},
        {26, 30, {}},
        {27, 38, {Kind::initModem}},
        {27, 39, {}},
        {32, 17, {Kind::nextPage}},
        {32, 27, {Kind::nextPage}},
        {32, 30, {}},
        {32, 40, {Kind::previousPage}},
        {32, 48, {Kind::previousPage}},
        {32, 49, {}},
        {35, 6, {Kind::pickModem, 1}},
        {43, 76, {Kind::pickModem, 9}},
        {43, 77, {}},
        {44, 10, {}},
        {1, 1, {}},
    };
    for (const auto& [row, col, want] : cases)
        EXPECT_EQ(app::clickAction(row, col), want) << row << "," << col;
}

TEST(MainMenuKeys, DispatchByKey) {
    // The shifted digits of a US keyboard in order, so index i edits the modem at position i + 1
    // just as the plain digit i + 1 picks it.
    const std::string shifted = "!@#$%^&*(";
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(app::keyAction(std::string(1, shifted[i]), std::nullopt),
                  (MenuAction{Kind::editModem, i + 1}));
        EXPECT_EQ(app::keyAction(std::string(1, static_cast<char>('1' + i)), std::nullopt),
                  (MenuAction{Kind::pickModem, i + 1}));
    }
    EXPECT_EQ(app::keyAction("\x1b", std::nullopt), MenuAction{Kind::quit});
    EXPECT_EQ(app::keyAction("0", std::nullopt), MenuAction{});
    EXPECT_EQ(app::keyAction(platform::specialKey(insert), platform::Key::insert),
              MenuAction{Kind::addModem});
    EXPECT_EQ(app::keyAction(platform::specialKey(f10), platform::Key::f10),
              MenuAction{Kind::initModem});
    EXPECT_EQ(app::keyAction(platform::specialKey(f2), platform::Key::f2), MenuAction{});
}

TEST_F(MainMenu, ClicksActAsTheirKeysAndAClickElsewhereIsIgnored) {
    rig.write("MODEM.DAT", modemFile(12));
    std::string afterOutsideClick;
    // Putting the default line back makes a repeated pick visible, as that would write MODEM 2
    // again. The last edit saves all six fields from memory, not from the file, which is why the
    // final file holds ATZ2 and MODEM 2 although the default line was written in between.
    script()
        .idle(1)
        .click(36, 20)  // modem 2
        .then([&] { rig.write("FRAGDECK.DAT", defaultLine); })
        .click(1, 1)  // outside: must not pick modem 2 again
        .then([&] { afterOutsideClick = rig.read("FRAGDECK.DAT"); })
        .click(32, 20)  // next page
        .click(23, 60)  // as F7
        .keys("h\r")
        .idle(1);
    run();
    EXPECT_EQ(afterOutsideClick, defaultLine);
    EXPECT_EQ(rig.text(20, 28, 23), "Current Modem : MODEM 2");
    EXPECT_EQ(rig.text(33, 65, 13), "Page 2 of 2  ");
    EXPECT_EQ(rig.read("FRAGDECK.DAT"),
              "\"C:\\\",\"ATZ2\",\"H\",\"COM2:\",\"ATDT5551234\",\"MODEM 2\"\r\n");
}

TEST_F(MainMenu, ShiftedDigitEditsTheModemAndTheRestartShowsIt) {
    rig.write("MODEM.DAT", modemFile(3));
    // @ is Shift-2. The two prompts are answered in turn, name then init string, and the
    // neighbours in MODEM.DAT must stay untouched.
    script().idle(1).key("@").keys("fast one\rat&f\r").idle(1);
    run();
    EXPECT_EQ(rig.read("MODEM.DAT"), "MODEM 1\r\nATZ1\r\nFAST ONE\r\nAT&F\r\nMODEM 3\r\nATZ3\r\n");
    EXPECT_EQ(rig.text(36, 6, 12), "(2) FAST ONE");
    EXPECT_EQ(rig.text(33, 5, 20), std::string(20, ' '));  // redrawn from scratch
}

TEST_F(MainMenu, InsertAddsAModemShownLastAfterTheRestart) {
    script().idle(1).special(insert).keys("hayes\rat\r").idle(1);
    run();
    // The list already holds the default modem, so the new one gets position 2 on row 36.
    EXPECT_EQ(rig.text(36, 6, 9), "(2) HAYES");
    EXPECT_EQ(rig.text(36, 42, 3), "AT ");
}

TEST_F(MainMenu, F3WaitsForAQuickNetPacketAndAnEarlierEscDoesNotAbortItsPassword) {
    // The packet is written from inside the script and so arrives while the program runs. The ESC
    // that closed the F5 box must not linger, or the password prompt would take it as an abort.
    script()
        .idle(1)
        .then([&] {
            rig.write("QUICKNET.DAT",
                      "\"IPXSETUP -DEVPARM -NODES 2 -PORT 9 -WARP 1 1 -SKILL 4\",\"PW\"\r\n");
        })
        .special(f5)
        .key("\x1b")  // ends the edit box with ESC
        .special(f3)
        .idle(1)
        .idle(1)  // the pass that sees the packet, the pause
        .keys("pw\r");
    try {
        // The hand-over leaves run as ChainRecorded, so the line after it is reached only when
        // none happened.
        run();
        ADD_FAILURE() << "no hand-over";
    } catch (const platform::testing::ChainRecorded& chain) {
        EXPECT_EQ(chain.program, "GAMEHOP");
    }
    EXPECT_EQ(rig.read("QUICKNET.DAT"),
              "\"IPXSETUP -DEVPARM -NODES 2 -PORT 9 -WARP 1 1 -SKILL 4\",\"PW\"\r\n");
}

TEST_F(MainMenu, AClickOnTheF3LineWaitsForAQuickNetPacket) {
    // No packet is written, so the idle steps run out while the wait window is still up.
    script().idle(1).click(12, 40).idle(3);
    run();
    EXPECT_NE(rig.text(10).find(" QuickNet Play "), std::string::npos) << rig.text(10);
    EXPECT_EQ(rig.text(12, 20, 40), "Waiting for QuickNet master to configure");
}

TEST_F(MainMenu, EscShutsDownAtOnce) {
    script().idle(1).key("\x1b");
    run();
    // An empty optional is unequal to 0, so this also proves that the program ended by itself.
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(rig.terminal.isFullScreen());
    EXPECT_NE(rig.terminal.plainOutput.find("FragDeck v2.01 shut down on 12-20-1994 at 21:05:33\n"),
              std::string::npos)
        << rig.terminal.plainOutput;
    // ESC in the main menu quits without asking first.
    EXPECT_EQ(rig.terminal.plainOutput.find("Do you wish"), std::string::npos);
    EXPECT_EQ(rig.console->screen().rows(), 25);
}

}  // namespace
