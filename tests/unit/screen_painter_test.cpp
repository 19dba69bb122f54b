#include "platform/screen_painter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::ScreenPainter;
using platform::TerminalControls;
using platform::TextScreen;

// The control strings of an ANSI terminal with 16 colours, readable in failures.
TerminalControls ansi() {
    TerminalControls c;
    c.cursorAddress = [](int row, int col) {
        return "<" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H>";
    };
    c.columnAddress = [](int col) { return "<" + std::to_string(col + 1) + "G>"; };
    c.cursorLeft = "\b";
    c.carriageReturn = "\r";
    c.resetAttributes = "<0m>";
    c.colours = 16;
    for (int n = 0; n < 16; ++n) {
        c.foreground[static_cast<std::size_t>(n)] = "<f" + std::to_string(n) + ">";
        c.background[static_cast<std::size_t>(n)] = "<b" + std::to_string(n) + ">";
    }
    c.blink = "<5m>";
    c.bold = "<1m>";
    return c;
}

struct Painter : ::testing::Test {
    TextScreen screen;
    ScreenPainter painter{ansi()};

    void SetUp() override {
        screen.setRows(50);
        painter.setSize(50, 80);
        paint();  // the whole screen once, as after a clear
    }
    // What one update sends, as the terminal's present makes it.
    std::string paint() {
        std::string out;
        painter.paint(screen, out);
        screen.clearChanges();
        return out;
    }
    void printAt(int row, int col, std::string_view text, int fg = 15, int bg = 4) {
        screen.setColor(fg, bg);
        screen.locate(row, col);
        screen.print(text);
    }
};

TEST_F(Painter, AClearedTerminalGetsEveryCellFromTheTopLeft) {
    painter.forgetCells();
    painter.forgetCursor();
    const std::string out = paint();
    const auto count = [&](std::string_view what) {
        std::size_t n = 0;
        for (auto at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
        return n;
    };
    // One reset with its colours (DOS 7 on 0 is ANSI 7 on 0), then glyphs and one
    // move a row, since a row ends on the last column.
    EXPECT_EQ(out.rfind("<1;1H><0m><f7><b0>", 0), 0U) << out.substr(0, 40);
    EXPECT_EQ(count("<0m>") + count("<f") + count("<b"), 3U);
    EXPECT_EQ(count("H>"), 50U);
    EXPECT_EQ(count(" "), 50U * 80U);
}

TEST_F(Painter, ASpinnerTurnSendsItsGlyphAndNothingElse) {
    printAt(12, 62, "\xB3");
    EXPECT_EQ(paint(), "<12;62H><f15><b1>\xE2\x94\x82");  // DOS red 4 is ANSI 1
    // The cursor stands after it, the colours hold: the next frames cost a backspace.
    printAt(12, 62, "\\");
    EXPECT_EQ(paint(), "\b\\");
    printAt(12, 62, "\xC4");
    EXPECT_EQ(paint(), "\b\xE2\x94\x80");
    EXPECT_EQ(paint(), "");  // nothing changed, nothing sent
    printAt(12, 62, "\xC4");
    EXPECT_EQ(paint(), "");  // drawn again the same: still nothing
}

TEST_F(Painter, OnlyChangedCellsAreSentAndTheCheapestMoveReachesThem) {
    printAt(50, 1, "21:05:33 PM", 15, 1);
    paint();
    printAt(12, 62, "/");
    paint();  // the cursor on the spinner's row, in its colours
    const struct {
        const char* name;
        int col;
        std::string text;
        std::string sent;
    } cases[] = {
        {"another row", 8, "4", "<50;8H><b4>4"},
        // The two cells between, in the same colours, are cheaper sent again than moved over.
        {"a short gap", 11, "X", " PX"},
        {"the row's start", 1, "1", "\r1"},
        {"far along the row", 40, "x", "<40G>x"},
    };
    for (const auto& c : cases) {
        printAt(50, c.col, c.text, 15, 1);
        EXPECT_EQ(paint(), c.sent) << c.name;
    }
}

TEST_F(Painter, ColoursChangeOnlyWhereTheyDifferAndBlinkNeedsAReset) {
    printAt(5, 1, "a", 15, 1);
    printAt(5, 2, "b", 14, 1);  // only the foreground differs
    printAt(5, 3, "c", 31, 1);  // blinking white
    printAt(5, 4, "d", 15, 1);  // the blink off again: a reset, which takes the colours too
    EXPECT_EQ(paint(), "<5;1H><f15><b4>a<f11>b<f15><5m>c<0m><f15><b4>d");
}

TEST_F(Painter, EightColourTerminalsShowBrightColoursInBold) {
    TerminalControls eight = ansi();
    eight.colours = 8;
    ScreenPainter few(eight);
    few.setSize(50, 80);
    std::string out;
    few.paint(screen, out);  // the cleared screen, 7 on 0
    screen.clearChanges();
    printAt(1, 1, "x", 14, 1);
    out.clear();
    few.paint(screen, out);
    EXPECT_EQ(out, "<1;1H><f3><b4><1m>x");
}

TEST_F(Painter, CellsOutsideTheTerminalWaitForARepaint) {
    painter.setSize(50, 60);
    printAt(3, 70, "far", 15, 1);
    printAt(3, 58, "near", 15, 1);
    EXPECT_EQ(paint(), "<3;58H><f15><b4>nea");
    // The terminal grew and was cleared: every cell is sent again, the far ones too.
    painter.setSize(50, 80);
    painter.forgetCursor();
    std::string out;
    painter.repaint(out);
    EXPECT_NE(out.find("near"), std::string::npos);
    EXPECT_NE(out.find("far"), std::string::npos);
}

TEST_F(Painter, TheBottomRightCellNeverScrollsTheScreen) {
    const auto whole = [&](TerminalControls controls) {
        ScreenPainter p(std::move(controls));
        p.setSize(50, 80);
        std::string out;
        p.paint(screen, out);
        return out;
    };
    const std::string plain = whole(ansi());
    TerminalControls scrolls = ansi();
    scrolls.lastCellScrolls = true;
    EXPECT_EQ(whole(scrolls), plain.substr(0, plain.size() - 1)) << "left unwritten";
    scrolls.autoMarginsOff = "<am-";
    scrolls.autoMarginsOn = ">";
    EXPECT_EQ(whole(scrolls), plain.substr(0, plain.size() - 1) + "<am- >");
}

TEST_F(Painter, AfterTheLastColumnOnlyAnAbsoluteMoveIsTrusted) {
    printAt(7, 80, "z");
    printAt(8, 1, "y");
    // The cursor may wait to wrap or have wrapped: no carriage return, no guess.
    EXPECT_EQ(paint(), "<7;80H><f15><b1>z<8;1H>y");
}

TEST_F(Painter, HandingBackResetsTheAttributesAndPlacesTheCursorWhereCursesLeftIt) {
    printAt(12, 62, "/");
    paint();
    std::string out;
    painter.handBack(49, 0, out);
    EXPECT_EQ(out, "<0m><50;1H>");
    printAt(12, 62, "\\");
    EXPECT_EQ(paint(), "<12;62H><0m><f15><b1>\\");  // nothing assumed after curses wrote
}

}  // namespace
