/*
 * Turns the DOS words of a game or setup run into one engine command, runs it and returns what
 * runEngine reports. Both entry points build a GameDirectory, find their program, assemble the
 * command vector and hand it to playEngine, which puts the run between preparing the engine's
 * configuration and writing the DOS one. A missing program or IWAD is reported on standard error
 * and gives cannotStart before playEngine is reached.
 */
#include <algorithm>
#include <cstdio>
#include <iostream>

#include "game_adapters/config_conversion.h"
#include "game_adapters/engine_process.h"
#include "game_adapters/engine_setup.h"
#include "game_adapters/game_adapters.h"
#include "platform/processes.h"

namespace adapters {

namespace {

std::vector<std::string> extraEngineArgs(const platform::Environment& env) {
    return platform::splitCommandLine(env.get(engineArgsVariable).value_or(""));
}

// The program to run, or nothing after the message that says why there is none:
// an engine ADAPTER.CFG names and nobody knows, or a program not installed.
std::optional<std::filesystem::path> installed(const GameDirectory& game,
                                               const GameDirectory::Program& program) {
    // The unknown engine is tested first, so its message stands alone and is not followed by the
    // one about a program not installed.
    if (const auto& unknown = game.engine().unknown) {
        std::cerr << unknownEngineMessage(*unknown);
        return std::nullopt;
    }
    if (!program.path) std::cerr << noEngineMessage(program.wanted, game.engineFamily());
    return program.path;
}

}  // namespace

bool hasGraphicalSession(const platform::Environment& env) {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        if (!env.get(variable).value_or("").empty()) return true;
    }
    return false;
}

// An unset, empty or non-numeric variable gives 60 seconds. Numbers are clamped: "0" waits 1
// second, "9999" waits 3600.
std::chrono::seconds waitTime(const platform::Environment& env, std::string_view variable) {
    const auto seconds = wholeNumber(env.get(variable).value_or("")).value_or(60);
    return std::chrono::seconds(std::clamp<long long>(seconds, 1, 3600));
}

// Fractions are cut off, not rounded: 1999 ms reads "1 second" and 500 ms "0 seconds".
std::string secondsText(std::chrono::milliseconds time) {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(time).count();
    return std::to_string(s) + (s == 1 ? " second" : " seconds");
}

void showEngineCommand(const std::vector<std::string>& command) {
    std::string line = "Starting";
    for (const std::string& word : command) line += " " + word;
    // std::endl flushes, so the line is out before playEngine starts the program.
    std::cout << line << std::endl;
}

std::optional<std::vector<std::string>> gameEngineCommand(
    const GameDirectory& game, const DosSwitches& switches,
    const std::vector<std::string>& driverArgs) {
    const auto engine = installed(game, game.engineProgram());
    if (!engine) return std::nullopt;
    const GameDirectory::Iwad iwad = game.chooseIwad();
    if (!iwad.path) {
        std::cerr << noIwadMessage(iwad.wanted);
        return std::nullopt;
    }
    std::vector<std::string> command{engine->string(), "-iwad", iwad.path->string()};
    // The order is fixed: configuration, game switches, the driver's arguments, and last the words
    // from the user's environment variable.
    for (const auto& part :
         {game.engineConfigArgs(), engineGameArgs(switches, iwad.numbering, game.gameFiles()),
          driverArgs, extraEngineArgs(game.environment())}) {
        command.insert(command.end(), part.begin(), part.end());
    }
    return command;
}

int playEngine(const GameDirectory& game, const std::vector<std::string>& command) {
    // The configuration must be ready before the engine reads it, and the DOS file is written only
    // after the engine has ended. That happens whatever the status is.
    game.prepareEngineConfig();
    showEngineCommand(command);
    const int status = runEngine(command);
    game.writeDosConfig();
    return status;
}

int runDoomAdapter(const std::vector<std::string>& words, const platform::Environment& env,
                   const std::filesystem::path& gameDirectory) {
    const GameDirectory game(env, gameDirectory);
    const auto command = gameEngineCommand(game, parseDosSwitches(words), {});
    return command ? playEngine(game, *command) : cannotStart;
}

int runSetupAdapter(const std::vector<std::string>& words, const platform::Environment& env,
                    const std::filesystem::path& gameDirectory) {
    const GameDirectory game(env, gameDirectory);
    const auto setup = installed(game, game.setupProgram());
    if (!setup) return cannotStart;
    // One setup program serves several games under a name that tells none of them.
    std::vector<std::string> command{setup->string(), "-game", "doom"};
    // The setup words go through as they came, without parseDosSwitches.
    for (const auto& part : {game.engineConfigArgs(), words}) {
        command.insert(command.end(), part.begin(), part.end());
    }
    return playEngine(game, command);
}

}  // namespace adapters
