// The virtual text screen: an 80-column grid of 25 or 50 rows of code page 437
// bytes with colour attributes, printed to by the rules of a PC text screen.
// It knows nothing of terminals; the terminal backend draws it, tests read it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// One character cell: a CP437 byte, foreground 0-31 (16-31 blink) and background 0-15.
struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t fg = 7;
    std::uint8_t bg = 0;
    bool operator==(const Cell&) const = default;
};

class TextScreen {
public:
    static constexpr int columns = 80;
    static constexpr int maxRows = 50;

    TextScreen();

    // Selects 25 or 50 rows; the screen is cleared in the current colours.
    void setRows(int rows);
    int rows() const { return rows_; }

    void setColor(int fg, int bg);
    int foreground() const { return fg_; }
    int background() const { return bg_; }

    // Moves the cursor; a position off the screen is failure 5.
    void locate(int row, int col);
    int cursorRow() const { return row_; }
    int cursorCol() const { return col_ > columns ? columns : col_; }

    // Prints at the cursor. Reaching column 80 wraps only when the next byte comes;
    // ending the line on the last row scrolls the screen up.
    void print(std::string_view text);
    void endLine();
    void clear();

    const Cell& cell(int row, int col) const;
    // The bytes of a row, columns 1 to 80.
    std::string rowText(int row) const;
    // `length` bytes of a row from a column (for tests).
    std::string text(int row, int col, int length) const;

    // Rows changed since the last call of clearChanges (for the terminal backend).
    bool rowChanged(int row) const { return changed_[static_cast<std::size_t>(row - 1)]; }
    bool anyChanged() const { return anyChanged_; }
    void clearChanges();
    void markAllChanged();

    // Saves and restores a rectangle of cells (for windows that restore what they cover).
    struct Area {
        int top = 1, left = 1, bottom = 0, right = 0;
        std::string cells;  // ch, fg, bg triples, row by row
    };
    Area save(int top, int left, int bottom, int right) const;
    void restore(const Area& area);

private:
    void put(std::uint8_t ch);
    void newLine();
    void scrollUp();
    Cell& at(int row, int col);

    std::array<Cell, columns * maxRows> cells_{};
    std::array<bool, maxRows> changed_{};
    bool anyChanged_ = true;
    int rows_ = 25;
    int row_ = 1;
    int col_ = 1;  // 81 means: the line is full, the next byte wraps first
    std::uint8_t fg_ = 7;
    std::uint8_t bg_ = 0;
};

}  // namespace platform
