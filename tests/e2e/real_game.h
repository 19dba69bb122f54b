// Whole games with the real engines: a player's machine is a game directory laid
// out with the adapters onto chocolate-doom (or crispy-doom) and freedoom,
// FragDeck running there in tmux, the engine silent, headless or on a virtual
// screen, behind a wrapper that notes each exit status. Whatever the test
// started there is killed when it ends.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/game_adapters/test_engines.h"
#include "tmux_session.h"

namespace e2e {

inline const std::filesystem::path realEngine = "/usr/games/chocolate-doom";
inline const std::filesystem::path freedoom = "/usr/share/games/doom/freedoom1.wad";
// The engine loads, plays and ends within seconds; a whole round is bounded by this.
inline constexpr auto gameTime = 90s;

bool engineInstalled();

#define SKIP_WITHOUT_ENGINE()                                                          \
    if (!::e2e::engineInstalled())                                                     \
    GTEST_SKIP() << "chocolate-doom or freedoom is not installed (make test installs " \
                    "them; by hand: sudo apt-get install chocolate-doom freedoom)"

std::string readFile(const std::filesystem::path& p);
// Creates or replaces an executable file.
void writeProgram(const std::filesystem::path& p, std::string_view content);

// The processes whose current directory lies in `root`: the programs and
// engines a test started there.
std::vector<pid_t> processesBelow(const std::filesystem::path& root);
// The program a process runs and its arguments.
std::vector<std::string> commandLineOf(pid_t pid);

// Kills, by their ids, whatever still runs in the test's directories when it
// ends: an engine left behind by a failure must not outlive the test.
class EngineReaper {
public:
    explicit EngineReaper(std::filesystem::path root) : root_(std::move(root)) {}
    ~EngineReaper();
    EngineReaper(const EngineReaper&) = delete;
    EngineReaper& operator=(const EngineReaper&) = delete;

private:
    std::filesystem::path root_;
};

// FRAGDECK.DAT with the common directory `common` and the modem on `comPort`.
std::string fragdeckSettings(std::string_view common, std::string_view comPort);

// One player's machine: a game directory with the adapters as DOOM, SETUP,
// IPXSETUP and SERSETUP, and FragDeck running there. The engine is the real one
// behind a small wrapper that notes each exit status in engine.log (outside the
// game directory).
class RealGame {
public:
    struct Options {
        std::string engineArgs;  // added to -nosound -nomusic -nogui
        std::string name = "Player";
        const std::filesystem::path* share = nullptr;  // mapped as F:, the common directory
        std::string comPort = "COM2:";                 // the modem's port in FragDeck's settings
        std::map<std::string, std::string> extraEnvironment;
        // Run under a shell that records the terminal's modes when FragDeck ends.
        bool watched = false;
        // The engine, chosen in ADAPTER.CFG, and where it shows (headless without).
        const adapters::testing::TestEngine* engine = &adapters::testing::testEngines[0];
        const adapters::testing::VirtualScreen* screen = nullptr;
    };
    static Options withEngineArgs(std::string args);

    explicit RealGame(const Options& options);

    const GameDir& dir() const { return dir_; }
    const TmuxSession& screen() const { return *session_; }
    std::filesystem::path engineLog() const { return dir_.root() / "engine.log"; }

    // The exit statuses of the engine runs that have ended, in order.
    std::vector<std::string> engineExits() const;
    // Waits until `count` engine runs have ended.
    bool engineEnded(std::size_t count) const;

    // On the main menu, then on the configuration screen.
    ::testing::AssertionResult toConfigurationScreen() const;
    // After the game: GameHop's prompt, a key, FragDeck's main menu.
    ::testing::AssertionResult backToMainMenu() const;

    // Everything the pane showed: GameHop keeps the game's output above its prompt.
    std::string everything() const { return session_->history(); }
    // The processes in the game directory that run `program`.
    std::vector<pid_t> running(const std::filesystem::path& program) const;

private:
    std::filesystem::path wrapper() const { return dir_.root() / "engine.sh"; }

    // Destroyed in reverse: FragDeck's terminal first, then whatever is left
    // running, then the directories.
    GameDir dir_;
    EngineReaper reaper_;
    std::unique_ptr<TmuxSession> session_;
};

// The games that run on each engine of the table (adapters::testing::testEngines).
// A recording ends as the engine ends one: full (-maxdemo), or when the player
// at the virtual screen quits the game.
class RealGameOn : public ::testing::TestWithParam<adapters::testing::TestEngine> {
protected:
    void SetUp() override;
    // A player on the row's engine whose engine gets `args` and the switches
    // that end its recordings.
    RealGame::Options recording(const std::string& args) const;

private:
    std::optional<adapters::testing::VirtualScreen> screen_;
};

// The rows of a suite derived from RealGameOn, one an engine.
#define INSTANTIATE_ON_EACH_ENGINE(suite)                                    \
    INSTANTIATE_TEST_SUITE_P(                                                \
        Engines, suite, ::testing::ValuesIn(adapters::testing::testEngines), \
        [](const auto& row) { return adapters::testing::engineRowName(row.param); })

}  // namespace e2e
