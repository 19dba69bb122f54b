// The game's programs DOOM, SETUP, IPXSETUP and SERSETUP as adapters onto a
// modern engine (chocolate-doom or crispy-doom, the table of engine_family.h, with
// the freedoom data or another IWAD). FragDeck's command lines stay the DOS ones;
// each adapter translates them, starts the engine in the game directory with its
// configuration kept there, writes DEFAULT.CFG back for FragDeck's viewer, and for
// the drivers finds the other players: on a network by a small election
// (net_election.h), over a serial line by a datagram bridge (serial_bridge.h).
// This folder owns the adapters, their settings file ADAPTER.CFG and the engines'
// files in the game directory: ENGINE.CFG, shared by the engines, and each one's
// extras file (ENGINEX.CFG, CRISPY.CFG).
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game_adapters/dos_switches.h"
#include "game_adapters/game_directory.h"
#include "platform/environment.h"

namespace adapters {

// Each program's main routine: the words after its name, the environment, the
// game directory (the current directory). Returns the exit status.
int runDoomAdapter(const std::vector<std::string>& words, const platform::Environment& env,
                   const std::filesystem::path& gameDirectory);
int runSetupAdapter(const std::vector<std::string>& words, const platform::Environment& env,
                    const std::filesystem::path& gameDirectory);
int runIpxSetupAdapter(const std::vector<std::string>& words, const platform::Environment& env,
                       const std::filesystem::path& gameDirectory);
int runSerSetupAdapter(const std::vector<std::string>& words, const platform::Environment& env,
                       const std::filesystem::path& gameDirectory);

// The whole engine command for a game: the engine, the IWAD, the configuration in
// the game directory, the game's switches, `driverArgs` (network roles), then the
// extra switches of FRAGDECK_ENGINE_ARGS. Nothing, after a message on stderr, when
// the engine or the IWAD is missing.
std::optional<std::vector<std::string>> gameEngineCommand(
    const GameDirectory& game, const DosSwitches& switches,
    const std::vector<std::string>& driverArgs);

// Prints the engine's command line, so the player sees what runs.
void showEngineCommand(const std::vector<std::string>& command);

// Prepares the configuration, runs the command, writes DEFAULT.CFG afterwards.
int playEngine(const GameDirectory& game, const std::vector<std::string>& command);

// How long a driver waits for the other machine or players at each step: the
// whole number of seconds in `variable`, 1 to 3600; 60 when unset or no number.
std::chrono::seconds waitTime(const platform::Environment& env, std::string_view variable);
// Whole seconds for the drivers' messages: "1 second", "60 seconds".
std::string secondsText(std::chrono::milliseconds time);

// Exit status of an adapter that could not start the game.
inline constexpr int cannotStart = 1;

// Whether the engine has somewhere to show its window: a display (DISPLAY,
// WAYLAND_DISPLAY), or a video driver the player chose (SDL_VIDEODRIVER, the
// tests' "dummy" among them). Without one the engine would run unseen, holding
// the terminal, so every adapter asks before it does anything else.
bool hasGraphicalSession(const platform::Environment& env);
inline constexpr std::string_view noGraphicalSessionMessage =
    "The game needs a graphical session: run FragDeck in a terminal on your desktop, or set "
    "SDL_VIDEODRIVER";

}  // namespace adapters
