/*
 * Counts escape characters by the time between bytes; feed moves the count, and complete reports
 * the escape once the silence behind the third has lasted.
 */
#include "virtual_modem/escape_guard.h"

namespace vmodem {

void EscapeGuard::restart(Time now) {
    last_ = now;
    count_ = 0;
}

void EscapeGuard::feed(std::string_view bytes, Time now, const EscapeRule& rule) {
    for (char c : bytes) {
        // With a guard of 1000 ms, "+++" arriving at once after 1200 ms of silence counts 1, 2, 3,
        // as later bytes see no gap.
        const bool quietBefore = now - last_ >= rule.guard;
        if (!rule.enabled() || static_cast<unsigned char>(c) != rule.character) {
            count_ = 0;
        } else if (quietBefore) {
            count_ = 1;  // a pause long enough starts a new escape
        } else if (count_ > 0 && count_ < 3) {
            ++count_;
        } else {
            count_ = 0;  // a fourth escape character, or data just before
        }
        last_ = now;
    }
}

std::optional<Time> EscapeGuard::deadline(const EscapeRule& rule) const {
    if (count_ != 3 || !rule.enabled()) return std::nullopt;
    return last_ + rule.guard;
}

bool EscapeGuard::complete(Time now, const EscapeRule& rule) {
    const std::optional<Time> due = deadline(rule);
    if (!due || now < *due) return false;
    count_ = 0;
    return true;
}

}  // namespace vmodem
