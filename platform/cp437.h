// The PC character set (code page 437) and Unicode: every byte has a glyph,
// including the control bytes 0-31 and 127, so that no byte of any text ever
// reaches the terminal as a control character.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The glyph of a CP437 byte (byte 0 is a blank, 1 is ☺, 176 is ░, 254 is ■).
char32_t cp437ToUnicode(unsigned char byte);

// The CP437 byte that shows this character; none for characters it lacks.
std::optional<unsigned char> unicodeToCp437(char32_t ch);

// What to do with line feeds when converting text.
enum class LineFeeds {
    asGlyph,  // byte 10 becomes its glyph ◙, like every other byte
    keep,     // byte 10 stays a line end (for text on the normal screen)
};

// CP437 text as UTF-8, byte by byte through its glyph.
std::string cp437ToUtf8(std::string_view cp437, LineFeeds lineFeeds = LineFeeds::asGlyph);

// One character as UTF-8.
void appendUtf8(std::string& out, char32_t ch);

}  // namespace platform
