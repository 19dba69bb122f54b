// Whole games with the real engines: FragDeck and GameHop in tmux, the game
// directory laid out with the adapters onto chocolate-doom (or crispy-doom, for
// the games that run on each engine) and freedoom. Every game ends by itself (a
// recording full or quit by the player at the virtual screen, a demo played to
// its end); the engines a test started are killed when it ends, however it ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "real_game.h"
#include "tmux_session.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

const fs::path setupProgram = "/usr/games/chocolate-doom-setup";

// Sets `key` to `value` in the engine's configuration (key, blanks, value).
void setEngineSetting(const fs::path& file, const std::string& key, const std::string& value) {
    std::string text = readFile(file);
    const std::regex line("(^|\n)" + key + "[ \t]+[^\n]*");
    if (std::regex_search(text, line)) {
        text = std::regex_replace(text, line, "$1" + key + " " + value);
    } else {
        text += key + " " + value + "\n";
    }
    writeFile(file, text);
}

TEST_P(RealGameOn, RecordsAMovieListsItAndPlaysItBackToItsEnd) {
    RealGame game(recording(""));
    const TmuxSession& s = game.screen();
    ASSERT_TRUE(game.toConfigurationScreen());

    s.sendKeys({"F1"});
    ASSERT_TRUE(s.waitForText("Enter filename to save movie as")) << s.screen();
    s.type("run1");
    ASSERT_TRUE(s.waitForTextAt(36, 67, "RUN1")) << s.screen();
    s.sendKeys({"Enter"});
    // A full recording ends the engine with its error exit, as the DOS game did.
    ASSERT_TRUE(game.engineEnded(1)) << game.everything();
    EXPECT_TRUE(fs::exists(game.dir().game() / "RUN1.lmp")) << game.everything();
    EXPECT_GT(fs::file_size(game.dir().game() / "RUN1.lmp"), 100u);
    EXPECT_THAT(game.everything(), HasSubstr("Demo RUN1.lmp recorded"));
    ASSERT_TRUE(game.backToMainMenu());

    // The next start of FragDeck lists the new movie.
    ASSERT_TRUE(game.toConfigurationScreen());
    s.sendKeys({"F2"});
    ASSERT_TRUE(s.waitForText("[Enter] Views Movie")) << s.screen();
    EXPECT_TRUE(s.waitForTextAt(37, 67, "RUN1    ")) << s.screen();
    EXPECT_TRUE(s.waitForTextAt(38, 60, " 1 of 1 files")) << s.screen();

    s.sendKeys({"Enter"});
    ASSERT_TRUE(game.engineEnded(2)) << game.everything();
    // The demo played to its end and the engine ended normally, with no end screen.
    EXPECT_EQ(game.engineExits()[1], "0") << game.everything();
    EXPECT_THAT(game.everything(), HasSubstr("-playdemo RUN1.lmp"));
    ASSERT_TRUE(game.backToMainMenu());
    EXPECT_TRUE(fs::exists(game.dir().game() / "RUN1.lmp"));
}

TEST_P(RealGameOn, AMarkedGeneratedPwadIsLoadedByTheEngine) {
    RealGame game(recording("-record PWADRUN"));
    const TmuxSession& s = game.screen();
    ASSERT_TRUE(game.toConfigurationScreen());

    s.sendKeys({"C-w"});
    ASSERT_TRUE(s.waitForText("PWAD Info")) << s.screen();
    ASSERT_TRUE(s.waitForTextAt(17, 36, "DEIMLAB.WAD")) << s.screen();
    s.sendKeys({"Down"});
    ASSERT_TRUE(s.waitForTextAt(17, 36, "HANGAR2.WAD")) << s.screen();
    s.sendKeys({"Space", "Escape"});
    ASSERT_TRUE(s.waitForTextGone("PWAD Info")) << s.screen();
    s.sendKeys({"F10"});

    ASSERT_TRUE(game.engineEnded(1)) << game.everything();
    const std::string out = game.everything();
    EXPECT_THAT(out, HasSubstr("-file HANGAR2.WAD"));
    // The engine read the level file and played it: a level it cannot load
    // ends it before anything is recorded.
    // (chocolate-doom adds it, crispy-doom merges it)
    EXPECT_THAT(out, ::testing::ContainsRegex("(adding|merging) HANGAR2\\.WAD"));
    EXPECT_THAT(out, HasSubstr("Demo PWADRUN.lmp recorded"));
    EXPECT_TRUE(fs::exists(game.dir().game() / "PWADRUN.lmp"));
    ASSERT_TRUE(game.backToMainMenu());
}

