// What SERSETUP takes from its surroundings beyond the command line: how long
// it waits for the other machine.
#pragma once

#include <chrono>
#include <string_view>

#include "platform/environment.h"

namespace adapters {

// How long SERSETUP waits for the other machine at each step, in seconds (default 60).
inline constexpr std::string_view serialWaitVariable = "FRAGDECK_SERIAL_WAIT";
std::chrono::seconds serialWaitTime(const platform::Environment& env);

}  // namespace adapters
