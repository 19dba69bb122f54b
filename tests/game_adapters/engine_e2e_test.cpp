// The adapters with the real engine, headless: a movie recorded and played back, a
// generated PWAD played, a two-player network game on this machine. Each run is
// bounded by `timeout` (which the adapter passes on to its engine) and leaves
// nothing behind.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "game_adapters/map_wad.h"
#include "session/game_settings.h"

namespace fs = std::filesystem;

namespace {

const fs::path binDir = FRAGDECK_BIN_DIR;
constexpr const char* engine = "/usr/games/chocolate-doom";
constexpr const char* iwad = "/usr/share/games/doom/freedoom1.wad";
// Headless and silent; the recording ends by itself after a few seconds of play.
constexpr const char* headless = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy";
constexpr const char* quietEngine = "-nosound -nomusic -nogui";

bool engineInstalled() {
    return fs::exists(engine) && fs::exists(iwad);
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class GameDirectory {
public:
    GameDirectory() {
        std::random_device r;
        path_ = fs::temp_directory_path() / ("fragdeck-adapters-" + std::to_string(r()));
        fs::create_directories(path_);
    }
    ~GameDirectory() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

    // The shell line that runs an adapter here with the engine's extra switches,
    // its output in OUT.TXT.
    std::string command(const std::string& adapter, const std::string& switches,
                        const std::string& engineArgs, int seconds = 60) const {
        return "cd '" + path_.string() + "' && " + headless + " FRAGDECK_ENGINE_ARGS='" +
               quietEngine + " " + engineArgs + "' timeout " + std::to_string(seconds) + " '" +
               (binDir / adapter).string() + "' " + switches + " > OUT.TXT 2>&1";
    }
    // Runs it and returns the adapter's exit status.
    int run(const std::string& adapter, const std::string& switches,
            const std::string& engineArgs = "") const {
        const int status = std::system(command(adapter, switches, engineArgs).c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string output() const { return readFile(path_ / "OUT.TXT"); }

private:
    fs::path path_;
};

#define SKIP_WITHOUT_ENGINE()                                      \
    if (!engineInstalled())                                        \
    GTEST_SKIP() << "chocolate-doom or freedoom is not installed " \
                    "(sudo apt-get install chocolate-doom freedoom)"

TEST(AdapterEngine, RecordsAMovieAndPlaysItBack) {
    SKIP_WITHOUT_ENGINE();
    GameDirectory game;
    // The DOS game directory's settings carry into the engine and come back.
    std::ofstream(game.path() / "DEFAULT.CFG") << "sfx_volume\t\t11\r\nshowmessages\t\t0\r\n";
    // The engine ends a finished recording as the DOS game did, with an error exit.
    game.run("doom_adapter", "-DEVPARM -WARP 1 1 -SKILL 4 -RECORD MYDEMO -NOMONSTERS",
             "-maxdemo 1");
    EXPECT_NE(game.output().find("-record MYDEMO"), std::string::npos) << game.output();
    ASSERT_TRUE(fs::exists(game.path() / "MYDEMO.lmp")) << game.output();
    EXPECT_GT(fs::file_size(game.path() / "MYDEMO.lmp"), 100u);

    // FragDeck plays it back by its name without extension.
    EXPECT_EQ(game.run("doom_adapter", "-DEVPARM -PLAYDEMO MYDEMO"), 0) << game.output();
    EXPECT_NE(game.output().find("-playdemo MYDEMO.lmp"), std::string::npos) << game.output();

    // The engine saved its configuration on the normal end; DEFAULT.CFG follows it.
    const std::string dos = readFile(game.path() / "DEFAULT.CFG");
    EXPECT_NE(dos.find("snd_musicdevice\t\t"), std::string::npos) << dos;
    session::GameSettingsView view;
    session::applyGameSettings(dos, view);
    EXPECT_EQ(view.texts[5], "11");   // SFX volume
    EXPECT_EQ(view.texts[10], "No");  // show messages
}

TEST(AdapterEngine, PlaysAGeneratedPwad) {
    SKIP_WITHOUT_ENGINE();
    GameDirectory game;
    const std::string wad = adapters::tinyMapWad("E1M1");
    std::ofstream(game.path() / "HANGAR2.WAD", std::ios::binary) << wad;
    // Named in another case than on disk, as FragDeck's picker may list it.
    const int status = game.run("doom_adapter", "-DEVPARM -WARP 1 1 -SKILL 4 -FILE hangar2.wad",
                                "-record T -maxdemo 1");
    const std::string out = game.output();
    EXPECT_NE(out.find("adding HANGAR2.WAD"), std::string::npos) << out;
    // A level the engine cannot load ends in a crash before any recording.
    EXPECT_EQ(status, 255) << out;
    EXPECT_NE(out.find("Demo T.lmp recorded"), std::string::npos) << out;
}

TEST(AdapterEngine, TwoPlayerNetworkGameOnOneMachine) {
    SKIP_WITHOUT_ENGINE();
    GameDirectory first, second;
    // The same line on both machines, as QuickNet hands it out; the games end by
    // themselves when the recordings are full.
    const std::string line = "-DEVPARM -NODES 2 -PORT 31337 -WARP 1 2 -SKILL 3 -DEATHMATCH";
    const std::string both =
        "(" + first.command("ipxsetup_adapter", line, "-record NET -maxdemo 1", 90) +
        ") & sleep 1; (" + second.command("ipxsetup_adapter", line, "-record NET -maxdemo 1", 90) +
        "); wait";
    std::system(both.c_str());
    const std::string a = first.output(), b = second.output();
    EXPECT_NE(a.find("serving the game for 2 players"), std::string::npos) << a;
    EXPECT_NE(b.find("joining the game at 127.0.0.1:"), std::string::npos) << b;
    EXPECT_NE(a.find("player 1 of 2"), std::string::npos) << a;
    EXPECT_NE(b.find("player 2 of 2"), std::string::npos) << b;
    const std::string same = "startskill 2  deathmatch: 1  startmap: 2  startepisode: 1";
    EXPECT_NE(a.find(same), std::string::npos) << a;
    EXPECT_NE(b.find(same), std::string::npos) << b;
    EXPECT_TRUE(fs::exists(first.path() / "NET.lmp"));
    EXPECT_TRUE(fs::exists(second.path() / "NET.lmp"));
}

TEST(AdapterEngine, NamesThePackagesWhenTheEngineOrIwadIsMissing) {
    GameDirectory game;
    const auto runWith = [&](const std::string& variables) {
        const std::string line = "cd '" + game.path().string() + "' && " + variables + " '" +
                                 (binDir / "doom_adapter").string() +
                                 "' -DEVPARM -WARP 1 1 -SKILL 4 > OUT.TXT 2>&1";
        const int status = std::system(line.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(runWith("FRAGDECK_ENGINE=/nonexistent/chocolate-doom"), 1);
    EXPECT_NE(game.output().find("chocolate-doom and freedoom"), std::string::npos)
        << game.output();
    // Any program passes for the engine here: the missing IWAD stops it first.
    EXPECT_EQ(runWith("FRAGDECK_ENGINE=/bin/true FRAGDECK_IWAD=nosuch.wad"), 1);
    EXPECT_NE(game.output().find("nosuch.wad was not found"), std::string::npos) << game.output();
    EXPECT_NE(game.output().find("freedoom"), std::string::npos);
    EXPECT_FALSE(fs::exists(game.path() / "DEFAULT.CFG"));
}

TEST(AdapterEngine, AnEngineNamedByItsPathRunsWhateverItsName) {
    GameDirectory game;
    std::ofstream(game.path() / "GAME.WAD", std::ios::binary)
        << std::string("IWAD", 4) << std::string(8, '\0');
    for (const char* name : {"chocolate-doom.real", "engine.sh"}) {
        const fs::path program = game.path() / name;
        std::ofstream(program) << "#!/bin/sh\necho \"engine ran with $#\"\n";
        fs::permissions(program, fs::perms::owner_all);
        const std::string line = "cd '" + game.path().string() + "' && FRAGDECK_ENGINE='" +
                                 program.string() + "' FRAGDECK_IWAD=GAME.WAD '" +
                                 (binDir / "doom_adapter").string() +
                                 "' -DEVPARM -WARP 1 1 -SKILL 4 > OUT.TXT 2>&1";
        EXPECT_EQ(std::system(line.c_str()), 0) << name << ": " << game.output();
        EXPECT_NE(game.output().find("engine ran with"), std::string::npos) << game.output();
    }
}

TEST(AdapterEngine, SetupLeavesDefaultCfgAsTheEngineSettingsAre) {
    GameDirectory game;
    // What the engine's setup saved; the stand-in setup program changes nothing.
    std::ofstream(game.path() / "ENGINE.CFG") << "sfx_volume                    5\n"
                                                 "show_messages                 0\n";
    const std::string line = "cd '" + game.path().string() + "' && FRAGDECK_SETUP=/bin/true '" +
                             (binDir / "setup_adapter").string() + "' > OUT.TXT 2>&1";
    EXPECT_EQ(std::system(line.c_str()), 0);
    EXPECT_NE(game.output().find("-config " + (game.path() / "ENGINE.CFG").string()),
              std::string::npos)
        << game.output();
    EXPECT_EQ(readFile(game.path() / "DEFAULT.CFG"), "sfx_volume\t\t5\r\nshowmessages\t\t0\r\n");
    EXPECT_EQ(readFile(game.path() / "ENGINEX.CFG"), "show_endoom 0\n");
}

}  // namespace
