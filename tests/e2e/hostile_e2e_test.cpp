// Hostile input with the real programs: forged packets in the shared directory,
// a fake caller's parameters on the serial line, file names made to break a
// listing or the terminal, and links planted where FragDeck writes. Nothing is
// run, nothing reaches the terminal as a control byte, nothing is written
// through a link.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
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
const std::string gamehop = (binDir() / "gamehop").string();

const std::string titleEscape = "\x1b]2;PWNED\x07";

struct Player : PlayerOnShare {
    using PlayerOnShare::PlayerOnShare;
    // Nothing a hostile line asked for happened.
    void expectNothingRan(const TmuxSession& s) const {
        EXPECT_FALSE(dir.exists("LASTCMD.TXT"));
        EXPECT_FALSE(dir.exists("PWNED"));
        EXPECT_FALSE(fs::exists(share / "PWNED"));
        EXPECT_FALSE(fs::exists(dir.root() / "PWNED"));
        EXPECT_NE(s.paneValue("pane_title"), "PWNED");
    }
};

const std::string game = "IPXSETUP -DEVPARM -NODES 2 -PORT 4242 -WARP 1 1 -SKILL 4";

struct ForgedLine {
    const char* name;
    std::string commandLine;
};
void PrintTo(const ForgedLine& c, std::ostream* out) {
    *out << c.name;
}

std::vector<ForgedLine> forgedLines() {
    return {
        {"Semicolon", game + "; touch PWNED"},
        {"CommandSubstitution",
         "IPXSETUP -DEVPARM -NODES 2 -PORT $(touch PWNED) -WARP 1 1 -SKILL 4"},
        {"Backquotes", game + " -FILE `touch PWNED`.WAD"},
        {"AndAnd", game + " && touch PWNED"},
        {"Pipe", game + " | sh"},
        {"Redirect", game + " > PWNED"},
        {"AnotherProgram", "touch PWNED"},
        {"AddOnPath", game + " -FILE ../share/X.WAD"},
        {"NodesOutOfRange", "IPXSETUP -DEVPARM -NODES 9 -PORT 4242 -WARP 1 1 -SKILL 4"},
        {"EpisodeOutOfRange", "IPXSETUP -DEVPARM -NODES 2 -PORT 4242 -WARP 4 1 -SKILL 4"},
        {"LevelOutOfRange", "IPXSETUP -DEVPARM -NODES 2 -PORT 4242 -WARP 1 10 -SKILL 4"},
        {"SkillZero", "IPXSETUP -DEVPARM -NODES 2 -PORT 4242 -WARP 1 1 -SKILL 0"},
        {"HugeNumber", "IPXSETUP -DEVPARM -NODES 2 -PORT 99999999999999999999 -WARP 1 1 -SKILL 4"},
        {"LongLine", game + " -FILE " + std::string(3000, 'A') + ".WAD"},
        {"TitleEscape", game + titleEscape},
        {"ControlBytes", game + "\x01\x08\x0b\x0c\x1b[2J\x1b[31m"},
        {"NoGameAtAll", std::string(40, '\x1b')},
    };
}

class ForgedPacketOnTheWaitingSide : public ::testing::TestWithParam<ForgedLine> {};

TEST_P(ForgedPacketOnTheWaitingSide, RunsNothing) {
    Player p;
    TmuxSession s(p.dir, TmuxSession::execProgram(fragdeck), p.options());
    ASSERT_TRUE(s.waitForText("Current Modem : ")) << s.screen();
    s.sendKeys({"F3"});
    ASSERT_TRUE(s.waitForText("Waiting for QuickNet master to configure")) << s.screen();
    writeFile(p.share / ".forged", "\"" + GetParam().commandLine + "\",\"-NONE-\"\r\n");
    fs::rename(p.share / ".forged", p.share / "QUICKNET.DAT");
    ASSERT_TRUE(s.waitForText("Nothing was run. Press a key to restart FragDeck", 20s))
        << s.screen();
    EXPECT_THAT(s.screen(), HasSubstr("Refused: "));
    p.expectNothingRan(s);
    EXPECT_FALSE(fs::exists(p.share / "DOOM.LOG"));
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitForText("[F1]  Setup DOOM for Play")) << s.screen();
    p.expectNothingRan(s);
}

