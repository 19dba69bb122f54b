#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/failure.h"
#include "platform/serial_line.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// How long one text may take to leave: 9600 bits per second move a kilobyte in
// about a second, so a send still stuck after this is a line that never drains.
constexpr auto sendLimit = std::chrono::seconds(3);
// What one non-blocking read takes at most, so a flood cannot hold a pass.
constexpr std::size_t readChunk = 4096;
// DTR low this long hangs up a modem that watches it (&D2).
constexpr auto dtrDropTime = std::chrono::milliseconds(500);

int millisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

[[noreturn]] void lineDead(std::string_view what) {
    throw Failure(deviceTimeout, "serial line: " + std::string(what));
}

// Owns the descriptor; closing puts the settings found at the opening back, but
// for HUPCL, so that the close itself never hangs up (a hang-up is `hangUp`).
class HostSerialLine : public SerialLine {
public:
    HostSerialLine(int fd, const termios& saved, std::chrono::milliseconds escapeGuard)
        : fd_(fd), saved_(saved), escapeGuard_(escapeGuard) {
        saved_.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
        int lines = 0;
        modemLines_ = ::ioctl(fd_, TIOCMGET, &lines) == 0;
    }
    ~HostSerialLine() override {
        ::tcsetattr(fd_, TCSANOW, &saved_);
        ::close(fd_);
    }
    HostSerialLine(const HostSerialLine&) = delete;
    HostSerialLine& operator=(const HostSerialLine&) = delete;

    void send(std::string_view text) override {
        std::string bytes(text);
        bytes += '\r';
        write(bytes);
    }

    std::size_t sendAvailable(std::string_view bytes) override {
        for (;;) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno == EAGAIN) return 0;
            if (errno != EINTR) lineDead(std::strerror(errno));
        }
    }

    // The guard times count from when the bytes before have left the port, not
    // from when they were handed to it.
    void sendEscape() override {
        waitSent();
        std::this_thread::sleep_for(escapeGuard_);
        write("+++");
        waitSent();
        std::this_thread::sleep_for(escapeGuard_);
    }

    std::optional<std::string> readLine(std::chrono::milliseconds limit) override {
        const auto deadline = Clock::now() + limit;
        for (;;) {
            if (auto line = takeReplyLine(pending_)) return line;
            const int ms = millisecondsLeft(deadline);
            if (ms == 0) return std::nullopt;
            pollfd p{fd_, POLLIN, 0};
            const int ready = ::poll(&p, 1, ms);
            if (ready < 0 && errno != EINTR) lineDead(std::strerror(errno));
            if (ready > 0) readSome();
        }
    }

    // One read: on a terminal device it takes all that has arrived, up to a
    // chunk, and an empty line says so at once (EAGAIN), so no poll comes first.
    std::string readAvailable() override {
        if (pending_.size() < readChunk) readSome();
        std::string out;
        out.swap(pending_);
        return out;
    }

    bool hasInput() override { return !pending_.empty() || readable(); }
    bool hasBufferedInput() const override { return !pending_.empty(); }
    int pollDescriptor() const override { return fd_; }

protected:
    void pulseDtr() override {
        if (!modemLines_) return;
        waitSent();
        int dtr = TIOCM_DTR;
        if (::ioctl(fd_, TIOCMBIC, &dtr) != 0) return;
        std::this_thread::sleep_for(dtrDropTime);
        ::ioctl(fd_, TIOCMBIS, &dtr);
    }

