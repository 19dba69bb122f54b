// The serial line of a COM port as SERSETUP opens it: the device FragDeck's
// settings name (FRAGDECK_COMn, else /dev/ttyS<n-1>), raw, 9600 bits per second,
// 8N1, no flow control, non-blocking. The line's settings are put back as they
// were when it closes.
#pragma once

#include <termios.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/environment.h"

namespace adapters {

// How long SERSETUP waits for the other machine at each step, in seconds (default 60).
inline constexpr std::string_view serialWaitVariable = "FRAGDECK_SERIAL_WAIT";
std::chrono::seconds serialWaitTime(const platform::Environment& env);

// The device of COM n: the path in FRAGDECK_COMn, else /dev/ttyS<n-1>; nothing
// for a port number below 1 without a variable of its own.
std::optional<std::string> comDevicePath(const platform::Environment& env, long long port);

class SerialPort {
public:
    // Nothing, with the reason in `error`, when the device cannot be opened or is
    // no terminal line.
    static std::optional<SerialPort> open(const std::string& path, std::string& error);
    SerialPort(SerialPort&& other) noexcept;
    SerialPort& operator=(SerialPort&&) = delete;
    ~SerialPort();

    int descriptor() const { return fd_; }

private:
    SerialPort(int fd, const termios& saved) : fd_(fd), saved_(saved) {}
    int fd_ = -1;
    termios saved_{};
};

}  // namespace adapters
