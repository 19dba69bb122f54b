#include "game_adapters/engine_process.h"

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace adapters {

namespace {

// The signal that asked this adapter to end (SIGTERM, SIGHUP), passed on to the
// engine so that no engine outlives its adapter. A signal handler can only leave
// a note; this is that note.
volatile std::sig_atomic_t endRequest = 0;

extern "C" void noteEndRequest(int signal) {
    endRequest = signal;
}

// CTRL-C at the keyboard reaches the whole foreground group: the engine decides.
void ignoreInterrupts(bool ignore) {
    ::signal(SIGINT, ignore ? SIG_IGN : SIG_DFL);
    ::signal(SIGQUIT, ignore ? SIG_IGN : SIG_DFL);
    for (const int s : {SIGTERM, SIGHUP}) {
        struct sigaction action {};
        action.sa_handler = ignore ? noteEndRequest : SIG_DFL;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no restart: a blocked wait returns to pass it on
        ::sigaction(s, &action, nullptr);
    }
}

}  // namespace

EngineProcess::EngineProcess(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    ignoreInterrupts(true);
    pid_ = ::fork();
    if (pid_ == 0) {
        ignoreInterrupts(false);
        ::execv(args[0], args.data());
        const std::string message = argv[0] + ": " + std::strerror(errno) + "\n";
        [[maybe_unused]] const auto n = ::write(STDERR_FILENO, message.data(), message.size());
        ::_exit(127);
    }
    if (pid_ < 0) {
        status_ = 127;
        return;
    }
#ifdef SYS_pidfd_open
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
#endif
}

EngineProcess::~EngineProcess() {
    if (!status_) stop();
    if (pidfd_ >= 0) ::close(pidfd_);
    ignoreInterrupts(false);
}

std::optional<int> EngineProcess::reap(int flags) {
    if (status_) return status_;
    int status = 0;
    pid_t r;
    while ((r = ::waitpid(pid_, &status, flags)) < 0 && errno == EINTR) {
        passOnEndRequest();
    }
    if (r == 0) return std::nullopt;
    if (r < 0) {
        status_ = 127;
    } else if (WIFEXITED(status)) {
        status_ = WEXITSTATUS(status);
    } else {
        status_ = 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
    return status_;
}

void EngineProcess::passOnEndRequest() {
    if (const int signal = endRequest; signal != 0 && !status_) {
        endRequest = 0;
        ::kill(pid_, signal);
    }
}

std::optional<int> EngineProcess::exited() {
    passOnEndRequest();
    return reap(WNOHANG);
}

int EngineProcess::wait() {
    return *reap(0);
}

int EngineProcess::stop() {
    if (status_) return *status_;
    ::kill(pid_, SIGTERM);
    // A short grace, then the end it cannot refuse.
    for (int i = 0; i < 30; ++i) {
        if (auto s = exited()) return *s;
        ::usleep(100'000);
    }
    ::kill(pid_, SIGKILL);
    return wait();
}

int runEngine(const std::vector<std::string>& argv) {
    EngineProcess engine(argv);
    return engine.wait();
}

}  // namespace adapters
