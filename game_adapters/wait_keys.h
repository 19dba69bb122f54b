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
    bool stopRequested() const;

private:
    static constexpr std::array<int, 3> endSignals{SIGINT, SIGTERM, SIGHUP};
    static constexpr std::array<int, 5> crashSignals{SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
    bool raw_ = false;
    bool gone_ = false;
    termios saved_{};
    std::array<struct sigaction, endSignals.size() + crashSignals.size()> old_{};
};

}  // namespace adapters
