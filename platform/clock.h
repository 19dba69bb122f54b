// Date, time of day and random numbers.
#pragma once

#include <chrono>
#include <string>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Local date as mm-dd-yyyy.
    virtual std::string date() = 0;
    // Local time as hh:mm:ss (24-hour clock).
    virtual std::string time() = 0;
    // How long until time() shows the next second.
    virtual std::chrono::milliseconds untilNextSecond() = 0;
    // A uniform random number in [0, 1).
    virtual double random() = 0;
    // Seeds the random numbers from the time of day.
    virtual void seedFromTime() = 0;
    // A steady count of milliseconds, for the pace of waiting screens (which must
    // not follow how often the console wakes them).
    virtual std::chrono::milliseconds steadyTime() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
};

// The system clock and a generator seeded from it.
Clock& systemClock();

}  // namespace platform
