#include <fcntl.h>
#include <poll.h>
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
// A little more than the usual escape guard time of one second (register S12).
constexpr auto escapeGuard = std::chrono::milliseconds(1200);

int millisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

[[noreturn]] void lineDead(std::string_view what) {
    throw Failure(deviceTimeout, "serial line: " + std::string(what));
}

class HostSerialLine : public SerialLine {
public:
    explicit HostSerialLine(int fd) : fd_(fd) {}
    ~HostSerialLine() override { ::close(fd_); }
    HostSerialLine(const HostSerialLine&) = delete;
    HostSerialLine& operator=(const HostSerialLine&) = delete;

    void send(std::string_view text) override {
        std::string bytes(text);
        bytes += '\r';
        write(bytes);
    }

    void sendEscape() override {
        std::this_thread::sleep_for(escapeGuard);
        write("+++");
        std::this_thread::sleep_for(escapeGuard);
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

    std::string readAvailable() override {
        while (pending_.size() < readChunk && readable()) {
            if (readSome() == 0) break;
        }
        std::string out;
        out.swap(pending_);
        return out;
    }

    bool hasInput() override { return !pending_.empty() || readable(); }
    int pollDescriptor() const override { return fd_; }

private:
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

    // Reads what has arrived into `pending_`; the number of bytes, 0 when none.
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
    std::string pending_;  // read from the device, not yet handed out
};

std::string describe(const std::string& path, std::string_view problem) {
    return path + ": " + std::string(problem);
}

}  // namespace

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
    if (!path) return {nullptr, std::string(comPortDevice) + " is not a COM port name"};
    // No controlling terminal, and no wait for a carrier while opening.
    const int fd = ::open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {nullptr, describe(*path, std::strerror(errno))};
    auto line = std::make_unique<HostSerialLine>(fd);

    struct stat st {};
    termios t{};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || ::tcgetattr(fd, &t) != 0)
        return {nullptr, describe(*path, "not a serial device")};
    ::cfmakeraw(&t);
    // 8N1 without flow control; CLOCAL so that a missing carrier never blocks,
    // and no HUPCL: closing the line must not hang up the call the game is to use.
    t.c_cflag &= ~static_cast<tcflag_t>(PARENB | CSTOPB | CSIZE | CRTSCTS | HUPCL);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, B9600) != 0 || ::cfsetospeed(&t, B9600) != 0 ||
        ::tcsetattr(fd, TCSANOW, &t) != 0)
        return {nullptr, describe(*path, std::string("cannot be set up: ") + std::strerror(errno))};
    // Opening a DOS COM port emptied its buffers: old replies are not this session's.
    ::tcflush(fd, TCIFLUSH);
    return {std::move(line), {}};
}

}  // namespace platform
