#include "game_adapters/engine_process.h"

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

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

namespace fs = std::filesystem;

// Every process's parent, from /proc/<pid>/stat ("pid (name) state ppid ...";
// the name may hold blanks and parentheses, so the fields after the last ')').
std::map<pid_t, pid_t> parents() {
    std::map<pid_t, pid_t> parent;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(it->path() / "stat");
        std::string stat;
        std::getline(in, stat);
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 1));
        std::string state;
        long ppid = 0;
        if (fields >> state >> ppid) parent[std::stoi(name)] = static_cast<pid_t>(ppid);
    }
    return parent;
}

// Whether the process has not ended: a zombie has, and waits only for its
// parent (init, for an orphan) to reap it.
bool runs(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return false;
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

}  // namespace

std::set<pid_t> processFamily(pid_t root) {
    std::set<pid_t> family{root};
    const auto parent = parents();
    // Parents come before their children in no particular order: repeat until
    // no process joins.
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, ppid] : parent)
            if (family.count(ppid) && family.insert(pid).second) grew = true;
    }
    return family;
}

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

void EngineProcess::signalAll(int signal) const {
    // An engine may be a script that runs the real one: the signal goes to every
    // process below it too, so none plays on alone.
    for (const pid_t pid : processFamily(pid_)) ::kill(pid, signal);
}

void EngineProcess::passOnEndRequest() {
    if (const int signal = endRequest; signal != 0 && !status_) {
        endRequest = 0;
        signalAll(signal);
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
    // The family as it is now: a script that ends first hands the engine it ran
    // to init, where a later look would no longer find it.
    const std::set<pid_t> family = processFamily(pid_);
    const auto signalFamily = [&](int signal) {
        for (const pid_t pid : family) ::kill(pid, signal);
    };
    const auto anyRunning = [&] { return std::ranges::any_of(family, runs); };
    signalFamily(SIGTERM);
    // A short grace for all of them, then the end none can refuse.
    for (int i = 0; i < 30; ++i) {
        if (exited() && !anyRunning()) return *status_;
        ::usleep(100'000);
    }
    signalFamily(SIGKILL);
    const int status = wait();
    // A killed process still takes a moment to go.
    for (int i = 0; i < 100 && anyRunning(); ++i) ::usleep(10'000);
    return status;
}

int runEngine(const std::vector<std::string>& argv) {
    EngineProcess engine(argv);
    return engine.wait();
}

}  // namespace adapters
