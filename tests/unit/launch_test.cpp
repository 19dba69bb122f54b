/*
 * Runs whole launches against a rig of test doubles and checks what they leave behind: the
 * QUICKNET.DAT packet, the session log, the screen, and the command and key handed to GameHop. A
 * launch ends by chaining to another program, which the recording processes turn into a
 * ChainRecorded exception, so the tests catch that and then inspect the rig. Launch command,
 * options, marked files and game key live in the session state, and several tests launch
 * repeatedly to see what is carried over. Failed launches end in a platform::Failure instead.
 */
#include "session/launch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "app/run_state.h"
#include "multiplayer/hand_over.h"
#include "platform/failure.h"
#include "platform/testing/doubles.h"

using platform::testing::ChainRecorded;

namespace {

// The game key the rig's counting random bytes give the nth key made (from 0).
std::string nthKey(int n) {
    // Each key takes 16 bytes in a row from the counter, two hex digits a byte: key 0 is 00 to 0f,
    // key 2 starts at byte 32 and is 20 to 2f. The buffer holds two digits and the end mark, so
    // this works for n up to 15.
    std::string key;
    for (int b = 16 * n; b < 16 * (n + 1); ++b) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", b);
        key += hex;
    }
    return key;
}

// What a hand-over gives GameHop in its environment.
platform::EnvironmentValues handed(const std::string& command, const std::string& key = {}) {
    // The key entry is left out altogether when there is no key, so a comparison with this list
    // also proves that no empty key was handed over.
    platform::EnvironmentValues values{{"FRAGDECK_HANDED_COMMAND", command}};
    if (!key.empty()) values.emplace_back("FRAGDECK_HANDED_KEY", key);
    return values;
}

// The rig must stand before owner, and owner before state, because each is initialised from the
// one above it.
struct LaunchTest : ::testing::Test {
    platform::testing::Rig rig;
    app::RunState owner{*rig.services, {"NAME"}};
    session::Session& state = owner.session;

    void SetUp() override {
        state.settings.commonDirectory = "C:\\";
        state.settings.quickNetPath = "C:\\QUICKNET.DAT";
        state.settings.sessionLogPath = "C:\\DOOM.LOG";
        state.options.quickNetPassword = "-NONE-";
        owner.userName = "JOHN";
        // Starting with 50 rows makes the launch's change to 25 rows visible.
        rig.console->selectRows(50);
    }

    // Runs the launch and returns the program it chained to.
    std::string launch() {
        // Chaining never comes back to the caller, so the exception is the normal end here. A
        // plain return is reported as a failure, and the empty program name lets the test go on.
        try {
            session::launchGame(state);
        } catch (const ChainRecorded& chain) {
            return chain.program;
        }
        ADD_FAILURE() << "launchGame returned";
        return {};
    }

    void twoPlayersWithPwads() {
        state.options.playerCount = 2;
        state.options.networkSocket = 12345;
        state.options.episode = 2;
        state.options.startLevel = 3;
        state.options.skill = 3;
        state.options.monsterOption = 1;
        state.options.playType = 2;
        state.wads.wadNames[0] = "A.WAD";
        state.wads.wadNames[1] = "B.WAD";
        // The marked files must really exist, as the launch leaves out a marked name whose file is
        // gone.
        rig.write("A.WAD", "PWAD");
        rig.write("B.WAD", "PWAD");
        state.wads.wadMarked = {true, true};
        state.wads.wadCount = 2;
    }
};

