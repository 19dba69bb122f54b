// The real terminal: draws the virtual screen with ncursesw and reads the raw
// bytes of keys and left-button presses through the key decoder, on the full
// screen and the normal screen alike. It owns the terminal's modes for the whole
// program and puts them back on every way out: normal return, SIGINT, SIGTERM,
// SIGHUP (they end the program through ExitSignal 128 + signal), an uncaught
// exception and a crash (terminal_guard.h).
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
    // What a wait does once the input has ended (end of file, the terminal hung up).
    enum class InputEnd {
        endsProgram,  // restores the terminal and ends as on SIGHUP (FragDeck)
        isAnEvent,    // hands out InputEvent::Kind::ended (GameHop, where it is the key)
    };

    // Takes nothing from the terminal until the first wait or enterFullScreen. One per program.
    explicit CursesTerminal(InputEnd onInputEnd);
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
    // What ended one wait for the terminal.
    enum class Woke { input, resized, readable, ended, timeout };

    void takeSignals();
    void startCurses();
    void switchIntoCurses();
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
    [[noreturn]] void endAsOnHangUp();
    // The next key or click, in either mode, or none when the deadline passed or
    // the watched descriptor became readable.
    std::optional<InputEvent> nextEvent(Deadline deadline);
    // Waits until keys are decoded, the window was resized, the input ended, the
    // watched descriptor is readable, or the deadline.
    Woke await(Deadline deadline);
    void readInput();

    InputEnd onInputEnd_;
    bool signalsTaken_ = false;
    bool started_ = false;
    bool inCurses_ = false;
    bool lentFromCurses_ = false;
    int rows_ = 25;
    // The cells go to the terminal through the painter, not through curses'
    // refresh, which resets the colours after every update and so costs a
    // spinner's turn some 35 bytes instead of a few. Curses keeps the modes,
    // the size notice and the clearing.
    ScreenPainter painter_;
    bool painted_ = false;  // the painter wrote since curses last did
    // How long the rest of an escape sequence may take to follow its ESC: ESC
    // alone counts as the key that soon.
    static constexpr std::chrono::milliseconds escapeDelay{25};
    // Keys read but not yet handed out.
    std::deque<InputEvent> pendingKeys_;
    // Bytes read that may begin a longer form.
    KeyDecoder keys_{escapeDelay};
    bool inputEnded_ = false;  // stdin ended or the terminal hung up: it is not polled again
    // A descriptor the current wait also watches (a serial line); -1 for none.
    int watchedFd_ = -1;
};

}  // namespace platform
