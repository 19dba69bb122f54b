// The adapters with the real engine, headless: a movie recorded and played back, a
// generated PWAD played, a two-player network game on this machine. Each run is
// bounded by `timeout` (which the adapter passes on to its engine) and leaves
// nothing behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "game_adapters/map_wad.h"
#include "session/game_settings.h"
#include "tests/game_adapters/adapter_test_directory.h"

namespace fs = std::filesystem;

namespace {

using adapters::testing::GameDirectory;
using adapters::testing::readFile;
const auto& binDir = adapters::testing::binDir;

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
    // A socket of this run's own, so that another game on the machine (a second run
    // of the suite) is not taken for this one.
    const std::string socket = std::to_string(1 + ::getpid() % 5999);
    const std::string line =
        "-DEVPARM -NODES 2 -PORT " + socket + " -WARP 1 2 -SKILL 3 -DEATHMATCH";
    const std::string both =
        "(" + first.command("ipxsetup_adapter", line, "-record NET -maxdemo 1", 90) +
        ") & sleep 1; (" + second.command("ipxsetup_adapter", line, "-record NET -maxdemo 1", 90) +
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
        const std::string line =
            "cd '" + game.path().string() + "' && " + adapters::testing::headless +
            " FRAGDECK_ENGINE='" + program.string() + "' FRAGDECK_IWAD=GAME.WAD '" +
            (binDir / "doom_adapter").string() + "' -DEVPARM -WARP 1 1 -SKILL 4 > OUT.TXT 2>&1";
        EXPECT_EQ(std::system(line.c_str()), 0) << name << ": " << game.output();
        EXPECT_NE(game.output().find("engine ran with"), std::string::npos) << game.output();
    }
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
