#include "game_adapters/serial_settings.h"

#include <algorithm>

#include "game_adapters/dos_switches.h"

namespace adapters {

std::chrono::seconds serialWaitTime(const platform::Environment& env) {
    const auto seconds = wholeNumber(env.get(serialWaitVariable).value_or("")).value_or(60);
    return std::chrono::seconds(std::clamp<long long>(seconds, 1, 3600));
}

}  // namespace adapters