// A directory beside the game directories that both machines reach as F:.
struct SharedDirectory {
    SharedDirectory() : path(owner.path() / "share") { fs::create_directory(path); }
    platform::testing::TemporaryDirectory owner{"fragdeck-e2e-share"};
    fs::path path;
};

TEST_P(RealGameOn, TwoFragDecksOnOneShareStartOneNetworkGame) {
    SharedDirectory share;
    // The network game ends with both recordings.
    RealGame::Options base = recording("-record NET");
    base.share = &share.path;
    RealGame::Options second = base;
    second.name = "Alice";
    RealGame player(second);
    const TmuxSession& p = player.screen();
    ASSERT_TRUE(p.waitForText("Current Modem : ", 20s)) << p.screen();
    p.sendKeys({"F3"});
    ASSERT_TRUE(p.waitForText("Waiting for QuickNet master to configure")) << p.screen();

    RealGame::Options first = base;
    first.name = "Master";
    RealGame master(first);
    const TmuxSession& m = master.screen();
    ASSERT_TRUE(master.toConfigurationScreen());
    m.sendKeys({"Down", "Space"});
    ASSERT_TRUE(m.waitForTextAt(12, 2, "(\xE2\x96\xA0) Two")) << m.screen();
    // A socket of its own, so no other network game on this machine meets this one.
    m.sendKeys({"F5", "F8"});

    ASSERT_TRUE(p.waitForText("GET READY FOR DEATH!!!")) << p.screen();
    ASSERT_TRUE(master.engineEnded(1)) << master.everything();
    ASSERT_TRUE(player.engineEnded(1)) << player.everything();
    const std::string a = master.everything(), b = player.everything();
    // One engine served, the other joined it; each saw both players.
    const std::string both = a + b;
    EXPECT_THAT(both, HasSubstr("IPXSETUP: serving the game for 2 players"));
    // The master's key reached both elections through the packet and GameHop.
    EXPECT_THAT(both, ::testing::Not(HasSubstr("unprotected")));
    // At whichever of this machine's addresses answered first: loopback or the LAN's.
    EXPECT_THAT(both, ::testing::ContainsRegex("IPXSETUP: joining the game at [0-9.]+:2[0-9]+\\."));
    EXPECT_TRUE((a.find("player 1 of 2") != std::string::npos &&
                 b.find("player 2 of 2") != std::string::npos) ||
                (a.find("player 2 of 2") != std::string::npos &&
                 b.find("player 1 of 2") != std::string::npos))
        << a << "\n----\n"
        << b;
    // The same game: Ultra-Violence (the engine counts skills from 0), E1M1, co-operative.
    const std::string same = "startskill 3  deathmatch: 0  startmap: 1  startepisode: 1";
    EXPECT_THAT(a, HasSubstr(same));
    EXPECT_THAT(b, HasSubstr(same));
    EXPECT_TRUE(fs::exists(master.dir().game() / "NET.lmp"));
    EXPECT_TRUE(fs::exists(player.dir().game() / "NET.lmp"));
    ASSERT_TRUE(master.backToMainMenu());
    ASSERT_TRUE(player.backToMainMenu());
}

