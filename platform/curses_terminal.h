// The real terminal: draws the virtual screen with ncursesw and reads keys and
// left-button presses in their DOS forms. It owns the terminal's modes for the
// whole program and puts them back on every way out: normal return, SIGINT,
// SIGTERM, SIGHUP (they end the program through ExitSignal 128 + signal) and an
// uncaught exception.
#pragma once

#include <array>
#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/key_decoder.h"
#include "platform/screen_painter.h"
#include "platform/terminal.h"
#include "platform/text_screen.h"

namespace platform {

class CursesTerminal : public Terminal {
public:
    // Takes nothing from the terminal until the first enterFullScreen. One per program.
    CursesTerminal();
    ~CursesTerminal() override;
    CursesTerminal(const CursesTerminal&) = delete;
    CursesTerminal& operator=(const CursesTerminal&) = delete;

    void enterFullScreen(int rows) override;
    void leaveFullScreen() override;
    bool isFullScreen() const override { return inCurses_; }
    void present(TextScreen& screen) override;
    void writePlain(std::string_view cp437) override;
    void returnToLineStart() override;
    Waited waitInput(std::chrono::milliseconds timeout) override;
    Waited waitInputOrReadable(std::chrono::milliseconds timeout, int fd) override;
    void suspend() override;
    void resume() override;

    // Ends curses mode if it is on (also used by the terminate hook).
    void restore();

private:
    using Deadline = std::chrono::steady_clock::time_point;

    void takeSignals();
    void startCurses();
    void syncSize();
    bool fits() const;
    void waitUntilFits();
    void drawNotice();
    // Before curses itself writes: the terminal as curses left it, its picture void.
    void handToCurses();
    // Clears the terminal; the next present sends every cell.
    void clearTerminal();
    void redrawShown();
    void writeFrame(const std::string& bytes);
    void throwIfSignalled();
    std::optional<InputEvent> translate(int kind, unsigned ch);
    std::optional<InputEvent> escapeKey();
    std::optional<InputEvent> waitPlain(Deadline deadline);
    std::optional<InputEvent> waitCurses(Deadline deadline);

    bool signalsTaken_ = false;
    bool started_ = false;
    bool inCurses_ = false;
    bool lentFromCurses_ = false;
    int rows_ = 25;
    int colors_ = 0;  // 0 without colour support
    // The cells go to the terminal through the painter, not through curses'
    // refresh, which resets the colours after every update and so costs a
    // spinner's turn some 35 bytes instead of a few. Curses keeps the modes,
    // the size notice and the clearing.
    ScreenPainter painter_;
    bool painted_ = false;  // the painter wrote since curses last did
    // How long the rest of an escape sequence may take to follow its ESC.
    static constexpr std::chrono::milliseconds escapeDelay{25};
    // Keys read but not yet handed out.
    std::deque<InputEvent> pendingKeys_;
    // Bytes read outside curses mode that may begin a longer form.
    KeyDecoder plainKeys_{escapeDelay};
    bool inputGone_ = false;  // the terminal hung up or stdin ended: waits only time out
    // Whether ncurses may have input to hand over: set when the terminal became
    // readable or a wait was interrupted, cleared when a read finds nothing. An idle
    // pass then costs one poll instead of ncurses' own poll and ours.
    bool mayHaveInput_ = true;
    // A descriptor the current wait also watches (a serial line); -1 for none.
    int watchedFd_ = -1;
};

}  // namespace platform