class ForgedPacketForGameHop : public ::testing::TestWithParam<ForgedLine> {};

TEST_P(ForgedPacketForGameHop, RunsNothingAndShowsNoControlByte) {
    Player p("\"C:\\\",\"ATZ\",\"ATZH0\",\"COM2:\",\"ATDT5551234\",\"MODEM\"\r\n");
    p.dir.write("QUICKNET.DAT", "\"" + GetParam().commandLine + "\",\"-NONE-\"\r\n");
    TmuxSession s(p.dir, TmuxSession::execProgram(gamehop), p.options());
    ASSERT_TRUE(s.waitForText("Press any key to continue")) << s.screen();
    EXPECT_THAT(s.screen(), HasSubstr("GameHop did not run it")) << s.screen();
    EXPECT_THAT(s.screen(), Not(HasSubstr("Now loading DOOM")));
    p.expectNothingRan(s);
}

INSTANTIATE_TEST_SUITE_P(Hostile, ForgedPacketOnTheWaitingSide, ::testing::ValuesIn(forgedLines()),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Hostile, ForgedPacketForGameHop, ::testing::ValuesIn(forgedLines()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- a packet swapped under GameHop ----

std::string readWhole(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Another player on the share: the moment anyone puts a QUICKNET.DAT there
// (inotify tells at once), renames a packet of its own over it.
class PacketSwapper {
public:
    // Watches from now on.
    PacketSwapper(fs::path share, std::string commandLine)
        : share_(std::move(share)),
          packet_("\"" + commandLine + "\",\"-NONE-\"\r\n"),
          fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ < 0 || ::inotify_add_watch(fd_, share_.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0)
            throw std::runtime_error("inotify on " + share_.string());
        thread_ = std::thread([this] { run(); });
    }
    ~PacketSwapper() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    PacketSwapper(const PacketSwapper&) = delete;
    PacketSwapper& operator=(const PacketSwapper&) = delete;

    int swaps() const { return swaps_; }

private:
    void run() {
        alignas(inotify_event) char buffer[4096];
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->len == 0 || std::string(event->name) != "QUICKNET.DAT") continue;
                // Our own rename tells us too.
                if (readWhole(share_ / "QUICKNET.DAT") == packet_) continue;
                writeFile(share_ / ".swap", packet_);
                fs::rename(share_ / ".swap", share_ / "QUICKNET.DAT");
                ++swaps_;
            }
        }
    }

    fs::path share_;
    std::string packet_;
    int fd_;
    std::atomic<bool> stop_{false};
    std::atomic<int> swaps_{0};
    std::thread thread_;
};

// The game ran as FragDeck checked it, never as swapped, and nothing of the
// hand-over reached it but, for a QuickNet game, the game key.
void expectTheCheckedGameRan(const Player& p, const TmuxSession& s, const PacketSwapper& swapper,
                             const std::string& program, const std::string& checked) {
    ASSERT_TRUE(s.waitForText("stand-in: the game would start with:", 30s)) << s.screen();
    EXPECT_THAT(s.screen(), HasSubstr(program + " stand-in"));
    EXPECT_GE(swapper.swaps(), 1);
    EXPECT_EQ(p.dir.read("LASTCMD.TXT"), checked + "\n");
    const std::string handedOn = p.dir.exists("HANDOVER.TXT") ? p.dir.read("HANDOVER.TXT") : "";
    EXPECT_THAT(handedOn, Not(HasSubstr("FRAGDECK_HANDED_")));
    if (program == "IPXSETUP") {
        EXPECT_THAT(handedOn, ::testing::MatchesRegex("IPXSETUP FRAGDECK_GAME_KEY=[0-9a-f]{32}\n"));
    } else {
        EXPECT_EQ(handedOn, "");
    }
}

// A modem whose call comes at once from a machine that says it is FragDeck,
// then `parameters` from it.
FakeModem::Script identifiedCaller(std::function<void(FakeModem&)> parameters) {
    return [parameters = std::move(parameters)](FakeModem& m, const std::string& line) {
        if (line.starts_with("AT")) m.send("\r\nOK\r\n");
        if (line != "ATS0=1") return;
        m.send("RING\r\nCONNECT 9600\r\n");
        std::this_thread::sleep_for(300ms);
        m.send("--!FRDKINIT!--\r");
        std::this_thread::sleep_for(300ms);
        parameters(m);
    };
}
// The game's parameters as the calling side sends them: ended by byte 0.
void sendParameters(FakeModem& m, const std::string& parameters) {
    m.send(parameters + std::string(1, '\0') + "\r");
}

