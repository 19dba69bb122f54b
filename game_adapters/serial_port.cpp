/*
 * Turns a port number into a device path, and that path into an open descriptor owned by one
 * SerialPort. A failure partway through opening closes the descriptor again, so an object exists
 * only once the line has taken its new settings; from then on its destructor restores and closes.
 */
#include "game_adapters/serial_port.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "game_adapters/dos_switches.h"

namespace adapters {

std::chrono::seconds serialWaitTime(const platform::Environment& env) {
    const auto seconds = wholeNumber(env.get(serialWaitVariable).value_or("")).value_or(60);
    // Out-of-range numbers are pulled in: 0 waits 1 second, 5000 waits 3600.
    return std::chrono::seconds(std::clamp<long long>(seconds, 1, 3600));
}

std::optional<std::string> comDevicePath(const platform::Environment& env, long long port) {
    if (auto named = env.get("FRAGDECK_COM" + std::to_string(port)); named && !named->empty())
        return *named;
    if (port < 1) return std::nullopt;
    return "/dev/ttyS" + std::to_string(port - 1);
}

std::optional<SerialPort> SerialPort::open(const std::string& path, std::string& error) {
    // No controlling terminal: a modem's hang-up must not end the adapter.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    termios saved{};
    // Doubles as the test for a terminal: other files have no such settings to read.
    if (::tcgetattr(fd, &saved) != 0) {
        error = "not a serial line";
        ::close(fd);
        return std::nullopt;
    }
    termios raw = saved;
    ::cfmakeraw(&raw);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    // CLOCAL ignores the modem's carrier signal, so losing it does not hang up the descriptor.
    raw.c_cflag |= CS8 | CREAD | CLOCAL;
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    ::cfsetispeed(&raw, B9600);
    ::cfsetospeed(&raw, B9600);
    if (::tcsetattr(fd, TCSANOW, &raw) != 0) {
        // Read before close, which may overwrite errno.
        error = std::strerror(errno);
        ::close(fd);
        return std::nullopt;
    }
    return SerialPort(fd, saved);
}

// The source is left with -1, so its destructor does not close the line now held here.
SerialPort::SerialPort(SerialPort&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), saved_(other.saved_) {}

SerialPort::~SerialPort() {
    if (fd_ < 0) return;
    ::tcsetattr(fd_, TCSANOW, &saved_);
    ::close(fd_);
}

}  // namespace adapters
