// Both programs on a pseudo-terminal of the test's own, for what tmux cannot
// show: the terminal's modes exactly as before after a signal at any moment of
// the first seconds (a crash included), and input that ends (a pipe closed, the
// terminal hung up without a SIGHUP).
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
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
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

// Whether a mode the output switched on with `on` was switched off again after.
bool switchedOff(const std::string& output, const std::string& on, const std::string& off) {
    const auto lastOn = output.rfind(on);
    if (lastOn == std::string::npos) return true;
    const auto lastOff = output.rfind(off);
    return lastOff != std::string::npos && lastOff > lastOn;
}

// fragdeck or gamehop in a game directory, on a terminal of 80 columns whose
// other side the test reads (so that the program never blocks on its output).
class PtyProgram {
public:
    struct Options {
        unsigned short rows = 50;
        // Not the program's controlling terminal: it hangs up without a SIGHUP.
        bool controlling = true;
        // Standard input from a pipe the test holds instead of the terminal.
        bool inputFromPipe = false;
    };

    PtyProgram(const GameDir& dir, const std::string& program, Options options) {
        winsize ws{};
        ws.ws_row = options.rows;
        ws.ws_col = 80;
        if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0)
            throw std::runtime_error("openpty failed");
        int input[2] = {-1, -1};
        if (options.inputFromPipe && ::pipe(input) != 0) throw std::runtime_error("pipe failed");
        for (const int fd : {master_, slave_, input[0], input[1]}) {
            if (fd >= 0) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        ::tcgetattr(slave_, &before_);

        // Everything the child needs is made before the fork: after it only
        // async-signal-safe calls may run.
        const std::string path = (binDir() / program).string();
        const std::string gameDir = dir.game().string();
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            if (!entry.starts_with("TERM=") && !entry.starts_with("FRAGDECK_DRIVE_"))
                env.push_back(entry);
        }
        env.push_back("TERM=xterm-256color");
        env.push_back("NAME=Player");
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};

        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            ::setsid();
            if (options.controlling) ::ioctl(slave_, TIOCSCTTY, 0);
            ::dup2(options.inputFromPipe ? input[0] : slave_, STDIN_FILENO);
            ::dup2(slave_, STDOUT_FILENO);
            ::dup2(slave_, STDERR_FILENO);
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
        if (input[0] >= 0) ::close(input[0]);
        inputPipe_ = input[1];
    }

    ~PtyProgram() {
        if (!status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (const int fd : {master_, slave_, inputPipe_}) {
            if (fd >= 0) ::close(fd);
        }
    }
    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    pid_t pid() const { return pid_; }
    const std::string& output() const { return output_; }

    // Reads what the program writes until `done` holds, the program has ended or
    // `timeout` has passed; whether `done` held.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            if (done()) return true;
            if (ended() || Clock::now() >= deadline) return false;
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 5) > 0) drain();
        }
    }
    bool pumpUntilShown(std::string_view text, std::chrono::milliseconds timeout = 15s) {
        return pumpUntil([&] { return output_.find(text) != std::string::npos; }, timeout);
    }
    // The program's wait status once it has ended; none if it runs on after
    // `timeout` (it is killed then).
    std::optional<int> waitEnd(std::chrono::milliseconds timeout) {
        pumpUntil([&] { return ended(); }, timeout);
        drain();
        return status_;
    }

    void type(std::string_view bytes) const {
        if (::write(master_, bytes.data(), bytes.size()) < 0) ADD_FAILURE() << "type failed";
    }
    void endInput() {
        ::close(inputPipe_);
        inputPipe_ = -1;
    }
    // Closes the terminal's other side, as a window that is closed does.
    void hangUp() {
        drain();
        ::close(master_);
        ::close(slave_);
        master_ = slave_ = -1;
    }
    bool modesAsBefore() const {
        termios now{};
        return ::tcgetattr(slave_, &now) == 0 && now.c_iflag == before_.c_iflag &&
               now.c_oflag == before_.c_oflag && now.c_cflag == before_.c_cflag &&
               now.c_lflag == before_.c_lflag &&
               std::memcmp(now.c_cc, before_.c_cc, sizeof now.c_cc) == 0;
    }

private:
    bool ended() {
        if (status_) return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
        return status_.has_value();
    }
    void drain() {
        if (master_ < 0) return;
        char buffer[8192];
        for (ssize_t n; (n = ::read(master_, buffer, sizeof buffer)) > 0;)
            output_.append(buffer, static_cast<std::size_t>(n));
    }

    int master_ = -1;
    int slave_ = -1;
    int inputPipe_ = -1;
    termios before_{};
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string output_;
};

