/*
 * Turns the cells of a virtual screen into the bytes that bring the terminal up to date. paint and
 * repaint walk the cells and hand them to put, which records the cell, moves the cursor, sets the
 * attributes and appends the glyph. The recorded cells, cursor place and attributes last from call
 * to call, and later output is cut down by them, so what is appended must reach the terminal whole
 * and in order. Until setSize is called the size is 0 by 0, and cells are recorded but not sent.
 */
#include "platform/screen_painter.h"

#include <algorithm>
#include <utility>

#include "platform/cp437.h"

namespace platform {

namespace {

bool sameAttributes(const TerminalAttributes& a, const TerminalAttributes& b) {
    return a.fg == b.fg && a.bg == b.bg && a.blink == b.blink && a.bold == b.bold;
}

}  // namespace

ScreenPainter::ScreenPainter(TerminalControls controls) : controls_(std::move(controls)) {}

void ScreenPainter::setSize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
}

void ScreenPainter::forgetCursor() {
    cursorKnown_ = false;
    attributes_.reset();
}

void ScreenPainter::forgetCells() {
    everything_ = true;
}

// Row and column count from 1 and are not checked: row 2, column 1 is index TextScreen::columns.
Cell& ScreenPainter::shown(int row, int col) {
    return shown_[static_cast<std::size_t>((row - 1) * TextScreen::columns + col - 1)];
}

void ScreenPainter::paint(const TextScreen& screen, std::string& out) {
    // The record holds maxRows rows; more would index past its end.
    const int rows = std::min(screen.rows(), TextScreen::maxRows);
    for (int row = 1; row <= rows; ++row) {
        // Rows marked changed with the same content (the status line drawn on
        // every pass) send nothing.
        if (!everything_ && !screen.rowChanged(row)) continue;
        for (int col = 1; col <= TextScreen::columns; ++col) {
            const Cell& cell = screen.cell(row, col);
            // Equal to the record counts as sent, even for a cell that lay outside the terminal.
            // After the terminal grows, such cells appear only through repaint or forgetCells.
            if (everything_ || !(shown(row, col) == cell)) put(row, col, cell, out);
        }
    }
    shownRows_ = rows;
    everything_ = false;
}

void ScreenPainter::repaint(std::string& out) {
    for (int row = 1; row <= shownRows_; ++row) {
        for (int col = 1; col <= TextScreen::columns; ++col) put(row, col, shown(row, col), out);
    }
    everything_ = false;
}

void ScreenPainter::put(int row, int col, const Cell& cell, std::string& out) {
    // Recorded before the size test, so that repaint can send the cell once the terminal is large
    // enough.
    shown(row, col) = cell;
    if (row > rows_ || col > columns_) return;
    const bool lastCell = row == rows_ && col == columns_;
    // Without a way to keep the margins from scrolling, the last cell stays unwritten.
    if (lastCell && controls_.lastCellScrolls && controls_.autoMarginsOff.empty()) return;
    moveTo(row, col, out);
    setAttributes(terminalAttributes(cell.fg, cell.bg, controls_.colours), out);
    const bool guard = lastCell && controls_.lastCellScrolls;
    if (guard) out += controls_.autoMarginsOff;
    appendUtf8(out, cp437ToUnicode(cell.ch));
    if (guard) out += controls_.autoMarginsOn;
    // On the last column the cursor waits to wrap, or has wrapped: only an
    // absolute move is sure to find the next cell.
    cursorKnown_ = col < columns_;
    cursorRow_ = row;
    cursorCol_ = col + 1;
}

const std::string& ScreenPainter::cursorAddress(int row, int col) {
    std::string& move =
        cursorAddresses_[static_cast<std::size_t>((row - 1) * TextScreen::columns + col - 1)];
    // An empty slot means not formatted yet. The control counts from 0, the cells from 1.
    if (move.empty()) move = controls_.cursorAddress(row - 1, col - 1);
    return move;
}