TEST_F(LaunchTest, WritesPacketAppendsLogShowsCommandAndChains) {
    twoPlayersWithPwads();
    rig.write("DOOM.LOG", "earlier\r\n");
    EXPECT_EQ(launch(), "gamehop");

    const std::string full =
        "IPXSETUP -DEVPARM -NODES 2 -PORT 12345 -WARP 2 3 -SKILL 3 -RESPAWN -DEATHMATCH";
    // A network game that waiting players can pick up from its packet gets a key.
    EXPECT_EQ(rig.read("QUICKNET.DAT"),
              "\"" + full + " -FILE A.WAD B.WAD\",\"-NONE-\",\"" + nthKey(0) + "\"\r\n");
    // GameHop gets the same command and key as the packet, without the password.
    EXPECT_EQ(rig.processes->handed, handed(full + " -FILE A.WAD B.WAD", nthKey(0)));
    // The log's command line stops before the PWAD files.
    EXPECT_EQ(rig.read("DOOM.LOG"),
              "earlier\r\n"
              "-----------------------------\r\n"
              "DOOM Started on 12-20-1994 at 21:05:33\r\n" +
                  full +
                  "\r\n"
                  "Network Port      : 12345\r\n"
                  "Number of players : 2\r\n"
                  "Episode           : 2\r\n"
                  "Level             : 3\r\n"
                  "Episode           : 2\r\n"
                  "Type of Play      : DEATHMATCH\r\n"
                  "JOHN at console\r\n");
    // 25 rows, white on black, the command on the screen and on the normal screen.
    EXPECT_EQ(rig.console->screen().rows(), 25);
    const std::string shown = full + " -FILE A.WAD B.WAD";  // longer than a row: wraps onto row 2
    // The switches take 78 characters and the two files 18, 96 in all: row 1 is filled with 80 and
    // 16 go on row 2, followed by 64 blanks.
    const int rest = static_cast<int>(shown.size()) - 80;
    EXPECT_EQ(rig.text(1, 1, 80) + rig.text(2, 1, rest), shown);
    EXPECT_EQ(rig.text(2, rest + 1, 80 - rest),
              std::string(static_cast<std::size_t>(80 - rest), ' '));
    EXPECT_EQ(rig.cell(1, 1).fg, 15);
    EXPECT_EQ(rig.cell(1, 1).bg, 0);
    // On the normal screen the command is one unbroken line, not cut at 80 columns.
    EXPECT_NE(rig.terminal.plainOutput.find(full + " -FILE A.WAD B.WAD\n"), std::string::npos);
    EXPECT_EQ(rig.processes->chains, std::vector<std::string>{"gamehop"});
}

TEST_F(LaunchTest, AMarkedFileDeletedSinceTheListingDoesNotGoToTheGame) {
    twoPlayersWithPwads();
    // The file goes after it was marked, so its mark and name are still in the list when the
    // launch checks the disk.
    std::filesystem::remove(rig.gameDir / "A.WAD");
    launch();
    EXPECT_EQ(rig.read("QUICKNET.DAT"),
              "\"IPXSETUP -DEVPARM -NODES 2 -PORT 12345 -WARP 2 3 -SKILL 3 -RESPAWN -DEATHMATCH "
              "-FILE B.WAD\",\"-NONE-\",\"" +
                  nthKey(0) + "\"\r\n");
}

TEST_F(LaunchTest, NoLogWhileCommonDirectoryIsNotAvailable) {
    // The log path from SetUp is still set; the common directory alone decides that no log is
    // written.
    state.settings.commonDirectory = std::string(settings::notAvailable);
    EXPECT_EQ(launch(), "gamehop");
    EXPECT_FALSE(rig.has("DOOM.LOG"));
    // Single play has no key.
    EXPECT_EQ(rig.read("QUICKNET.DAT"), "\"DOOM -DEVPARM -WARP 1 1 -SKILL 4\",\"-NONE-\"\r\n");
    EXPECT_EQ(rig.processes->handed, handed("DOOM -DEVPARM -WARP 1 1 -SKILL 4"));
}

TEST_F(LaunchTest, APlantedSessionLogIsSkippedAndTheGameStarts) {
    const std::filesystem::path log = rig.gameDir / "DOOM.LOG";
    rig.write("VICTIM.TXT", "precious");
    // Three things that can stand where the log belongs without being a regular file: a link to
    // another file, a directory and a named pipe. In each case the launch must go on, and it must
    // not wait for a reader on the pipe.
    const std::function<void()> plants[] = {
        [&] { std::filesystem::create_symlink(rig.gameDir / "VICTIM.TXT", log); },
        [&] { std::filesystem::create_directory(log); },
        [&] { ASSERT_EQ(::mkfifo(log.c_str(), 0666), 0); },
    };
    for (const auto& plant : plants) {
        plant();
        rig.processes->chains.clear();
        EXPECT_EQ(launch(), "gamehop");
        // The notice fills row 1 padded to 80 columns, which moves the command down to row 2. The
        // padding needs a notice of at most 80 characters.
        EXPECT_EQ(rig.text(1), std::string(settings::sessionLogSkipped) +
                                   std::string(80 - settings::sessionLogSkipped.size(), ' '));
        EXPECT_EQ(rig.text(2, 1, 32), "DOOM -DEVPARM -WARP 1 1 -SKILL 4");
        EXPECT_EQ(rig.read("QUICKNET.DAT"), "\"DOOM -DEVPARM -WARP 1 1 -SKILL 4\",\"-NONE-\"\r\n");
        EXPECT_EQ(rig.read("VICTIM.TXT"), "precious");
        // For the link this removes the link itself and not VICTIM.TXT, and it clears the path for
        // the next plant.
        std::filesystem::remove(log);
    }
}