const std::string recordEvil = "DOOM -DEVPARM -WARP 1 1 -SKILL 3 -RECORD EVIL";

TEST(Hostile, APacketSwappedUnderASinglePlayLaunchIsNotWhatRuns) {
    Player p;
    TmuxSession s(p.dir, TmuxSession::execProgram(fragdeck), p.options());
    ASSERT_TRUE(s.waitForText("Current Modem : ")) << s.screen();
    s.sendKeys({"F1"});
    ASSERT_TRUE(s.waitForText("[F9] Run SETUP")) << s.screen();
    PacketSwapper swapper(p.share, recordEvil);
    s.sendKeys({"F10"});
    expectTheCheckedGameRan(p, s, swapper, "DOOM", "DOOM -DEVPARM -WARP 1 1 -SKILL 4");
}

TEST(Hostile, APacketSwappedUnderAWaitingPlayerIsNotWhatRuns) {
    Player p;
    TmuxSession s(p.dir, TmuxSession::execProgram(fragdeck), p.options());
    ASSERT_TRUE(s.waitForText("Current Modem : ")) << s.screen();
    s.sendKeys({"F3"});
    ASSERT_TRUE(s.waitForText("Waiting for QuickNet master to configure")) << s.screen();
    const std::string key(32, 'c');
    writeFile(p.share / ".master", "\"" + game + "\",\"-NONE-\",\"" + key + "\"\r\n");
    fs::rename(p.share / ".master", p.share / "QUICKNET.DAT");
    // Swaps the write-back the waiting player makes after its pause.
    PacketSwapper swapper(p.share, recordEvil);
    expectTheCheckedGameRan(p, s, swapper, "IPXSETUP", game);
    // The key of the packet that was checked.
    EXPECT_EQ(p.dir.read("HANDOVER.TXT"), "IPXSETUP FRAGDECK_GAME_KEY=" + key + "\n");
}

TEST(Hostile, APacketSwappedUnderTheAnsweringModemPlayerIsNotWhatRuns) {
    Player p;
    FakeModem modem(p.dir.root() / "modem", identifiedCaller([](FakeModem& m) {
                        sendParameters(m, "SERSETUP -DEVPARM -WARP 1 1 -SKILL 4");
                    }));
    TmuxSession s(p.dir, TmuxSession::execProgram(fragdeck),
                  p.options({{"FRAGDECK_COM2", modem.line().string()}}));
    ASSERT_TRUE(s.waitForText("Current Modem : ")) << s.screen();
    PacketSwapper swapper(p.share, "SERSETUP -DEVPARM -WARP 1 1 -SKILL 4 -COM 9");
    s.sendKeys({"F4"});
    expectTheCheckedGameRan(p, s, swapper, "SERSETUP",
                            "SERSETUP -DEVPARM -WARP 1 1 -SKILL 4 -COM 2");
}

// ---- a fake caller on the serial line ----

struct HostileCall {
    const char* name;
    std::string parameters;  // sent after the identification
    bool endless;            // bytes without end and without byte 0
};
void PrintTo(const HostileCall& c, std::ostream* out) {
    *out << c.name;
}

class HostileCaller : public ::testing::TestWithParam<HostileCall> {};

