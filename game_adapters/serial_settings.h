// What SERSETUP takes from its surroundings beyond the command line: how long
// it waits for the other machine, and the player's hang-up string.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/environment.h"

namespace adapters {

// How long SERSETUP waits for the other machine at each step, in seconds (default 60).
inline constexpr std::string_view serialWaitVariable = "FRAGDECK_SERIAL_WAIT";
std::chrono::seconds serialWaitTime(const platform::Environment& env);

// The hang-up string of FragDeck's settings (FRAGDECK.DAT, its third field) in
// the game directory, which FragDeck's own ESC sends; ATZH0 when there is none.
std::string modemHangupString(const platform::Environment& env,
                              const std::filesystem::path& gameDirectory);

}  // namespace adapters
