// FragDeck's spine: one program run from start to end. This module owns the
// restart loop (every start builds a fresh run state and runs the startup
// sequence and the main menu), the one failure handler with the places it goes
// on from, and the two ways out: the confirmed exit and the shut-down line.
#pragma once

#include <string>
#include <vector>

#include "app/run_state.h"
#include "platform/services.h"

namespace app {

// Runs FragDeck until it ends; returns the exit status.
int runFragDeck(platform::Services& services);

// Where the program goes on after a failure it can repair.
enum class ContinueAt { reEntryPoint, configurationScreen };

// The failure handler: repairs and says where to go on, or prints its message on
// the normal screen and ends the program (ExitSignal 1).
ContinueAt handleFailure(RunState& run, int number);
// "Do you wish to exit ? (Y/N)": Y shuts down, N restarts, anything else asks again.
[[noreturn]] void confirmExit(RunState& run);
// Prints the shut-down line on the normal screen and ends the program (ExitSignal 0).
[[noreturn]] void shutDown(RunState& run);

// The eight names of the tribute rotation.
std::vector<std::string> tributeNames();

}  // namespace app
