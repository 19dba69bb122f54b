/*
 * Builds new strings from text or numbers and keeps no state between calls. The number conversion
 * lets snprintf round to seven digits, then places the decimal point itself, so no exponent ever
 * shows.
 */
#include "platform/text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace platform {

std::string stripChar(std::string_view text, char ch) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != ch) out.push_back(c);
    }
    return out;
}

std::string upperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Bytes outside a-z, including those above 127, pass unchanged whatever the locale.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string numberText(double value) {
    // Numbers are single-precision reals, shown with at most seven significant digits.
    const float f = static_cast<float>(value);
    // Infinities and NaN have no digits to lay out, so they read as zero.
    if (f == 0.0f || !std::isfinite(f)) return " 0";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6e", std::fabs(static_cast<double>(f)));
    // buffer: d.dddddde[+-]XX
    std::string digits;
    digits.push_back(buffer[0]);
    // Skips the point at index 1; the signed exponent starts at index 9, after the "e".
    digits.append(buffer + 2, 6);
    const int exponent = std::atoi(buffer + 9);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int n = static_cast<int>(digits.size());
    std::string text(1, f < 0 ? '-' : ' ');
    // Whole numbers: 1500 leaves digits "15" and exponent 3, so two zeros are added back.
    if (exponent >= n - 1) {
        text += digits;
        text.append(static_cast<std::size_t>(exponent - (n - 1)), '0');
    } else if (exponent >= 0) {
        // The point falls inside the digits: 12.5 has "125" and exponent 1, giving "12.5".
        text += digits.substr(0, static_cast<std::size_t>(exponent + 1));
        text += '.';
        text += digits.substr(static_cast<std::size_t>(exponent + 1));
    } else {
        // Below one there is no leading zero: 0.05 has "5" and exponent -2, giving ".05".
        text += '.';
        text.append(static_cast<std::size_t>(-exponent - 1), '0');
        text += digits;
    }
    return text;
}

}  // namespace platform
