// The option list of the configuration screen: its 33 texts (a text that begins
// with "-" heads a group), the cursor's heading skip and wrap, and the reading
// and showing of the typed network socket. Private to the configuration screen.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace session {

inline constexpr int optionCount = 33;
inline constexpr int socketItem = 33;

struct OptionList {
    std::array<std::string, optionCount> texts;  // item k is index k - 1

    // The texts as the program's data holds them, before any level names are drawn.
    static OptionList standard();
    std::string& item(int k) { return texts[static_cast<std::size_t>(k - 1)]; }
    const std::string& item(int k) const { return texts[static_cast<std::size_t>(k - 1)]; }
    // A number outside 1 to 33 is no heading.
    bool isHeading(int k) const { return k >= 1 && k <= optionCount && item(k).starts_with('-'); }
};

// Item k stands on screen row k + 9.
constexpr int rowOfItem(int k) {
    return k + 9;
}

// The cursor at the start of a pass: a heading reached by the last "down" or "up"
// is stepped over in the same direction, then 0 wraps to 33 and anything above
// 33 to 2.
int settleCursor(const OptionList& list, int cursor, std::string_view keyName);

// The numeric value of a typed socket: leading blanks skipped, then as much of a
// number as the text holds (12X gives 12); no number, or one too large for a
// single-precision real, gives 0.
float socketValue(std::string_view text);
// The socket field: rounded to a whole number, right-aligned in six columns.
std::string socketFieldText(float socket);

}  // namespace session
