/*
 * Settles the list cursor after a key press, and converts the typed socket text to a number and
 * back. Headings are recognised by the list's current texts, not by the fixed group table.
 */
#include "session/option_list.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace session {

OptionList OptionList::standard() {
    OptionList list;
    for (int k = 1; k <= optionCount; ++k) list.item(k) = optionItem(k).text;
    return list;
}

int settleCursor(const OptionList& list, int cursor, std::optional<platform::Key> key) {
    // The skip comes before the wrap: up from item 2 reaches heading 1, becomes 0 and wraps to 33.
    // Past the end the cursor goes to 2, since item 1 is a heading.
    if (key == platform::Key::down && list.isHeading(cursor)) ++cursor;
    if (key == platform::Key::up && list.isHeading(cursor)) --cursor;
    if (cursor == 0) cursor = optionCount;
    if (cursor > optionCount) cursor = 2;
    return cursor;
}

float socketValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    std::string number;
    auto digitsFrom = [&](std::size_t& at) {
        std::size_t n = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            number.push_back(text[at++]), ++n;
        return n;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) number.push_back(text[i++]);
    std::size_t mantissa = digitsFrom(i);
    if (i < text.size() && text[i] == '.') {
        number.push_back(text[i++]);
        mantissa += digitsFrom(i);
    }
    // A sign or point without digits is no number.
    if (mantissa == 0) return 0;
    // An exponent counts only when digits follow it (BASIC also wrote D for double).
    if (i + 1 < text.size() && (text[i] == 'E' || text[i] == 'D')) {
        std::size_t at = i + 1;
        // Held apart until a digit is seen, so 12E+ reads as 12. D becomes e for strtod, and 1D3
        // gives 1000.
        std::string exponent = "e";
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            exponent.push_back(text[at++]);
        if (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            number += exponent;
            digitsFrom(at);
        }
    }
    const float value = static_cast<float>(std::strtod(number.c_str(), nullptr));
    // DOS stopped with an overflow error; a socket the game cannot use is better shown as 0.
    return std::isfinite(value) ? value : 0.0f;
}

std::string socketFieldText(float socket) {
    double whole = std::round(static_cast<double>(socket));
    if (whole == 0) whole = 0;  // no "-0"
    char buffer[48];
    // Six is a minimum width: 666 gets three leading blanks, a longer number runs wider, and the
    // buffer has room for the largest float.
    std::snprintf(buffer, sizeof buffer, "%6.0f", whole);
    return buffer;
}

}  // namespace session