TEST(RealGame, TheConfigurationScreenShowsTheSettingsTheEngineSavedAfterAGame) {
    SKIP_WITHOUT_ENGINE();
    // The movie's playback is the game that ends normally, so the engine saves its settings.
    RealGame game(RealGame::withEngineArgs("-maxdemo 1"));
    const TmuxSession& s = game.screen();
    ASSERT_TRUE(game.toConfigurationScreen());
    EXPECT_TRUE(s.waitForTextAt(14, 40, "SFX Volume        : 8 ")) << s.screen();
    s.sendKeys({"F1"});
    ASSERT_TRUE(s.waitForText("Enter filename to save movie as")) << s.screen();
    s.type("SET");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(game.engineEnded(1)) << game.everything();
    ASSERT_TRUE(game.backToMainMenu());

    // The player changes the engine's own settings between games.
    const fs::path engineConfig = game.dir().game() / "ENGINE.CFG";
    ASSERT_TRUE(fs::exists(engineConfig));
    setEngineSetting(engineConfig, "sfx_volume", "3");
    setEngineSetting(engineConfig, "show_messages", "0");
    setEngineSetting(engineConfig, "mouse_sensitivity", "9");

    ASSERT_TRUE(game.toConfigurationScreen());
    s.sendKeys({"F2"});
    ASSERT_TRUE(s.waitForTextAt(37, 67, "SET")) << s.screen();
    s.sendKeys({"Enter"});
    ASSERT_TRUE(game.engineEnded(2)) << game.everything();
    EXPECT_EQ(game.engineExits()[1], "0") << game.everything();
    ASSERT_TRUE(game.backToMainMenu());

    ASSERT_TRUE(game.toConfigurationScreen());
    EXPECT_TRUE(s.waitForTextAt(14, 40, "SFX Volume        : 3 ")) << s.screen();
    EXPECT_TRUE(s.waitForTextAt(16, 40, "Mouse Sensitivity : 9 ")) << s.screen();
    EXPECT_TRUE(s.waitForTextAt(19, 40, "Show Messages     : No ")) << s.screen();
    // DEFAULT.CFG is now what the engine itself saved, every setting of it.
    const std::string dos = game.dir().read("DEFAULT.CFG");
    EXPECT_THAT(dos, HasSubstr("sfx_volume\t\t3\r\n"));
    EXPECT_THAT(dos, HasSubstr("screenblocks\t\t"));
}

TEST(RealGame, F9RunsTheEnginesSetupOnTheGameDirectorysSettings) {
    SKIP_WITHOUT_ENGINE();
    if (!fs::exists(setupProgram)) GTEST_SKIP() << setupProgram << " is not installed";
    RealGame game(RealGame::Options{});
    const TmuxSession& s = game.screen();
    ASSERT_TRUE(game.toConfigurationScreen());
    s.sendKeys({"F9"});
    std::vector<pid_t> setup;
    ASSERT_TRUE(waitUntil([&] { return !(setup = game.running(setupProgram)).empty(); }, 20s))
        << s.screen();
    const auto words = commandLineOf(setup[0]);
    const std::string config = (game.dir().game() / "ENGINE.CFG").string();
    EXPECT_THAT(words, ::testing::Contains(config));
    // Made from DEFAULT.CFG before the setup program opened it.
    EXPECT_THAT(readFile(config), HasSubstr("sfx_volume"));

    // Headless, nobody can press its keys: it is ended as a window is closed
    // unsaved, and FragDeck starts again with the settings as they were.
    ::kill(setup[0], SIGTERM);
    ASSERT_TRUE(game.toConfigurationScreen());
    EXPECT_TRUE(s.waitForTextAt(14, 40, "SFX Volume        : 8 ")) << s.screen();
    EXPECT_TRUE(s.waitForTextAt(9, 40, "Music Device      : Sound Blaster")) << s.screen();
}

TEST(RealGame, SettingsSavedBySetupShowOnTheConfigurationScreen) {
    SKIP_WITHOUT_ENGINE();
    // The engine's setup cannot be worked headless; a program in its place saves
    // what a player would choose there, into the file the adapter hands it.
    const platform::testing::TemporaryDirectory tools{"fragdeck-e2e-setup"};
    const fs::path setup = tools.path() / "setup.sh";
    writeProgram(setup,
                 "#!/bin/sh\n"
                 "while [ $# -gt 0 ]; do [ \"$1\" = -config ] && config=$2; shift; done\n"
                 "sed -i -e 's/^sfx_volume .*/sfx_volume 2/' -e 's/^use_mouse .*/use_mouse 0/'"
                 " \"$config\"\n");
    RealGame::Options options;
    options.extraEnvironment["FRAGDECK_SETUP"] = setup.string();
    RealGame game(options);
    const TmuxSession& s = game.screen();
    ASSERT_TRUE(game.toConfigurationScreen());
    EXPECT_TRUE(s.waitForTextAt(17, 40, "Use Mouse         : Yes ")) << s.screen();
    s.sendKeys({"F9"});
    ASSERT_TRUE(s.waitForTextGone("[F9] Run SETUP")) << s.screen();
    ASSERT_TRUE(game.toConfigurationScreen());
    EXPECT_TRUE(s.waitForTextAt(14, 40, "SFX Volume        : 2 ")) << s.screen();
    EXPECT_TRUE(s.waitForTextAt(17, 40, "Use Mouse         : No ")) << s.screen();
    EXPECT_TRUE(s.waitForTextAt(9, 40, "Music Device      : Sound Blaster")) << s.screen();
}

}  // namespace
}  // namespace e2e
