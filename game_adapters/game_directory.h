// The game directory as the adapters use it: the engine's configuration kept
// beside the DOS game's DEFAULT.CFG, the adapters' settings, the files named on
// a command line, and the engine, its programs and the IWAD found for a game.
// Files are reached through the platform's DOS files (found case-insensitively,
// replaced whole).
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game_adapters/dos_switches.h"
#include "game_adapters/engine_setup.h"
#include "platform/dos_files.h"
#include "platform/environment.h"

namespace adapters {

class GameDirectory {
public:
    GameDirectory(const platform::Environment& env, std::filesystem::path directory);

    const std::filesystem::path& path() const { return directory_; }
    const platform::Environment& environment() const { return env_; }

    // The real name of a file in the directory, found case-insensitively.
    std::optional<std::string> findFile(std::string_view name) const;
    GameFiles gameFiles() const;

    // The engine chosen in the environment or ADAPTER.CFG, read when the directory
    // is opened; its programs and its configuration.
    const EngineChoice& engine() const { return engine_; }
    const EngineFamily& engineFamily() const { return *engine_.family; }
    struct Program {
        std::optional<std::filesystem::path> path;  // nothing when it is not installed
        std::string wanted;                         // what was looked for, for the message
    };
    Program engineProgram() const;
    Program setupProgram() const;
    std::vector<std::string> engineConfigArgs() const;

    // Before the engine runs: its configuration made from DEFAULT.CFG when it has
    // none yet (so a DOS directory keeps its settings), and the engine's extras
    // file with the end screen off when that is missing.
    void prepareEngineConfig() const;
    // After the engine or its setup ran: the settings it dropped of those it was
    // given put back into its configuration (keepDroppedSettings), and DEFAULT.CFG
    // written whole from that, so FragDeck shows the settings in force.
    void writeDosConfig() const;

    // The IWAD named in the environment or ADAPTER.CFG, else the default one.
    struct Iwad {
        std::optional<std::filesystem::path> path;
        std::string wanted;
        MapNumbering numbering = MapNumbering::episodes;
    };
    Iwad chooseIwad() const;

private:
    const platform::Environment& env_;
    std::filesystem::path directory_;
    platform::DosFiles files_;
    AdapterConfig config_;
    EngineChoice engine_;
    // ENGINE.CFG as the engine was given it; the adapter's own bookkeeping of one run.
    mutable std::optional<std::string> engineConfigGiven_;
};

// An engine program: `named` when it is set (a path, or a name looked up as the
// others), else the first of `names` on the PATH or in `installedIn`.
std::optional<std::filesystem::path> findEngineProgram(const platform::Environment& env,
                                                       const std::optional<std::string>& named,
                                                       std::span<const std::string_view> names,
                                                       std::string_view installedIn);

// How an IWAD file numbers its levels, read from its directory.
MapNumbering mapNumberingOfFile(const std::filesystem::path& wad);

}  // namespace adapters