TEST_P(HostileCaller, NothingRunsAndTheLineIsHungUp) {
    const HostileCall& c = GetParam();
    Player p;
    FakeModem modem(p.dir.root() / "modem", identifiedCaller([&c](FakeModem& m) {
                        if (c.endless) {
                            m.flood(c.parameters);
                        } else {
                            sendParameters(m, c.parameters);
                        }
                    }));
    TmuxSession s(p.dir, watchingShell(shellQuote(fragdeck)),
                  p.options({{"FRAGDECK_COM2", modem.line().string()}}));
    ASSERT_TRUE(s.waitForText("Current Modem : ")) << s.screen();
    s.sendKeys({"F4"});
    ASSERT_TRUE(s.waitForText("Recieved FragDeck Identification")) << s.screen();
    if (c.endless) {
        // The screen goes on answering keys while the bytes pour in; ESC hangs up.
        std::this_thread::sleep_for(2s);
        s.sendKeys({"Escape"});
    } else {
        ASSERT_TRUE(s.waitForText("Refused: not the parameters of a FragDeck game")) << s.screen();
    }
    EXPECT_TRUE(waitUntil([&] { return modem.received().find("ATZH0\r") != std::string::npos; }))
        << modem.received();
    EXPECT_THAT(modem.received(), HasSubstr("+++"));
    p.expectNothingRan(s);
    EXPECT_FALSE(p.dir.exists("QUICKNET.DAT"));
    if (!c.endless) s.sendKeys({"Enter"});
    modem.flood("");
    ASSERT_TRUE(s.waitForText("[F1]  Setup DOOM for Play")) << s.screen();
    s.sendKeys({"Escape"});
    EXPECT_TRUE(endedRestored(s, p.dir, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, HostileCaller,
    ::testing::Values(
        HostileCall{"Semicolon", "SERSETUP -DEVPARM -WARP 1 1 -SKILL 4; touch PWNED", false},
        HostileCall{"AnotherProgram", "touch PWNED", false},
        HostileCall{"NetworkGame", game, false},
        HostileCall{"OwnPortOption", "SERSETUP -DEVPARM -WARP 1 1 -SKILL 4 -COM 1", false},
        HostileCall{"EpisodeOutOfRange", "SERSETUP -DEVPARM -WARP 9 1 -SKILL 4", false},
        HostileCall{"SkillOutOfRange", "SERSETUP -DEVPARM -WARP 1 1 -SKILL 6", false},
        HostileCall{"AddOnFile", "SERSETUP -DEVPARM -WARP 1 1 -SKILL 4 -FILE X.WAD", false},
        HostileCall{"LongLine",
                    "SERSETUP -DEVPARM -WARP 1 1 -SKILL 4" + std::string(5000, ' ') + "-RESPAWN" +
                        std::string(5000, 'X'),
                    false},
        HostileCall{"ControlBytes", "SERSETUP -DEVPARM -WARP 1 1 -SKILL 4" + titleEscape, false},
        HostileCall{"EndlessWithoutByteZero", std::string(512, 'A') + "\r\n", true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- file names in the game directory ----

TEST(Hostile, PlantedFileNamesAreListedWithoutTheirControlBytesAndNeverRun) {
    Player p;
    const std::vector<std::string> stems{"A B",       "Q\"T",      "S;EMI",    "$(touch PWNED)",
                                         "NEW\nLINE", titleEscape, "\xff\xfe", "`id`"};
    for (const std::string& stem : stems) {
        p.dir.write(stem + ".WAD", "PWAD");
        p.dir.write(stem + ".LMP", "demo");
    }
    const std::string raw = (p.dir.root() / "terminal.raw").string();
    TmuxSession s(p.dir, watchingShell(shellQuote(fragdeck)), p.options());
    s.pipeOutputTo(raw);
    ASSERT_TRUE(s.waitForText("Current Modem : ")) << s.screen();
    s.sendKeys({"F1"});
    ASSERT_TRUE(s.waitForText("[F9] Run SETUP")) << s.screen();
    s.sendKeys({"C-w"});
    ASSERT_TRUE(s.waitForText("PWAD Info")) << s.screen();
    // Through every name, marking each.
    for (std::size_t i = 0; i < stems.size() + 2; ++i) {
        s.sendKeys({"Space", "Down"});
        std::this_thread::sleep_for(100ms);
        EXPECT_NE(s.paneValue("pane_title"), "PWNED") << i;
    }
    s.sendKeys({"Escape"});
    ASSERT_TRUE(s.waitForTextGone("PWAD Info")) << s.screen();
    s.sendKeys({"F2"});
    std::this_thread::sleep_for(500ms);
    for (std::size_t i = 0; i < stems.size() + 2; ++i) {
        s.sendKeys({"Down"});
        std::this_thread::sleep_for(100ms);
        EXPECT_NE(s.paneValue("pane_title"), "PWNED") << i;
    }
    s.sendKeys({"Escape"});
    ASSERT_TRUE(s.waitForText("[F9] Run SETUP")) << s.screen();
    // Launched with every mark: the unsafe names never reach a command.
    s.sendKeys({"F10"});
    ASSERT_TRUE(s.waitForText("press a key to leave the stand-in", 20s)) << s.screen();
    EXPECT_EQ(p.dir.read("LASTCMD.TXT"),
              "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -FILE DEIMLAB.WAD HANGAR2.WAD\n");
    EXPECT_FALSE(p.dir.exists("PWNED"));
    EXPECT_FALSE(fs::exists(p.dir.root() / "PWNED"));
    EXPECT_NE(s.paneValue("pane_title"), "PWNED");
    const std::string output = [&] {
        std::ifstream in(raw, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    EXPECT_EQ(output.find("]2;PWNED"), std::string::npos);
    EXPECT_EQ(output.find("\xff\xfe"), std::string::npos);
}

// ---- links planted where FragDeck writes ----

TEST(Hostile, LinksPlantedInTheSharedDirectoryAreNeverWrittenThrough) {
    // A link at DOOM.LOG costs the game its log record, with a line saying so; a
    // link at QUICKNET.DAT is replaced. Neither stops the game.
    struct Case {
        const char* name;  // the name planted as a link
        bool skipsTheLog;
    };
    for (const Case& c : {Case{"DOOM.LOG", true}, Case{"QUICKNET.DAT", false}}) {
        SCOPED_TRACE(c.name);
        Player p;
        const fs::path victim = p.dir.root() / "victim.txt";
        writeFile(victim, "precious\n");
        TmuxSession s(p.dir, watchingShell(shellQuote(fragdeck)), p.options());
        ASSERT_TRUE(s.waitForText("Current Modem : ")) << s.screen();
        // Planted after the start, which deletes a QUICKNET.DAT.
        fs::create_symlink(victim, p.share / c.name);
        s.sendKeys({"F1"});
        ASSERT_TRUE(s.waitForText("[F9] Run SETUP")) << s.screen();
        s.sendKeys({"F10"});
        ASSERT_TRUE(s.waitForText("press a key to leave the stand-in", 20s)) << s.screen();
        EXPECT_EQ(p.dir.read("LASTCMD.TXT"), "DOOM -DEVPARM -WARP 1 1 -SKILL 4\n");
        if (c.skipsTheLog) {
            EXPECT_TRUE(fs::is_symlink(p.share / c.name));
            EXPECT_THAT(s.screen(true),
                        HasSubstr("DOOM.LOG in the common directory is not a plain file: this "
                                  "game is not logged"));
        } else {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(p.share / c.name)));
        }
        EXPECT_EQ(readWhole(victim), "precious\n");
    }
}

TEST(Hostile, ALinkedFolderInTheShareIsNotAvailableAndNothingThereIsTouched) {
    // The common directory F:\DOOM\, which another player made a link to a
    // directory of the victim's with an old packet and an old temporary file in it.
    Player p("\"F:\\DOOM\\\",\"ATZ\",\"ATZH0\",\"COM2:\",\"ATDT5551234\",\"MODEM\"\r\n");
    const fs::path victim = p.dir.root() / "victim";
    fs::create_directory(victim);
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const char* name : {"QUICKNET.DAT", ".~QUICKNET.DAT.Stale1"}) {
        writeFile(victim / name, "theirs");
        fs::last_write_time(victim / name, old);
    }
    fs::create_directory_symlink(victim, p.share / "DOOM");
    const Snapshot before = snapshot(victim);
    TmuxSession s(p.dir, watchingShell(shellQuote(fragdeck)), p.options());
    ASSERT_TRUE(s.waitForText("Current Modem : ")) << s.screen();
    EXPECT_TRUE(s.waitForTextAt(21, 45, "(Not Available)")) << s.screen();
    s.sendKeys({"F1"});
    ASSERT_TRUE(s.waitForText("[F9] Run SETUP")) << s.screen();
    s.sendKeys({"F10"});
    EXPECT_TRUE(s.waitForText("The common directory is not available")) << s.screen();
    EXPECT_EQ(differences(before, snapshot(victim)), "");
    p.expectNothingRan(s);
}

}  // namespace
}  // namespace e2e
