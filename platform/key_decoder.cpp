#include "platform/key_decoder.h"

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
    if (modifier > 8) return std::nullopt;  // Meta and beyond: no PC key
    const int bits = modifier - 1;          // 1 Shift, 2 Alt, 4 Ctrl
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

// A key in its DOS form: an ordinary byte, or (byte 0) a special key's scan code.
struct DosKey {
    char ordinary;
    unsigned char scanCode;
};
constexpr DosKey specialOf(unsigned char scanCode) {
    return {'\0', scanCode};
}

// Modifier numbers as xterm sends them: 1 plus 1 for Shift, 2 for Alt, 4 for Ctrl.
constexpr int plain = 1, shift = 2, ctrl = 5, ctrlShift = 6;

// The forms terminals send for a key, one row each. A form stands as it does
// without its modifier: xterm's parameter ("ESC [ 1 ; 5 A" is "ESC [ A" with
// Ctrl) and rxvt's last byte ("ESC [ 5 ^" is "ESC [ 5 ~" with Ctrl) are taken
// out first; a row's own modifier is the one the form itself means.
struct KeyForm {
    std::string_view sequence;
    DosKey key;
    int modifier = plain;
};
// clang-format off
constexpr KeyForm keyForms[] = {
    // Cursor keys: normal and application mode (xterm, tmux, screen, the Linux console, rxvt).
    {"\x1b[A", specialOf(scan::up)},    {"\x1bOA", specialOf(scan::up)},
    {"\x1b[B", specialOf(scan::down)},  {"\x1bOB", specialOf(scan::down)},
    {"\x1b[C", specialOf(scan::right)}, {"\x1bOC", specialOf(scan::right)},
    {"\x1b[D", specialOf(scan::left)},  {"\x1bOD", specialOf(scan::left)},
    // rxvt: Shift with the cursor keys, and Ctrl.
    {"\x1b[a", specialOf(scan::up), shift},    {"\x1bOa", specialOf(scan::up), ctrl},
    {"\x1b[b", specialOf(scan::down), shift},  {"\x1bOb", specialOf(scan::down), ctrl},
    {"\x1b[c", specialOf(scan::right), shift}, {"\x1bOc", specialOf(scan::right), ctrl},
    {"\x1b[d", specialOf(scan::left), shift},  {"\x1bOd", specialOf(scan::left), ctrl},
    // Home and End: xterm; the VT220, tmux, screen and the Linux console; rxvt.
    {"\x1b[H", specialOf(scan::home)}, {"\x1bOH", specialOf(scan::home)},
    {"\x1b[1~", specialOf(scan::home)}, {"\x1b[7~", specialOf(scan::home)},
    {"\x1b[F", specialOf(scan::end)}, {"\x1bOF", specialOf(scan::end)},
    {"\x1b[4~", specialOf(scan::end)}, {"\x1b[8~", specialOf(scan::end)},
    {"\x1b[2~", specialOf(scan::insert)}, {"\x1b[3~", specialOf(scan::del)},
    {"\x1b[5~", specialOf(scan::pageUp)}, {"\x1b[6~", specialOf(scan::pageDown)},
    // The keypad in application mode: its corners and Enter.
    {"\x1bOw", specialOf(scan::home)}, {"\x1bOy", specialOf(scan::pageUp)},
    {"\x1bOq", specialOf(scan::end)},  {"\x1bOs", specialOf(scan::pageDown)},
    {"\x1bOM", {'\r', 0}},
    // F1 to F4: xterm, tmux and screen (with a modifier "ESC [ 1 ; 2 P"); rxvt,
    // the VT220 and PuTTY; the Linux console.
    {"\x1bOP", specialOf(scan::f1)}, {"\x1b[P", specialOf(scan::f1)},
    {"\x1b[11~", specialOf(scan::f1)}, {"\x1b[[A", specialOf(scan::f1)},
    {"\x1bOQ", specialOf(scan::f2)}, {"\x1b[Q", specialOf(scan::f2)},
    {"\x1b[12~", specialOf(scan::f2)}, {"\x1b[[B", specialOf(scan::f2)},
    {"\x1bOR", specialOf(scan::f3)}, {"\x1b[R", specialOf(scan::f3)},
    {"\x1b[13~", specialOf(scan::f3)}, {"\x1b[[C", specialOf(scan::f3)},
    {"\x1bOS", specialOf(scan::f4)}, {"\x1b[S", specialOf(scan::f4)},
    {"\x1b[14~", specialOf(scan::f4)}, {"\x1b[[D", specialOf(scan::f4)},
    {"\x1b[15~", specialOf(scan::f5)}, {"\x1b[[E", specialOf(scan::f5)},
    {"\x1b[17~", specialOf(scan::f6)}, {"\x1b[18~", specialOf(scan::f7)},
    {"\x1b[19~", specialOf(scan::f8)}, {"\x1b[20~", specialOf(scan::f9)},
    {"\x1b[21~", specialOf(scan::f10)},
    {"\x1b[23~", specialOf(f11)}, {"\x1b[24~", specialOf(f12)},
    // rxvt and the Linux console: Shift with F3 to F10 (their F13 to F20).
    {"\x1b[25~", specialOf(scan::f3), shift}, {"\x1b[26~", specialOf(scan::f4), shift},
    {"\x1b[28~", specialOf(scan::f5), shift}, {"\x1b[29~", specialOf(scan::f6), shift},
    {"\x1b[31~", specialOf(scan::f7), shift}, {"\x1b[32~", specialOf(scan::f8), shift},
    {"\x1b[33~", specialOf(scan::f9), shift}, {"\x1b[34~", specialOf(scan::f10), shift},
    {"\x1b[Z", specialOf(shiftTab)},
};
// clang-format on

