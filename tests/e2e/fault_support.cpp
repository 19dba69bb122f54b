/*
 * Sets up broken surroundings for a program under test and checks what it left behind: a tmpfs
 * laid over a directory, snapshots compared by content, a shell that records pid, status and
 * terminal modes, and a modem played by a thread. The tmpfs starts with a copy of the directory's
 * old content, and its final content is copied out before it goes. The modem's thread shares
 * received_ and flood_ with the test under a mutex, and has to stop before the terminal's master
 * side is closed.
 */
#include "fault_support.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace e2e {

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

const std::string settingsOnF =
    "\"F:\\\",\"AT&K0&M0&H0&N6&B0&I0&R1\",\"ATZH0\",\"COM2:\",\"ATDT5551234\","
    "\"US ROBOTICS SPORTSTER 14.4K\"\r\n";

PlayerOnShare::PlayerOnShare(const std::string& settings) {
    dir.write("FRAGDECK.DAT", settings);
    fs::create_directory(share);
}

SessionOptions PlayerOnShare::options(const std::map<std::string, std::string>& more) const {
    SessionOptions o;
    o.set["FRAGDECK_DRIVE_F"] = share.string();
    for (const auto& [k, v] : more) o.set[k] = v;
    return o;
}

// ---- SmallDisk ----

std::optional<std::string> SmallDisk::unavailable() {
    const fs::path probe =
        fs::temp_directory_path() / ("fragdeck-mount-probe-" + std::to_string(::getpid()));
    std::error_code ec;
    fs::create_directory(probe, ec);
    const bool mounted = ::mount("tmpfs", probe.c_str(), "tmpfs", 0, "size=16k") == 0;
    // Taken at once, because the removal below may change errno before the message is built.
    const int error = errno;
    if (mounted) ::umount(probe.c_str());
    fs::remove(probe, ec);
    if (mounted) return std::nullopt;
    return std::string("a tmpfs cannot be mounted here: ") + std::strerror(error);
}

