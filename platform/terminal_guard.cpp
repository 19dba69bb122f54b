#include "platform/terminal_guard.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace platform::terminal_guard {

namespace {

constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int crashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT};
constexpr int terminalFds[] = {STDIN_FILENO, STDOUT_FILENO};

// Written by install before any handler stands, only read afterwards.
bool isInstalled = false;
termios savedModes[2]{};
bool modesSaved[2] = {false, false};
int wakePipe[2] = {-1, -1};

volatile std::sig_atomic_t endingSignal_ = 0;
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t inFullScreen = 0;

// The reset a crash writes. Two buffers: a crash reads the one `resetIndex`
// names while the other is filled. Until the terminal's own is known, a form
// that xterm and its kin understand: mouse reports off, plain colours, the
// cursor shown, the normal screen back.
constexpr std::size_t resetCapacity = 256;
char resetBytes[2][resetCapacity];
volatile std::sig_atomic_t resetLength[2] = {0, 0};
volatile std::sig_atomic_t resetIndex = 0;
constexpr std::string_view fallbackReset = "\x1b[?1006;1000l\x1b[m\x1b[?25h\x1b[?1049l";

// A stack of its own, so that a crash from a stack overflow still restores.
alignas(16) char crashStack[64 * 1024];

void fillReset(std::string_view bytes) {
    const int next = 1 - resetIndex;
    const std::size_t n = std::min(bytes.size(), resetCapacity);
    std::memcpy(resetBytes[next], bytes.data(), n);
    resetLength[next] = static_cast<std::sig_atomic_t>(n);
    resetIndex = next;
}

void putModesBack() {
    for (std::size_t i = 0; i < 2; ++i) {
        if (modesSaved[i]) ::tcsetattr(terminalFds[i], TCSANOW, &savedModes[i]);
    }
}

void wake() {
    if (wakePipe[1] < 0) return;
    const ssize_t ignored = ::write(wakePipe[1], "!", 1);
    (void)ignored;
}

extern "C" void onEndingSignal(int signo) {
    const int savedErrno = errno;
    endingSignal_ = signo;
    wake();
    errno = savedErrno;
}

extern "C" void onResize(int) {
    const int savedErrno = errno;
    resized = 1;
    wake();
    errno = savedErrno;
}

// Only async-signal-safe calls: tcsetattr, fcntl, write, raise.
extern "C" void onCrash(int signo) {
    putModesBack();
    if (inFullScreen) {
        // A terminal that takes no output now must not keep a crashing program alive.
        const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
        if (flags >= 0) ::fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
        const int k = resetIndex;
        const ssize_t ignored =
            ::write(STDOUT_FILENO, resetBytes[k], static_cast<std::size_t>(resetLength[k]));
        (void)ignored;
        if (flags >= 0) ::fcntl(STDOUT_FILENO, F_SETFL, flags);
    }
    // SA_RESETHAND made the default action the signal's again, and SA_NODEFER
    // left it unblocked: raised now, it ends the program as it would have.
    ::raise(signo);
}

void take(int signo, void (*handler)(int), int flags) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    ::sigaction(signo, &sa, nullptr);
}

}  // namespace

void install() {
    if (isInstalled) return;
    isInstalled = true;
    for (std::size_t i = 0; i < 2; ++i) {
        modesSaved[i] =
            ::isatty(terminalFds[i]) == 1 && ::tcgetattr(terminalFds[i], &savedModes[i]) == 0;
    }
    if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = wakePipe[1] = -1;
    fillReset(fallbackReset);

    stack_t stack{};
    stack.ss_sp = crashStack;
    stack.ss_size = sizeof crashStack;
    const bool ownStack = ::sigaltstack(&stack, nullptr) == 0;

    // No SA_RESTART for the ending signals: the wait must see EINTR. A resize
    // restarts what it interrupts; the wake descriptor tells the wait.
    for (const int s : endingSignals) take(s, onEndingSignal, 0);
    take(SIGWINCH, onResize, SA_RESTART);
    for (const int s : crashSignals) {
        struct sigaction current {};
        // A signal the program was started with ignored stays ignored.
        if (::sigaction(s, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        take(s, onCrash, SA_RESETHAND | SA_NODEFER | (ownStack ? SA_ONSTACK : 0));
    }
}

bool installed() {
    return isInstalled;
}

int endingSignal() {
    return endingSignal_;
}

bool takeResize() {
    if (resized == 0) return false;
    resized = 0;
    return true;
}

int wakeDescriptor() {
    return wakePipe[0];
}

void clearWake() {
    if (wakePipe[0] < 0) return;
    char buffer[64];
    while (::read(wakePipe[0], buffer, sizeof buffer) > 0) {
    }
}

void restoreModes() {
    putModesBack();
}

void prepareFullScreenReset(std::string_view bytes) {
    fillReset(bytes);
}

void markFullScreen(bool on) {
    inFullScreen = on ? 1 : 0;
}

HeldSignals::HeldSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (const int s : endingSignals) sigaddset(&held, s);
    sigaddset(&held, SIGWINCH);
    ::pthread_sigmask(SIG_BLOCK, &held, &saved_);
}

HeldSignals::~HeldSignals() {
    ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace platform::terminal_guard
