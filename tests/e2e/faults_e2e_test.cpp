// Faults with the real programs: a full disk, read-only directories, a common
// directory that goes, a missing or silent modem, a packet that goes or is torn,
// ending signals on every screen, a game that crashes or is missing, and an
// engine that is not installed. Each case ends with the data files as they were
// and the terminal restored.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fault_support.h"
#include "tmux_session.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string fragdeck = (binDir() / "fragdeck").string();

// The same name and init string as in settingsOnF, so the current modem is also an entry of the
// list.
const std::string modemList = "US ROBOTICS SPORTSTER 14.4K\r\nAT&K0&M0&H0&N6&B0&I0&R1\r\n";

// A game directory with its data files in place, the common directory F: beside it.
struct Player : PlayerOnShare {
    Player() { dir.write("MODEM.DAT", modemList); }
};

// Keys from the main menu to the save (or write) that is to fail.
using Steps = std::function<void(const TmuxSession&)>;

// A fixed pause, not a wait for text, gives the edit box time to open; a key typed too early could
// go to the menu instead. Enter then brings on the save that the test wants to fail.
void editSetting(const TmuxSession& s, const std::string& key) {
    s.sendKeys({key});
    std::this_thread::sleep_for(300ms);
    s.type("1");
    s.sendKeys({"Enter"});
}

// F10 goes out once the configuration screen shows, so the main menu cannot receive it. A failed
// ASSERT_TRUE returns from this helper alone; the calling test runs on and has to notice by its
// own checks.
void launch(const TmuxSession& s) {
    s.sendKeys({"F1"});
    ASSERT_TRUE(s.waitForText("[F9] Run SETUP")) << s.screen();
    s.sendKeys({"F10"});
}

// ---- a full disk ----

