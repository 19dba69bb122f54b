// The "+++" escape from a connection back to command mode, with guard times of
// silence before and after the three escape characters. Pure: it is given bytes
// and the time they came and never reads a clock.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace vmodem {

using Clock = std::chrono::steady_clock;
using Time = Clock::time_point;

struct EscapeRule {
    int character = '+';                    // above 127: no escape
    std::chrono::milliseconds guard{1000};  // zero: no escape
    bool enabled() const { return character <= 127 && guard.count() > 0; }
};

class EscapeGuard {
public:
    // The connection starts (or resumes): silence is counted from now.
    void restart(Time now);
    // Bytes the line sent at one moment.
    void feed(std::string_view bytes, Time now, const EscapeRule& rule);
    // When the silence after three escape characters will be long enough.
    std::optional<Time> deadline(const EscapeRule& rule) const;
    // True once when the escape is complete at now.
    bool complete(Time now, const EscapeRule& rule);

private:
    Time last_{};
    int count_ = 0;
};

}  // namespace vmodem
