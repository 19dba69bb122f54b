// The engines the real-engine tests run on, one row each, and what a test needs
// to end a recording on each: chocolate-doom ends one by itself when it is full
// (-maxdemo), crispy-doom has no such limit and records until its player quits.
// For those a VirtualScreen stands in: a virtual X display (Xvfb) with a player
// at it who quits every recording game a few seconds in, as a player does (F10,
// then Y). Header-only, for the adapter tests and the end-to-end tests alike.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/testing/temporary_directory.h"

namespace adapters::testing {

struct TestEngine {
    std::string_view name;  // as ADAPTER.CFG and FRAGDECK_ENGINE name it
    std::filesystem::path program;
    // The engine's switches that make a recording end by itself, where it has them.
    std::string_view recordingEnds;
    bool recordsUntilQuit;
    // What a machine without it installs.
    std::string_view packages;
};

inline const std::filesystem::path testIwad = "/usr/share/games/doom/freedoom1.wad";

inline const TestEngine testEngines[] = {
    {"chocolate-doom", "/usr/games/chocolate-doom", "-maxdemo 1", false, "chocolate-doom freedoom"},
    {"crispy-doom", "/usr/games/crispy-doom", "", true, "crispy-doom freedoom xvfb xdotool"},
};

inline void PrintTo(const TestEngine& engine, std::ostream* out) {
    *out << engine.name;
}

// Why the engine's tests cannot run here, or nothing when they can.
inline std::string missingFor(const TestEngine& engine) {
    namespace fs = std::filesystem;
    bool there = fs::exists(engine.program) && fs::exists(testIwad);
    if (engine.recordsUntilQuit)
        there = there && fs::exists("/usr/bin/Xvfb") && fs::exists("/usr/bin/xdotool");
    if (there) return {};
    return std::string(engine.name) + " is not installed with what its tests need " +
           "(make test installs it; by hand: sudo apt-get install " + std::string(engine.packages) +
           ")";
}

// For a test parameterised by engine: its row's name, as gtest shows it.
inline std::string engineRowName(const TestEngine& engine) {
    std::string name(engine.name);
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
}

class VirtualScreen {
public:
    VirtualScreen() {
        // A loaded machine may lose a start; another display number is tried.
        for (int attempt = 1; !tryStart(); ++attempt)
            if (attempt == 3) throw std::runtime_error("Xvfb gave no display");
        player_ = start({"sh", "-c", playerScript, "player", marks_.path().c_str()}, -1,
                        display_.c_str());
    }
    ~VirtualScreen() {
        stop(player_, SIGKILL);
        // Xvfb removes its socket file on the way out.
        stop(server_, SIGTERM);
        ::close(lock_);
    }
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;

    const std::string& display() const { return display_; }

private:
    // Each new game window whose engine records is quit a few seconds after it
    // opens; F10 and Y again for as long as it stays (a key may come while the
    // game is not yet listening, a loaded machine may lose one). A window is
    // marked in $1 while it is watched: the engines open more than one, and the
    // display hands a closed window's number out again.
    static constexpr const char* playerScript = R"sh(marks=$1
while :; do
  for w in $(xdotool search --name Doom 2>/dev/null); do
    [ -e "$marks/$w" ] && continue
    pid=$(xdotool getwindowpid "$w" 2>/dev/null) || continue
    : > "$marks/$w"
    if tr '\0' '\n' < /proc/$pid/cmdline 2>/dev/null | grep -qix -- -record; then
      (sleep 4; while xdotool getwindowpid "$w" >/dev/null 2>&1; do
         xdotool key --window "$w" F10; sleep 1; xdotool key --window "$w" y; sleep 3
       done; rm -f "$marks/$w") &
    else
      (while xdotool getwindowpid "$w" >/dev/null 2>&1; do sleep 1; done; rm -f "$marks/$w") &
    fi
  done
  sleep 0.2
done)sh";

    // Xvfb takes no lock on its display number here, and every test's network
    // namespace has abstract sockets of its own, so servers started at once all
    // pick display 0 and overwrite one another's compiled keymap (a server then
    // fails, or its keys go nowhere). Each screen holds a lock on its number.
    bool tryStart() {
        const int first = 100 + static_cast<int>(::getpid() % 800);
        for (int n = first; n < first + 800; ++n) {
            const std::string lock = "/tmp/fragdeck-display-" + std::to_string(n) + ".lock";
            const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (fd < 0) continue;
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                ::close(fd);
                continue;
            }
            if (lock_ >= 0) ::close(lock_);
            lock_ = fd;
            return startServer(":" + std::to_string(n));
        }
        return false;
    }
    // The server on `display`; true once it is ready for clients.
    bool startServer(const std::string& display) {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("no pipe for Xvfb");
        // Xvfb writes the display's number on the descriptor once it is ready.
        const std::string fd = std::to_string(fds[1]);
        server_ = start({"Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-nolisten", "tcp",
                         "-screen", "0", "640x480x24"},
                        fds[0], nullptr);
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (::poll(&p, 1, 20'000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (number.empty()) {
            stop(server_, SIGTERM);
            server_ = -1;
            return false;
        }
        display_ = ":" + number;
        return true;
    }

    // A child in a process group of its own, its output dropped; `close` is a
    // descriptor it must not keep, `display` its DISPLAY.
    static pid_t start(std::initializer_list<const char*> argv, int close, const char* display) {
        std::vector<char*> args;
        for (const char* a : argv) args.push_back(const_cast<char*>(a));
        args.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setpgid(0, 0);
            if (close >= 0) ::close(close);
            if (display) ::setenv("DISPLAY", display, 1);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        if (pid < 0) throw std::runtime_error("cannot start " + std::string(*argv.begin()));
        ::setpgid(pid, pid);
        return pid;
    }
    // The child and whatever it started, by the group's id.
    static void stop(pid_t pid, int signal) {
        ::kill(-pid, signal);
        ::waitpid(pid, nullptr, 0);
    }

    platform::testing::TemporaryDirectory marks_{"fragdeck-screen"};
    int lock_ = -1;  // held on the display's number while the screen lives
    pid_t server_ = -1;
    pid_t player_ = -1;
    std::string display_;
};

}  // namespace adapters::testing