struct FullDisk {
    const char* name;
    bool commonFull;      // else the game directory is the full one
    const char* doomLog;  // DOOM.LOG in the common directory before, if any
    Steps steps;
    bool logMayGrow = false;  // the launch writes the log before the packet
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in place
// of its raw bytes.
void PrintTo(const FullDisk& c, std::ostream* out) {
    *out << c.name;
}

class DiskFull : public ::testing::TestWithParam<FullDisk> {};

TEST_P(DiskFull, EndsWithError61AndTheFilesAsTheyWere) {
    // Mounting needs privileges, so where it is refused the test is skipped and gives the reason,
    // rather than failing.
    if (const auto why = SmallDisk::unavailable()) GTEST_SKIP() << *why;
    const FullDisk& c = GetParam();
    Player p;
    // The log has to exist before the disk is laid over the directory: SmallDisk copies it in, so
    // it already holds its block when fill() takes the rest.
    if (c.doomLog) writeFile(p.share / "DOOM.LOG", c.doomLog);
    SmallDisk disk(c.commonFull ? p.share : p.dir.game(), c.commonFull ? "16k" : "64k");
    disk.fill();
    // Taken after fill(), so the filler stands in both snapshots and does not count as a
    // difference.
    const Snapshot game = snapshot(p.dir.game()), share = snapshot(p.share);

    {
        TmuxSession s(p.dir, watchingShell(shellQuote(fragdeck)), p.options());
        ASSERT_TRUE(s.waitForText("Current Modem : ")) << s.screen();
        c.steps(s);
        ASSERT_TRUE(endedRestored(s, p.dir, 1));
        EXPECT_THAT(s.screen(true), HasSubstr("An error has occured - Error# 61"));
        EXPECT_EQ(differences(game, snapshot(p.dir.game())), "");
        Snapshot after = snapshot(p.share);
        // The old log is put back into the new snapshot, so its growth goes unreported while a
        // partly written packet would still show as added.
        if (c.logMayGrow) after["DOOM.LOG"] = share.count("DOOM.LOG") ? share.at("DOOM.LOG") : "";
        EXPECT_EQ(differences(share, after), "");
    }
}

// DOOM.LOG of 4090 bytes: a record appended to it runs past its last block.
const std::string nearlyFullBlock(4090, 'L');

// The cases up to PwadIndex fill the game directory, the last two the common one. With 4096-byte
// blocks, the 12 bytes of Packet's old log leave 4084 free in its block, so the log record fits
// and the packet is the first write to fail. SessionLog's 4090 bytes leave 6, so a longer record
// fails before any packet is written.
INSTANTIATE_TEST_SUITE_P(
    Faults, DiskFull,
    ::testing::Values(
        FullDisk{"F5Setting", false, nullptr, [](const TmuxSession& s) { editSetting(s, "F5"); }},
        FullDisk{"F6Setting", false, nullptr, [](const TmuxSession& s) { editSetting(s, "F6"); }},
        FullDisk{"F7Setting", false, nullptr, [](const TmuxSession& s) { editSetting(s, "F7"); }},
        FullDisk{"F8Setting", false, nullptr, [](const TmuxSession& s) { editSetting(s, "F8"); }},
        FullDisk{"F9Setting", false, nullptr, [](const TmuxSession& s) { editSetting(s, "F9"); }},
        FullDisk{"ModemListInsert", false, nullptr,
                 [](const TmuxSession& s) {
                     // IC is tmux's name for the Insert key. Each prompt is awaited before typing,
                     // so that the text lands in the right field.
                     s.sendKeys({"IC"});
                     ASSERT_TRUE(s.waitForText("Enter Modem Name")) << s.screen();
                     s.type("NEW MODEM");
                     s.sendKeys({"Enter"});
                     ASSERT_TRUE(s.waitForText("Enter Modem Init String")) << s.screen();
                     s.type("ATZ");
                     s.sendKeys({"Enter"});
                 }},
        FullDisk{"PwadIndex", false, nullptr,
                 [](const TmuxSession& s) {
                     s.sendKeys({"F1"});
                     ASSERT_TRUE(s.waitForText("[F9] Run SETUP")) << s.screen();
                     // C-w is tmux's notation for Ctrl+W. The index is written after the
                     // description is entered, which makes Enter the step that meets the full
                     // disk.
                     s.sendKeys({"C-w"});
                     ASSERT_TRUE(s.waitForText("PWAD Info")) << s.screen();
                     s.sendKeys({"F1"});
                     ASSERT_TRUE(s.waitForText("Enter Description")) << s.screen();
                     s.type("a level");
                     s.sendKeys({"Enter"});
                 }},
        FullDisk{"Packet", true, "old record\r\n", launch, true},
        FullDisk{"SessionLog", true, nearlyFullBlock.c_str(), launch}),
    [](const ::testing::TestParamInfo<FullDisk>& info) { return std::string(info.param.name); });

// ---- read-only directories ----

TEST(Faults, ReadOnlyGameOrCommonDirectoryEndsWithError70AndChangesNothing) {
    if (const auto why = SmallDisk::unavailable()) GTEST_SKIP() << *why;
    struct Case {
        const char* what;
        bool common;
        Steps steps;
    };
    const std::vector<Case> cases{
        {"settings in a read-only game directory", false,
         [](const TmuxSession& s) { editSetting(s, "F7"); }},
        {"launch into a read-only common directory", true, launch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Player p;
        // 1m leaves ample room, so a write is stopped by the read-only flag and not by a full
        // disk, which would give error 61. A read-only mount holds for root too, unlike permission
        // bits.
        SmallDisk disk(c.common ? p.share : p.dir.game(), "1m");
        // This comes after the constructor because SmallDisk copies the directory's content into
        // the mount, which needs it writable.
        disk.setReadOnly(true);
        const Snapshot game = snapshot(p.dir.game()), share = snapshot(p.share);
        {
            TmuxSession s(p.dir, watchingShell(shellQuote(fragdeck)), p.options());
            ASSERT_TRUE(s.waitForText("Current Modem : ")) << s.screen();
            c.steps(s);
            ASSERT_TRUE(endedRestored(s, p.dir, 1));
            EXPECT_THAT(s.screen(true), HasSubstr("An error has occured - Error# 70"));
        }
        EXPECT_EQ(differences(game, snapshot(p.dir.game())), "");
        EXPECT_EQ(differences(share, snapshot(p.share)), "");
        disk.setReadOnly(false);
    }
}

// ---- the common directory goes while a machine waits ----

TEST(Faults, CommonDirectoryRemovedWhileWaitingEndsWithError76) {
    Player p;
    const Snapshot game = snapshot(p.dir.game());
    TmuxSession s(p.dir, watchingShell(shellQuote(fragdeck)), p.options());
    ASSERT_TRUE(s.waitForText("Current Modem : ")) << s.screen();
    s.sendKeys({"F3"});
    ASSERT_TRUE(s.waitForText("Waiting for QuickNet master to configure")) << s.screen();
    // The directory goes once the waiting screen is up, so the start still reached it and the
    // error comes out of the wait itself. Removing it earlier would test the start instead.
    fs::remove_all(p.share);
    ASSERT_TRUE(endedRestored(s, p.dir, 1));
    EXPECT_THAT(s.screen(true), HasSubstr("An error has occured - Error# 76"));
    EXPECT_EQ(differences(game, snapshot(p.dir.game())), "");
}

// ---- the serial line ----

TEST(Faults, MissingComPortOnBothQuickModemScreensSaysSoAndGoesBackToTheMenu) {
    struct Case {
        const char* what;
        Steps steps;
        int row;
    };
    const std::vector<Case> cases{
        {"answering (F4)", [](const TmuxSession& s) { s.sendKeys({"F4"}); }, 27},
        {"calling (F8 in modem mode)",
         [](const TmuxSession& s) {
             s.sendKeys({"F1"});
             ASSERT_TRUE(s.waitForText("[F9] Run SETUP")) << s.screen();
             // Ctrl+T switches the screen to modem mode; the changed F8 label is awaited so that
             // F8 does not arrive while the network mode still holds.
             s.sendKeys({"C-t"});
             ASSERT_TRUE(s.waitForText("[F8] Send QuickModem Info")) << s.screen();
             s.sendKeys({"F8"});
         },
         12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Player p;
        const Snapshot game = snapshot(p.dir.game());
        // FRAGDECK_COM2 maps the port to a path that nothing creates, so the open fails. The
        // program is expected to live on, so no watching shell is needed.
        TmuxSession s(p.dir, TmuxSession::execProgram(fragdeck),
                      p.options({{"FRAGDECK_COM2", (p.dir.root() / "no-modem").string()}}));
        ASSERT_TRUE(s.waitForText("Current Modem : ")) << s.screen();
        c.steps(s);
        ASSERT_TRUE(s.waitForText("COM2: cannot be opened")) << s.screen();
        // The restart after the message: the menu again, nothing written.
        ASSERT_TRUE(s.waitForTextGone("COM2: cannot be opened", 10s)) << s.screen();
        ASSERT_TRUE(s.waitForText("[F1]  Setup DOOM for Play")) << s.screen();
        EXPECT_FALSE(p.dir.exists("LASTCMD.TXT"));
        EXPECT_EQ(differences(game, snapshot(p.dir.game())), "");
    }
}

// A modem that answers OK to every command line.
void answerOk(FakeModem& modem, const std::string& line) {
    // The line comes without its carriage return. "ATS0=1" gets an OK, while data that does not
    // begin with AT, such as handshake text, gets no answer.
    if (line.starts_with("AT")) modem.send("\r\nOK\r\n");
}

TEST(Faults, ModemThatGoesSilentAfterConnectLeavesTheScreenWaitingUntilEsc) {
    Player p;
    // The OK goes out before the ring and the connect line, so the program sees its command
    // accepted first and the call second.
    FakeModem modem(p.dir.root() / "modem", [](FakeModem& m, const std::string& line) {
        answerOk(m, line);
        // Picks up at once, then says nothing more.
        if (line == "ATS0=1") m.send("RING\r\nCONNECT 9600\r\n");
    });
    TmuxSession s(p.dir, watchingShell(shellQuote(fragdeck)),
                  p.options({{"FRAGDECK_COM2", modem.line().string()}}));
    ASSERT_TRUE(s.waitForText("Current Modem : ")) << s.screen();
    s.sendKeys({"F4"});
    ASSERT_TRUE(s.waitForText("Established connection")) << s.screen();
    // A second of silence from the modem gives the screen a chance to give up by itself; the key
    // after it has to find the program still waiting.
    std::this_thread::sleep_for(1s);
    s.sendKeys({"Escape"});
    ASSERT_TRUE(s.waitForText("[F1]  Setup DOOM for Play")) << s.screen();
    // The escape to command mode, then the hang-up string.
    EXPECT_TRUE(waitUntil([&] { return modem.received().find("ATZH0\r") != std::string::npos; }))
        << modem.received();
    EXPECT_FALSE(p.dir.exists("LASTCMD.TXT"));
    // The first Escape dropped the call and led back to the menu; this one leaves the program from
    // there, which must end with status 0.
    s.sendKeys({"Escape"});
    EXPECT_TRUE(endedRestored(s, p.dir, 0));
}

TEST(Faults, ModemUnpluggedMidHandshakeEndsCleanly) {
    Player p;
    std::atomic<bool> connected{false};
    FakeModem modem(p.dir.root() / "modem", [&](FakeModem& m, const std::string& line) {
        answerOk(m, line);
        if (line == "ATS0=1") {
            // The identification follows the connect line directly, and nothing comes after it.
            // The program is therefore left in the middle of the handshake, which is where the
            // test pulls the line.
            m.send("RING\r\nCONNECT 9600\r\n--!FRDKINIT!--\r");
            connected = true;
        }
    });
    const Snapshot game = snapshot(p.dir.game());
    TmuxSession s(p.dir, watchingShell(shellQuote(fragdeck)),
                  p.options({{"FRAGDECK_COM2", modem.line().string()}}));
    ASSERT_TRUE(s.waitForText("Current Modem : ")) << s.screen();
    s.sendKeys({"F4"});
    ASSERT_TRUE(s.waitForText("Recieved FragDeck Identification")) << s.screen();
    // Waiting for the message above makes sure the identification was read; bytes still queued in
    // the terminal could be lost when its master side closes.
    modem.unplug();
    // A line that has gone cannot be waited on: the program ends, nothing ran.
    ASSERT_TRUE(endedRestored(s, p.dir));
    // endedRestored was given no status, so it accepts whatever the program ended with; this check
    // then rules out success alone.
    EXPECT_THAT(s.screen(true), Not(HasSubstr("EXITED 0")));
    EXPECT_FALSE(p.dir.exists("LASTCMD.TXT"));
    EXPECT_EQ(differences(game, snapshot(p.dir.game())), "");
}

// ---- the packet goes away or is torn ----

const std::string networkGame = "IPXSETUP -DEVPARM -NODES 2 -PORT 4242 -WARP 1 1 -SKILL 4";

// The program announces a packet before it reads it, and the test works in that gap: the file goes
// after the announcement, so the read finds nothing. The program has to return to waiting, neither
// ending nor starting a game.
TEST(Faults, PacketRemovedBeforeItIsReadIsWaitedForAgain) {
    Player p;
    TmuxSession s(p.dir, TmuxSession::execProgram(fragdeck), p.options());
    ASSERT_TRUE(s.waitForText("Current Modem : ")) << s.screen();
    s.sendKeys({"F3"});
    ASSERT_TRUE(s.waitForText("Waiting for QuickNet master to configure")) << s.screen();
    writeFile(p.share / "QUICKNET.DAT", "\"" + networkGame + "\",\"-NONE-\"\r\n");
    ASSERT_TRUE(s.waitForText("GET READY FOR DEATH!!!")) << s.screen();
    // Within the pause of at least a second, another machine's start deletes it.
    fs::remove(p.share / "QUICKNET.DAT");
    ASSERT_TRUE(s.waitForText("Waiting for QuickNet master to configure", 10s)) << s.screen();
    EXPECT_FALSE(p.dir.exists("LASTCMD.TXT"));
    EXPECT_FALSE(fs::exists(p.share / "QUICKNET.DAT"));
}

TEST(Faults, TornPacketIsReadOnlyWhenWholeAndRefusedWhenItStaysTorn) {
    for (const bool completed : {true, false}) {
        SCOPED_TRACE(completed ? "completed later" : "stays torn");
        // Both passes get a fresh player; otherwise the LASTCMD.TXT of the completed pass would
        // spoil the check that the torn one started nothing.
        Player p;
        TmuxSession s(p.dir, TmuxSession::execProgram(fragdeck), p.options());
        ASSERT_TRUE(s.waitForText("Current Modem : ")) << s.screen();
        s.sendKeys({"F3"});
        ASSERT_TRUE(s.waitForText("Waiting for QuickNet master to configure")) << s.screen();
        // Cut before LAB.WAD, this leaves a text that ends in "-FILE DEIM", with no closing quote,
        // second field or line end. Those gaps are what mark the packet as torn.
        const std::string whole = "\"" + networkGame + " -FILE DEIMLAB.WAD\",\"-NONE-\"\r\n";
        // Torn inside the add-on's name: read now it would ask for DEIM.
        writeFile(p.share / "QUICKNET.DAT", whole.substr(0, whole.find("LAB.WAD")));
        ASSERT_TRUE(s.waitForText("GET READY FOR DEATH!!!", 15s)) << s.screen();
        if (completed) {
            // The pause lasts 1 to 5 s and the reader then waits up to 3 s for a
            // torn packet to become whole: completed 1.5 s after the screen says
            // so, it is read torn first after the shortest pause and found whole
            // within the patience, with room for a slow screen capture.
            std::this_thread::sleep_for(1500ms);
            // Append mode adds the missing tail behind the bytes already there. The stream is a
            // temporary, so it is flushed and closed at the end of the statement, before the wait
            // below begins.
            std::ofstream(p.share / "QUICKNET.DAT", std::ios::binary | std::ios::app)
                << whole.substr(whole.find("LAB.WAD"));
            ASSERT_TRUE(s.waitForText("IPXSETUP stand-in", 20s)) << s.screen();
            // The stand-in shows its line before it records it.
            ASSERT_TRUE(waitUntil([&] { return p.dir.exists("LASTCMD.TXT"); })) << s.screen();
            // The full add-on name in the recorded line proves that the packet was read after its
            // completion and not in its torn state.
            EXPECT_EQ(p.dir.read("LASTCMD.TXT"), networkGame + " -FILE DEIMLAB.WAD\n");
        } else {
            // The limit of 30 s lies well above the longest pause of 5 s plus the 3 s of patience
            // for a torn packet.
            ASSERT_TRUE(s.waitForText("Refused: QUICKNET.DAT is damaged", 30s)) << s.screen();
            EXPECT_FALSE(p.dir.exists("LASTCMD.TXT"));
        }
    }
}

// ---- ending signals on every screen ----

struct SignalCase {
    const char* screen;
    int signo;
};
void PrintTo(const SignalCase& c, std::ostream* out) {
    *out << c.screen << " " << c.signo;
}

// Brings a fresh FragDeck to one of its screens.
void reach(const std::string& screen, const TmuxSession& s) {
    ASSERT_TRUE(s.waitForText("Current Modem : ")) << s.screen();
    // The branches down to EditBox are reached straight from the main menu. The remaining screens
    // lie behind the configuration screen, so they share the F1 step that follows them.
    if (screen == "MainMenu") return;
    if (screen == "QuickNetWait") {
        s.sendKeys({"F3"});
        ASSERT_TRUE(s.waitForText("Waiting for QuickNet master to configure")) << s.screen();
        return;
    }
    if (screen == "QuickModemWait") {
        s.sendKeys({"F4"});
        ASSERT_TRUE(s.waitForText("Waiting for QuickModem Packet")) << s.screen();
        return;
    }
    if (screen == "EditBox") {
        s.sendKeys({"F6"});
        std::this_thread::sleep_for(300ms);
        // The text is left without Enter, so the box holds an unfinished edit when the signal
        // comes; the test then checks that none of it reached the data files.
        s.type("AT");
        return;
    }
    s.sendKeys({"F1"});
    ASSERT_TRUE(s.waitForText("[F9] Run SETUP")) << s.screen();
    if (screen == "Configuration") return;
    if (screen == "PwadPicker") {
        s.sendKeys({"C-w"});
        ASSERT_TRUE(s.waitForText("PWAD Info")) << s.screen();
        return;
    }
    if (screen == "ExitQuestion") {
        s.sendKeys({"Escape"});
        ASSERT_TRUE(s.waitForText("Do you wish to exit ? (Y/N)")) << s.screen();
        return;
    }
    if (screen == "QuickModemDial") {
        s.sendKeys({"C-t"});
        ASSERT_TRUE(s.waitForText("[F8] Send QuickModem Info")) << s.screen();
        s.sendKeys({"F8"});
        // The test's modem answers OK but sends no connect line, so the dialling screen stays up
        // until the signal.
        ASSERT_TRUE(s.waitForText("Press [ESC] to abort connection attempt")) << s.screen();
        return;
    }
    s.sendKeys({"F10"});
    ASSERT_TRUE(s.waitForText("press a key to leave the stand-in")) << s.screen();
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitForText("Press any key to continue")) << s.screen();
}

class EndingSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(EndingSignal, EndsWith128PlusTheSignalAndRestoresTheTerminal) {
    Player p;
    const Snapshot game = snapshot(p.dir.game());
    // The modem answers everything OK and never rings.
    FakeModem modem(p.dir.root() / "modem", answerOk);
    TmuxSession s(p.dir, watchingShell(shellQuote(fragdeck)),
                  p.options({{"FRAGDECK_COM2", modem.line().string()}}));
    reach(GetParam().screen, s);
    // An ASSERT inside reach() returns from reach() only. Without this check the signal would be
    // sent while the program stands on some other screen, and the result would mislead.
    if (HasFatalFailure()) return;
    std::this_thread::sleep_for(200ms);
    // The pid was recorded before the exec, so the signal goes to the program and not to the shell
    // that watches it. The expected status is 128 plus the number: 143 for SIGTERM (15), 129 for
    // SIGHUP (1) and 130 for SIGINT (2).
    ASSERT_EQ(::kill(watchedPid(p.dir), GetParam().signo), 0);
    EXPECT_TRUE(endedRestored(s, p.dir, 128 + GetParam().signo));
    Snapshot after = snapshot(p.dir.game());
    // The game's own record of its start (the stand-in's) and the hand-over.
    after.erase("LASTCMD.TXT");
    EXPECT_EQ(differences(game, after), "");
}

// Nine screens with three signals each give 27 cases. The names have to be spelt as reach()
// compares them.
std::vector<SignalCase> signalCases() {
    std::vector<SignalCase> cases;
    for (const char* screen : {"MainMenu", "EditBox", "Configuration", "PwadPicker", "ExitQuestion",
                               "QuickNetWait", "QuickModemWait", "QuickModemDial", "GameHopPrompt"})
        for (const int signo : {SIGTERM, SIGHUP, SIGINT}) cases.push_back({screen, signo});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Faults, EndingSignal, ::testing::ValuesIn(signalCases()),
                         [](const ::testing::TestParamInfo<SignalCase>& info) {
                             // Joins screen and signal into a unique name such as
                             // "MainMenu_SIGTERM"; GoogleTest accepts just letters, digits and
                             // underscores here.
                             return std::string(info.param.screen) + "_" +
                                    (info.param.signo == SIGTERM  ? "SIGTERM"
                                     : info.param.signo == SIGHUP ? "SIGHUP"
                                                                  : "SIGINT");
                         });

// ---- the game crashes or is missing; the engine is not installed ----

TEST(Faults, GameThatCrashesOrIsMissingComesBackToTheMenu) {
    struct Case {
        const char* what;
        const char* program;  // the game directory's doom; none: removed
        const char* shown;
    };
    const std::vector<Case> cases{
        {"crashes with SIGSEGV", "#!/bin/sh\necho crashing\nkill -SEGV $$\n", "crashing"},
        {"missing", nullptr,
         "Bad command or file name\nGameHop looked for DOOM in the game directory ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Player p;
        if (c.program) {
            p.dir.write("doom", c.program);
        } else {
            p.dir.remove("doom");
        }
        // Taken after doom was replaced or removed, so that change belongs to the starting state
        // and only what the run leaves behind would show.
        const Snapshot game = snapshot(p.dir.game());
        TmuxSession s(p.dir, watchingShell(shellQuote(fragdeck)), p.options());
        ASSERT_TRUE(s.waitForText("Current Modem : ")) << s.screen();
        launch(s);
        // The prompt comes after the game's output, so once it shows, the crash text or the "Bad
        // command" message can be looked for without another wait.
        ASSERT_TRUE(s.waitForText("Press any key to continue")) << s.screen();
        EXPECT_THAT(s.screen(), HasSubstr(c.shown));
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitForText("[F1]  Setup DOOM for Play", 20s)) << s.screen();
        s.sendKeys({"Escape"});
        // The game's failure must not become the program's own status: back at the menu, Escape
        // still ends it with 0.
        ASSERT_TRUE(endedRestored(s, p.dir, 0));
        EXPECT_EQ(differences(game, snapshot(p.dir.game())), "");
        // The log has its line even though the game crashed or could not be found, so the record
        // does not depend on how the game ended.
        EXPECT_THAT(std::string(snapshot(p.share)["DOOM.LOG"]), HasSubstr("DOOM -DEVPARM"));
    }
}

TEST(Faults, DoomAdapterWithoutItsEngineNamesThePackages) {
    GameDir dir;
    const std::string adapter = (binDir() / "doom_adapter").string();
    // FRAGDECK_ENGINE names a path that does not exist in the new directory, and SDL's dummy video
    // driver needs no display. 2>&1 joins the error output to the captured text, so the message is
    // found whichever stream it went to.
    const auto ran = runProgram({"sh", "-c",
                                 "cd " + shellQuote(dir.game().string()) +
                                     " && SDL_VIDEODRIVER=dummy FRAGDECK_ENGINE=" +
                                     shellQuote((dir.root() / "no-engine").string()) + " " +
                                     shellQuote(adapter) + " -DEVPARM -WARP 1 1 -SKILL 4 2>&1"});
    EXPECT_NE(ran.status, 0);
    EXPECT_THAT(ran.output, HasSubstr("chocolate-doom"));
    EXPECT_THAT(ran.output, HasSubstr("apt-get install"));
}

}  // namespace
}  // namespace e2e
