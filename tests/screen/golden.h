// Golden screens: a whole virtual screen written out as a plain text file under
// tests/golden/ and compared cell by cell, so that any change to a screen's
// text or colours shows up as a diff a reviewer can read.
//
// File format (UTF-8, lines ended by a line feed), for a screen of R rows (25 or 50):
//
//   main_menu 80x50                      the screen's name and size
//   ░░░░░░░░ ... (R rows)                the text: every cell's CP437 byte as its
//                                        glyph, 80 glyphs to a row
//   -- foreground: 0-F, blinking ⓪-Ⓕ    a separator line, kept as written
//   FFFFFFFF ... (R rows)                the foreground of every cell: a hex digit
//                                        for colours 0-15 (F is 15, bright white);
//                                        a blinking foreground (16-31) is the same
//                                        digit circled (⑨ is 25, Ⓕ is 31)
//   -- background: 0-F                   a separator line, kept as written
//   11111111 ... (R rows)                the background of every cell, a hex digit
//
// Column n of each grid is column n of the screen, so the three grids line up.
// Text rows keep their trailing blanks; a row that lost them (an editor that
// strips them) reads as blanks all the same.
//
// FRAGDECK_UPDATE_GOLDEN=1 in the environment writes the files from the screens
// instead of comparing them: run the screen tests with it after an intended
// change to a screen, then review the diff of tests/golden/.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/text_screen.h"

namespace screen_test {

// The screen in the golden file format.
std::string goldenDump(const platform::TextScreen& screen, std::string_view name);

// Compares the screen with tests/golden/<name>.txt (or writes that file, see
// above); a mismatch lists the first differing cells with their row, column,
// expected and actual text and colours.
::testing::AssertionResult matchesGolden(const platform::TextScreen& screen, std::string_view name);

}  // namespace screen_test
