#include <chrono>
#include <cstdint>
#include <ctime>
#include <random>

#include "platform/clock.h"

namespace platform {

namespace {

std::string localTimeText(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, format, &local);
    return std::string(text, n);
}

class SystemClock : public Clock {
public:
    std::string date() override { return localTimeText("%m-%d-%Y"); }
    std::string time() override { return localTimeText("%H:%M:%S"); }

    double random() override {
        // The top 53 bits as a fraction: never 1.0, unlike some library
        // distributions when the double rounds up.
        return static_cast<double>(generator_() >> 11) * 0x1.0p-53;
    }

    void seedFromTime() override {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        generator_.seed(static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
    }

private:
    std::mt19937_64 generator_;
};

}  // namespace

Clock& systemClock() {
    static SystemClock clock;
    return clock;
}

}  // namespace platform
