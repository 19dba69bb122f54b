// The player's terminal while a network game waits for its players: read raw and
// without echo, so that ESC or CTRL-C gives up at once, and put back as it was on
// every way out: the end of the wait, an end signal (SIGINT, SIGTERM, SIGHUP,
// noted for the waiting loop) and a crash (restored from the handler, then the
// signal's own end). Only one exists at a time.
#pragma once

#include <termios.h>

#include <array>
#include <csignal>

namespace adapters {

// CTRL-C and the end signals (SIGINT, SIGTERM, SIGHUP) noted instead of ending
// the program, while it waits or talks to the other side, so that it ends cleanly
// and puts the terminal and the line back; the old actions return with it. No
// call restarts: a blocked poll returns to look.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    bool requested() const;

private:
    static constexpr std::array<int, 3> signals{SIGINT, SIGTERM, SIGHUP};
    std::array<struct sigaction, signals.size()> old_{};
};

class WaitKeys {
public:
    // Takes the terminal on standard input when it is one and this program is in
    // its foreground; otherwise only the signals are watched.
    WaitKeys();
    ~WaitKeys();
    WaitKeys(const WaitKeys&) = delete;
    WaitKeys& operator=(const WaitKeys&) = delete;

    // The terminal to poll, or -1.
    int descriptor() const { return raw_ && !gone_ ? 0 : -1; }
    // Reads what the player typed: true for ESC (alone, not the start of a
    // function key's sequence) or CTRL-C.
    bool gaveUp();
    // An end signal arrived.
    bool stopRequested() const { return stop_.requested(); }

private:
    static constexpr std::array<int, 5> crashSignals{SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
    StopSignals stop_;
    bool raw_ = false;
    bool gone_ = false;
    termios saved_{};
    std::array<struct sigaction, crashSignals.size()> old_{};
};

}  // namespace adapters
