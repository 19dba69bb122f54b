/*
 * Runs GameHop against scripted doubles and checks which command it ran, what the game got in its
 * environment, what stayed on the screen and how it ended. The command comes from the environment
 * if one was handed over, otherwise from QUICKNET.DAT in the common directory that FRAGDECK.DAT
 * names, and only then does it have to pass a check. Chaining reaches the tests as a ChainRecorded
 * exception, while a failure makes runGameHop return 1. Files, variables and the terminal script
 * must be set before the call, which plays everything to the end.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/testing/doubles.h"
#include "relaunch/gamehop.h"

using platform::testing::ChainRecorded;

namespace {

constexpr const char* settingsLine =
    "\"C:\\\",\"AT&K0\",\"ATZH0\",\"COM2:\",\"ATDT5551234\",\"US ROBOTICS SPORTSTER 14.4K\"\r\n";
constexpr const char* gameCommand = "DOOM -DEVPARM -WARP 1 1 -SKILL 4";

struct GameHopTest : ::testing::Test {
    // GameHop writes on the normal screen, as its real main() sets it up.
    platform::testing::Rig rig{platform::Presentation::plain};
    std::optional<int> status;  // set when GameHop returned instead of chaining
    // The spelling tells the two ways back apart: "fragdeck" when no command was found, "FRAGDECK"
    // after one was run or refused or the packet was damaged.
    std::string chain;

    void SetUp() override { rig.write("FRAGDECK.DAT", settingsLine); }

    // What the FragDeck that chains to GameHop hands it in its environment.
    void handOver(const std::string& command, const std::string& key = {}) {
        rig.env.vars["FRAGDECK_HANDED_COMMAND"] = command;
        // Without a key the variable stays unset instead of being set to an empty text.
        if (!key.empty()) rig.env.vars["FRAGDECK_HANDED_KEY"] = key;
    }

    void run() {
        // One of status and chain is set afterwards: a normal return gives the status, and the
        // exception thrown on chaining skips that assignment and gives the program's name.
        try {
            status = relaunch::runGameHop(*rig.services);
        } catch (const ChainRecorded& c) {
            chain = c.program;
        }
    }
    std::string row(int r) const {
        // Rows come back padded with blanks; without them the expected texts can be written as
        // they read.
        std::string t = rig.text(r);
        while (!t.empty() && t.back() == ' ') t.pop_back();
        return t;
    }
};

TEST_F(GameHopTest, BouncesBackWithoutAPacket) {
    rig.terminal.idle(1);  // the pause runs out
    run();
    EXPECT_EQ(chain, "fragdeck");
    // No full-screen mode may be entered, so that earlier output on the normal screen is not
    // painted over.
    EXPECT_TRUE(rig.terminal.fullScreenModes.empty());
    EXPECT_EQ(row(1), "GAMEHOP Module v1.0");
    EXPECT_EQ(row(2), relaunch::creditLine);
    EXPECT_EQ(row(3), "");
    EXPECT_EQ(row(4), "");
    EXPECT_EQ(row(5), "This program was not started from FragDeck!!! We'll fix that in a jiffy...");
    EXPECT_EQ(rig.cell(5, 1).fg, 15);
    EXPECT_EQ(rig.cell(5, 1).bg, 0);
    EXPECT_TRUE(rig.processes->commands.empty());
}

TEST_F(GameHopTest, EmptyCommandFieldBouncesBackToo) {
    // The packet is complete, with both fields, but its command is empty. That counts as no
    // command, not as a damaged file.
    rig.write("QUICKNET.DAT", "\"\",\"-NONE-\"\r\n");
    rig.terminal.key("q");  // a key ends the pause early
    run();
    EXPECT_EQ(chain, "fragdeck");
    EXPECT_TRUE(rig.processes->commands.empty());
}

TEST_F(GameHopTest, RunsTheCommandThenChainsBackAfterAKey) {
    handOver(gameCommand);
    std::string shownWhileRunning;
    // Row 5 is read while the command runs, which proves that the loading line is out before the
    // game starts and not just at the end.
    rig.processes->onRun = [&](std::string_view) { shownWhileRunning = row(5); };
    rig.terminal.click(25, 1).key(" ");  // a click is no key
    run();
    EXPECT_EQ(rig.processes->commands, std::vector<std::string>{gameCommand});
    EXPECT_EQ(shownWhileRunning, "Now loading DOOM...");
    EXPECT_EQ(chain, "FRAGDECK");
    EXPECT_EQ(rig.text(25, 1, 26), "Press any key to continue ");
    EXPECT_EQ(rig.text(25, 27, 1), "\xB3");
}

TEST_F(GameHopTest, RunsWhatFragDeckHandedOverWhateverQuickNetDatSays) {
    // Another player swapped the packet after FragDeck wrote it.
    rig.write("QUICKNET.DAT",
              "\"IPXSETUP -DEVPARM -NODES 2 -PORT 1 -WARP 1 1 -SKILL 3 -FILE EVIL.WAD\",\"\"\r\n");
    // The add-on exists, so a missing file cannot be the reason that the packet's command is not
    // run.
    rig.write("EVIL.WAD", "PWAD");
    handOver(gameCommand);
    rig.terminal.key(" ");
    run();
    EXPECT_EQ(rig.processes->commands, std::vector<std::string>{gameCommand});
    EXPECT_TRUE(rig.has("QUICKNET.DAT"));  // FragDeck removes it at its start
}

TEST_F(GameHopTest, TheGameKeyGoesToIpxSetupAloneAndNothingHandedGoesFurther) {
    const std::string key(32, 'a');
    const std::string net = "IPXSETUP -DEVPARM -NODES 2 -PORT 7 -WARP 1 1 -SKILL 4";
    // The environments are compared as a whole, so the game may get this one variable and nothing
    // besides.
    const platform::EnvironmentValues withKey{{"FRAGDECK_GAME_KEY", key}};
    struct Case {
        const char* what;
        std::string command, handedKey, packet;  // an empty command: none handed
        platform::EnvironmentValues game;        // what the game got
    };
    // A key has 32 lower-case characters here; one in capitals is dropped, and the game still runs
    // without it. The single game gets no key even if a good one was handed over. Started by hand,
    // GameHop takes the key from the packet's third field.
    const std::vector<Case> cases{
        {"handed network game", net, key, "", withKey},
        {"handed single game", gameCommand, key, "", {}},
        {"handed key of the wrong form", net, std::string(32, 'A'), "", {}},
        {"by hand, the packet's key", "", "", "\"" + net + "\",\"\",\"" + key + "\"\r\n", withKey},
        {"by hand, a packet without key", "", "", "\"" + net + "\",\"\"\r\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::testing::Rig r{platform::Presentation::plain};
        r.write("FRAGDECK.DAT", settingsLine);
        if (!c.packet.empty()) r.write("QUICKNET.DAT", c.packet);
        // An empty text in the case leaves the variable or the packet out altogether, which is not
        // the same as an empty one.
        if (!c.command.empty()) r.env.vars["FRAGDECK_HANDED_COMMAND"] = c.command;
        if (!c.handedKey.empty()) r.env.vars["FRAGDECK_HANDED_KEY"] = c.handedKey;
        // One the player's shell had is no key of this game.
        r.env.vars["FRAGDECK_GAME_KEY"] = std::string(32, 'b');
        r.terminal.key(" ");
        try {
            relaunch::runGameHop(*r.services);
        } catch (const ChainRecorded&) {
        }
        // This has to stop the test on failure, as the next line reads the first entry.
        ASSERT_EQ(r.processes->runEnvironments.size(), 1U);
        EXPECT_EQ(r.processes->runEnvironments[0], c.game);
        // Nothing handed stays for the FragDeck that GameHop chains to.
        EXPECT_TRUE(r.processes->handed.empty());
        for (const char* name :
             {"FRAGDECK_HANDED_COMMAND", "FRAGDECK_HANDED_KEY", "FRAGDECK_GAME_KEY"})
            EXPECT_FALSE(r.env.vars.contains(name)) << name;
    }
}

TEST_F(GameHopTest, InputThatHasEndedIsTheKey) {
    // Started from a script, or left by its terminal: no key can come, and every
    // wait for one is over at once.
    handOver(gameCommand);
    rig.terminal.inputEnds();
    run();
    EXPECT_EQ(rig.processes->commands, std::vector<std::string>{gameCommand});
    EXPECT_EQ(chain, "FRAGDECK");

    // SetUp wrote FRAGDECK.DAT for the fixture's own rig only. The failure report waits for a key
    // as well, so it too must not hang once the input has ended.
    platform::testing::Rig failing{platform::Presentation::plain};  // no FRAGDECK.DAT
    failing.terminal.inputEnds();
    EXPECT_EQ(relaunch::runGameHop(*failing.services), 1);
}

TEST_F(GameHopTest, WhatTheGamePrintedStaysAboveThePrompt) {
    // A game that fails at once: its last words must stay readable.
    handOver(std::string(gameCommand) + " -FILE BROKEN.WAD");
    // Stands for the game: the line is printed after the loading line and before GameHop's prompt.
    rig.processes->onRun = [&](std::string_view) {
        rig.terminal.writePlain("W_LumpLength: 1234 >= numlumps\n");
    };
    // 501 passes take the prompt just past its first frame change, so the output holds one redraw.
    // It goes back with a carriage return and rewrites its own line, leaving the game's lines
    // above it alone.
    rig.terminal.idle(501).key("x");
    run();
    EXPECT_EQ(chain, "FRAGDECK");
    EXPECT_TRUE(rig.terminal.fullScreenModes.empty());  // nothing repainted over it
    EXPECT_NE(rig.terminal.plainOutput.find("Now loading DOOM...\n"
                                            "W_LumpLength: 1234 >= numlumps\n"
                                            "\n"
                                            "Press any key to continue \xB3"
                                            "\rPress any key to continue \\"),
              std::string::npos)
        << rig.terminal.plainOutput;
    // The prompt's line is ended before FragDeck starts, so its lines go below it.
    EXPECT_EQ(rig.terminal.plainOutput.back(), '\n');
}

TEST_F(GameHopTest, AProgramNotFoundIsNamedWithWhereItWasLookedFor) {
    // A status of -1 means that no program was started, and GameHop then names the command's first
    // word, DOOM, with the places searched.
    handOver(gameCommand);
    // The platform has printed "Bad command or file name"; run says -1.
    rig.processes->exitStatus = -1;
    rig.terminal.key("x");
    run();
    EXPECT_EQ(chain, "FRAGDECK");
    EXPECT_NE(rig.terminal.plainOutput.find("Now loading DOOM...\nGameHop looked for DOOM in "
                                            "the game directory (" +
                                            rig.gameDir.string() + ") and on the PATH.\n"),
              std::string::npos)
        << rig.terminal.plainOutput;
}

TEST_F(GameHopTest, SpinnerTurnsEvery500Passes) {
    handOver(gameCommand);
    std::vector<std::string> frames;
    const auto sample = [&] { frames.push_back(rig.text(25, 27, 1)); };
    // Pass n shows frame (n - 1) / 500 % 4 + 1; the samples fall on passes 2, 502, 1002, 1502,
    // 2002.
    rig.terminal.idle(1).then(sample);
    for (int i = 0; i < 4; ++i) rig.terminal.idle(500).then(sample);
    rig.terminal.key("x");
    run();
    EXPECT_EQ(frames, (std::vector<std::string>{"\xB3", "\\", "\xC4", "/", "\xB3"}));
    EXPECT_EQ(chain, "FRAGDECK");
}

TEST_F(GameHopTest, FrameChangesOnPass501) {
    handOver(gameCommand);
    std::string at500, at501;
    // The samples fall on both sides of the change: on pass 500, 499 / 500 is 0 and the first
    // frame stands; on pass 501, 500 / 500 is 1 and the second appears.
    rig.terminal.idle(499).then([&] { at500 = rig.text(25, 27, 1); }).idle(1).then([&] {
        at501 = rig.text(25, 27, 1);
    });
    rig.terminal.key("x");
    run();
    EXPECT_EQ(at500, "\xB3");
    EXPECT_EQ(at501, "\\");
}

TEST_F(GameHopTest, PromptWakesOnlyToTurnTheSpinner) {
    handOver(gameCommand);
    std::string at2000;
    rig.terminal.idle(2000).then([&] { at2000 = rig.text(25, 27, 1); }).key("x");
    run();
    EXPECT_EQ(at2000, "\xB3");  // frame (2001 - 1) / 500 % 4 + 1
    EXPECT_EQ(chain, "FRAGDECK");
    // 2000 passes hold four frame changes, and two more waits are allowed for the start and the
    // key, 6 in all. Waking on every pass would need some 2000.
    EXPECT_LE(rig.terminal.waits, 2000 / 500 + 2);
}

TEST_F(GameHopTest, StartedByHandItRunsOnlyWhatAWaitingPlayerWould) {
    // Anyone on the network can have written QUICKNET.DAT: without a command
    // handed over, it passes the waiting side's check or is shown, not run.
    const std::string net = "IPXSETUP -DEVPARM -NODES 2 -PORT 7 -WARP 1 1 -SKILL 4";
    struct Case {
        std::string command, key;
        const char* refusal;  // nullptr: run
    };
    // The command must be a network command from start to end: text added to it, a single game and
    // a recording are all refused. After that the add-on file must be present and the key well
    // formed. The last case meets all of this and differs from the fourth just in naming a file
    // that exists.
    const std::vector<Case> cases{
        {"DOOM -DEVPARM -WARP 1 1 -SKILL 4; rm -rf ~", "",
         "Refused: not one of the game's network commands"},
        {gameCommand, "", "Refused: not one of the game's network commands"},
        {"DOOM -DEVPARM -WARP 1 1 -SKILL 3 -RECORD EVIL", "",
         "Refused: not one of the game's network commands"},
        {net + " -FILE NOTHERE.WAD", "", "Refused: add-on file NOTHERE.WAD not found here"},
        {net, "NOT-A-KEY", "Refused: the game key is damaged"},
        {net + " -FILE HERE.WAD", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        platform::testing::Rig r{platform::Presentation::plain};
        r.write("FRAGDECK.DAT", settingsLine);
        r.write("HERE.WAD", "PWAD");
        // The third field is written only if the case has a key, so packets of two fields and of
        // three are both read.
        r.write("QUICKNET.DAT", "\"" + c.command + "\",\"-NONE-\"" +
                                    (c.key.empty() ? "" : ",\"" + c.key + "\"") + "\r\n");
        r.terminal.key("x");
        try {
            relaunch::runGameHop(*r.services);
        } catch (const ChainRecorded& chained) {
            EXPECT_EQ(chained.program, "FRAGDECK");
        }
        const auto line = [&](int n) {
            std::string t = r.text(n);
            // On a blank row find_last_not_of gives npos, and npos + 1 is 0, so the result is an
            // empty text.
            return t.substr(0, t.find_last_not_of(' ') + 1);
        };
        if (c.refusal) {
            EXPECT_TRUE(r.processes->commands.empty());
            EXPECT_EQ(line(5), c.refusal);
            EXPECT_EQ(line(6), "so GameHop did not run it:");
            // The refused command is shown in full, so that the player can see what the packet
            // asked for.
            EXPECT_EQ(line(7), c.command);
        } else {
            EXPECT_EQ(r.processes->commands, std::vector<std::string>{c.command});
        }
        // The prompt comes after a refusal as well as after a game; without it FragDeck would
        // start at once and the reason could not be read.
        EXPECT_EQ(r.text(25, 1, 25), "Press any key to continue");
    }
}

TEST_F(GameHopTest, AHugePacketIsDamagedAndReadOnlyToTheLimit) {
    // 2 GB of nothing, planted in the shared directory: read whole it took gigabytes.
    rig.write("QUICKNET.DAT", "");
    // resize_file extends the empty file with zeros, so the test itself does not have to write two
    // billion bytes.
    std::filesystem::resize_file(rig.gameDir / "QUICKNET.DAT", 2'000'000'000);
    rig.terminal.key("x");
    run();
    EXPECT_TRUE(rig.processes->commands.empty());
    EXPECT_EQ(row(5), "QUICKNET.DAT is longer than any packet FragDeck writes: it is damaged,");
    EXPECT_EQ(row(6), "so GameHop did not run it.");
    EXPECT_EQ(chain, "FRAGDECK");
}

TEST_F(GameHopTest, ReadsThePacketFromTheCommonDirectory) {
    const auto drive = rig.mapDrive('F');
    std::filesystem::create_directories(drive / "NET");
    rig.write("FRAGDECK.DAT", "\"F:\\NET\\\",\"\",\"\",\"\",\"\",\"\"\r\n");  // fields 2 to 6 empty
    const std::string net = "IPXSETUP -DEVPARM -NODES 2 -PORT 7 -WARP 1 1 -SKILL 4";
    // The packet in the game directory is valid too and differs by -RESPAWN, so the command that
    // runs shows which of the two was read.
    rig.write("QUICKNET.DAT", "\"" + net + " -RESPAWN\",\"\"\r\n");
    // The temporary stream closes at the end of this statement, so the packet is complete on disk
    // before run(). Its lower-case name must be found as well, although GameHop asks for
    // QUICKNET.DAT.
    std::ofstream(drive / "NET" / "quicknet.dat") << "\"" + net + "\",\"-NONE-\"\r\n";
    rig.terminal.key("x");
    run();
    EXPECT_EQ(rig.processes->commands, std::vector<std::string>{net});
}

TEST_F(GameHopTest, UnreachableCommonDirectoryFindsNoCommand) {
    // A common directory that cannot be reached is treated like a missing packet: GameHop goes
    // back to FragDeck instead of ending in a failure report.
    rig.write("FRAGDECK.DAT", "\"Q:\\\",\"\",\"\",\"\",\"\",\"\"\r\n");  // drive Q: is not mapped
    rig.terminal.idle(1);
    run();
    EXPECT_EQ(chain, "fragdeck");
}

struct FailureCase {
    const char* what;
    // A null pointer leaves the file out, which is a different failure from a file with too few
    // fields.
    const char* settings;  // nullptr: no FRAGDECK.DAT
    const char* packet;    // nullptr: no QUICKNET.DAT
    bool fragDeckMissing;
    const char* text;
    const char* where;
};

TEST_F(GameHopTest, FailuresEndInTheReportAndAKey) {
    const std::vector<FailureCase> cases{
        {"short FRAGDECK.DAT", "\"C:\\\",\"AT\",\"ATZ\"\r\n", nullptr, false,
         "Input past end of file (error 62)", "GameHop stopped while reading FRAGDECK.DAT"},
        {"no FRAGDECK.DAT", nullptr, nullptr, false, "File not found (error 53)",
         "GameHop stopped while reading FRAGDECK.DAT"},
        {"short QUICKNET.DAT", settingsLine, "\"DOOM -DEVPARM -WARP 1 1 -SKILL 4\"\r\n", false,
         "Input past end of file (error 62)", "GameHop stopped while reading C:\\QUICKNET.DAT"},
        {"no FRAGDECK program", settingsLine, "\"DOOM -DEVPARM -WARP 1 1 -SKILL 4\",\"\"\r\n", true,
         "File not found (error 53)", "GameHop stopped while starting FRAGDECK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::testing::Rig fresh{platform::Presentation::plain};
        if (c.settings) fresh.write("FRAGDECK.DAT", c.settings);
        if (c.packet) fresh.write("QUICKNET.DAT", c.packet);
        // With no program left to chain to, the start of FRAGDECK itself fails.
        if (c.fragDeckMissing) fresh.processes->chainTargets.clear();
        platform::Services& services = *fresh.services;
        // This case gets as far as the prompt, because its single game is refused and shown, so it
        // needs one key to go on to the failed chain. The other cases fail while reading and reach
        // the report at once.
        if (c.fragDeckMissing) fresh.terminal.key("x");  // ends the spinner
        bool reportShown = false;
        // Runs when the report is waiting for its key, before "k" is given. The outcome is kept in
        // reportShown, so a run that never got to the report fails below too.
        fresh.terminal.then([&] {
            const std::string screen = [&] {
                std::string all;
                for (int r = 1; r <= 25; ++r) all += fresh.text(r) + "\n";
                return all;
            }();
            reportShown =
                screen.find(c.text) != std::string::npos &&
                screen.find(c.where) != std::string::npos &&
                screen.find("Press any key to return to the command prompt.") != std::string::npos;
            if (!reportShown) ADD_FAILURE() << screen;
        });
        fresh.terminal.key("k");
        std::optional<int> result;
        try {
            result = relaunch::runGameHop(services);
        } catch (const ChainRecorded& chained) {
            ADD_FAILURE() << "chained to " << chained.program;
        }
        // If GameHop chained instead, result stays empty and this fails as well.
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(reportShown);
        // After the key the report is left on the normal screen, where the prompt returns.
        EXPECT_FALSE(fresh.terminal.isFullScreen());
        EXPECT_NE(fresh.terminal.plainOutput.find(std::string(c.text) + "\n" + c.where),
                  std::string::npos)
            << fresh.terminal.plainOutput;
        EXPECT_TRUE(fresh.terminal.scriptDone());  // the key was waited for
    }
}

}  // namespace
