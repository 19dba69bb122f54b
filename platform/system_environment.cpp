/*
 * Answers for environment variables and free memory from the running Linux process. Memory comes
 * from /proc/meminfo, or from sysinfo when that gives no figure, and is kept for a second between
 * measurements. Nothing here takes a lock, so calls are meant for one thread at a time.
 */
#include <fcntl.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/environment.h"

namespace platform {

namespace {

// MemAvailable of /proc/meminfo in bytes; none when it cannot be read.
std::optional<std::uint64_t> memAvailable() {
    const int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read error ends the loop like the end of the file; the text so far is still searched.
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    const std::string_view key = "MemAvailable:";
    const auto at = text.find(key);
    if (at == std::string::npos) return std::nullopt;
    const char* start = text.c_str() + at + key.size();
    char* end = nullptr;
    const unsigned long long kib = std::strtoull(start, &end, 10);
    // No digits after the key counts as no figure, not as 0.
    if (end == start) return std::nullopt;
    return static_cast<std::uint64_t>(kib) * 1024;
}

// The fallback: unused memory alone, without the reclaimable cache that MemAvailable counts in. 0
// when the call fails.
std::uint64_t freeRam() {
    struct sysinfo info {};
    if (::sysinfo(&info) != 0) return 0;
    return static_cast<std::uint64_t>(info.freeram) * info.mem_unit;
}

class SystemEnvironment : public Environment {
public:
    std::optional<std::string> get(std::string_view name) const override {
        // Copied into a string because getenv needs a terminating null, which a view may lack. A
        // variable set to nothing gives an empty string, not none.
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    }

    std::optional<std::string> take(std::string_view name) override {
        // Copied out before the removal; programs started later no longer inherit the variable.
        auto value = get(name);
        ::unsetenv(std::string(name).c_str());
        return value;
    }

    std::uint64_t freeMemory() const override {
        // The status line asks on every polling pass, some 200 times a second.
        const auto now = std::chrono::steady_clock::now();
        // `measured_` forces the first measurement; the steady clock keeps the interval right when
        // the system time is changed.
        if (!measured_ || now - measuredAt_ >= std::chrono::seconds(1)) {
            const auto available = memAvailable();
            memory_ = available ? *available : freeRam();
            measuredAt_ = now;
            measured_ = true;
        }
        return memory_;
    }

private:
    mutable bool measured_ = false;
    mutable std::chrono::steady_clock::time_point measuredAt_{};
    mutable std::uint64_t memory_ = 0;
};

}  // namespace

Environment& systemEnvironment() {
    static SystemEnvironment environment;
    return environment;
}

}  // namespace platform