// Two modifiers together (a form's own and the one it carries).
int bothModifiers(int a, int b) {
    return 1 + ((std::max(a, 1) - 1) | (std::max(b, 1) - 1));
}

// The key of a form without its modifier, with that modifier; none for a form no
// terminal sends for a key.
std::optional<InputEvent> formKey(std::string_view sequence, int modifier) {
    for (const KeyForm& f : keyForms) {
        if (f.sequence != sequence) continue;
        if (f.key.ordinary != '\0') return keyEvent(std::string(1, f.key.ordinary));
        return modifiedKey(f.key.scanCode, bothModifiers(f.modifier, modifier));
    }
    return std::nullopt;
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
        if (!final) return {0, std::nullopt};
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
    if (in[2] == '[') {  // the Linux console's F1 to F5: ESC [ [ and a letter
        if (in.size() < 4) return more();
        return {4, formKey(in.substr(0, 4), plain)};
    }
    std::size_t end = 2;
    const bool sgrMouse = in[end] == '<';
    if (sgrMouse) ++end;
    while (end < in.size() && end < longest) {
        const auto c = static_cast<unsigned char>(in[end]);
        // rxvt ends its Shift forms with "$", which would otherwise start an intermediate.
        if ((c >= 0x40 && c <= 0x7E) || c == '$') break;
        if (c < 0x20 || c > 0x3F) return {end, std::nullopt};  // not a sequence: dropped so far
        ++end;
    }
    // Longer than any key's: its first bytes go, however the reads brought them.
    if (end >= longest) return {longest, std::nullopt};
    if (end >= in.size()) return more();
    const char finalByte = in[end];
    const std::string_view params = in.substr(sgrMouse ? 3 : 2, end - (sgrMouse ? 3 : 2));
    const auto p = parameters(params);
    if (sgrMouse) {
        if (finalByte != 'M' && finalByte != 'm') return {end + 1, std::nullopt};
        return {end + 1, mouseReport(p[0], p[2] - 1, p[1] - 1, finalByte == 'M')};
    }
    // A numbered key: xterm gives its modifier as the second number, rxvt by the
    // last byte instead of "~".
    constexpr std::string_view rxvtEnds = "~$^@";
    if (const auto k = rxvtEnds.find(finalByte); k != std::string_view::npos) {
        constexpr int rxvtModifiers[] = {plain, shift, ctrl, ctrlShift};
        const int modifier = bothModifiers(rxvtModifiers[k], p[1]);
        return {end + 1, formKey("\x1b[" + std::to_string(p[0]) + "~", modifier)};
    }
    return {end + 1, formKey(std::string("\x1b[") + finalByte, p[1])};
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
        return {3, formKey(in.substr(0, 3), plain)};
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
