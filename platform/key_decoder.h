// Turning what a terminal sends into keys in their DOS forms, and the DOS
// colours into the terminal's: pure functions and the one byte decoder every
// key passes through, on the full screen and on the normal screen alike.
#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal.h"

namespace platform {

// A typed character (Unicode) in its DOS form: Enter 13, Backspace 8, ESC 27;
// none for a character the PC character set lacks, and for byte 0.
std::optional<InputEvent> characterKey(char32_t ch);

// ESC and a key within the ESC delay, the terminal's form of Alt with that key:
// a special key with the Alt scan code DOS gives (Alt+X "\0\x2d", Alt+F1 "\0\x68");
// none for keys that have no Alt form.
std::optional<InputEvent> altChord(const InputEvent& key);

// A left-button press on a character cell counted from 0. The pointer is confined
// to rows 1-49 of the grid, so a press on row 50 or right of the grid is none.
std::optional<InputEvent> leftPress(int row0, int col0);

// Splits the bytes a terminal sends into keys and clicks. The escape sequences
// of the special keys are looked up in one table that holds each terminal's
// forms of a key (xterm, tmux and screen, the Linux console, rxvt); sequences
// it does not know are dropped whole. Bytes that may begin a longer form (ESC,
// part of an escape sequence or of a UTF-8 character) are held until the rest
// arrives or the ESC delay has passed: then a lone ESC is the ESC key, ESC and
// one key an Alt chord, and a cut-off sequence is dropped.
class KeyDecoder {
public:
    using Time = std::chrono::milliseconds;  // on a monotonic clock

    explicit KeyDecoder(std::chrono::milliseconds escDelay) : escDelay_(escDelay) {}

    // Bytes read at `now`.
    void feed(std::string_view bytes, Time now, std::deque<InputEvent>& out);
    // Settles the held bytes whose delay has passed at `now`.
    void expire(Time now, std::deque<InputEvent>& out);
    // When held bytes fall due; none when nothing is held.
    std::optional<Time> due() const;
    void clear() { held_.clear(); }

private:
    void decode(bool final, std::deque<InputEvent>& out);

    std::chrono::milliseconds escDelay_;
    std::string held_;
    Time heldSince_{0};
};

// How a DOS colour pair shows on a terminal with `colours` colours (0: none).
struct TerminalAttributes {
    short fg = 7;  // ANSI colour numbers, 8-15 the bright ones
    short bg = 0;
    bool blink = false;
    bool bold = false;  // bright foregrounds on eight-colour terminals
};
TerminalAttributes terminalAttributes(int dosFg, int dosBg, int colours);

}  // namespace platform
