// The adapters with the real engines, headless or on a virtual screen: a movie
// recorded and played back, a generated PWAD played, a two-player network game on
// this machine, on each engine. Each run is bounded by `timeout` (which the
// adapter passes on to its engine) and leaves nothing behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <regex>

#include "game_adapters/map_wad.h"
#include "session/game_settings.h"
#include "tests/game_adapters/adapter_test_directory.h"

namespace fs = std::filesystem;

namespace {

using adapters::testing::engineRowName;
using adapters::testing::GameDirectory;
using adapters::testing::missingFor;
using adapters::testing::readFile;
using adapters::testing::TestEngine;
using adapters::testing::VirtualScreen;
const auto& binDir = adapters::testing::binDir;

// The games on each engine of the table, chosen by ADAPTER.CFG. A recording ends
// as the engine ends one: full (-maxdemo), or when the player at the virtual
// screen quits the game.
class RealEngine : public ::testing::TestWithParam<TestEngine> {
protected:
    void SetUp() override {
        if (const std::string why = missingFor(GetParam()); !why.empty()) GTEST_SKIP() << why;
        if (GetParam().recordsUntilQuit) screen_.emplace();
    }
    void playHere(GameDirectory& game) const {
        game.playOn(GetParam(), screen_ ? &*screen_ : nullptr);
    }
    // The engine's switches for a recording: `args` and how the recording ends.
    std::string recording(const std::string& args) const {
        return args + " " + std::string(GetParam().recordingEnds);
    }

private:
    std::optional<VirtualScreen> screen_;
};

TEST_P(RealEngine, RecordsAMovieAndPlaysItBack) {
    GameDirectory game;
    playHere(game);
    // The DOS game directory's settings carry into the engine and come back.
    std::ofstream(game.path() / "DEFAULT.CFG") << "sfx_volume\t\t11\r\nshowmessages\t\t0\r\n";
    // The engine ends a finished recording as the DOS game did, with an error exit.
    EXPECT_EQ(game.run("doom_adapter", "-DEVPARM -WARP 1 1 -SKILL 4 -RECORD MYDEMO -NOMONSTERS",
                       recording("")),
              255)
        << game.output();
    EXPECT_NE(game.output().find("Starting " + GetParam().program.string()), std::string::npos)
        << game.output();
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

TEST_P(RealEngine, PlaysAGeneratedPwad) {
    GameDirectory game;
    playHere(game);
    const std::string wad = adapters::tinyMapWad("E1M1");
    std::ofstream(game.path() / "HANGAR2.WAD", std::ios::binary) << wad;
    // Named in another case than on disk, as FragDeck's picker may list it.
    const int status = game.run("doom_adapter", "-DEVPARM -WARP 1 1 -SKILL 4 -FILE hangar2.wad",
                                recording("-record T"));
    const std::string out = game.output();
    // chocolate-doom adds a file, crispy-doom merges it.
    EXPECT_TRUE(std::regex_search(out, std::regex("(adding|merging) HANGAR2\\.WAD"))) << out;
    // A level the engine cannot load ends in a crash before any recording.
    EXPECT_EQ(status, 255) << out;
    EXPECT_NE(out.find("Demo T.lmp recorded"), std::string::npos) << out;
}

TEST_P(RealEngine, TwoPlayerNetworkGameOnOneMachine) {
    GameDirectory first, second;
    playHere(first);
    playHere(second);
    // The same line on both machines, as QuickNet hands it out; the games end
    // with their recordings.
    // A socket of this run's own, so that another game on the machine (a second run
    // of the suite) is not taken for this one.
    const std::string socket = std::to_string(1 + ::getpid() % 5999);
    const std::string line =
        "-DEVPARM -NODES 2 -PORT " + socket + " -WARP 1 2 -SKILL 3 -DEATHMATCH";
    const std::string args = recording("-record NET");
    const std::string both = "(" + first.command("ipxsetup_adapter", line, args, 90) +
                             ") & sleep 1; (" + second.command("ipxsetup_adapter", line, args, 90) +
                             "); wait";
    std::system(both.c_str());
    const std::string a = first.output(), b = second.output();
    EXPECT_NE(a.find("serving the game for 2 players"), std::string::npos) << a;
    // The server answers on loopback and on the LAN; either address may come first.
    EXPECT_NE(b.find("joining the game at "), std::string::npos) << b;
    EXPECT_NE(a.find("player 1 of 2"), std::string::npos) << a;
    EXPECT_NE(b.find("player 2 of 2"), std::string::npos) << b;
    const std::string same = "startskill 2  deathmatch: 1  startmap: 2  startepisode: 1";
    EXPECT_NE(a.find(same), std::string::npos) << a;
    EXPECT_NE(b.find(same), std::string::npos) << b;
    EXPECT_TRUE(fs::exists(first.path() / "NET.lmp"));
    EXPECT_TRUE(fs::exists(second.path() / "NET.lmp"));
}

INSTANTIATE_TEST_SUITE_P(Engines, RealEngine, ::testing::ValuesIn(adapters::testing::testEngines),
                         [](const auto& row) { return engineRowName(row.param); });

TEST(AdapterEngine, NamesThePackagesWhenTheEngineOrIwadIsMissing) {
    GameDirectory game;
    const auto runWith = [&](const std::string& variables) {
        const std::string line = "cd '" + game.path().string() + "' && " +
                                 adapters::testing::headless + " " + variables + " '" +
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
    // Each engine names its own package.
    EXPECT_EQ(runWith("FRAGDECK_ENGINE=/nonexistent/crispy-doom"), 1);
    EXPECT_NE(game.output().find("crispy-doom and freedoom"), std::string::npos) << game.output();
    // An engine nobody knows starts nothing, whatever program is named for it.
    std::ofstream(game.path() / "ADAPTER.CFG") << "engine zdoom\n";
    EXPECT_EQ(runWith("FRAGDECK_ENGINE=/bin/true"), 1);
    EXPECT_NE(game.output().find("names the engine \"zdoom\""), std::string::npos) << game.output();
    for (const char* made : {"DEFAULT.CFG", "ENGINE.CFG", "ENGINEX.CFG", "CRISPY.CFG"})
        EXPECT_FALSE(fs::exists(game.path() / made)) << made;
}

TEST(AdapterEngine, AnEngineNamedByItsPathRunsWhateverItsName) {
    GameDirectory game;
    std::ofstream(game.path() / "GAME.WAD", std::ios::binary)
        << std::string("IWAD", 4) << std::string(8, '\0');
    for (const char* name : {"chocolate-doom.real", "engine.sh"}) {
        const fs::path program = game.path() / name;
        std::ofstream(program) << "#!/bin/sh\necho \"engine ran with $#\"\n";
        fs::permissions(program, fs::perms::owner_all);
        const std::string line =
            "cd '" + game.path().string() + "' && " + adapters::testing::headless +
            " FRAGDECK_ENGINE='" + program.string() + "' FRAGDECK_IWAD=GAME.WAD '" +
            (binDir / "doom_adapter").string() + "' -DEVPARM -WARP 1 1 -SKILL 4 > OUT.TXT 2>&1";
        EXPECT_EQ(std::system(line.c_str()), 0) << name << ": " << game.output();
        EXPECT_NE(game.output().find("engine ran with"), std::string::npos) << game.output();
    }
}

TEST(AdapterEngine, SwitchingEnginesKeepsEachOnesSettings) {
    GameDirectory game;
    std::ofstream(game.path() / "GAME.WAD", std::ios::binary)
        << std::string("IWAD", 4) << std::string(8, '\0');
    std::ofstream(game.path() / "DEFAULT.CFG") << "sfx_volume\t\t8\r\n";
    // Stand-ins that save their settings as the engines do: each writes those it
    // knows (the value it was given, else its default) and drops the others, and
    // notes its run in its extras file.
    const auto standIn =
        [&](const std::string& name, const std::string& keys) {
            const fs::path dir = game.path() / ("bin-" + name);
            fs::create_directory(dir);
            std::ofstream(dir / name)
                << "#!/bin/sh\n"
                   "while [ $# -gt 0 ]; do case $1 in -config) c=$2 ;; -extraconfig) x=$2 ;; esac; "
                   "shift; done\n"
                   "out=$(for kv in "
                << keys
                << "; do k=${kv%=*}; "
                   "grep \"^$k \" \"$c\" || echo \"$k ${kv#*=}\"; done)\n"
                   "echo \"$out\" > \"$c\"\necho "
                << name << " >> \"$x\"\n";
            fs::permissions(dir / name, fs::perms::owner_all);
            return (dir / name).string();
        };
    // Named by its path: the file name tells the engine.
    const std::string chocolate = standIn("chocolate-doom", "sfx_volume=5");
    const std::string crispy = standIn("crispy-doom", "sfx_volume=5 key_jump=57");
    for (const std::string& engine : {chocolate, crispy, chocolate}) {
        const std::string line = "cd '" + game.path().string() + "' && " +
                                 adapters::testing::headless + " FRAGDECK_ENGINE='" + engine +
                                 "' FRAGDECK_IWAD=GAME.WAD '" + (binDir / "doom_adapter").string() +
                                 "' -DEVPARM -WARP 1 1 -SKILL 4 > OUT.TXT 2>&1";
        ASSERT_EQ(std::system(line.c_str()), 0) << game.output();
    }
    // One ENGINE.CFG: the DOS setting carried through both, crispy-doom's own key
    // kept through chocolate-doom's game.
    EXPECT_EQ(readFile(game.path() / "ENGINE.CFG"),
              "sfx_volume" + std::string(20, ' ') + "8\nkey_jump 57\n");
    EXPECT_EQ(readFile(game.path() / "DEFAULT.CFG"), "sfx_volume\t\t8\r\nkey_jump\t\t57\r\n");
    // An extras file each, the existing name kept for chocolate-doom.
    EXPECT_EQ(readFile(game.path() / "ENGINEX.CFG"),
              "show_endoom 0\nchocolate-doom\nchocolate-doom\n");
    EXPECT_EQ(readFile(game.path() / "CRISPY.CFG"), "show_endoom 0\ncrispy-doom\n");
}

TEST(AdapterEngine, SetupRunsTheChosenEnginesSetupForDoom) {
    GameDirectory game;
    std::ofstream(game.path() / "ADAPTER.CFG") << "engine crispy-doom\n";
    // Debian's name for it, found on the PATH; it serves three games.
    const fs::path bin = game.path() / "bin";
    fs::create_directory(bin);
    std::ofstream(bin / "crispy-setup") << "#!/bin/sh\necho \"setup ran with $*\"\n";
    fs::permissions(bin / "crispy-setup", fs::perms::owner_all);
    const std::string line = "cd '" + game.path().string() + "' && " + adapters::testing::headless +
                             " PATH='" + bin.string() + ":/usr/bin:/bin' '" +
                             (binDir / "setup_adapter").string() + "' > OUT.TXT 2>&1";
    EXPECT_EQ(std::system(line.c_str()), 0) << game.output();
    const std::string dir = game.path().string();
    EXPECT_NE(game.output().find("setup ran with -game doom -config " + dir +
                                 "/ENGINE.CFG -extraconfig " + dir + "/CRISPY.CFG"),
              std::string::npos)
        << game.output();
}

TEST(AdapterEngine, SetupLeavesDefaultCfgAsTheEngineSettingsAre) {
    GameDirectory game;
    // What the engine's setup saved; the stand-in setup program changes nothing.
    std::ofstream(game.path() / "ENGINE.CFG") << "sfx_volume                    5\n"
                                                 "show_messages                 0\n";
    const std::string line = "cd '" + game.path().string() + "' && " + adapters::testing::headless +
                             " FRAGDECK_SETUP=/bin/true '" + (binDir / "setup_adapter").string() +
                             "' > OUT.TXT 2>&1";
    EXPECT_EQ(std::system(line.c_str()), 0);
    EXPECT_NE(game.output().find("-config " + (game.path() / "ENGINE.CFG").string()),
              std::string::npos)
        << game.output();
    EXPECT_EQ(readFile(game.path() / "DEFAULT.CFG"), "sfx_volume\t\t5\r\nshowmessages\t\t0\r\n");
    EXPECT_EQ(readFile(game.path() / "ENGINEX.CFG"), "show_endoom 0\n");
}

}  // namespace