TEST_F(LaunchTest, QuickNetCommandIsKeptAndDemoCommandRebuilt) {
    twoPlayersWithPwads();
    // Nodes 3 and port 77 differ from the options' 2 and 12345, so the packet shows which source
    // was used. The kept command still gets the marked files, but no key is made for it.
    state.launchCommand = "IPXSETUP -DEVPARM -NODES 3 -PORT 77 -WARP 1 1 -SKILL 4";
    launch();
    EXPECT_EQ(rig.read("QUICKNET.DAT"),
              "\"IPXSETUP -DEVPARM -NODES 3 -PORT 77 -WARP 1 1 -SKILL 4 -FILE A.WAD "
              "B.WAD\",\"-NONE-\"\r\n");

    // A command that begins with DOOM is not kept: the launch builds a new one from the options,
    // so -PLAYDEMO is gone from the packet.
    state.launchCommand = "DOOM -DEVPARM -PLAYDEMO DEMO1";
    state.options = {};
    // Resetting the options has also dropped the password from SetUp, so it is set again.
    state.options.quickNetPassword = "SECRET";
    state.wads = {};
    launch();
    EXPECT_EQ(rig.read("QUICKNET.DAT"), "\"DOOM -DEVPARM -WARP 1 1 -SKILL 4\",\"SECRET\"\r\n");
    // "ipx" in lower case is not the QuickNet send's.
    state.launchCommand = "ipxsetup";
    launch();
    EXPECT_EQ(rig.read("QUICKNET.DAT"), "\"DOOM -DEVPARM -WARP 1 1 -SKILL 4\",\"SECRET\"\r\n");
}

TEST_F(LaunchTest, ConsoleLineWithNameUnset) {
    owner.userName.clear();
    launch();
    const std::string log = rig.read("DOOM.LOG");
    EXPECT_TRUE(log.ends_with("Episode           : 1\r\n at console\r\n")) << log;
}

TEST_F(LaunchTest, HandOverUsesTheCallersSpellingAndPasswordAndUsesTheCommandUp) {
    state.launchCommand = "SERSETUP -DEVPARM -WARP 1 1 -SKILL 4 -COM 2";
    try {
        // This goes straight to the last step of a launch: no log is written, and the empty
        // password passed in is used instead of the "-NONE-" in the options.
        session::handOverLaunchCommand(state, "", "GAMEHOP");
    } catch (const ChainRecorded& chain) {
        EXPECT_EQ(chain.program, "GAMEHOP");
    }
    EXPECT_EQ(rig.read("QUICKNET.DAT"), "\"SERSETUP -DEVPARM -WARP 1 1 -SKILL 4 -COM 2\",\"\"\r\n");
    EXPECT_FALSE(rig.has("DOOM.LOG"));
    // The command is cleared even though the hand-over ended in an exception; otherwise a later
    // launch could find it again.
    EXPECT_EQ(state.launchCommand, "");
}

// Runs the launch with GameHop missing; the failure number it ended with.
int failedLaunch(session::Session& state, void (*launch)(session::Session&)) {
    // The function pointer lets the same check run for launchGame and sendQuickNetGame. Only a
    // Failure is expected; 0 is returned if the launch comes back normally.
    try {
        launch(state);
    } catch (const platform::Failure& f) {
        return f.number;
    }
    ADD_FAILURE() << "the launch did not fail";
    return 0;
}

