// The text functions of the BASIC runtime that the design's numbers and names
// go through: the one number-to-text conversion (STR$), upper case (UCASE$)
// and removing a character. Pure, and below every layer that builds a text: the
// command lines, the session log and the screens.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The one number-to-text conversion: a blank or "-", then the shortest decimal form
// with at most seven significant digits (1 gives " 1", 0.5 gives " .5", -5 gives "-5").
std::string numberText(double value);
// Upper case of the ASCII letters.
std::string upperCase(std::string_view text);
// The text without any occurrence of `ch`.
std::string stripChar(std::string_view text, char ch);

}  // namespace platform
