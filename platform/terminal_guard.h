// The process-wide side of the real terminal: the modes the terminal had before
// the program changed any, and the signals. The ending signals (SIGINT, SIGTERM,
// SIGHUP) and a change of the window's size are only recorded, and wake the input
// wait through a descriptor; the wait then restores the terminal and unwinds. A
// crash (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT) puts the saved modes
// back and leaves the full screen with write() alone, then takes the signal's
// default action, so core dumps and exit statuses stay what they would be.
//
// The state is static: signal handlers can reach nothing else.
#pragma once

#include <signal.h>

#include <string_view>

namespace platform::terminal_guard {

// Saves the modes of standard input and output (those that are terminals) and
// takes the signals. Called before the terminal's modes are first changed; once.
void install();
bool installed();

// The ending signal received, 0 for none.
int endingSignal();
// Whether the window's size changed since the last call.
bool takeResize();
// Readable once a signal was recorded; emptied by clearWake. -1 when none could be made.
int wakeDescriptor();
void clearWake();

// Puts back the modes saved by install.
void restoreModes();

// The bytes that leave the full screen (the terminal's own, from its
// description), written by a crash while markFullScreen holds.
void prepareFullScreenReset(std::string_view bytes);
void markFullScreen(bool on);

// Holds the ending and window signals back for its lifetime, so that a switch of
// the terminal's modes runs whole; they are delivered when it ends.
class HeldSignals {
public:
    HeldSignals();
    ~HeldSignals();
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    sigset_t saved_{};
};

}  // namespace platform::terminal_guard
