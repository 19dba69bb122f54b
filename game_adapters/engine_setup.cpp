/*
 * Works out what the adapters start and with which files. The settings parsed from ADAPTER.CFG and
 * the environment's values come in as optionals, and an empty one counts as not set, so the next
 * source decides. The list of search directories is built first and handed to the IWAD choice,
 * which reaches the disk only through the caller's look-up. The choices report a failure in their
 * result, and the message functions turn it into text for the player.
 */
#include "game_adapters/engine_setup.h"

#include "game_adapters/config_conversion.h"
#include "platform/dos_files.h"
#include "platform/list_input.h"

namespace fs = std::filesystem;

namespace adapters {

// Unknown keys are passed over, and when a key comes twice the later line wins.
AdapterConfig parseAdapterConfig(std::string_view text) {
    constexpr std::string_view blanks = " \t";
    AdapterConfig config;
    for (const std::string& line : platform::textLines(text)) {
        std::string_view rest(line);
        // The cut is made at the first ';' or '#' anywhere in the line, so a value cannot contain
        // either character.
        if (const auto comment = rest.find_first_of(";#"); comment != std::string_view::npos)
            rest = rest.substr(0, comment);
        const auto keyStart = rest.find_first_not_of(blanks);
        if (keyStart == std::string_view::npos) continue;
        rest.remove_prefix(keyStart);
        // With no blank after the key, find_first_of gives npos and the key takes the whole rest;
        // nothing is left for a value, and the line is skipped below.
        const std::string_view key = rest.substr(0, rest.find_first_of(blanks));
        rest.remove_prefix(key.size());
        // The value is all the rest, trimmed: a path may hold blanks.
        const auto valueStart = rest.find_first_not_of(blanks);
        if (valueStart == std::string_view::npos) continue;
        const std::string_view value =
            rest.substr(valueStart, rest.find_last_not_of(blanks) + 1 - valueStart);
        if (platform::equalsIgnoringCase(key, "iwad")) config.iwad = std::string(value);
        if (platform::equalsIgnoringCase(key, "engine")) config.engine = std::string(value);
    }
    return config;
}

EngineChoice chooseEngine(const std::optional<std::string>& variable,
                          const std::optional<std::string>& configured) {
    EngineChoice choice;
    if (variable && !variable->empty()) {
        if (const EngineFamily* named = engineFamilyNamed(*variable)) {
            choice.family = named;  // looked up by the family's own program name
            return choice;
        }
        // The program is kept even when its name is in no row. The family, which still decides the
        // extras file, then comes from the path's file name, from ADAPTER.CFG or from the default.
        choice.program = *variable;
        // /usr/local/games/crispy-doom is crispy-doom wherever it lies.
        if (const EngineFamily* byFile = engineFamilyNamed(fs::path(*variable).filename().string());
            byFile && variable->find('/') != std::string::npos) {
            choice.family = byFile;
            return choice;
        }
    }
    if (configured && !configured->empty()) {
        if (const EngineFamily* named = engineFamilyNamed(*configured)) {
            choice.family = named;
        } else {
            // The family stays at the default here, so only this field tells that the configured
            // name was not recognised.
            choice.unknown = *configured;
        }
    }
    return choice;
}

IwadChoice chooseIwad(
    const std::optional<std::string>& named, const fs::path& gameDirectory,
    const std::vector<fs::path>& searchDirectories,
    const std::function<std::optional<fs::path>(const fs::path&, std::string_view)>& find) {
    const auto look = [&](std::string_view name) -> std::optional<fs::path> {
        for (const fs::path& dir : searchDirectories) {
            if (auto found = find(dir, name)) return found;
        }
        return std::nullopt;
    };
    if (named && !named->empty()) {
        if (named->find('/') != std::string::npos) {
            const fs::path path = gameDirectory / *named;  // an absolute path stays itself
            // Only the last part goes through the look-up by name: "wads/my.wad" looks for my.wad
            // in the wads directory below the game directory, and wads must be spelled exactly.
            return {find(path.parent_path(), path.filename().string()), *named};
        }
        return {look(*named), *named};
    }
    // The order of names outranks the order of directories: freedoom1.wad in the last directory is
    // taken before doom.wad in the first.
    for (const std::string_view name : defaultIwads) {
        if (auto found = look(name)) return {found, std::string(name)};
    }
    return {std::nullopt, std::string(defaultIwads[0])};
}

std::vector<fs::path> splitSearchPath(std::string_view rest) {
    std::vector<fs::path> dirs;
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        // For the last entry colon is npos, and substr then takes all that remains. ":/a::/b"
        // gives /a and /b.
        if (colon != 0) dirs.emplace_back(std::string(rest.substr(0, colon)));
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return dirs;
}

std::vector<fs::path> iwadSearchDirectories(const fs::path& gameDirectory,
                                            const std::optional<std::string>& doomWadDir,
                                            const std::optional<std::string>& doomWadPath) {
    // The order is the precedence, since a look-up stops at the first directory that has the name.
    // DOOMWADDIR is one directory and is not split at ':'.
    std::vector<fs::path> dirs{gameDirectory};
    if (doomWadDir && !doomWadDir->empty()) dirs.emplace_back(*doomWadDir);
    if (doomWadPath) {
        for (fs::path& dir : splitSearchPath(*doomWadPath)) dirs.push_back(std::move(dir));
    }
    dirs.emplace_back("/usr/local/share/games/doom");
    dirs.emplace_back("/usr/share/games/doom");
    return dirs;
}

std::vector<std::string> engineConfigArgs(const fs::path& gameDirectory,
                                          const EngineFamily& family) {
    return {"-config",      (gameDirectory / engineConfigName).string(),
            "-extraconfig", (gameDirectory / family.extraConfigFile).string(),
            "-savedir",     gameDirectory.string()};
}

std::string noEngineMessage(std::string_view program, const EngineFamily& family) {
    const std::string package(family.package);
    return "The game engine " + std::string(program) +
           " is not installed. Install the Debian packages " + package +
           " and freedoom:\n    sudo apt-get install " + package + " freedoom\n";
}

std::string unknownEngineMessage(std::string_view wanted) {
    return "ADAPTER.CFG names the engine \"" + std::string(wanted) +
           "\", which the game's programs do not know: name " + knownEngineNames() + ".\n";
}

std::string noIwadMessage(std::string_view wanted) {
    return "No game data: the IWAD " + std::string(wanted) +
           " was not found. Install the Debian package freedoom\n"
           "    sudo apt-get install freedoom\n"
           "or name an IWAD with \"iwad NAME.WAD\" in ADAPTER.CFG or in FRAGDECK_IWAD.\n";
}

}  // namespace adapters