SmallDisk::SmallDisk(const fs::path& dir, const std::string& size)
    : dir_(dir), saved_(dir.string() + ".saved") {
    // The directory is moved aside before the mount takes its place; what it held must then fit
    // into `size`, or the copy below throws.
    fs::rename(dir_, saved_);
    fs::create_directory(dir_);
    const std::string options = "size=" + size + ",mode=0755";
    if (::mount("tmpfs", dir_.c_str(), "tmpfs", 0, options.c_str()) != 0)
        throw std::runtime_error(std::string("mount: ") + std::strerror(errno));
    fs::copy(saved_, dir_, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

SmallDisk::~SmallDisk() {
    std::error_code ec;
    // The destructor must not throw, so errors go to ec. The filler goes first, or it would be
    // copied out with the program's files.
    fs::remove(dir_ / "filler", ec);
    // What the program wrote stays readable after the mount has gone.
    const fs::path kept = dir_.string() + ".kept";
    fs::create_directory(kept, ec);
    fs::copy(dir_, kept, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    // A process that still uses the mount makes umount fail as busy; the lazy detach takes it out
    // of the tree at once, so the steps below act on the plain directory.
    if (::umount(dir_.c_str()) != 0) ::umount2(dir_.c_str(), MNT_DETACH);
    fs::remove_all(dir_, ec);
    fs::rename(kept, dir_, ec);
    fs::remove_all(saved_, ec);
}

void SmallDisk::fill() const {
    const int fd = ::open((dir_ / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    static const std::string block(4096, 'x');
    // Page by page, then byte by byte into the last partial page: nothing is left.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
}

void SmallDisk::setReadOnly(bool readOnly) const {
    const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
    if (::mount("tmpfs", dir_.c_str(), "tmpfs", flags, nullptr) != 0)
        throw std::runtime_error(std::string("remount: ") + std::strerror(errno));
}

// ---- snapshots ----

Snapshot snapshot(const fs::path& dir) {
    Snapshot files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = fs::relative(it->path(), dir).string();
        // Links are tested first because is_regular_file follows them and would record the
        // target's content. Directories match neither test, so an empty one leaves no trace in the
        // map.
        if (it->is_symlink()) {
            files[name] = "-> " + fs::read_symlink(it->path()).string();
        } else if (it->is_regular_file()) {
            files[name] = readAll(it->path());
        }
    }
    return files;
}

std::string differences(const Snapshot& before, const Snapshot& after) {
    std::string out;
    // Content decides, not size: from {A: "xy", B: "1"} to {A: "xz", C: "1"} the lines are
    // "changed: A (2 -> 2 bytes)", "removed: B" and "added: C".
    for (const auto& [name, content] : before) {
        const auto found = after.find(name);
        if (found == after.end()) {
            out += "removed: " + name + "\n";
        } else if (found->second != content) {
            out += "changed: " + name + " (" + std::to_string(content.size()) + " -> " +
                   std::to_string(found->second.size()) + " bytes)\n";
        }
    }
    for (const auto& [name, content] : after) {
        if (before.count(name) == 0) out += "added: " + name + "\n";
    }
    return out;
}

// ---- the watching shell ----

std::string watchingShell(const std::string& command) {
    // The inner shell writes its own pid, and exec keeps that pid for the command. The outer one
    // stays to print the status; the rename makes stty.after appear only when complete, and the
    // sleep keeps the pane open for reading.
    return "sh -c 'echo $$ > ../program.pid; exec " + command +
           "'; echo \"EXITED $?\"; stty -a > ../stty.after.part; "
           "mv ../stty.after.part ../stty.after; sleep 60";
}

int watchedPid(const GameDir& dir) {
    int pid = 0;
    waitUntil([&] {
        std::ifstream pidFile(dir.root() / "program.pid");
        return static_cast<bool>(pidFile >> pid);
    });
    return pid;
}

::testing::AssertionResult endedRestored(const TmuxSession& s, const GameDir& dir,
                                         std::optional<int> status) {
    const fs::path after = dir.root() / "stty.after";
    if (!waitUntil([&] { return fs::exists(after); }, 20s))
        return ::testing::AssertionFailure() << "the program did not end:\n" << s.screen(true);
    const std::string screen = s.screen(true);
    if (status && screen.find("EXITED " + std::to_string(*status)) == std::string::npos)
        return ::testing::AssertionFailure() << "not EXITED " << *status << ":\n" << screen;
    const std::string modes = readAll(after);
    // stty writes a mode that is off with a minus, as in "-icanon", so the leading space matches
    // only one that is on. The space after echo keeps "echoe" from counting.
    if (modes.find(" icanon") == std::string::npos || modes.find(" echo ") == std::string::npos)
        return ::testing::AssertionFailure() << "terminal not restored: " << modes;
    if (s.paneValue("alternate_on") != "0")
        return ::testing::AssertionFailure() << "still on the alternate screen";
    return ::testing::AssertionSuccess();
}

// ---- FakeModem ----

FakeModem::FakeModem(const fs::path& link, Script script)
    : link_(link), script_(std::move(script)) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        throw std::runtime_error("no pseudo-terminal");
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    const std::string slave = ::ptsname(master_);
    // Without an open slave side, reading the master would fail with EIO once the program closes
    // its port.
    slave_ = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    fs::create_symlink(slave, link_);
    thread_ = std::thread([this] { run(); });
}

FakeModem::~FakeModem() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    std::error_code ec;
    fs::remove(link_, ec);
}

void FakeModem::send(std::string_view bytes) {
    while (!bytes.empty() && master_ >= 0) {
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        // The master does not block, so a full queue shows as EAGAIN; the remaining bytes are
        // tried again after a pause.
        if (n < 0 && errno == EAGAIN) {
            std::this_thread::sleep_for(5ms);
            continue;
        }
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void FakeModem::flood(std::string piece) {
    const std::lock_guard lock(mutex_);
    flood_ = std::move(piece);
}

std::string FakeModem::received() const {
    const std::lock_guard lock(mutex_);
    return received_;
}

void FakeModem::unplug() {
    stop_ = true;
    // The thread uses master_ without a lock, so it has to end before the close. A script must not
    // call this, as it runs on that very thread. The -1 makes send() return at once and keeps the
    // destructor from closing twice.
    thread_.join();
    ::close(master_);
    master_ = -1;
}

void FakeModem::run() {
    std::string line;
    while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0 && (p.revents & POLLIN) != 0) {
            char buffer[512];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            for (ssize_t i = 0; i < n; ++i) {
                {
                    // Held for the append alone: the script runs without the lock, so it may call
                    // received() or flood() without blocking itself.
                    const std::lock_guard lock(mutex_);
                    received_ += buffer[i];
                }
                // A line may arrive over several reads, as `line` outlives the loop turn.
                // "ATZ\r\nATS0=1\r" calls the script with "ATZ" and then with "ATS0=1".
                if (buffer[i] == '\r') {
                    script_(*this, line);
                    line.clear();
                } else if (buffer[i] != '\n') {
                    line += buffer[i];
                }
            }
        }
        std::string piece;
        {
            const std::lock_guard lock(mutex_);
            piece = flood_;
        }
        // A flood goes out in bounded pieces: the terminal's queue holds it back.
        if (!piece.empty()) {
            pollfd out{master_, POLLOUT, 0};
            if (::poll(&out, 1, 0) > 0) {
                const ssize_t ignored = ::write(master_, piece.data(), piece.size());
                (void)ignored;
            }
        }
    }
}

}  // namespace e2e