private:
    // Waits, for a limited time, until what was written has left the port.
    void waitSent() const {
        const auto deadline = Clock::now() + sendLimit;
        int queued = 0;
        while (::ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0 && millisecondsLeft(deadline) > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // Writes all of `bytes`, waiting while the device is full, for a limited time.
    void write(std::string_view bytes) {
        const auto deadline = Clock::now() + sendLimit;
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN) lineDead(std::strerror(errno));
            const int ms = millisecondsLeft(deadline);
            if (ms == 0) lineDead("a send did not leave in time");
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, ms) > 0 && (p.revents & (POLLERR | POLLNVAL)) != 0)
                lineDead("the device failed");
        }
    }

    // A hung-up device counts as readable: the read that follows reports it
    // instead of a wait that returns at once for ever.
    bool readable() const {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0 && p.revents != 0;
    }

    // Reads what has arrived into `pending_`; the number of bytes, 0 when none
    // (VMIN 1 makes an empty line EAGAIN, so that 0 is only ever the hang-up).
    std::size_t readSome() {
        char buffer[readChunk];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n > 0) {
                pending_.append(buffer, static_cast<std::size_t>(n));
                return static_cast<std::size_t>(n);
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) return 0;
            // End of file or EIO: the other side of the device has gone.
            lineDead(n == 0 ? "the device hung up" : std::strerror(errno));
        }
    }

    int fd_;
    termios saved_;
    std::chrono::milliseconds escapeGuard_;
    bool modemLines_ = false;  // a real port, with DTR to drop
    std::string pending_;      // read from the device, not yet handed out
};

OpenedLine refusal(const std::string& path, std::string reason) {
    return {nullptr, path + ": " + reason, reason};
}

}  // namespace

void SerialLine::hangUp(std::string_view hangupString, bool callUp) {
    if (callUp) sendEscape();
    send(hangupString);
    pulseDtr();
}

std::optional<std::string> takeReplyLine(std::string& pending) {
    std::size_t end = pending.find('\r');
    std::size_t skip = 1;
    if (end == std::string::npos || end > SerialLine::maxLineLength) {
        if (pending.size() < SerialLine::maxLineLength) return std::nullopt;
        end = SerialLine::maxLineLength;
        skip = 0;
    }
    std::string line;
    for (char c : std::string_view(pending).substr(0, end)) {
        if (c != '\n') line += c;
    }
    pending.erase(0, end + skip);
    return line;
}

std::optional<std::string> serialDevicePath(std::string_view device, const Environment& env) {
    if (device.size() > 3 && device.back() == ':') device.remove_suffix(1);
    if (device.size() < 4 || device.size() > 5) return std::nullopt;
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    if (upper(device[0]) != 'C' || upper(device[1]) != 'O' || upper(device[2]) != 'M')
        return std::nullopt;
    int number = 0;
    for (char c : device.substr(3)) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
    }
    if (number < 1) return std::nullopt;
    const std::string n = std::to_string(number);
    if (auto mapped = env.get("FRAGDECK_COM" + n); mapped && !mapped->empty()) return *mapped;
    return "/dev/ttyS" + std::to_string(number - 1);
}

OpenedLine HostSerialPorts::open(std::string_view comPortDevice) {
    const auto path = serialDevicePath(comPortDevice, env_);
    if (!path)
        return {nullptr, std::string(comPortDevice) + " is not a COM port name",
                "not a COM port name"};
    // No controlling terminal, and no wait for a carrier while opening.
    const int fd = ::open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return refusal(*path, std::strerror(errno));
    struct stat st {};
    termios saved{};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || ::tcgetattr(fd, &saved) != 0) {
        ::close(fd);
        return refusal(*path, "not a serial device");
    }
    auto line = std::make_unique<HostSerialLine>(fd, saved, escapeGuard_);
    termios t = saved;
    ::cfmakeraw(&t);
    // 8N1 without flow control; CLOCAL so that a missing carrier never blocks,
    // and no HUPCL: closing the line must not hang up the call the game is to use.
    t.c_cflag &= ~static_cast<tcflag_t>(PARENB | CSTOPB | CSIZE | CRTSCTS | HUPCL);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // The descriptor never blocks; VMIN 1 only tells an empty line (EAGAIN)
    // from one that has hung up (end of file).
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, B9600) != 0 || ::cfsetospeed(&t, B9600) != 0 ||
        ::tcsetattr(fd, TCSANOW, &t) != 0)
        return refusal(*path, std::string("cannot be set up: ") + std::strerror(errno));
    // Opening a DOS COM port emptied its buffers: old replies are not this session's.
    ::tcflush(fd, TCIFLUSH);
    return {std::move(line), {}, {}};
}

}  // namespace platform
