#define NCURSES_WIDECHAR 1
#include "platform/key_decoder.h"

#include <ncursesw/curses.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "platform/cp437.h"

namespace platform {

namespace {

InputEvent keyEvent(std::string key) {
    return InputEvent{InputEvent::Kind::key, std::move(key), 0, 0};
}

InputEvent special(unsigned char scanCode) {
    return keyEvent(specialKey(static_cast<char>(scanCode)));
}

// DOS scan codes of the special keys with Shift, Ctrl and Alt (BIOS, enhanced
// keyboard). Shift leaves the cursor keys as they are.
struct Modified {
    unsigned char base, shift, ctrl, alt;
};
// clang-format off
constexpr std::array<Modified, 22> modifiedKeys{{
    {59, 84, 94, 104}, {60, 85, 95, 105}, {61, 86, 96, 106},  {62, 87, 97, 107},
    {63, 88, 98, 108}, {64, 89, 99, 109}, {65, 90, 100, 110}, {66, 91, 101, 111},
    {67, 92, 102, 112}, {68, 93, 103, 113}, {133, 135, 137, 139}, {134, 136, 138, 140},
    {72, 72, 141, 152}, {80, 80, 145, 160}, {75, 75, 115, 155}, {77, 77, 116, 157},
    {71, 71, 119, 151}, {79, 79, 117, 159}, {73, 73, 132, 153}, {81, 81, 118, 161},
    {82, 82, 146, 162}, {83, 83, 147, 163},
}};
// clang-format on
constexpr unsigned char f11 = 133, f12 = 134, shiftTab = 15;

// A special key with the modifier number of the xterm forms (2 Shift, 3 Alt,
// 5 Ctrl, and their sums plus one); none for a key without such forms.
std::optional<InputEvent> modifiedKey(unsigned char base, int modifier) {
    if (modifier <= 1) return special(base);
    const int bits = modifier - 1;  // 1 Shift, 2 Alt, 4 Ctrl
    for (const Modified& m : modifiedKeys) {
        if (m.base != base) continue;
        if (bits & 2) return special(m.alt);
        if (bits & 4) return special(m.ctrl);
        return special(m.shift);
    }
    return std::nullopt;
}

// The Alt scan code of an ordinary key, as the key under it on a US keyboard.
std::optional<unsigned char> altScanCode(unsigned char c) {
    static constexpr std::string_view rows[] = {"qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
    static constexpr unsigned char rowStart[] = {16, 30, 43};
    static constexpr std::string_view shifted = "!@#$%^&*()_+{}:\"~|<>?";
    static constexpr std::string_view unshifted = "1234567890-=[];'`\\,./";
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    if (const auto k = shifted.find(static_cast<char>(c)); k != std::string_view::npos) {
        c = static_cast<unsigned char>(unshifted[k]);
    }
    for (std::size_t r = 0; r < 3; ++r) {
        if (const auto k = rows[r].find(static_cast<char>(c)); k != std::string_view::npos) {
            return static_cast<unsigned char>(rowStart[r] + k);
        }
    }
    if (c >= '1' && c <= '9') return static_cast<unsigned char>(120 + (c - '1'));
    switch (c) {
        case '0':
            return 129;
        case '-':
            return 130;
        case '=':
            return 131;
        case 27:
            return 1;
        case '\b':
            return 14;
        case '\r':
            return 28;
        case '\t':
            return 165;
        default:
            return std::nullopt;
    }
}

// Escape sequences of the cursor and function keys, after ESC [ (or ESC O for
// the letter forms): the number before "~", or the final letter.
std::optional<unsigned char> tildeKey(int number) {
    switch (number) {
        case 1:
        case 7:
            return scan::home;
        case 2:
            return scan::insert;
        case 3:
            return scan::del;
        case 4:
        case 8:
            return scan::end;
        case 5:
            return scan::pageUp;
        case 6:
            return scan::pageDown;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return static_cast<unsigned char>(scan::f1 + (number - 11));
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return static_cast<unsigned char>(scan::f6 + (number - 17));
        case 23:
            return f11;
        case 24:
            return f12;
        default:
            return std::nullopt;
    }
}

std::optional<unsigned char> letterKey(char final) {
    switch (final) {
        case 'A':
            return scan::up;
        case 'B':
            return scan::down;
        case 'C':
            return scan::right;
        case 'D':
            return scan::left;
        case 'H':
            return scan::home;
        case 'F':
            return scan::end;
        case 'P':
            return scan::f1;
        case 'Q':
            return scan::f2;
        case 'R':
            return scan::f3;
        case 'S':
            return scan::f4;
        default:
            return std::nullopt;
    }
}

// The numbers of a parameter text "1;5"; missing ones are 0.
std::array<int, 3> parameters(std::string_view text) {
    std::array<int, 3> values{};
    std::size_t n = 0;
    while (n < values.size()) {
        const auto semi = text.find(';');
        const std::string_view field = text.substr(0, semi);
        std::from_chars(field.data(), field.data() + field.size(), values[n]);
        ++n;
        if (semi == std::string_view::npos) break;
        text.remove_prefix(semi + 1);
    }
    return values;
}

// A mouse report: button number, cell counted from 0, press or release.
std::optional<InputEvent> mouseReport(int button, int row0, int col0, bool press) {
    // Only a plain left press clicks: no motion (32), no wheel (64), no release.
    if (!press || (button & 3) != 0 || (button & (32 | 64)) != 0) return std::nullopt;
    return leftPress(row0, col0);
}

// One key (or nothing, for bytes that are none) from the front of `in`.
struct Token {
    std::size_t length = 0;  // 0: more bytes are needed to tell
    std::optional<InputEvent> event;
};

Token utf8Token(std::string_view in, bool final) {
    const auto b = static_cast<unsigned char>(in[0]);
    const std::size_t length = b >= 0xF8 ? 0 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    if (length == 0) return {1, std::nullopt};  // a stray continuation or invalid lead byte
    char32_t ch = length == 4 ? b & 0x07u : length == 3 ? b & 0x0Fu : b & 0x1Fu;
    for (std::size_t k = 1; k < length; ++k) {
        if (k >= in.size()) return {final ? in.size() : 0, std::nullopt};
        const auto c = static_cast<unsigned char>(in[k]);
        if ((c & 0xC0) != 0x80) return {k, std::nullopt};  // cut short: the next byte starts anew
        ch = (ch << 6) | (c & 0x3Fu);
    }
    // Overlong forms and surrogates are not characters.
    const char32_t least = length == 4 ? 0x10000 : length == 3 ? 0x800 : 0x80;
    if (ch < least || (ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF) return {length, {}};
    return {length, characterKey(ch)};
}

// After ESC [ : a control sequence, a mouse report, or (cut off at the end) nothing yet.
Token csiToken(std::string_view in, bool final) {
    constexpr std::size_t longest = 32;
    const auto more = [&]() -> Token {
        if (!final && in.size() < longest) return {0, std::nullopt};
        // ESC [ alone after the delay is Alt with "[".
        if (in.size() == 2) return {2, altChord(keyEvent("["))};
        return {in.size(), std::nullopt};
    };
    if (in.size() < 3) return more();
    if (in[2] == 'M') {  // X10 report: three bytes, each 32 above its value
        if (in.size() < 6) return more();
        const auto at = [&](std::size_t k) { return static_cast<unsigned char>(in[k]) - 32; };
        return {6, mouseReport(at(3), at(5) - 1, at(4) - 1, (at(3) & 3) != 3)};
    }
    std::size_t end = 2;
    if (in[end] == '[') {  // the Linux console's F1 to F5: ESC [ [ A to E
        if (in.size() < 4) return more();
        const char c = in[3];
        if (c >= 'A' && c <= 'E')
            return {4, special(static_cast<unsigned char>(scan::f1 + (c - 'A')))};
        return {4, std::nullopt};
    }
    const bool sgrMouse = in[end] == '<';
    if (sgrMouse) ++end;
    while (end < in.size()) {
        const auto c = static_cast<unsigned char>(in[end]);
        if (c >= 0x40 && c <= 0x7E) break;
        if (c < 0x20 || c > 0x3F) return {end, std::nullopt};  // not a sequence: dropped so far
        ++end;
    }
    if (end >= in.size()) return more();
    const char finalByte = in[end];
    const std::string_view params = in.substr(sgrMouse ? 3 : 2, end - (sgrMouse ? 3 : 2));
    const auto p = parameters(params);
    const Token none{end + 1, std::nullopt};
    if (sgrMouse) {
        if (finalByte != 'M' && finalByte != 'm') return none;
        return {end + 1, mouseReport(p[0], p[2] - 1, p[1] - 1, finalByte == 'M')};
    }
    if (finalByte == '~') {
        if (const auto k = tildeKey(p[0])) return {end + 1, modifiedKey(*k, p[1])};
        return none;
    }
    if (finalByte == 'Z') return {end + 1, special(shiftTab)};
    if (const auto k = letterKey(finalByte)) return {end + 1, modifiedKey(*k, p[1])};
    return none;
}

Token token(std::string_view in, bool final) {
    const auto b = static_cast<unsigned char>(in[0]);
    if (b != 27) {
        if (b < 0x80) return {1, characterKey(b)};
        return utf8Token(in, final);
    }
    if (in.size() == 1) return {final ? 1u : 0u, final ? characterKey(27) : std::nullopt};
    if (in[1] == '[') return csiToken(in, final);
    if (in[1] == 'O') {
        if (in.size() == 2)
            return {final ? 2u : 0u, final ? altChord(keyEvent("O")) : std::nullopt};
        if (const auto k = letterKey(in[2])) return {3, special(*k)};
        return {3, std::nullopt};
    }
    // ESC ESC: the first is the ESC key; the second starts anew.
    if (in[1] == 27) return {1, characterKey(27)};
    const Token next = token(in.substr(1), final);
    if (next.length == 0) return next;
    if (!next.event) return {1 + next.length, std::nullopt};
    return {1 + next.length, altChord(*next.event)};
}

}  // namespace

std::optional<InputEvent> characterKey(char32_t ch) {
    switch (ch) {
        case 27:
            return keyEvent("\x1b");
        case 8:
        case 127:
            return keyEvent("\b");
        case '\r':
        case '\n':
            return keyEvent("\r");
        case 0:
            return std::nullopt;  // would read as the start of a special key
        default:
            break;
    }
    if (ch < 0x80) return keyEvent(std::string(1, static_cast<char>(ch)));
    if (const auto b = unicodeToCp437(ch)) return keyEvent(std::string(1, static_cast<char>(*b)));
    return std::nullopt;
}

std::optional<InputEvent> altChord(const InputEvent& key) {
    if (key.kind != InputEvent::Kind::key || key.key.empty()) return std::nullopt;
    if (key.key.size() == 2 && key.key[0] == '\0') {
        return modifiedKey(static_cast<unsigned char>(key.key[1]), 3);
    }
    if (key.key.size() != 1) return std::nullopt;
    if (const auto code = altScanCode(static_cast<unsigned char>(key.key[0])))
        return special(*code);
    return std::nullopt;
}

std::optional<InputEvent> leftPress(int row0, int col0) {
    if (row0 < 0 || col0 < 0 || row0 + 1 > TextScreen::maxRows - 1 ||
        col0 + 1 > TextScreen::columns) {
        return std::nullopt;
    }
    return InputEvent{InputEvent::Kind::click, {}, row0 + 1, col0 + 1};
}

std::optional<InputEvent> cursesKey(int code, std::string_view name) {
    if (code >= KEY_F(1) && code <= KEY_F(10)) {
        return special(static_cast<unsigned char>(scan::f1 + (code - KEY_F(1))));
    }
    if (code == KEY_F(11)) return special(f11);
    if (code == KEY_F(12)) return special(f12);
    // xterm's forms: F13-F24 are Shift with F1-F12, F25-F36 Ctrl, F49-F60 Alt.
    for (const auto& [first, modifier] : {std::pair{13, 2}, std::pair{25, 5}, std::pair{49, 3}}) {
        if (code >= KEY_F(first) && code < KEY_F(first + 12)) {
            const int n = code - KEY_F(first);
            const auto base = n < 10    ? static_cast<unsigned char>(scan::f1 + n)
                              : n == 10 ? f11
                                        : f12;
            return modifiedKey(base, modifier);
        }
    }
    // The keypad's keys (A1, C1, A3, C3: its corners) and their shifted forms.
    static constexpr std::array<std::pair<int, char>, 24> keypad{{
        {KEY_UP, scan::up},          {KEY_SR, scan::up},
        {KEY_DOWN, scan::down},      {KEY_SF, scan::down},
        {KEY_LEFT, scan::left},      {KEY_SLEFT, scan::left},
        {KEY_RIGHT, scan::right},    {KEY_SRIGHT, scan::right},
        {KEY_HOME, scan::home},      {KEY_SHOME, scan::home},
        {KEY_A1, scan::home},        {KEY_END, scan::end},
        {KEY_SEND, scan::end},       {KEY_C1, scan::end},
        {KEY_PPAGE, scan::pageUp},   {KEY_SPREVIOUS, scan::pageUp},
        {KEY_A3, scan::pageUp},      {KEY_NPAGE, scan::pageDown},
        {KEY_SNEXT, scan::pageDown}, {KEY_C3, scan::pageDown},
        {KEY_IC, scan::insert},      {KEY_SIC, scan::insert},
        {KEY_DC, scan::del},         {KEY_SDC, scan::del},
    }};
    for (const auto& [curses, scanCode] : keypad) {
        if (code == curses) return special(static_cast<unsigned char>(scanCode));
    }
    switch (code) {
        case KEY_BACKSPACE:
            return keyEvent("\b");
        case KEY_ENTER:
            return keyEvent("\r");
        case KEY_BTAB:
            return special(shiftTab);
        default:
            break;
    }
    // Extended codes carry the modifier in their name: "kUP5" is Ctrl+Up.
    static constexpr std::array<std::pair<std::string_view, char>, 10> extended{{
        {"kUP", scan::up},
        {"kDN", scan::down},
        {"kLFT", scan::left},
        {"kRIT", scan::right},
        {"kHOM", scan::home},
        {"kEND", scan::end},
        {"kPRV", scan::pageUp},
        {"kNXT", scan::pageDown},
        {"kIC", scan::insert},
        {"kDC", scan::del},
    }};
    for (const auto& [prefix, scanCode] : extended) {
        if (name.size() == prefix.size() + 1 && name.starts_with(prefix) && name.back() >= '2' &&
            name.back() <= '8') {
            return modifiedKey(static_cast<unsigned char>(scanCode), name.back() - '0');
        }
    }
    return std::nullopt;
}

void KeyDecoder::feed(std::string_view bytes, Time now, std::deque<InputEvent>& out) {
    if (bytes.empty()) return;
    const bool wasEmpty = held_.empty();
    held_.append(bytes);
    const std::size_t total = held_.size();
    decode(false, out);
    // The delay runs from the first byte of what is still held.
    if (wasEmpty || held_.size() < total) heldSince_ = now;
}

void KeyDecoder::expire(Time now, std::deque<InputEvent>& out) {
    if (!held_.empty() && now - heldSince_ >= escDelay_) decode(true, out);
}

std::optional<KeyDecoder::Time> KeyDecoder::due() const {
    if (held_.empty()) return std::nullopt;
    return heldSince_ + escDelay_;
}

void KeyDecoder::decode(bool final, std::deque<InputEvent>& out) {
    std::string_view in = held_;
    while (!in.empty()) {
        Token t = token(in, final);
        if (t.length == 0) break;
        if (t.event) out.push_back(std::move(*t.event));
        in.remove_prefix(std::min(t.length, in.size()));
    }
    held_.erase(0, held_.size() - in.size());
}

TerminalAttributes terminalAttributes(int dosFg, int dosBg, int colours) {
    // DOS colour number (0-7) to ANSI colour number: DOS has blue at 1 and red at 4.
    static constexpr std::array<short, 8> ansiOf{0, 4, 2, 6, 1, 5, 3, 7};
    TerminalAttributes a;
    int fg = dosFg & 31;
    if (fg >= 16) {
        a.blink = true;
        fg -= 16;
    }
    const int bg = dosBg & 15;
    a.fg = ansiOf[static_cast<std::size_t>(fg & 7)];
    a.bg = ansiOf[static_cast<std::size_t>(bg & 7)];
    if (colours >= 16) {
        a.fg = static_cast<short>(a.fg + (fg & 8));
        a.bg = static_cast<short>(a.bg + (bg & 8));
    } else if (fg >= 8) {
        a.bold = true;
    }
    return a;
}

}  // namespace platform
