// QuickNet on the platform's test doubles: the master's password and send on the
// configuration screen, and the waiting screen from the first poll to the
// hand-over, with the packets it must refuse.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "multiplayer/quicknet.h"
#include "multiplayer/quicknet_packet.h"
#include "tests/screen/session_screen_fixture.h"

namespace {

using namespace screen_test;
namespace scan = platform::scan;
namespace fs = std::filesystem;

// One-character strings, because the terminal script takes a key as the bytes it sends: 16 is
// Ctrl+P, 27 is ESC.
const std::string ctrlP = "\x10", esc = "\x1b";
// The command most packets here carry. It begins with IPXSETUP, as the commands the configuration
// screen publishes do, so a refusal in a test that uses it comes from some other part of the
// packet or file.
const std::string networkGame = "IPXSETUP -DEVPARM -NODES 3 -PORT 4242 -WARP 2 5 -SKILL 3";

// Builds the line with the program's own formatter, so a test can plant it and later compare the
// file with it byte for byte to show the waiting screen changed nothing. The game key is empty
// unless a test passes one.
std::string packetLine(const std::string& command, const std::string& password,
                       const std::string& key = {}) {
    return multiplayer::formatQuickNetPacket({command, password, key});
}

// Brings the waiting screen to the signature until() takes: a plain function pointer whose one
// argument is the session. The four values all come from that session, so a test sets up the
// screen by changing its Machine first.
void waitScreen(session::Session& s) {
    multiplayer::waitForQuickNetGame(s.ui, s.services, s.settings, s.userName);
}

// One machine: a run on its own doubles, on its main menu's 50 rows.
struct Machine : SessionRun {
    // Runs after the SessionRun constructor, which has already set the packet and log paths on
    // drive C. The 50 rows matter to the tests that expect 25 at the end: without them that check
    // could pass with no switch made.
    Machine() {
        owner.userName = "JOHN";
        rig.console->selectRows(50);
    }
    // Turns the way the screen left into a value: chained when a program was handed over to,
    // scriptDone when the screen still wanted input after the last scripted step.
    Ended wait() { return until(waitScreen); }
    // A packet already waiting: the first pass sees it, the next wait is the pause,
    // and the keys that follow reach the password prompt.
    void packetWaiting(const std::string& command, const std::string& password) {
        // Adds its two waits to the end of the script, so a test has to call it before it scripts
        // the password keys.
        rig.write("QUICKNET.DAT", packetLine(command, password));
        rig.terminal.idle(1).idle(1);
    }
    // An absent log and an empty one both give an empty string here; a test that cares about the
    // difference asks rig.has instead.
    std::string log() const { return rig.has("DOOM.LOG") ? rig.read("DOOM.LOG") : ""; }
};

// Inherits Machine so that a test body reaches rig, run and owner directly, on a fresh machine for
// each test. Tests that loop over cases or need two players make further Machine objects of their
// own.
struct QuickNetWait : ::testing::Test, Machine {};

// The box shows one star for each typed letter and a block where the next one goes. After Enter
// the seven columns read three stars and four blanks, so the block is gone too. The password is
// typed as abc but stored and published as ABC, and the click on two players shows up as -NODES 2.
TEST_F(QuickNetWait, CtrlPSetsAMaskedPasswordAndF8PublishesTheNetworkGame) {
    rig.terminal.key(ctrlP)
        .keys("ab")
        .then([&] { EXPECT_EQ(rig.text(45, 10, 3), "**\xDB"); })
        .keys("c\r")
        .then([&] {
            EXPECT_EQ(rig.text(45, 10, 7), "***    ");
            EXPECT_EQ(rig.cell(45, 10).bg, 0);
        })
        .click(12, 5)  // two players
        .special(scan::f8);
    // F8 leads to the chain call, which the recording processes answer with an exception; until()
    // turns that into chained. The packet is on disk by then, so handedOver() can read it back.
    EXPECT_EQ(open(), Ended::chained);
    EXPECT_EQ(run.options.quickNetPassword, "ABC");
    EXPECT_EQ(handedOver().password, "ABC");
    // The comparison ends at -PORT because the number after it is drawn at random and is not this
    // test's concern.
    EXPECT_TRUE(handedOver().commandLine.starts_with("IPXSETUP -DEVPARM -NODES 2 -PORT"))
        << handedOver().commandLine;
    EXPECT_EQ(rig.processes->chains, std::vector<std::string>{"gamehop"});
}

// The second Ctrl+P is answered with Enter alone. That must clear the earlier ABC instead of
// keeping it, both on the screen, where seven blanks cover the whole field, and in the published
// packet.
TEST_F(QuickNetWait, AnEmptyEntryReplacesThePasswordWithNone) {
    rig.terminal.key(ctrlP).keys("abc\r").key(ctrlP).key("\r").then(
        [&] { EXPECT_EQ(rig.text(45, 10, 7), "       "); });
    rig.terminal.special(scan::f8);
    EXPECT_EQ(open(), Ended::chained);
    EXPECT_EQ(handedOver().password, "");
}

TEST_F(QuickNetWait, F4PicksEpisodeAndLevelThenSends) {
    // Replaces the single 0.5 set by the SessionRun constructor. The values are used up in order,
    // so one more draw before the episode would shift them: 0.9999 must land on episode 3 and 0.0
    // on level 1.
    rig.clock.randoms = {0.5, 0.9999, 0.0};  // socket, episode 3, level 1
    rig.terminal.special(scan::f4);
    EXPECT_EQ(open(), Ended::chained);
    // The leading blank and the skill behind it pin the whole option: without them -WARP 3 1 would
    // also match the start of a longer level number.
    EXPECT_NE(handedOver().commandLine.find(" -WARP 3 1 -SKILL 4"), std::string::npos);
    EXPECT_TRUE(handedOver().commandLine.starts_with("IPXSETUP "));
}

// After the switch to the modem link, F8 does nothing that ends the screen: it asks for another
// key, finds the script at its end and gives scriptDone. The second check shows that no packet was
// written on the way.
TEST_F(QuickNetWait, TheModemLinkDoesNotSendOverQuickNet) {
    rig.terminal.key("\x14").special(scan::f8);
    EXPECT_EQ(open(), Ended::scriptDone);
    EXPECT_FALSE(rig.has("QUICKNET.DAT"));
}

// Uses TEST without the fixture because two equal machines are needed. The master has to run to
// its end first, since the other machine's script expects the packet to be there on its first
// pass.
TEST(QuickNetBothMachines, LowerCasePasswordsTypedOnBothMachinesMatch) {
    Machine master, waiting;
    const fs::path share = master.rig.root / "share";
    fs::create_directories(share);
    for (Machine* m : {&master, &waiting}) {
        // Both environments map F: to the same host directory, so each machine goes through its
        // own drive lookup and still meets the one file. The path set next replaces the C: path
        // that would keep the two apart.
        m->rig.env.vars["FRAGDECK_DRIVE_F"] = share.string();
        m->run.settings.quickNetPath = "F:\\QUICKNET.DAT";
    }
    master.rig.terminal.key(ctrlP).keys("frag\r").special(scan::f8);
    EXPECT_EQ(master.open(), Ended::chained);
    // Reads the share through the host's file system, since rig.read looks in one machine's own
    // game directory. Binary mode keeps the line end as it was written.
    const auto shared = [&] {
        std::ifstream in(share / "QUICKNET.DAT", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Taken before the second machine runs, so the later comparison shows that joining left the
    // master's packet untouched.
    const std::string published = shared();

    waiting.rig.terminal.idle(1).idle(1).keys("frag\r");
    EXPECT_EQ(waiting.wait(), Ended::chained);
    EXPECT_EQ(shared(), published);
    const multiplayer::QuickNetPacket packet = multiplayer::parseQuickNetPacket(published);
    EXPECT_EQ(packet.password, "FRAG");
    // Both GameHops get the master's command and the one key of this game.
    EXPECT_TRUE(multiplayer::isGameKey(packet.gameKey)) << packet.gameKey;
    const platform::EnvironmentValues handed{{"FRAGDECK_HANDED_COMMAND", packet.commandLine},
                                             {"FRAGDECK_HANDED_KEY", packet.gameKey}};
    // Compares the complete set of handed values, so a value too many fails as well as a wrong or
    // absent one.
    EXPECT_EQ(master.rig.processes->handed, handed);
    EXPECT_EQ(waiting.rig.processes->handed, handed);
}

// Covers the whole wait in one script: 100 passes without a packet, a look at the window, then the
// packet and enough passes to notice it and hand over. The screen must leave 25 rows and a black
// background behind, and the log gets one line that ends in CR LF.
TEST_F(QuickNetWait, PollsWithTheSpinnerUntilThePacketAppearsThenHandsItBackUnchanged) {
    rig.terminal.idle(100)
        .then([&] {
            // Still waiting: the window, its lines and a spinner that has turned.
            EXPECT_EQ(rig.text(10, 12, 3), "\xDA\xC4\xC4");
            EXPECT_NE(rig.text(10).find(" QuickNet Play "), std::string::npos);
            EXPECT_EQ(rig.text(12, 20, 40), "Waiting for QuickNet master to configure");
            EXPECT_EQ(rig.text(13, 33, 14), "[ESC] to Abort");
            EXPECT_EQ(rig.cell(12, 20).bg, 4);
            // 100 passes of 5 ms: nine frames of 11 passes, from frame 1 to frame 2.
            EXPECT_EQ(rig.text(12, 62, 1), "\\");
            EXPECT_EQ(rig.text(50, 71, 10), "12-20-1994");
            rig.write("QUICKNET.DAT", packetLine(networkGame, "-NONE-"));
        })
        .idle(40);
    EXPECT_EQ(wait(), Ended::chained);
    // The waiting screen chains to the name in capitals, the configuration screen in small
    // letters; the recorder keeps the spelling, so the two tests expect different strings.
    EXPECT_EQ(rig.processes->chains, std::vector<std::string>{"GAMEHOP"});
    EXPECT_EQ(rig.read("QUICKNET.DAT"), packetLine(networkGame, "-NONE-"));
    EXPECT_EQ(log(), "JOHN joined play at 21:05:33\r\n");
    EXPECT_EQ(rig.console->screen().rows(), 25);
    EXPECT_EQ(rig.cell(1, 1).bg, 0);
}

// Stops the script in the pause so that the greeting is still on the screen. The 11 blanks, 22
// letters and 10 blanks fill columns 18 to 60, which covers the old waiting text in columns 20 to
// 59; without the blanks its ends would show beside the new words.
TEST_F(QuickNetWait, GetReadyAndTheGreetingOfATag) {
    owner.userName = "FRAG";
    rig.write("QUICKNET.DAT", packetLine(networkGame, "-NONE-"));
    rig.terminal.idle(1);  // the pause then finds the script at its end
    EXPECT_EQ(wait(), Ended::scriptDone);
    EXPECT_EQ(rig.text(12, 18, 43),
              std::string(11, ' ') + "GET READY FOR DEATH!!!" + std::string(10, ' '));
    EXPECT_EQ(rig.text(13, 24, 32), "The FRAG master is in the house!");
}

// The packet can say no password in two ways, the word -NONE- or an empty field. No key is
// scripted after the two waits, so a prompt would run out of input and give scriptDone instead of
// chained.
TEST_F(QuickNetWait, NoPasswordOrAnEmptyOneStartsWithoutAPrompt) {
    for (const std::string password : {"-NONE-", ""}) {
        // Each spelling gets its own machine, since a finished run leaves a used script, a packet
        // file and a log behind.
        Machine t;
        t.packetWaiting(networkGame, password);
        EXPECT_EQ(t.wait(), Ended::chained) << password;  // no key was needed
        EXPECT_EQ(t.rig.read("QUICKNET.DAT"), packetLine(networkGame, password));
    }
}

// Makes three attempts: one letter too many, a wrong word ended with F10, and the right word in
// small letters. The prompt has to take the eighth letter: if it stopped at seven, secretxy would
// be cut to SECRETX and let in.
TEST_F(QuickNetWait, WrongAttemptsAreRefusedWithoutLimitUntilTheRightOne) {
    packetWaiting(networkGame, "SECRETX");
    // An ESC of an earlier input box (a main-menu edit) is not this prompt's.
    run.ui.escapePressed = true;
    rig.terminal
        .keys("secretxy")  // eight characters never match seven
        .then([&] {
            EXPECT_NE(rig.text(19).find("QuickNet Password Entry"), std::string::npos);
            EXPECT_EQ(rig.text(21, 20, 41), "This QuickNet game is password protected!");
            // Reads nine columns for eight stars, so the last one shows the place just behind a
            // full box.
            EXPECT_EQ(rig.text(23, 35, 9), "******** ");  // a full box shows no block
        })
        .key("\r")
        .then([&] { EXPECT_EQ(rig.text(24, 25, 30), "Incorrect Password! Try Again!"); })
        .keys("nope")
        .special(scan::f10)  // ends an attempt like Enter; the next still takes typing
        .keys("secretx\r");
    EXPECT_EQ(wait(), Ended::chained);
    EXPECT_EQ(rig.read("QUICKNET.DAT"), packetLine(networkGame, "SECRETX"));
    // The password goes nowhere but the packet.
    EXPECT_EQ(log().find("SECRET"), std::string::npos);
    EXPECT_EQ(rig.terminal.plainOutput.find("SECRET"), std::string::npos);
}

// One letter is already typed when ESC comes, so a partly filled box must not count as an attempt.
// The program ends instead of restarting, says goodbye on the plain output after going back to 25
// rows, and chains to nothing.
TEST_F(QuickNetWait, EscAtThePasswordEndsTheProgramWithTheName) {
    packetWaiting(networkGame, "PW");
    rig.terminal.keys("p").key(esc);
    EXPECT_EQ(wait(), Ended::exited);
    EXPECT_EQ(rig.console->screen().rows(), 25);
    EXPECT_NE(rig.terminal.plainOutput.find("Password entry aborted... Bye, Bye JOHN\n"),
              std::string::npos)
        << rig.terminal.plainOutput;
    EXPECT_TRUE(rig.processes->chains.empty());
}

// ESC means something else here than at the password prompt: during the wait it restarts the
// program, there it ends it.
TEST_F(QuickNetWait, EscWhilePollingRestarts) {
    rig.terminal.idle(5).key(esc);
    EXPECT_EQ(wait(), Ended::restarted);
}

// A directory under the log's name makes it impossible to append to the log. The player must still
// get into the game, with the skipped log mentioned on the plain output and the packet left as it
// was.
TEST_F(QuickNetWait, APlantedSessionLogStopsNoPlayerFromJoining) {
    fs::create_directory(rig.gameDir / "DOOM.LOG");
    packetWaiting(networkGame, "");
    EXPECT_EQ(wait(), Ended::chained);
    EXPECT_NE(rig.terminal.plainOutput.find(std::string(settings::sessionLogSkipped) + "\n"),
              std::string::npos)
        << rig.terminal.plainOutput;
    EXPECT_EQ(rig.read("QUICKNET.DAT"), packetLine(networkGame, ""));
}

// The log path is still set from the SessionRun constructor, so it is the marker in
// commonDirectory alone that has to keep the join line from being written.
TEST_F(QuickNetWait, NoJoinLineWhileTheCommonDirectoryIsNotAvailable) {
    run.settings.commonDirectory = std::string(settings::notAvailable);
    packetWaiting(networkGame, "");
    EXPECT_EQ(wait(), Ended::chained);
    EXPECT_FALSE(rig.has("DOOM.LOG"));
}

TEST_F(QuickNetWait, JoinLineWithNameUnsetBeginsWithTheBlank) {
    owner.userName.clear();
    packetWaiting(networkGame, "");
    // The result is not looked at because the log line is the point; the join is logged before the
    // hand-over, so it is there to read afterwards.
    wait();
    EXPECT_EQ(log(), " joined play at 21:05:33\r\n");
}

// The file is stored in capitals and named in small letters in the packet, so the check for
// add-ons has to ignore case as DOS names do.
TEST_F(QuickNetWait, AddOnFilesOfTheGameDirectoryAreAccepted) {
    rig.write("HANGAR2.WAD", "PWAD");
    packetWaiting(networkGame + " -RESPAWN -FILE hangar2.wad", "");
    EXPECT_EQ(wait(), Ended::chained);
}

// Each case plants one file and names the refusal expected on row 12. A refused packet must lead
// to a restart after a key, with no program run, no join line and the file left in place.
TEST_F(QuickNetWait, PacketsAnyoneCouldPlantAreRefusedAndNothingRuns) {
    const fs::path outside = rig.root / "elsewhere.dat";
    // The plant step is a std::function because the link case captures the path of its target,
    // which a plain function pointer could not hold.
    const struct {
        const char* what;
        std::function<void(Rig&)> plant;
        std::string line;
    } cases[]{
        {"not the game",
         [](Rig& r) { r.write("QUICKNET.DAT", packetLine("sh -c reboot", "-NONE-")); },
         "Refused: not one of the game's network commands"},
        {"a single-player launch",
         [](Rig& r) {
             r.write("QUICKNET.DAT", packetLine("DOOM -DEVPARM -WARP 1 1 -SKILL 4", "-NONE-"));
         },
         "Refused: not one of the game's network commands"},
        {"a damaged game key",
         [](Rig& r) { r.write("QUICKNET.DAT", packetLine(networkGame, "", "NOT-A-KEY")); },
         "Refused: the game key is damaged"},
        {"an add-on this machine lacks",
         [](Rig& r) { r.write("QUICKNET.DAT", packetLine(networkGame + " -FILE X.WAD", "")); },
         "Refused: add-on file X.WAD not found here"},
        {"a link",
         [&](Rig& r) {
             // The target holds a packet that would be accepted if it lay there as a plain file,
             // so the refusal can come only from the link.
             std::ofstream(outside) << packetLine(networkGame, "");
             fs::create_symlink(outside, r.gameDir / "QUICKNET.DAT");
         },
         "Refused: QUICKNET.DAT is not a plain file"},
        {"2 GB of nothing",
         [](Rig& r) {
             r.write("QUICKNET.DAT", "");
             // Grows the empty file to two billion bytes without writing them, so the test stays
             // quick where the file system stores such holes without using space.
             fs::resize_file(r.gameDir / "QUICKNET.DAT", 2'000'000'000);
         },
         "Refused: QUICKNET.DAT is too long to be a packet"},
        {"half a packet for good",
         [](Rig& r) { r.write("QUICKNET.DAT", "\"IPXSETUP -DEVPARM -NOD"); },
         "Refused: QUICKNET.DAT is damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Machine t;
        c.plant(t.rig);
        // symlink_status describes the entry itself, whereas status would follow the link and
        // report its target. A link replaced by a plain file would therefore be noticed in the
        // comparison at the end.
        const auto before = fs::symlink_status(t.rig.gameDir / "QUICKNET.DAT").type();
        // The damaged packet is read again for three seconds (600 passes) first.
        t.rig.terminal.idle(1).idle(1).idle(700).then([&] {
            EXPECT_NE(t.rig.text(12).find(c.line), std::string::npos) << t.rig.text(12);
            EXPECT_NE(t.rig.text(13).find("Nothing was run. Press a key to restart FragDeck"),
                      std::string::npos);
        });
        t.rig.terminal.key("x");
        EXPECT_EQ(t.wait(), Ended::restarted);
        EXPECT_TRUE(t.rig.processes->chains.empty());
        // Checks the second way to start a program as well: chains holds the hand-overs, commands
        // the programs run in between.
        EXPECT_TRUE(t.rig.processes->commands.empty());
        EXPECT_FALSE(t.rig.has("DOOM.LOG"));
        // Nothing was written back: the planted file stands as it was.
        EXPECT_EQ(fs::symlink_status(t.rig.gameDir / "QUICKNET.DAT").type(), before);
        // The target lies in the fixture's own directory, which all cases share, so it is cleared
        // after each one. For cases that made none, remove just returns false.
        fs::remove(outside);
    }
}

// The file first breaks off inside the password field. The 30 passes, 150 ms, stay well within the
// three seconds for which a damaged packet is read again, so the complete line arrives in time.
// Taking the fragment as it stood would make pw the wrong answer.
TEST_F(QuickNetWait, APacketStillBeingWrittenIsReadOnceWhole) {
    rig.write("QUICKNET.DAT", "\"" + networkGame + "\",\"P");
    rig.terminal.idle(1).idle(1).idle(30).then(
        [&] { rig.write("QUICKNET.DAT", packetLine(networkGame, "PW")); });
    rig.terminal.idle(30).keys("pw\r");
    EXPECT_EQ(wait(), Ended::chained);
    EXPECT_EQ(rig.read("QUICKNET.DAT"), packetLine(networkGame, "PW"));
}

// The packet is seen on the first pass and deleted before the pause is over. The screen must go
// back to its waiting text and carry on; the log with a single line shows that the vanished packet
// was not counted as a join.
TEST_F(QuickNetWait, APacketGoneBeforeItIsReadIsWaitedForAgain) {
    rig.write("QUICKNET.DAT", packetLine(networkGame, ""));
    rig.terminal.idle(1).then([&] { fs::remove(rig.gameDir / "QUICKNET.DAT"); }).idle(1);
    rig.terminal.idle(20).then([&] {
        EXPECT_EQ(rig.text(12, 20, 40), "Waiting for QuickNet master to configure");
        rig.write("QUICKNET.DAT", packetLine(networkGame, ""));
    });
    rig.terminal.idle(40);
    EXPECT_EQ(wait(), Ended::chained);
    EXPECT_EQ(log(), "JOHN joined play at 21:05:33\r\n");  // joined once
}

// A directory that is gone must not look like a packet that has not come yet. The screen is called
// directly because until() has no branch for platform::Failure; if the wait went on, the end of
// the script would leave the test as an uncaught exception and fail it.
TEST_F(QuickNetWait, ALostCommonDirectoryIsAFailureNotAnEndlessWait) {
    const fs::path share = rig.mapDrive('F');
    run.settings.quickNetPath = "F:\\QUICKNET.DAT";
    rig.terminal.idle(20).then([&] { fs::remove_all(share); }).idle(20);
    try {
        waitScreen(run);
        FAIL() << "the screen returned";
    } catch (const platform::Failure& f) {
        EXPECT_EQ(f.number, platform::pathNotFound);
    }
}

// Files that count the waiting screen's directory searches and note when each
// one first found the packet.
struct CountingFiles : platform::DosFiles {
    // Keeps a reference to the clock, which therefore has to outlive this object. It is the rig's
    // clock, so the times noted are those of the scripted passes and not of the host.
    CountingFiles(const platform::Environment& env, fs::path dir, platform::Clock& clock)
        : DosFiles(env, std::move(dir)), clock(clock) {}
    // Counts each search before passing it on, found or not. The time is noted for the first hit
    // only; later searches that find the packet again must not move it.
    platform::EntryKind search(std::string_view dosPath) const override {
        ++searches;
        const platform::EntryKind kind = DosFiles::search(dosPath);
        if (kind != platform::EntryKind::none && !seenAt) seenAt = clock.steadyTime();
        return kind;
    }
    platform::Clock& clock;
    // The counters are mutable because search is const in the base class and the override has to
    // match.
    mutable int searches = 0;
    mutable std::optional<std::chrono::milliseconds> seenAt;
};

// Puts the services together by hand, because SessionRun would use the rig's own files and the
// searches could not be counted. The recorder of processes is built on the same counting files.
TEST(QuickNetWaitPace, AtMostTwentySearchesASecondAndAPacketSeenWithinAHundredMs) {
    platform::testing::Rig rig;
    CountingFiles files(rig.env, rig.gameDir, rig.clock);
    platform::testing::RecordingProcesses processes(files);
    platform::Services services{*rig.console, rig.clock, rig.env,        files,
                                processes,    rig.modem, rig.randomBytes};
    app::RunState state(services, {"NAME"});
    state.settings.quickNetPath = "C:\\QUICKNET.DAT";
    rig.console->selectRows(50);

    std::chrono::milliseconds writtenAt{};
    rig.terminal.idle(1000).then([&] {
        // Five seconds of passes.
        EXPECT_LE(files.searches, 5 * 20 + 1);
        // The lower bound keeps the limit from being met by hardly searching at all: ten a second
        // fits the 100 ms within which a packet has to be seen.
        EXPECT_GE(files.searches, 5 * 10);
        rig.write("QUICKNET.DAT", packetLine(networkGame, ""));
        writtenAt = rig.clock.steadyTime();
    });
    rig.terminal.idle(100);
    // Catches only the hand-over. If the packet were not noticed within the last 100 passes, the
    // end of the script would escape from here and fail the test.
    try {
        waitScreen(state.session);
    } catch (const platform::testing::ChainRecorded&) {
    }
    // ASSERT leaves the test at once when there is no time, since the next line reads the
    // optional's value.
    ASSERT_TRUE(files.seenAt);
    EXPECT_LE(*files.seenAt - writtenAt, std::chrono::milliseconds(100));
}

}  // namespace
