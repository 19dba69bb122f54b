#include <chrono>
#include <cstdint>
#include <ctime>
#include <random>

#include "platform/clock.h"

namespace platform {

namespace {

// The screens ask for the time on every polling pass; the texts change once a second.
class LocalTimeTexts {
public:
    const std::string& date() { return refresh().date; }
    const std::string& time() { return refresh().time; }

private:
    struct Texts {
        std::string date, time;
    };
    Texts& refresh() {
        const std::time_t now = std::time(nullptr);
        if (now != second_ || texts_.time.empty()) {
            std::tm local{};
            localtime_r(&now, &local);
            char text[32];
            texts_.date.assign(text, std::strftime(text, sizeof text, "%m-%d-%Y", &local));
            texts_.time.assign(text, std::strftime(text, sizeof text, "%H:%M:%S", &local));
            second_ = now;
        }
        return texts_;
    }
    std::time_t second_ = 0;
    Texts texts_;
};

class SystemClock : public Clock {
public:
    std::string date() override { return local_.date(); }
    std::string time() override { return local_.time(); }

    std::chrono::milliseconds untilNextSecond() override {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        // One millisecond more, so that a wait that ends then finds the second turned.
        return std::chrono::milliseconds(1000 - now.tv_nsec / 1'000'000 + 1);
    }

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
    LocalTimeTexts local_;
    std::mt19937_64 generator_;
};

}  // namespace

Clock& systemClock() {
    static SystemClock clock;
    return clock;
}

}  // namespace platform
