// How the adapters start the engine: which engine (engine_family.h) and program,
// which IWAD, read from the adapter's own settings file and the environment, and
// the engine's command line around the game's switches. Pure functions; the file
// system is reached through the look-ups passed in.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game_adapters/engine_family.h"

namespace adapters {

// The adapters' settings file in the game directory: lines "key value", ';' or
// '#' starting a comment. The keys: iwad (a file name, or a path with a '/') and
// engine (the name of an engine of the table).
inline constexpr std::string_view adapterConfigName = "ADAPTER.CFG";

// The environment variables the adapters read.
inline constexpr std::string_view iwadVariable = "FRAGDECK_IWAD";
inline constexpr std::string_view engineArgsVariable = "FRAGDECK_ENGINE_ARGS";
inline constexpr std::string_view engineVariable = "FRAGDECK_ENGINE";
inline constexpr std::string_view setupVariable = "FRAGDECK_SETUP";

struct AdapterConfig {
    std::optional<std::string> iwad;
    std::optional<std::string> engine;
};
AdapterConfig parseAdapterConfig(std::string_view text);

// The engine to play on: the one FRAGDECK_ENGINE names (by its name, or as the
// file name of its path), else the one of ADAPTER.CFG, else the default. A
// FRAGDECK_ENGINE that is no engine's name stays the program to run, whatever
// the engine. A name in ADAPTER.CFG that no engine has starts nothing.
struct EngineChoice {
    const EngineFamily* family = &defaultEngineFamily;  // never null
    std::optional<std::string> program;  // the program or path named, when not the family's own
    std::optional<std::string> unknown;  // the name in ADAPTER.CFG that no engine has
};
EngineChoice chooseEngine(const std::optional<std::string>& variable,
                          const std::optional<std::string>& configured);

// The IWADs tried, in order, when the player named none.
inline constexpr std::string_view defaultIwads[] = {
    "freedoom1.wad", "doom.wad",     "doom1.wad", "doom2.wad",
    "freedoom2.wad", "plutonia.wad", "tnt.wad",   "freedm.wad"};

// The IWAD to play: the one named (environment before ADAPTER.CFG), else the first
// of defaultIwads found. A name is looked for in each directory in turn, a path is
// taken relative to the game directory. `find` gives the real file of a name in a
// directory (case-insensitively), or nothing.
struct IwadChoice {
    std::optional<std::filesystem::path> path;
    std::string wanted;  // what was named, for the message when it is missing
};
IwadChoice chooseIwad(const std::optional<std::string>& named,
                      const std::filesystem::path& gameDirectory,
                      const std::vector<std::filesystem::path>& searchDirectories,
                      const std::function<std::optional<std::filesystem::path>(
                          const std::filesystem::path& dir, std::string_view name)>& find);

// The directories of a search path (PATH, DOOMWADPATH): ':' separated, empty ones skipped.
std::vector<std::filesystem::path> splitSearchPath(std::string_view text);

// Where IWADs are looked for: the game directory, DOOMWADDIR, DOOMWADPATH (':'
// separated), then the directories the Debian packages install into.
std::vector<std::filesystem::path> iwadSearchDirectories(
    const std::filesystem::path& gameDirectory, const std::optional<std::string>& doomWadDir,
    const std::optional<std::string>& doomWadPath);

// The engine's configuration files and save games stay in the game directory.
std::vector<std::string> engineConfigArgs(const std::filesystem::path& gameDirectory,
                                          const EngineFamily& family);

// The messages for a machine that lacks the engine (`program`, the engine's or
// its setup's) or the game data, and for a name in ADAPTER.CFG no engine has.
std::string noEngineMessage(std::string_view program, const EngineFamily& family);
std::string noIwadMessage(std::string_view wanted);
std::string unknownEngineMessage(std::string_view wanted);

}  // namespace adapters
