/*
 * Keeps the screen as one flat array of cells with a cursor, current colours and a changed flag
 * for each row. Printing goes byte by byte through put(), which wraps, scrolls and flags the rows
 * it alters; a reader redraws the flagged rows and then calls clearChanges(). Public rows and
 * columns count from 1.
 */
#include "platform/text_screen.h"

#include <algorithm>

#include "platform/failure.h"

namespace platform {

TextScreen::TextScreen() {
    clear();
}

// Does no range check, unlike cell(), so callers must pass a position within the array. Row 2,
// column 1 is index 80.
Cell& TextScreen::at(int row, int col) {
    return cells_[static_cast<std::size_t>((row - 1) * columns + (col - 1))];
}

const Cell& TextScreen::cell(int row, int col) const {
    if (row < 1 || row > rows_ || col < 1 || col > columns) {
        throw Failure(illegalFunctionCall, "screen cell");
    }
    return cells_[static_cast<std::size_t>((row - 1) * columns + (col - 1))];
}

// The mode is checked before anything changes, so a refused one leaves the screen as it was.
// Clearing also brings the cursor back inside a smaller screen.
void TextScreen::setRows(int rows) {
    if (rows != 25 && rows != 50) throw Failure(illegalFunctionCall, "screen mode");
    rows_ = rows;
    clear();
}

void TextScreen::setColor(int fg, int bg) {
    if (fg < 0 || fg > 31 || bg < 0 || bg > 15) throw Failure(illegalFunctionCall, "COLOR");
    fg_ = static_cast<std::uint8_t>(fg);
    bg_ = static_cast<std::uint8_t>(bg);
}

void TextScreen::locate(int row, int col) {
    if (row < 1 || row > rows_ || col < 1 || col > columns) {
        throw Failure(illegalFunctionCall,
                      "LOCATE " + std::to_string(row) + "," + std::to_string(col));
    }
    row_ = row;
    col_ = col;
}

// The wrap is put off until a byte needs the room: after 80 bytes on row 25 of 25 the cursor
// stands at 81 and nothing has scrolled yet. Control bytes are stored as cells like the rest; they
// do not move the cursor.
void TextScreen::put(std::uint8_t ch) {
    if (col_ > columns) newLine();
    Cell& c = at(row_, col_);
    const Cell next{ch, fg_, bg_};
    // Reprinting the same byte in the same colours leaves the row unflagged, which spares a
    // redraw.
    if (c != next) {
        c = next;
        changed_[static_cast<std::size_t>(row_ - 1)] = true;
        anyChanged_ = true;
    }
    ++col_;
}

void TextScreen::print(std::string_view text) {
    for (char ch : text) put(static_cast<std::uint8_t>(ch));
}

void TextScreen::newLine() {
    col_ = 1;
    if (row_ < rows_) {
        ++row_;
    } else {
        scrollUp();
    }
}

void TextScreen::endLine() {
    newLine();
}

void TextScreen::scrollUp() {
    // The ranges overlap, which std::copy allows here because the destination begins before the
    // source. The freed last row takes the current colours.
    std::copy(cells_.begin() + columns, cells_.begin() + rows_ * columns, cells_.begin());
    std::fill(cells_.begin() + (rows_ - 1) * columns, cells_.begin() + rows_ * columns,
              Cell{' ', fg_, bg_});
    markAllChanged();
}

void TextScreen::clear() {
    // Fills all 50 rows, not just those in use, and keeps the current colours.
    std::fill(cells_.begin(), cells_.end(), Cell{' ', fg_, bg_});
    row_ = 1;
    col_ = 1;
    markAllChanged();
}

std::string TextScreen::rowText(int row) const {
    return text(row, 1, columns);
}

// Stops at column 80, so the result can be shorter than `length`.
std::string TextScreen::text(int row, int col, int length) const {
    std::string out;
    for (int c = col; c < col + length && c <= columns; ++c) {
        out.push_back(static_cast<char>(cell(row, c).ch));
    }
    return out;
}

void TextScreen::clearChanges() {
    changed_.fill(false);
    anyChanged_ = false;
}

void TextScreen::markAllChanged() {
    changed_.fill(true);
    anyChanged_ = true;
}

// cell() checks each position, so a rectangle reaching off the screen fails instead of being cut.
// One with bottom above top gives an empty area.
TextScreen::Area TextScreen::save(int top, int left, int bottom, int right) const {
    Area area{top, left, bottom, right, {}};
    for (int r = top; r <= bottom; ++r) {
        for (int c = left; c <= right; ++c) {
            const Cell& x = cell(r, c);
            area.cells.push_back(static_cast<char>(x.ch));
            area.cells.push_back(static_cast<char>(x.fg));
            area.cells.push_back(static_cast<char>(x.bg));
        }
    }
    return area;
}

void TextScreen::restore(const Area& area) {
    std::size_t i = 0;
    // The limit on rows covers an area saved with 50 rows and restored with 25: its lower part is
    // dropped. Columns are not limited, and the cells must hold three bytes for each position, as
    // save() writes them. Cursor and current colours stay as they are.
    for (int r = area.top; r <= area.bottom && r <= rows_; ++r) {
        for (int c = area.left; c <= area.right; ++c) {
            at(r, c) = Cell{static_cast<std::uint8_t>(area.cells[i]),
                            static_cast<std::uint8_t>(area.cells[i + 1]),
                            static_cast<std::uint8_t>(area.cells[i + 2])};
            i += 3;
        }
        changed_[static_cast<std::size_t>(r - 1)] = true;
    }
    anyChanged_ = true;
}

}  // namespace platform
