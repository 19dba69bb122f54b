#include "game_adapters/wait_keys.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace adapters {

namespace {

// A signal handler can only leave a note, and a crash handler needs the saved
// settings where it can reach them: these are those.
volatile std::sig_atomic_t stopNote = 0;
volatile std::sig_atomic_t terminalTaken = 0;
termios crashRestore{};

extern "C" void noteStop(int) {
    stopNote = 1;
}

extern "C" void restoreAndCrash(int signal) {
    if (terminalTaken) ::tcsetattr(STDIN_FILENO, TCSANOW, &crashRestore);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

constexpr char esc = 27;
constexpr char ctrlC = 3;

}  // namespace

StopSignals::StopSignals() {
    stopNote = 0;
    struct sigaction action {};
    action.sa_handler = noteStop;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < signals.size(); ++i) ::sigaction(signals[i], &action, &old_[i]);
}

StopSignals::~StopSignals() {
    for (std::size_t i = 0; i < signals.size(); ++i) ::sigaction(signals[i], &old_[i], nullptr);
}

bool StopSignals::requested() const {
    return stopNote != 0;
}

WaitKeys::WaitKeys() {
    std::size_t i = 0;
    if (::isatty(STDIN_FILENO) && ::tcgetpgrp(STDIN_FILENO) == ::getpgrp() &&
        ::tcgetattr(STDIN_FILENO, &saved_) == 0) {
        crashRestore = saved_;
        terminalTaken = 1;
        for (const int s : crashSignals) {
            struct sigaction action {};
            action.sa_handler = restoreAndCrash;
            sigemptyset(&action.sa_mask);
            ::sigaction(s, &action, &old_[i++]);
        }
        termios raw = saved_;
        // Output stays as it was, so the lines the adapter prints still end well.
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        raw_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
}

WaitKeys::~WaitKeys() {
    std::size_t i = 0;
    if (raw_) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    if (terminalTaken) {
        terminalTaken = 0;
        for (const int s : crashSignals) ::sigaction(s, &old_[i++], nullptr);
    }
}

bool WaitKeys::gaveUp() {
    if (!raw_ || gone_) return false;
    char keys[64];
    const ssize_t n = ::read(STDIN_FILENO, keys, sizeof keys);
    // Readable with nothing to read: the terminal hung up; it is no longer watched.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) gone_ = true;
    for (ssize_t i = 0; i < n; ++i) {
        if (keys[i] == ctrlC) return true;
        // A function key arrives as ESC [ ... or ESC O ... in the same read.
        if (keys[i] == esc && (i + 1 == n || (keys[i + 1] != '[' && keys[i + 1] != 'O')))
            return true;
    }
    return false;
}

}  // namespace adapters
