#include <cstdio>
#include <iostream>

#include "game_adapters/config_conversion.h"
#include "game_adapters/engine_process.h"
#include "game_adapters/engine_setup.h"
#include "game_adapters/game_adapters.h"
#include "platform/processes.h"

namespace adapters {

namespace {

const std::vector<std::string> gameEngineNames{"chocolate-doom"};
// The Debian package installs both names for the one setup program.
const std::vector<std::string> setupEngineNames{"chocolate-doom-setup", "chocolate-setup"};

std::vector<std::string> extraEngineArgs(const platform::Environment& env) {
    return platform::splitCommandLine(env.get(engineArgsVariable).value_or(""));
}

}  // namespace

bool hasGraphicalSession(const platform::Environment& env) {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        if (!env.get(variable).value_or("").empty()) return true;
    }
    return false;
}

void showEngineCommand(const std::vector<std::string>& command) {
    std::string line = "Starting";
    for (const std::string& word : command) line += " " + word;
    std::cout << line << std::endl;
}

std::optional<std::vector<std::string>> gameEngineCommand(
    const GameDirectory& game, const DosSwitches& switches,
    const std::vector<std::string>& driverArgs) {
    const auto engine = findEngineProgram(game.environment(), engineVariable, gameEngineNames);
    if (!engine) {
        std::cerr << noEngineMessage(gameEngineNames[0]);
        return std::nullopt;
    }
    const GameDirectory::Iwad iwad = game.chooseIwad();
    if (!iwad.path) {
        std::cerr << noIwadMessage(iwad.wanted);
        return std::nullopt;
    }
    std::vector<std::string> command{engine->string(), "-iwad", iwad.path->string()};
    for (const auto& part :
         {engineConfigArgs(game.path()), engineGameArgs(switches, iwad.numbering, game.gameFiles()),
          driverArgs, extraEngineArgs(game.environment())}) {
        command.insert(command.end(), part.begin(), part.end());
    }
    return command;
}

int playEngine(const GameDirectory& game, const std::vector<std::string>& command) {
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
    const auto setup = findEngineProgram(env, setupVariable, setupEngineNames);
    if (!setup) {
        std::cerr << noEngineMessage(setupEngineNames[0]);
        return cannotStart;
    }
    std::vector<std::string> command{setup->string()};
    for (const auto& part : {engineConfigArgs(gameDirectory), words}) {
        command.insert(command.end(), part.begin(), part.end());
    }
    return playEngine(game, command);
}

}  // namespace adapters
