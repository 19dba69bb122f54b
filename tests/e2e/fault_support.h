// Helpers of the fault and hostile-input tests: a player on a shared drive F:, a small file system
// mounted over a directory, snapshots of directories to compare byte for byte, a watching shell
// that records how the program ended and the terminal's modes after it, and a fake modem on a
// pseudo-terminal that a test scripts.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "tmux_session.h"

namespace e2e {

// FRAGDECK.DAT of a player whose common directory is drive F:, defaults otherwise.
extern const std::string settingsOnF;

// A game directory with its settings, and the directory mapped as F: beside it.
struct PlayerOnShare {
    explicit PlayerOnShare(const std::string& settings = settingsOnF);
    // The session's environment: F: mapped, and `more`.
    SessionOptions options(const std::map<std::string, std::string>& more = {}) const;
    GameDir dir;
    std::filesystem::path share = dir.root() / "share";
};

// A tmpfs mounted over `dir`, keeping what the directory held; `size` is
// tmpfs's size option ("64k"). Unmounted (lazily if busy) when it goes, with
// what it held copied back, so the directory is left as a plain one.
class SmallDisk {
public:
    // Empty when mounting is not permitted here.
    static std::optional<std::string> unavailable();

    SmallDisk(const std::filesystem::path& dir, const std::string& size);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Fills the disk with one file (named `filler`) until no block is left.
    void fill() const;
    // Remounts read-only (or writable again).
    void setReadOnly(bool readOnly) const;
    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
    std::filesystem::path saved_;
};

// Every regular file and link below `dir` with its content (links: their target).
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const std::filesystem::path& dir);
// The differences of two snapshots, one line each; empty when equal.
std::string differences(const Snapshot& before, const Snapshot& after);

// A shell command for a pane that runs `command` through `sh -c` with its pid in
// ../program.pid (the pid stays through the exec hand-overs of the two programs),
// then records "EXITED <status>" on the screen and `stty -a` in ../stty.after.
std::string watchingShell(const std::string& command);
int watchedPid(const GameDir& dir);
// Waits for the shell's records; success when the program ended with `status`
// (any status when none is given) and the terminal has echo and icanon again.
::testing::AssertionResult endedRestored(const TmuxSession& s, const GameDir& dir,
                                         std::optional<int> status = std::nullopt);

// A modem on a pseudo-terminal whose replies a test scripts. The program opens
// `line()` (a link to the terminal) as its serial port. The peer keeps a handle
// of the terminal's other side open, so the program may close and reopen it.
class FakeModem {
public:
    // Called with each line the program sends (up to a carriage return); writes
    // the modem's answer with `send`.
    using Script = std::function<void(FakeModem&, const std::string& line)>;

    FakeModem(const std::filesystem::path& link, Script script);
    ~FakeModem();
    FakeModem(const FakeModem&) = delete;
    FakeModem& operator=(const FakeModem&) = delete;

    const std::filesystem::path& line() const { return link_; }
    void send(std::string_view bytes);
    // Sends bytes for ever (until `stop` or the end), in pieces.
    void flood(std::string piece);
    // Everything the program sent so far.
    std::string received() const;
    // The modem is unplugged: its side of the terminal is closed.
    void unplug();

private:
    void run();

    std::filesystem::path link_;
    Script script_;
    int master_ = -1;
    int slave_ = -1;
    mutable std::mutex mutex_;
    std::string received_;
    std::string flood_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace e2e
