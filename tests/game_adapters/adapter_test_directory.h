// The adapter tests' game directory: a temporary directory removed at the end,
// and the shell lines that run an adapter there headless, its output in OUT.TXT.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/testing/temporary_directory.h"
#include "tests/game_adapters/test_engines.h"

namespace adapters::testing {

inline const std::filesystem::path binDir = FRAGDECK_BIN_DIR;
inline constexpr const char* engine = "/usr/games/chocolate-doom";
inline constexpr const char* iwad = "/usr/share/games/doom/freedoom1.wad";
// Headless and silent; the recording ends by itself after a few seconds of play.
inline constexpr const char* headless = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy";
inline constexpr const char* quietEngine = "-nosound -nomusic -nogui";

inline bool engineInstalled() {
    return std::filesystem::exists(engine) && std::filesystem::exists(iwad);
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class GameDirectory {
public:
    const std::filesystem::path& path() const { return dir_.path(); }

    // The game plays on `engine` (ADAPTER.CFG), shown on `screen` when there is one.
    void playOn(const TestEngine& engine, const VirtualScreen* screen) {
        std::ofstream(path() / "ADAPTER.CFG") << "engine " << engine.name << "\n";
        if (screen)
            video_ =
                "env -u SDL_VIDEODRIVER DISPLAY=" + screen->display() + " SDL_AUDIODRIVER=dummy";
    }

    // The shell line that runs an adapter here with the engine's extra switches
    // and further variables ("NAME=value ..."), bounded by `timeout`.
    std::string command(const std::string& adapter, const std::string& switches,
                        const std::string& engineArgs, int seconds = 60,
                        const std::string& variables = "") const {
        return "cd '" + path().string() + "' && " + video_ + " " + variables +
               " FRAGDECK_ENGINE_ARGS='" + quietEngine + " " + engineArgs + "' timeout " +
               std::to_string(seconds) + " '" + (binDir / adapter).string() + "' " + switches +
               " > OUT.TXT 2>&1";
    }
    // Runs it and returns the adapter's exit status.
    int run(const std::string& adapter, const std::string& switches,
            const std::string& engineArgs = "", int seconds = 60,
            const std::string& variables = "") const {
        const int status =
            std::system(command(adapter, switches, engineArgs, seconds, variables).c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string output() const { return readFile(path() / "OUT.TXT"); }

private:
    platform::testing::TemporaryDirectory dir_{"fragdeck-adapters"};
    std::string video_ = headless;
};

}  // namespace adapters::testing

#define SKIP_WITHOUT_ENGINE()                                      \
    if (!adapters::testing::engineInstalled())                     \
    GTEST_SKIP() << "chocolate-doom or freedoom is not installed " \
                    "(sudo apt-get install chocolate-doom freedoom)"
