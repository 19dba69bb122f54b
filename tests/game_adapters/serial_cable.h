// The serial adapter tests' null-modem cable: two pseudo-terminals whose
// masters the test holds, the bytes carried between them (and cut, when a test
// says so), and the adapters run as children in process groups of their own.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "game_adapters/serial_bridge.h"
#include "tests/game_adapters/adapter_test_directory.h"

namespace adapters::testing {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// One pseudo-terminal: the test holds the master and a slave descriptor, so the
// line stays up while the adapter opens and closes the slave by its name.
class Pty {
public:
    Pty() {
        char name[128];
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
        name_ = name;
        termios t{};
        ::tcgetattr(master_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(master_, TCSANOW, &t);
        ::fcntl(master_, F_SETFL, O_NONBLOCK);
    }
    ~Pty() {
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    bool ok() const { return master_ >= 0; }
    int master() const { return master_; }
    const std::string& name() const { return name_; }
    termios lineSettings() const {
        termios t{};
        ::tcgetattr(slave_, &t);
        return t;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string name_;
};

inline bool sameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && cfgetospeed(&a) == cfgetospeed(&b) &&
           std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

// Shell lines run as children in process groups of their own, killed at the end
// if they are still running.
class Children {
public:
    void start(const std::string& line) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setpgid(0, 0);
            ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (pid > 0) {
            ::setpgid(pid, pid);
            pids_.push_back(pid);
            endedAt_.emplace_back();
        }
    }
    // Reaps what has ended; true when all have.
    bool ended() {
        for (std::size_t i = 0; i < pids_.size(); ++i) {
            if (pids_[i] > 0 && ::waitpid(pids_[i], nullptr, WNOHANG) == pids_[i]) {
                pids_[i] = -1;
                endedAt_[i] = Clock::now();
            }
        }
        return std::all_of(pids_.begin(), pids_.end(), [](pid_t p) { return p < 0; });
    }
    // When the i-th child was seen to have ended.
    std::optional<Clock::time_point> endedAt(std::size_t i) const { return endedAt_.at(i); }
    ~Children() {
        for (const pid_t pid : pids_) {
            if (pid > 0) {
                ::kill(-pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    }

private:
    std::vector<pid_t> pids_;
    std::vector<std::optional<Clock::time_point>> endedAt_;
};

// Polls `done` every 50 ms until it holds or `limit` has passed.
inline bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// How a cable is cut in the middle of a game.
enum class Cut {
    none,
    silence,       // nothing passes any more
    echo,          // each side gets its own bytes back, as from modems in command mode
    noCarrierOnA,  // A's modem says NO CARRIER and then echoes; B hears nothing more
};

// Carries the bytes between two masters, as a null-modem cable, until the
// children end or the time is up. What a master cannot take now is dropped, as a
// cable with nobody listening would lose it. A cut comes once the engines'
// datagrams have gone both ways for a few seconds (the game is on); the time of
// the cut, if it came.
inline std::optional<Clock::time_point> carry(const Pty& a, const Pty& b, Children& children,
                                              std::chrono::seconds limit, Cut how = Cut::none) {
    constexpr std::size_t playing = 100;  // datagrams each way
    std::array<adapters::FrameDecoder, 2> decoders;
    std::array<std::size_t, 2> datagrams{};
    std::optional<Clock::time_point> cutAt;
    const auto start = Clock::now();
    while (!children.ended() && Clock::now() - start < limit) {
        if (how != Cut::none && !cutAt && datagrams[0] >= playing && datagrams[1] >= playing) {
            cutAt = Clock::now();
            if (how == Cut::noCarrierOnA) [[maybe_unused]]
                auto w = ::write(a.master(), "\r\nNO CARRIER\r\n", 14);
        }
        pollfd fds[2] = {{a.master(), POLLIN, 0}, {b.master(), POLLIN, 0}};
        if (::poll(fds, 2, 100) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) continue;
            for (const adapters::Frame& f : decoders[i].feed({buffer, static_cast<std::size_t>(n)}))
                if (f.kind != adapters::FrameKind::control) ++datagrams[i];
            int to = 1 - i;
            if (cutAt) {
                const bool echoes = how == Cut::echo || (how == Cut::noCarrierOnA && i == 0);
                if (!echoes) continue;
                to = i;
            }
            [[maybe_unused]] auto w = ::write(fds[to].fd, buffer, static_cast<std::size_t>(n));
        }
        if ((fds[0].revents | fds[1].revents) & (POLLHUP | POLLERR))
            std::this_thread::sleep_for(50ms);
    }
    return cutAt;
}

// The two sides of one game: the one that served and the one that joined.
inline void expectOneGame(const std::string& a, const std::string& b) {
    const bool aServes = a.find("SERSETUP: serving the game") != std::string::npos;
    const std::string& server = aServes ? a : b;
    const std::string& client = aServes ? b : a;
    EXPECT_NE(server.find("SERSETUP: serving the game"), std::string::npos) << server;
    EXPECT_NE(client.find("SERSETUP: joining the game"), std::string::npos) << client;
    EXPECT_NE(server.find("player 1 of 2"), std::string::npos) << server;
    EXPECT_NE(client.find("player 2 of 2"), std::string::npos) << client;
    const std::string same = "startskill 2  deathmatch: 1  startmap: 2  startepisode: 1";
    EXPECT_NE(server.find(same), std::string::npos) << server;
    EXPECT_NE(client.find(same), std::string::npos) << client;
    // The side that ends first says so before it hangs up: the other does not
    // take the call's end for a dead line.
    for (const std::string* side : {&server, &client})
        EXPECT_EQ(side->find("line went dead"), std::string::npos) << *side;
}

// The same line on both machines but for the port, as QuickModem hands it out.
inline const std::string serialLine = "-DEVPARM -WARP 1 2 -SKILL 3 -DEATHMATCH -COM 2";
// The games end by themselves when the recordings are full.
inline const std::string recordUntilFull = "-record NET -maxdemo 1";

// The engines of a game directory still running: their current directory is there.
inline int enginesRunningIn(const GameDirectory& game) {
    int running = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::error_code ec;
        const auto cwd = std::filesystem::read_symlink(entry.path() / "cwd", ec);
        if (ec || cwd != game.path()) continue;
        const std::string command = adapters::testing::readFile(entry.path() / "cmdline");
        if (command.find("chocolate-doom") != std::string::npos) ++running;
    }
    return running;
}

}  // namespace adapters::testing
