// The pieces a screen's layout is made of: colour pairs by name, rectangles,
// placed texts, titled frames and the framed windows of the design.
#pragma once

#include <string_view>

namespace textui {

// A foreground and background colour, as the console takes them.
struct ColorPair {
    int fg, bg;
};

// The colour pairs of the screens.
namespace colors {
inline constexpr ColorPair normal{15, 1};     // white on blue: texts, frames, key waits
inline constexpr ColorPair field{15, 0};      // white on black: values and entry fields
inline constexpr ColorPair highlight{14, 1};  // yellow on blue: the link's keys, messages
inline constexpr ColorPair heading{10, 1};    // green on blue: a group's heading
inline constexpr ColorPair cursor{15, 7};     // white on grey: the item under the cursor
inline constexpr ColorPair alert{15, 4};      // white on red: the waiting windows
inline constexpr ColorPair warning{31, 1};    // blinking white on blue
inline constexpr ColorPair marked{14, 0};     // yellow on black: a marked file's name
inline constexpr ColorPair editing{15, 2};    // white on green: the modem being edited
inline constexpr ColorPair plain{15, 0};      // white on black: the plain 25-row screen
}  // namespace colors

// A rectangle of the screen: rows top to bottom, columns left to right.
struct Box {
    int top, left, bottom, right;
    constexpr bool contains(int row, int col) const {
        return row >= top && row <= bottom && col >= left && col <= right;
    }
};

// The fixed parts of a screen's layout: a text at its place, a titled frame.
struct PlacedText {
    int row, col;
    ColorPair colors;
    std::string_view text;
};
// An entry field: where it starts and how many columns it takes.
struct Field {
    int row, col, width;
};

// A text centred on its row in the current colours, with `blanks` blanks centred
// there first to clear a longer text that stood before it.
struct CenteredLine {
    int row;
    std::string_view text;
    int blanks = 0;
};
struct Panel {
    Box box;  // as drawBox takes it
    std::string_view title;
};

// A framed window (as the DOS windowing library drew them): inside rectangle, colours, title.
struct WindowLayout {
    int number;
    Box inside;  // the frame stands one cell outside
    ColorPair text;
    ColorPair frame;
    int highlight;  // the title's foreground, on the frame's background
    bool modal;
    std::string_view title;
};

inline constexpr WindowLayout titleWindow{.number = 1,
                                          .inside = {.top = 3, .left = 2, .bottom = 4, .right = 79},
                                          .text = {15, 1},
                                          .frame = {0, 1},
                                          .highlight = 15,
                                          .modal = true,
                                          .title = "FragDeck v2.01"};
// The message windows of the middle of the screen differ only in their titles.
inline constexpr WindowLayout messageWindow(std::string_view title) {
    return {.number = 4,
            .inside = {.top = 11, .left = 13, .bottom = 13, .right = 65},
            .text = {25, 1},
            .frame = {0, 4},
            .highlight = 15,
            .modal = false,
            .title = title};
}
inline constexpr WindowLayout confirmationWindow = messageWindow("Confirmation");
inline constexpr WindowLayout quickNetWaitWindow = messageWindow("QuickNet Play");
inline constexpr WindowLayout quickModemWaitWindow = messageWindow("QuickModem Play");
// Where the waiting windows turn their spinner.
inline constexpr int waitSpinnerRow = 12, waitSpinnerCol = 62;
inline constexpr WindowLayout pwadInfoWindow{
    .number = 9,
    .inside = {.top = 14, .left = 5, .bottom = 23, .right = 75},
    .text = {15, 1},
    .frame = {0, 1},
    .highlight = 15,
    .modal = true,
    .title = "PWAD Info"};

}  // namespace textui