// What is wrong with the state a program left: the modes, the full screen, the
// mouse reports. Empty when nothing is.
std::string leftBehind(const PtyProgram& p) {
    std::string faults;
    if (!p.modesAsBefore()) faults += "the terminal modes were not restored; ";
    if (!switchedOff(p.output(), "\x1b[?1049h", "\x1b[?1049l"))
        faults += "the alternate screen was left on; ";
    if (!switchedOff(p.output(), "\x1b[?1006;1000h", "\x1b[?1006;1000l"))
        faults += "the mouse reports were left on; ";
    return faults;
}

std::string describeStatus(const std::optional<int>& status) {
    if (!status) return "did not end";
    if (WIFSIGNALED(*status)) return "killed by signal " + std::to_string(WTERMSIG(*status));
    return "exit status " + std::to_string(WEXITSTATUS(*status));
}

// ---- signals at random moments of the first seconds ----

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

// Runs one round in `dir`; what went wrong, empty when nothing did.
std::string runRound(const GameDir& dir, const Round& round) {
    PtyProgram p(dir, round.program, {.rows = round.rows});
    p.pumpUntil([] { return false; }, round.delay);
    ::kill(p.pid(), round.signo);
    const auto status = p.waitEnd(20s);
    if (!status) return "did not end within 20 s of the signal";
    std::string faults = leftBehind(p);
    const bool crash = std::ranges::find(crashSignals, round.signo) != std::end(crashSignals);
    // An ending signal ends the program with 128 + the signal once its handlers
    // stand, and by the signal itself before; a crash signal always kills it.
    const bool endedRight =
        (WIFSIGNALED(*status) && WTERMSIG(*status) == round.signo) ||
        (!crash && WIFEXITED(*status) && WEXITSTATUS(*status) == 128 + round.signo);
    if (!endedRight) faults += describeStatus(status);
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

// ---- input that ends ----

const std::string defaultSettings =
    "\"C:\\\",\"AT&K0&M0&H0&N6&B0&I0&R1\",\"ATZH0\",\"COM2:\",\"ATDT5551234\","
    "\"US ROBOTICS SPORTSTER 14.4K\"\r\n";

enum class InputEnd { pipeClosed, hungUp };

TEST(InputEnd, FragDeckEndsAsOnAHangUp) {
    for (const InputEnd end : {InputEnd::pipeClosed, InputEnd::hungUp}) {
        const bool piped = end == InputEnd::pipeClosed;
        SCOPED_TRACE(piped ? "its input, a pipe, is closed" : "its terminal hangs up");
        GameDir dir;
        PtyProgram p(dir, "fragdeck", {.controlling = false, .inputFromPipe = piped});
        ASSERT_TRUE(p.pumpUntilShown("[ESC] Quit FragDeck")) << p.output();
        if (piped) {
            p.endInput();
        } else {
            p.hangUp();
        }
        const auto status = p.waitEnd(10s);
        ASSERT_TRUE(status && WIFEXITED(*status)) << describeStatus(status);
        EXPECT_EQ(WEXITSTATUS(*status), 128 + SIGHUP);
        if (piped) {
            EXPECT_EQ(leftBehind(p), "");
        }
    }
}

TEST(InputEnd, GameHopTakesItForTheKeyAndFragDeckThenEnds) {
    // Started from a script (its input at its end from the start), or left by its
    // terminal at the prompt: either way it goes on to FragDeck, which ends.
    for (const InputEnd end : {InputEnd::pipeClosed, InputEnd::hungUp}) {
        const bool piped = end == InputEnd::pipeClosed;
        SCOPED_TRACE(piped ? "started with its input at an end" : "its terminal hangs up");
        GameDir dir;
        dir.write("FRAGDECK.DAT", defaultSettings);
        dir.write("QUICKNET.DAT", "\"DOOM -DEVPARM -WARP 1 1 -SKILL 4\",\"-NONE-\"\r\n");
        PtyProgram p(dir, "gamehop", {.controlling = false, .inputFromPipe = piped});
        if (piped) {
            p.endInput();
        } else {
            // The stand-in game waits for a key of its own first.
            if (p.pumpUntilShown("press a key to leave the stand-in", 5s)) p.type("x");
        }
        ASSERT_TRUE(p.pumpUntilShown("Press any key to continue")) << p.output();
        if (!piped) p.hangUp();
        const auto status = p.waitEnd(15s);
        ASSERT_TRUE(status && WIFEXITED(*status)) << describeStatus(status) << "\n" << p.output();
        EXPECT_EQ(WEXITSTATUS(*status), 128 + SIGHUP);
        EXPECT_FALSE(dir.exists("QUICKNET.DAT")) << "FragDeck did not start";
    }
}

}  // namespace
}  // namespace e2e
