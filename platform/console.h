// The screen and keyboard as the programs use them: BASIC-like printing on the
// virtual screen, polling passes and pauses. Owns the virtual screen and draws
// it through the terminal service.
#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string_view>

#include "platform/serial_line.h"
#include "platform/terminal.h"
#include "platform/text_screen.h"

namespace platform {

// How a program shows its 25-row screen: full screen, or plain text on the normal
// screen, where it stays visible (FragDeck's final lines; GameHop, so that the
// game's own output stays above its prompt).
enum class Presentation { plain, fullScreen };

class Console {
public:
    Console(Terminal& terminal, Presentation rows25, std::chrono::milliseconds slice);

    // Selects 25 or 50 rows and clears the screen; 50 rows always mean full screen.
    void selectRows(int rows);
    void color(int fg, int bg);
    void locate(int row, int col);
    void print(std::string_view text);
    void printLine(std::string_view text = {});
    void cls();
    // On the normal screen, ends a line that has text on it, so that the next
    // program's first line starts at the left (it cannot know where we stopped).
    void endPlainLine();
    // Gives the terminal's normal screen back for a chain to the other program,
    // after drawing what the full screen still had to show (a hand-over's last words).
    void leaveFullScreen();

    // Polling passes that end early on input, and how many went by (at least one:
    // a pass that finds input counts too).
    struct Polled {
        std::optional<InputEvent> event;
        int passes = 1;
    };
    // Draws what changed, then blocks for up to `passes` passes until input arrives.
    // A screen passes the count until its next visible change, so that it wakes
    // only when there is something to show.
    Polled wait(int passes);
    // One polling pass: draws what changed, then waits up to one slice for input.
    std::optional<InputEvent> poll() { return wait(1).event; }
    // The passes that cover a time (at least one).
    int passesFor(std::chrono::milliseconds time) const;
    // How long one polling pass is: the slice the program was started with.
    std::chrono::milliseconds passLength() const { return slice_; }
    // As wait, but the wait also ends early on bytes arriving on `line`: a waiting
    // screen of the modem link sleeps until something can change.
    Polled wait(SerialLine& line, int passes);
    // A pause of whole seconds; a key ends it early and is kept for the next poll.
    void pause(int seconds);
    // Drops a key kept by a pause (nothing else is buffered here).
    void flushInput() { pending_.clear(); }

    // Runs another program on the terminal: the screen is handed over and taken back.
    template <typename F>
    auto withTerminalLent(F&& f) {
        struct Resume {
            Console& c;
            ~Resume() { c.takeTerminalBack(); }
        } resume{*this};
        lendTerminal();
        return f();
    }

    TextScreen& screen() { return screen_; }
    const TextScreen& screen() const { return screen_; }
    Terminal& terminal() { return terminal_; }
    bool plain() const { return !terminal_.isFullScreen(); }

private:
    // Both waits: on the terminal alone, or on it and a serial line.
    Polled waitFor(SerialLine* line, int passes);
    // Draws the rows that changed, in full screen only.
    void presentChanges();
    void lendTerminal();
    void takeTerminalBack();
    void plainPrint(std::string_view text);

    Terminal& terminal_;
    Presentation rows25_;
    std::chrono::milliseconds slice_;
    TextScreen screen_;
    std::deque<InputEvent> pending_;
    int plainRow_ = 0;  // the screen row the plain output is on
    int plainCol_ = 1;  // where its next byte lands
};

}  // namespace platform
