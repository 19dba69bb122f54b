/*
 * Ties the choices of engine and IWAD to the real game directory, environment and disk. The
 * constructor reads ADAPTER.CFG and settles the engine family; the program look-ups, the
 * configuration switches and the extras file all follow from it. Around a game,
 * prepareEngineConfig must run before the engine and writeDosConfig after it, because the first
 * remembers the settings text that the second compares with what the engine left. The free
 * functions at the end find a program and read a WAD's map numbering.
 */
#include "game_adapters/game_directory.h"

#include <fstream>

#include "game_adapters/config_conversion.h"
#include "game_adapters/engine_setup.h"
#include "game_adapters/map_wad.h"
#include "platform/failure.h"
#include "platform/processes.h"

namespace fs = std::filesystem;

namespace adapters {

// directory_ copies the parameter and files_ moves it away, so directory_ has to be initialised
// first; that order comes from the class's declaration, not from this list.
GameDirectory::GameDirectory(const platform::Environment& env, fs::path directory)
    : env_(env), directory_(directory), files_(env, std::move(directory)) {
    if (files_.isFound(adapterConfigName))
        config_ = parseAdapterConfig(files_.readText(adapterConfigName));
    engine_ = chooseEngine(env_.get(engineVariable), config_.engine);
}

GameDirectory::Program GameDirectory::engineProgram() const {
    const std::string_view name = engine_.family->name;
    // The span points at the local name, which is enough because the look-up finishes before the
    // return. The second value is the name to show when the first is empty.
    return {
        findEngineProgram(env_, engine_.program, std::span(&name, 1), engine_.family->installedIn),
        engine_.program.value_or(std::string(name))};
}

GameDirectory::Program GameDirectory::setupProgram() const {
    std::optional<std::string> named = env_.get(setupVariable);
    // Without this reset an empty variable would pass through value_or and leave the message with
    // no program name.
    if (named && named->empty()) named.reset();
    return {
        findEngineProgram(env_, named, engine_.family->setupPrograms, engine_.family->installedIn),
        named.value_or(std::string(engine_.family->setupPrograms[0]))};
}

std::vector<std::string> GameDirectory::engineConfigArgs() const {
    return adapters::engineConfigArgs(directory_, *engine_.family);
}

std::optional<std::string> GameDirectory::findFile(std::string_view name) const {
    // Only plain names: a name with a path in it is the engine's business as written.
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
        !files_.isFound(name))
        return std::nullopt;
    // The result is the file's name as resolved on disk, without its directory, so its case may
    // differ from the name asked for.
    return fs::path(files_.resolve(name)).filename().string();
}

GameFiles GameDirectory::gameFiles() const {
    // The look-up holds this object's address, so it must not be used after the GameDirectory is
    // gone.
    return {[this](std::string_view name) { return findFile(name); }};
}

void GameDirectory::prepareEngineConfig() const {
    // The DOS settings are converted only while no engine file exists; afterwards the engine's own
    // file is kept and later changes to the DOS file are not taken over.
    if (!files_.isFound(engineConfigName) && files_.isFound(dosConfigName)) {
        files_.replaceText(engineConfigName, engineConfigFromDos(files_.readText(dosConfigName)));
    }
    if (const std::string_view extras = engine_.family->extraConfigFile; !files_.isFound(extras)) {
        files_.replaceText(extras, firstExtraConfig);
    }
    // Read after the conversion, so a freshly converted file counts as given too. The reset keeps
    // text from an earlier game from being compared when there is no file now.
    engineConfigGiven_.reset();
    if (files_.isFound(engineConfigName)) engineConfigGiven_ = files_.readText(engineConfigName);
}

void GameDirectory::writeDosConfig() const {
    if (!files_.isFound(engineConfigName)) return;  // the engine saved none
    std::string config = files_.readText(engineConfigName);
    if (engineConfigGiven_) {
        // The engine file is rewritten only when the merged text differs, and the DOS file is then
        // made from that merged text.
        if (std::string kept = keepDroppedSettings(*engineConfigGiven_, config); kept != config) {
            files_.replaceText(engineConfigName, kept);
            config = std::move(kept);
        }
    }
    files_.replaceText(dosConfigName, dosConfigFromEngine(config));
}

GameDirectory::Iwad GameDirectory::chooseIwad() const {
    std::optional<std::string> named = env_.get(iwadVariable);
    if (!named || named->empty()) named = config_.iwad;
    const auto dirs =
        iwadSearchDirectories(directory_, env_.get("DOOMWADDIR"), env_.get("DOOMWADPATH"));
    const auto find = [this](const fs::path& dir,
                             std::string_view name) -> std::optional<fs::path> {
        const platform::DosFiles in(env_, dir);
        if (!in.isFound(name)) return std::nullopt;
        fs::path found = in.resolve(name);
        std::error_code ec;
        // A directory with an IWAD's name, or a file that cannot be examined, counts as not found,
        // so the search goes on; the error code keeps this from throwing.
        if (!fs::is_regular_file(found, ec)) return std::nullopt;
        return found;
    };
    const IwadChoice choice = adapters::chooseIwad(named, directory_, dirs, find);
    Iwad iwad{choice.path, choice.wanted};
    if (iwad.path) iwad.numbering = mapNumberingOfFile(*iwad.path);
    return iwad;
}

std::optional<fs::path> findEngineProgram(const platform::Environment& env,
                                          const std::optional<std::string>& named,
                                          std::span<const std::string_view> names,
                                          std::string_view installedIn) {
    std::vector<std::string> wanted(names.begin(), names.end());
    if (named && !named->empty()) {
        if (named->find('/') != std::string::npos) {
            // A path names the program itself, whatever its name: the lookup by
            // name alone would refuse chocolate-doom.real or engine.sh.
            const fs::path path(*named);
            std::error_code ec;
            const bool executable =
                fs::is_regular_file(path, ec) && (fs::status(path, ec).permissions() &
                                                  (fs::perms::owner_exec | fs::perms::group_exec |
                                                   fs::perms::others_exec)) != fs::perms::none;
            if (!executable) return std::nullopt;
            return path;
        }
        // A bare name replaces the whole list, so the family's own programs are not tried in its
        // place.
        wanted = {*named};
    }
    std::vector<std::string> dirs = platform::pathDirectories(env);
    dirs.emplace_back(installedIn);
    // The PATH comes before installedIn, but each name is tried in all directories before the next
    // name.
    for (const std::string& name : wanted) {
        if (auto found = platform::findProgram(name, dirs)) return found;
    }
    return std::nullopt;
}

// Whatever cannot be read, from a file shorter than its 12-byte header to a directory cut short,
// ends as episodes numbering and not as an error.
MapNumbering mapNumberingOfFile(const fs::path& wad) {
    std::ifstream in(wad, std::ios::binary);
    std::string header(12, '\0');
    if (!in.read(header.data(), 12)) return MapNumbering::episodes;
    const auto directory = wadDirectoryOf(header);
    // An IWAD has a few thousand lumps; a count beyond reason is a damaged file.
    if (!directory || directory->count > 100'000) return MapNumbering::episodes;
    std::string entries(directory->count * 16, '\0');
    in.seekg(static_cast<std::streamoff>(directory->offset));
    if (!in.read(entries.data(), static_cast<std::streamsize>(entries.size())))
        return MapNumbering::episodes;
    return mapNumberingOf(entries);
}

}  // namespace adapters
