// Signals at random moments of the first seconds of both programs, each run on a
// pseudo-terminal of the test's own: whatever the moment and the signal, the
// terminal's modes afterwards are those it had before, the full screen and the
// mouse reports are switched off again, and the program ends as the signal says.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tmux_session.h"

extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int crashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

struct Round {
    std::string program;
    int signo = 0;
    std::chrono::milliseconds delay{0};
    unsigned short rows = 50;  // fewer than 50: the size notice first
};

std::string describe(const Round& r) {
    std::ostringstream s;
    s << r.program << ", signal " << r.signo << " (" << strsignal(r.signo) << ") after "
      << r.delay.count() << " ms on " << r.rows << " rows";
    return s.str();
}

bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Whether a mode the output switched on with `on` was switched off again after.
bool switchedOff(const std::string& output, const std::string& on, const std::string& off) {
    const auto lastOn = output.rfind(on);
    if (lastOn == std::string::npos) return true;
    const auto lastOff = output.rfind(off);
    return lastOff != std::string::npos && lastOff > lastOn;
}

class Pty {
public:
    explicit Pty(unsigned short rows) {
        winsize ws{};
        ws.ws_row = rows;
        ws.ws_col = 80;
        if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0)
            throw std::runtime_error("openpty failed");
        ::fcntl(master_, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~Pty() {
        ::close(master_);
        ::close(slave_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    int master() const { return master_; }
    int slave() const { return slave_; }

    // Reads whatever the program wrote, waiting up to `ms` for it.
    void drain(std::string& into, int ms) const {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return;
        char buffer[8192];
        for (;;) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) return;
            into.append(buffer, static_cast<std::size_t>(n));
        }
    }

private:
    int master_ = -1;
    int slave_ = -1;
};

// Runs one round in `dir`; returns what went wrong, empty when nothing did.
std::string runRound(const GameDir& dir, const Round& round) {
    Pty pty(round.rows);
    termios before{};
    if (::tcgetattr(pty.slave(), &before) != 0) return "tcgetattr failed";

    // Everything the child needs is made before the fork: after it only
    // async-signal-safe calls may run.
    const std::string path = (binDir() / round.program).string();
    const std::string gameDir = dir.game().string();
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("TERM=", 0) != 0 && entry.rfind("FRAGDECK_DRIVE_", 0) != 0)
            env.push_back(entry);
    }
    env.push_back("TERM=xterm-256color");
    env.push_back("NAME=Player");
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};

    const pid_t pid = ::fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
        ::setsid();
        ::ioctl(pty.slave(), TIOCSCTTY, 0);
        for (int fd = 0; fd < 3; ++fd) ::dup2(pty.slave(), fd);
        // Whatever the test runner ignores or blocks, the program starts as from a shell.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (const int s : endingSignals) ::sigaction(s, &dfl, nullptr);
        for (const int s : crashSignals) ::sigaction(s, &dfl, nullptr);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        if (::chdir(gameDir.c_str()) == 0) ::execve(path.c_str(), argv, envp.data());
        ::_exit(127);
    }

    std::string output;
    const auto start = Clock::now();
    bool sent = false;
    int status = 0;
    for (;;) {
        const auto now = Clock::now();
        if (!sent && now - start >= round.delay) {
            ::kill(pid, round.signo);
            sent = true;
        }
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (now - start > round.delay + 20s) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return "did not end within 20 s of the signal";
        }
        pty.drain(output, 5);
    }
    pty.drain(output, 0);

    std::string faults;
    termios after{};
    if (::tcgetattr(pty.slave(), &after) != 0 || !sameModes(before, after))
        faults += "the terminal modes were not restored; ";
    if (!switchedOff(output, "\x1b[?1049h", "\x1b[?1049l"))
        faults += "the alternate screen was left on; ";
    if (!switchedOff(output, "\x1b[?1006;1000h", "\x1b[?1006;1000l"))
        faults += "the mouse reports were left on; ";
    const bool crash = std::find(std::begin(crashSignals), std::end(crashSignals), round.signo) !=
                       std::end(crashSignals);
    // An ending signal ends the program with 128 + the signal once its handlers
    // stand, and by the signal itself before; a crash signal always kills it.
    const bool endedRight =
        (WIFSIGNALED(status) && WTERMSIG(status) == round.signo) ||
        (!crash && WIFEXITED(status) && WEXITSTATUS(status) == 128 + round.signo);
    if (!endedRight) {
        faults += WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                      : "exit status " + std::to_string(WEXITSTATUS(status));
    }
    return faults;
}

TEST(TerminalStress, SignalsInTheFirstSecondsAlwaysLeaveTheTerminalSane) {
    constexpr int rounds = 200;
    constexpr int concurrent = 8;
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));

    std::vector<Round> plan;
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayMs(0, 2999);
    std::uniform_int_distribution<std::size_t> crashPick(0, std::size(crashSignals) - 1);
    for (int i = 0; i < rounds; ++i) {
        Round r;
        r.program = i % 2 == 0 ? "fragdeck" : "gamehop";
        r.signo = i % 4 < 3 ? endingSignals[(i / 2) % 3] : crashSignals[crashPick(random)];
        r.delay = std::chrono::milliseconds(delayMs(random));
        r.rows = i % 5 == 4 ? 24 : 50;
        plan.push_back(r);
    }

    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::vector<std::string> failures;
    std::vector<std::thread> workers;
    for (int w = 0; w < concurrent; ++w) {
        workers.emplace_back([&] {
            const auto dir = std::make_unique<GameDir>();
            for (std::size_t i = next++; i < plan.size(); i = next++) {
                const std::string fault = runRound(*dir, plan[i]);
                if (fault.empty()) continue;
                const std::lock_guard lock(mutex);
                failures.push_back(describe(plan[i]) + ": " + fault);
            }
        });
    }
    for (auto& w : workers) w.join();
    std::string all;
    for (const auto& f : failures) all += f + "\n";
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << rounds << " rounds:\n" << all;
}

}  // namespace
}  // namespace e2e
