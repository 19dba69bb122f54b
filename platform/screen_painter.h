// What the full screen sends the terminal: the cells of the virtual screen that
// differ from what the terminal shows, with the fewest cursor moves and colour
// changes it finds, as one string to be written at once. Pure: it knows the
// terminal by its control strings and remembers what it sent last, so a
// spinner's turn costs a few bytes, not a redrawn row and a reset of the colours.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "platform/key_decoder.h"
#include "platform/text_screen.h"

namespace platform {

// The control strings of a terminal (from its terminfo description, without padding).
struct TerminalControls {
    std::function<std::string(int row, int col)> cursorAddress;  // counted from 0
    std::function<std::string(int col)> columnAddress;           // empty when there is none
    std::string cursorLeft;
    std::string carriageReturn;
    std::string resetAttributes;
    int colours = 0;                                         // 0 on a monochrome terminal
    std::array<std::string, 16> foreground{}, background{};  // by ANSI colour number
    std::string blink, bold;
    // Auto margins without the newline glitch: the bottom right cell scrolls the
    // screen when written, unless the margins can be turned off around it.
    bool lastCellScrolls = false;
    std::string autoMarginsOff, autoMarginsOn;
};

class ScreenPainter {
public:
    explicit ScreenPainter(TerminalControls controls = {});

    // The terminal's size; cells outside it are kept but not sent.
    void setSize(int rows, int columns);
    // Something else wrote to the terminal: where its cursor stands and which
    // attributes are set is unknown until the next absolute move and reset.
    void forgetCursor();
    // The terminal was cleared: the next paint sends every cell.
    void forgetCells();
    // Appends what brings the terminal to `screen`: the cells of its changed
    // rows that differ from what was sent (every cell after forgetCells).
    void paint(const TextScreen& screen, std::string& out);
    // Appends every cell sent so far again, as after a clear.
    void repaint(std::string& out);
    // Appends what leaves the terminal as curses expects to find it after us:
    // attributes reset, the cursor at (row, col) counted from 0.
    void handBack(int row, int col, std::string& out);

private:
    Cell& shown(int row, int col);
    void put(int row, int col, const Cell& cell, std::string& out);
    void moveTo(int row, int col, std::string& out);
    // The moves, each formatted once: they are asked for on every update.
    const std::string& cursorAddress(int row, int col);
    const std::string& columnAddress(int col);
    // The glyphs of the cells from the cursor up to `col`, when rewriting them
    // moves the cursor there without changing anything on the screen.
    std::optional<std::string> rewriteUpTo(int col);
    void setAttributes(const TerminalAttributes& a, std::string& out);

    TerminalControls controls_;
    int rows_ = 0, columns_ = 0;
    std::array<Cell, TextScreen::columns * TextScreen::maxRows> shown_{};
    int shownRows_ = 0;
    bool everything_ = true;
    bool cursorKnown_ = false;
    int cursorRow_ = 0, cursorCol_ = 0;  // counted from 1, as the cells
    std::optional<TerminalAttributes> attributes_;
    std::array<std::string, TextScreen::columns * TextScreen::maxRows> cursorAddresses_{};
    std::array<std::string, TextScreen::columns> columnAddresses_{};
};

}  // namespace platform
