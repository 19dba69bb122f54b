/*
 * Dumps a virtual screen as text and checks it against a stored dump. matchesGolden renders the
 * screen with goldenDump, then either writes that text to disk or runs the stored text and the
 * fresh dump through the same parse, so both sides get equal padding and colour decoding before
 * their cells are compared. Writing and reading share the separator constants and colourCode, and
 * parse expects the sections in the order goldenDump emits them, so a change to one half needs its
 * match in the other.
 */
#include "tests/screen/golden.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/cp437.h"

namespace screen_test {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view foregroundLine = "-- foreground: 0-F, blinking \u24EA-\u24BB";
constexpr std::string_view backgroundLine = "-- background: 0-F";
constexpr int shownDifferences = 8;

// The code of a colour 0-31: a hex digit, circled when the colour blinks.
std::string colourCode(int colour) {
    const int base = colour & 15;
    if (colour < 16) return std::string(1, "0123456789ABCDEF"[base]);
    std::string out;
    // The circled characters are not one run in Unicode: zero stands apart, 1-9 count from U+2460
    // and A-F from U+24B6. Colour 25 has base 9 and gives U+2460 + 8; colour 31 has base 15 and
    // gives U+24B6 + 5.
    platform::appendUtf8(out, base == 0   ? U'\u24EA'
                              : base <= 9 ? static_cast<char32_t>(U'\u2460' + base - 1)
                                          : static_cast<char32_t>(U'\u24B6' + base - 10));
    return out;
}

// Inverts colourCode by trying all 32 colours, so the two cannot drift apart. Lower-case hex
// digits match nothing and give nullopt.
std::optional<int> colourOfCode(std::string_view code) {
    for (int colour = 0; colour < 32; ++colour) {
        if (colourCode(colour) == code) return colour;
    }
    return std::nullopt;
}

// The characters of a UTF-8 line, each as its own bytes.
std::vector<std::string> characters(std::string_view line) {
    std::vector<std::string> out;
    for (const char byte : line) {
        // A byte of the form 10xxxxxx continues the current character; any other starts a new one.
        // The empty check keeps back() valid when a line begins with a continuation byte.
        if (out.empty() || (static_cast<unsigned char>(byte) & 0xC0) != 0x80) out.emplace_back();
        out.back().push_back(byte);
    }
    return out;
}

// After a successful parse each of the three grids has `rows` rows of 80 entries, which describe
// relies on when it indexes without checks.
struct Grid {
    std::string header;
    int rows = 0;
    std::vector<std::vector<std::string>> text;  // [row][column], glyphs
    std::vector<std::vector<int>> fg, bg;
};

std::string describe(const Grid& grid, int row, int col) {
    const auto r = static_cast<std::size_t>(row), c = static_cast<std::size_t>(col);
    return "\"" + grid.text[r][c] + "\" " + std::to_string(grid.fg[r][c]) + " on " +
           std::to_string(grid.bg[r][c]);
}

// Reads a dump back; nullopt with `error` set when it is not in the format.
std::optional<Grid> parse(std::string_view dump, std::string& error) {
    std::vector<std::string> lines;
    std::istringstream in{std::string(dump)};
    for (std::string line; std::getline(in, line);) {
        // Lets a file with CR LF line ends compare equal to the LF dump.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    const auto fail = [&](std::string message) {
        error = std::move(message);
        return std::optional<Grid>{};
    };
    Grid grid;
    if (lines.empty()) return fail("the file is empty");
    grid.header = lines[0];
    // Searches from the right so that a name containing " 80x" itself does not hide the size. atoi
    // yields 0 when no digits follow, which the next check rejects.
    const auto size = grid.header.rfind(" 80x");
    if (size != std::string::npos) grid.rows = std::atoi(grid.header.c_str() + size + 4);
    if (grid.rows != 25 && grid.rows != 50)
        return fail("line 1 names no screen size 80x25 or 80x50");
    const auto rows = static_cast<std::size_t>(grid.rows);
    // One header, two separators and three grids: 78 lines for 25 rows, 153 for 50. Checking this
    // first keeps the later indexes into lines in range.
    if (lines.size() != 3 + 3 * rows) {
        return fail("it has " + std::to_string(lines.size()) + " lines instead of " +
                    std::to_string(3 + 3 * rows));
    }
    for (std::size_t r = 0; r < rows; ++r) {
        auto cells = characters(lines[1 + r]);
        if (cells.size() > 80)
            return fail("line " + std::to_string(2 + r) + " holds more than 80 characters");
        // Has to come after the length check, since resize would silently cut a longer row.
        cells.resize(80, " ");
        grid.text.push_back(std::move(cells));
    }
    const auto readCodes = [&](std::size_t first, std::string_view separator,
                               std::vector<std::vector<int>>& out) {
        if (lines[first - 1] != separator) {
            error = "line " + std::to_string(first) + " is not \"" + std::string(separator) + "\"";
            return false;
        }
        for (std::size_t r = 0; r < rows; ++r) {
            const auto codes = characters(lines[first + r]);
            std::vector<int> colours;
            for (const std::string& code : codes) {
                const auto colour = colourOfCode(code);
                if (!colour) break;
                colours.push_back(*colour);
            }
            // Both sizes matter: 80 good codes followed by a bad one leave colours at 80 while
            // codes holds 81.
            if (colours.size() != 80 || codes.size() != 80) {
                error = "line " + std::to_string(first + r + 1) + " is not 80 colour codes";
                return false;
            }
            out.push_back(std::move(colours));
        }
        return true;
    };
    if (!readCodes(2 + rows, foregroundLine, grid.fg)) return std::nullopt;
    if (!readCodes(3 + 2 * rows, backgroundLine, grid.bg)) return std::nullopt;
    return grid;
}

fs::path goldenPath(std::string_view name) {
    return fs::path(FRAGDECK_SOURCE_DIR) / "tests" / "golden" / (std::string(name) + ".txt");
}

bool updating() {
    const char* value = std::getenv("FRAGDECK_UPDATE_GOLDEN");
    // Only the exact value 1 switches writing on; an unset variable gives null and means compare.
    return value && std::string_view(value) == "1";
}

}  // namespace

