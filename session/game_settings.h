// The game's own settings, read-only: eleven values of DEFAULT.CFG shown in the
// "DOOM Configuration" panel of the configuration screen, and the run of the
// game's SETUP program that changes them.
#pragma once

#include <string_view>

#include "session/game_options.h"
#include "session/session.h"

namespace session {

// Applies the settings lines of a DEFAULT.CFG text to the view: a key, two TABs,
// the value. Keys are matched in any case, values trimmed of blanks; only the
// texts of keys found change, and a later line of a key wins.
void applyGameSettings(std::string_view cfgText, GameSettingsView& view);

// Reads \DOOMDATA\DEFAULT.CFG, or else DEFAULT.CFG in the current directory, into
// the view; "Not Available" as SFX volume when the first is missing.
void readGameSettings(Session& run);
// Prints the eleven rows and the "[F9] Run SETUP" hint in the panel.
void showGameSettings(Session& run);
// Runs SETUP on the 25-row screen, then restarts FragDeck so the new values show.
[[noreturn]] void runGameSetup(Session& run);

}  // namespace session
