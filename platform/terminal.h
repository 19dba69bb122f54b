// The terminal service: draws the virtual screen, reads keys and mouse clicks.
//
// Keys arrive in their DOS forms: an ordinary key as one byte (Enter 13,
// Backspace 8, ESC 27, CTRL-T 20), a special key as a zero byte followed by its
// scan code (F1 "\0\x3b", Up "\0\x48"). A left-button press is one click event.
// Once the input has ended (end of file, the terminal hung up) no key can come.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keys.h"
#include "platform/text_screen.h"

namespace platform {

struct InputEvent {
    // ended: the input has ended; every later wait brings this again, at once.
    enum class Kind { key, click, ended };
    Kind kind = Kind::key;
    std::string key;  // Kind::key: the DOS form
    int row = 0;      // Kind::click: the character cell, counted from 1
    int col = 0;
    bool operator==(const InputEvent&) const = default;
};

// What a wait for input brought, and how long it took.
struct Waited {
    std::optional<InputEvent> event;
    std::chrono::milliseconds elapsed{0};
};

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
    // Goes back to the start of the current line of the normal screen, so that
    // it can be written again (a spinner turning in place).
    virtual void returnToLineStart() = 0;
    // Blocks until a key or a left click arrives or `timeout` has passed.
    virtual Waited waitInput(std::chrono::milliseconds timeout) = 0;
    // As waitInput, but also ends early, with no input, once `fd` (a serial
    // line) is readable. A terminal that does not watch descriptors just waits.
    virtual Waited waitInputOrReadable(std::chrono::milliseconds timeout, int fd) {
        (void)fd;
        return waitInput(timeout);
    }
    // Lends the terminal to another program and takes it back afterwards.
    virtual void suspend() = 0;
    virtual void resume() = 0;
};

// The notice a terminal smaller than the screen gets instead of it: what is
// needed, what it has, and the way out, each line cut to the terminal's width
// and no more lines than it has rows.
std::vector<std::string> sizeNoticeLines(int neededRows, int columns, int rows);

}  // namespace platform