std::string goldenDump(const platform::TextScreen& screen, std::string_view name) {
    std::string out = std::string(name) + " 80x" + std::to_string(screen.rows()) + "\n";
    for (int row = 1; row <= screen.rows(); ++row) {
        out += platform::cp437ToUtf8(screen.rowText(row)) + "\n";
    }
    const auto codes = [&](std::string_view separator, auto colourOf) {
        out += std::string(separator) + "\n";
        for (int row = 1; row <= screen.rows(); ++row) {
            for (int col = 1; col <= platform::TextScreen::columns; ++col)
                out += colourCode(colourOf(screen.cell(row, col)));
            out += "\n";
        }
    };
    codes(foregroundLine, [](const platform::Cell& c) { return c.fg; });
    codes(backgroundLine, [](const platform::Cell& c) { return c.bg; });
    return out;
}

::testing::AssertionResult matchesGolden(const platform::TextScreen& screen,
                                         std::string_view name) {
    const fs::path path = goldenPath(name);
    const std::string actualDump = goldenDump(screen, name);
    // Writing mode returns success without comparing anything.
    if (updating()) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << actualDump;
        std::cout << "wrote " << path.string() << "\n";
        return ::testing::AssertionSuccess();
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return ::testing::AssertionFailure()
               << "no golden file " << path.string()
               << "; FRAGDECK_UPDATE_GOLDEN=1 writes it from the screen";
    }
    std::ostringstream stored;
    stored << file.rdbuf();

    std::string error;
    const std::optional<Grid> expected = parse(stored.str(), error);
    if (!expected) return ::testing::AssertionFailure() << path.string() << ": " << error;
    const std::optional<Grid> actual = parse(actualDump, error);
    if (!actual) return ::testing::AssertionFailure() << "the screen's own dump: " << error;
    // Equal headers also mean equal row counts, so the loop below can index both grids up to
    // actual->rows.
    if (expected->header != actual->header) {
        return ::testing::AssertionFailure() << path.string() << " is \"" << expected->header
                                             << "\", the screen is \"" << actual->header << "\"";
    }

    std::ostringstream differences;
    int count = 0;
    for (int r = 0; r < actual->rows; ++r) {
        for (int c = 0; c < platform::TextScreen::columns; ++c) {
            const std::string want = describe(*expected, r, c), got = describe(*actual, r, c);
            if (want == got) continue;
            // Counts each differing cell but describes only the first eight, so the message still
            // gives the full total.
            if (++count <= shownDifferences) {
                differences << "\n  row " << r + 1 << ", column " << c + 1 << ": expected " << want
                            << ", actual " << got;
            }
        }
    }
    if (count == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "screen " << name << " differs from " << path.string() << " in " << count
           << " cells (FRAGDECK_UPDATE_GOLDEN=1 rewrites it after an intended change); the first:"
           << differences.str() << (count > shownDifferences ? "\n  ..." : "");
}

}  // namespace screen_test
