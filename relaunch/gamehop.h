// GameHop, the small second program: reads the common directory from
// FRAGDECK.DAT and the prepared command from QUICKNET.DAT there, runs the
// command if it is one of the game's own command forms, waits for a key with a
// spinner on the bottom line and chains back to FragDeck. It writes on the normal
// screen, so what the game printed stays there above the prompt. It owns its screen and
// its failure report; FragDeck owns everything it reads.
#pragma once

#include <string_view>

#include "platform/services.h"

namespace relaunch {

inline constexpr std::string_view bannerLine = "GAMEHOP Module v1.0";
inline constexpr std::string_view creditLine =
    "Runs the game FragDeck prepared, then takes you back";
// Polling passes each spinner frame stays for.
inline constexpr int passesPerFrame = 500;

// The whole program. Chains to FragDeck (Processes::chainTo does not return) or,
// after a failure report and a key, returns exit status 1.
int runGameHop(platform::Services& services);

}  // namespace relaunch