TEST_F(LaunchTest, AFailedHandOverLeavesNoPacketAndNoCommandForTheNextLaunch) {
    // With no chain targets the double cannot find GameHop, and the chain fails with fileNotFound.
    rig.processes->chainTargets.clear();
    twoPlayersWithPwads();
    state.wads.wadMarked = {true, false};
    EXPECT_EQ(failedLaunch(state, session::sendQuickNetGame), platform::fileNotFound);
    // No waiting player may pick up a game that never starts.
    EXPECT_FALSE(rig.has("QUICKNET.DAT"));
    EXPECT_EQ(state.launchCommand, "");

    // The next attempt, with new choices, builds its own command, the files added once.
    state.options.networkSocket = 999;
    state.options.episode = 3;
    EXPECT_EQ(failedLaunch(state, session::launchGame), platform::fileNotFound);
    EXPECT_FALSE(rig.has("QUICKNET.DAT"));
    rig.processes->chainTargets = {"gamehop"};
    // The two failed attempts used up keys 0 and 1, so the packet of this one carries nthKey(2).
    launch();
    // Each attempt made a key of its own.
    EXPECT_EQ(rig.read("QUICKNET.DAT"),
              "\"IPXSETUP -DEVPARM -NODES 2 -PORT 999 -WARP 3 3 -SKILL 3 -RESPAWN -DEATHMATCH "
              "-FILE A.WAD\",\"-NONE-\",\"" +
                  nthKey(2) + "\"\r\n");
    // The key is used up along with the launch, so a later game cannot inherit it.
    EXPECT_EQ(state.gameKey, "");
}

// Files that remember every whole-file write, in order.
struct RecordingFiles : platform::DosFiles {
    using DosFiles::DosFiles;
    // The content is copied before the real write, so the list keeps earlier versions that the
    // file on disk no longer shows. The method is const, hence the mutable list.
    void replaceText(std::string_view dosPath, std::string_view content) const override {
        replaced.emplace_back(content);
        DosFiles::replaceText(dosPath, content);
    }
    mutable std::vector<std::string> replaced;
};

TEST_F(LaunchTest, QuickNetSendPublishesWithoutPwadsThenLaunchesWithThem) {
    RecordingFiles files(rig.env, rig.gameDir);
    // These processes take the place of the rig's, so chains and handed values are read from here
    // and not from rig.processes.
    platform::testing::RecordingProcesses processes(files);
    platform::Services services{*rig.console, rig.clock, rig.env,        files,
                                processes,    rig.modem, rig.randomBytes};
    // A second run state is needed because the fixture's owner was built on the rig's own
    // services. Settings and options are copied over before the network values are set.
    app::RunState master(services, {"NAME"});
    master.settings = state.settings;
    master.session.options = state.options;
    master.session.options.playerCount = 2;
    master.session.options.networkSocket = 12345;
    master.session.options.quickNetPassword = "SECRET";
    rig.write("A.WAD", "PWAD");  // a marked file goes to the game only while it is there
    master.wads.wadNames[0] = "A.WAD";
    master.wads.wadMarked = {true};
    master.wads.wadCount = 1;
    try {
        session::sendQuickNetGame(master.session);
    } catch (const ChainRecorded&) {
    }
    const std::string command = "IPXSETUP -DEVPARM -NODES 2 -PORT 12345 -WARP 1 1 -SKILL 4";
    // Both writes carry the one key, which goes to this machine's GameHop too.
    const std::string key = "\",\"" + nthKey(0) + "\"\r\n";
    // The order matters: waiting players first see the command without files, then the packet is
    // replaced by the one with -FILE. A look at QUICKNET.DAT afterwards would show only the
    // second.
    EXPECT_EQ(files.replaced,
              (std::vector<std::string>{"\"" + command + "\",\"SECRET" + key,
                                        "\"" + command + " -FILE A.WAD\",\"SECRET" + key}));
    EXPECT_EQ(processes.chains, std::vector<std::string>{"gamehop"});
    EXPECT_EQ(processes.handed, handed(command + " -FILE A.WAD", nthKey(0)));
    // The log has the command without the files, and never the password.
    const std::string log = rig.read("DOOM.LOG");
    // The line end right after the command proves that no -FILE follows it in the log.
    EXPECT_NE(log.find("\r\n" + command + "\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("SECRET"), std::string::npos) << log;
}

}  // namespace