const std::string& ScreenPainter::columnAddress(int col) {
    std::string& move = columnAddresses_[static_cast<std::size_t>(col - 1)];
    if (move.empty()) move = controls_.columnAddress(col - 1);
    return move;
}

// Picks the move with the fewest bytes, the absolute one being the measure to beat; on a tie the
// earlier candidate stays.
void ScreenPainter::moveTo(int row, int col, std::string& out) {
    const bool sameRow = cursorKnown_ && cursorRow_ == row;
    cursorKnown_ = true;
    cursorRow_ = row;
    // After a glyph the cursor already stands on the next cell, so a run of neighbours costs no
    // moves.
    if (sameRow && cursorCol_ == col) return;
    const std::string* best = &cursorAddress(row, col);
    // Declared out here because `best` may point into it until the append below.
    std::optional<std::string> relative;  // a move made for this place only
    if (sameRow) {
        const auto consider = [&](const std::string& move) {
            if (move.size() < best->size()) best = &move;
        };
        if (controls_.columnAddress) consider(columnAddress(col));
        if (col == 1 && !controls_.carriageReturn.empty()) consider(controls_.carriageReturn);
        // From column 10 to 7 with a one-byte cursorLeft this is 3 bytes, which beats a six-byte
        // absolute move.
        if (col < cursorCol_ && !controls_.cursorLeft.empty() &&
            (cursorCol_ - col) * controls_.cursorLeft.size() < best->size()) {
            relative.emplace();
            for (int n = col; n < cursorCol_; ++n) *relative += controls_.cursorLeft;
        } else if (col > cursorCol_) {
            relative = rewriteUpTo(col);
        }
        if (relative) consider(*relative);
    }
    out += *best;
    // Updated last, since the choice above and rewriteUpTo still need the old column.
    cursorCol_ = col;
}

// None when the attributes are unknown or a cell on the way has others than those now set, as
// rewriting would then change its look. From column 5 to 8 it gives the glyphs of 5, 6 and 7; in
// UTF-8 a line-drawing glyph takes three bytes, so the absolute move may still win.
std::optional<std::string> ScreenPainter::rewriteUpTo(int col) {
    if (!attributes_) return std::nullopt;
    std::string glyphs;
    for (int c = cursorCol_; c < col; ++c) {
        const Cell& cell = shown(cursorRow_, c);
        if (!sameAttributes(terminalAttributes(cell.fg, cell.bg, controls_.colours), *attributes_))
            return std::nullopt;
        appendUtf8(glyphs, cp437ToUnicode(cell.ch));
    }
    return glyphs;
}

void ScreenPainter::setAttributes(const TerminalAttributes& a, std::string& out) {
    if (attributes_ && sameAttributes(*attributes_, a)) return;
    // Blink and bold are only turned off by a reset, which takes the colours too.
    const bool reset =
        !attributes_ || (attributes_->blink && !a.blink) || (attributes_->bold && !a.bold);
    if (reset) out += controls_.resetAttributes;
    if (controls_.colours > 0) {
        // After a reset both colours go out again even if unchanged: from blinking 7 on 1 to
        // steady 7 on 1 sends the reset, foreground 7 and background 1.
        if (reset || attributes_->fg != a.fg)
            out += controls_.foreground[static_cast<std::size_t>(a.fg & 15)];
        if (reset || attributes_->bg != a.bg)
            out += controls_.background[static_cast<std::size_t>(a.bg & 15)];
    }
    if (a.blink && (reset || !attributes_->blink)) out += controls_.blink;
    if (a.bold && (reset || !attributes_->bold)) out += controls_.bold;
    attributes_ = a;
}

void ScreenPainter::handBack(int row, int col, std::string& out) {
    out += controls_.resetAttributes;
    // Counted from 0 already, so it bypasses the cached moves, which count from 1.
    out += controls_.cursorAddress(row, col);
    forgetCursor();
}

}  // namespace platform
