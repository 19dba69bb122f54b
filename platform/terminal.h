// The terminal service: draws the virtual screen, reads keys and mouse clicks.
//
// Keys arrive in their DOS forms: an ordinary key as one byte (Enter 13,
// Backspace 8, ESC 27, CTRL-T 20), a special key as a zero byte followed by its
// scan code (F1 "\0\x3b", Up "\0\x48"). A left-button press is one click event.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text_screen.h"

namespace platform {

struct InputEvent {
    enum class Kind { key, click };
    Kind kind = Kind::key;
    std::string key;  // Kind::key: the DOS form
    int row = 0;      // Kind::click: the character cell, counted from 1
    int col = 0;
};

// Scan codes of the special keys (second byte after the zero byte).
namespace scan {
inline constexpr char f1 = 59, f2 = 60, f3 = 61, f4 = 62, f5 = 63, f6 = 64, f7 = 65, f8 = 66,
                      f9 = 67, f10 = 68, up = 72, down = 80, left = 75, right = 77, home = 71,
                      end = 79, pageUp = 73, pageDown = 81, insert = 82, del = 83;
}
// The two-byte DOS form of a special key.
inline std::string specialKey(char scanCode) {
    return std::string{'\0', scanCode};
}

class Terminal {
public:
    virtual ~Terminal() = default;

    // Takes the whole terminal for a grid of `rows` rows. A terminal that is too
    // small shows a notice and waits for a resize (ESC there ends the program).
    virtual void enterFullScreen(int rows) = 0;
    // Gives the normal screen back with the terminal restored; harmless when not full screen.
    virtual void leaveFullScreen() = 0;
    virtual bool isFullScreen() const = 0;
    // Draws the rows of the grid that changed, then forgets the changes.
    virtual void present(TextScreen& screen) = 0;
    // Writes CP437 text on the normal screen (used outside full screen).
    virtual void writePlain(std::string_view cp437) = 0;
    // Waits at most `timeout` for a key or a left click.
    virtual std::optional<InputEvent> waitInput(std::chrono::milliseconds timeout) = 0;
    // As waitInput, but also ends early, with no input, once `fd` (a serial
    // line) is readable. A terminal that does not watch descriptors just waits.
    virtual std::optional<InputEvent> waitInputOrReadable(std::chrono::milliseconds timeout,
                                                          int fd) {
        (void)fd;
        return waitInput(timeout);
    }
    // Lends the terminal to another program and takes it back afterwards.
    virtual void suspend() = 0;
    virtual void resume() = 0;
};

}  // namespace platform
