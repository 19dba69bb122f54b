// Whole games with the real engine: FragDeck and GameHop in tmux, the game
// directory laid out with the adapters onto chocolate-doom and freedoom, the
// engine headless and silent. Every game ends by itself (a recording of one
// kilobyte, a demo played to its end); the engines a test started are killed
// when it ends, however it ends.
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

#include "tmux_session.h"
#include "virtual_modem_pane.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

const std::string fragdeck = (binDir() / "fragdeck").string();
const fs::path engine = "/usr/games/chocolate-doom";
const fs::path setupProgram = "/usr/games/chocolate-doom-setup";
const fs::path iwad = "/usr/share/games/doom/freedoom1.wad";
// The engine loads, plays and ends within seconds; a whole round is bounded by this.
constexpr auto gameTime = 90s;

bool engineInstalled() {
    return fs::exists(engine) && fs::exists(iwad);
}

#define SKIP_WITHOUT_ENGINE()                                                          \
    if (!engineInstalled())                                                            \
    GTEST_SKIP() << "chocolate-doom or freedoom is not installed (make test installs " \
                    "them; by hand: sudo apt-get install chocolate-doom freedoom)"

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& p, std::string_view content, bool executable = false) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << content;
    if (executable) fs::permissions(p, fs::perms::owner_all);
}

// The processes whose current directory lies in `root`: the programs and engines
// this test started there.
std::vector<pid_t> processesBelow(const fs::path& root) {
    std::vector<pid_t> found;
    const std::string prefix = fs::weakly_canonical(root).string() + "/";
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code linkEc;
        const std::string cwd = fs::read_symlink(it->path() / "cwd", linkEc).string() + "/";
        if (!linkEc && cwd.starts_with(prefix)) found.push_back(std::stoi(name));
    }
    return found;
}

// The program a process runs and its arguments.
std::vector<std::string> commandLineOf(pid_t pid) {
    const std::string raw = readFile("/proc/" + std::to_string(pid) + "/cmdline");
    std::vector<std::string> words;
    std::size_t start = 0;
    for (std::size_t end; (end = raw.find('\0', start)) != std::string::npos; start = end + 1)
        words.push_back(raw.substr(start, end - start));
    return words;
}

// Kills, by their ids, whatever still runs in the test's directories when it
// ends: an engine left behind by a failure must not outlive the test.
class EngineReaper {
public:
    explicit EngineReaper(fs::path root) : root_(std::move(root)) {}
    ~EngineReaper() {
        for (int round = 0; round < 20; ++round) {
            const auto left = processesBelow(root_);
            if (left.empty()) return;
            for (const pid_t pid : left) ::kill(pid, SIGKILL);
            std::this_thread::sleep_for(100ms);
        }
    }
    EngineReaper(const EngineReaper&) = delete;
    EngineReaper& operator=(const EngineReaper&) = delete;

private:
    fs::path root_;
};

// FRAGDECK.DAT with the common directory `common` and the modem on `comPort`.
std::string fragdeckSettings(std::string_view common, std::string_view comPort) {
    return "\"" + std::string(common) + "\",\"AT&K0&M0&H0&N6&B0&I0&R1\",\"ATZH0\",\"" +
           std::string(comPort) + "\",\"ATDT5551234\",\"US ROBOTICS SPORTSTER 14.4K\"\r\n";
}

// One player's machine: a game directory with the adapters as DOOM, SETUP and
// IPXSETUP, and FragDeck running there. The engine is the real one behind a small
// wrapper that notes each exit status in engine.log (outside the game directory).
class RealGame {
public:
    struct Options {
        std::string engineArgs;  // added to -nosound -nomusic -nogui
        std::string name = "Player";
        const fs::path* share = nullptr;  // mapped as F: and made the common directory
        std::string comPort = "COM2:";    // the modem's port in FragDeck's settings
        std::map<std::string, std::string> extraEnvironment;
    };
    static Options withEngineArgs(std::string args) {
        Options options;
        options.engineArgs = std::move(args);
        return options;
    }

    explicit RealGame(const Options& options) : reaper_(dir_.root()) {
        // Laid out again over the stand-ins: the adapters, playable add-on files,
        // and no stand-in demos (the engine would be asked to play them). The
        // stand-in add-on files go first: a layout keeps files that are there.
        for (const char* standIn : {"HANGAR2.WAD", "DEIMLAB.WAD"}) dir_.remove(standIn);
        const auto laid = runProgram({"sh", (sourceDir() / "tools" / "make_demo_dir.sh").string(),
                                      "--adapters", binDir().string(), dir_.game().string()});
        if (laid.status != 0) throw std::runtime_error("make_demo_dir.sh --adapters failed");
        for (const char* stale : {"DEMO1.LMP", "DEMO2.LMP", "LASTCMD.TXT"}) dir_.remove(stale);
        writeFile(wrapper(),
                  "#!/bin/sh\n" + shellQuote(engine.string()) + " \"$@\"\nstatus=$?\n" +
                      "echo \"exit $status\" >> " + shellQuote(engineLog().string()) +
                      "\nexit $status\n",
                  true);
        SessionOptions session;
        session.set["NAME"] = options.name;
        session.set["SDL_VIDEODRIVER"] = "dummy";
        session.set["SDL_AUDIODRIVER"] = "dummy";
        session.set["FRAGDECK_ENGINE"] = wrapper().string();
        session.set["FRAGDECK_ENGINE_ARGS"] = "-nosound -nomusic -nogui " + options.engineArgs;
        session.unset.push_back("FRAGDECK_IWAD");
        session.unset.push_back("FRAGDECK_SETUP");
        for (const auto& [name, value] : options.extraEnvironment) session.set[name] = value;
        if (options.share || options.comPort != Options{}.comPort)
            dir_.write("FRAGDECK.DAT",
                       fragdeckSettings(options.share ? "F:\\" : "C:\\", options.comPort));
        if (options.share) session.set["FRAGDECK_DRIVE_F"] = options.share->string();
        session_ = std::make_unique<TmuxSession>(dir_, TmuxSession::execProgram(fragdeck), session);
    }

    const GameDir& dir() const { return dir_; }
    const TmuxSession& screen() const { return *session_; }
    fs::path engineLog() const { return dir_.root() / "engine.log"; }

    // The exit statuses of the engine runs that have ended, in order.
    std::vector<std::string> engineExits() const {
        std::vector<std::string> exits;
        std::istringstream in(readFile(engineLog()));
        for (std::string line; std::getline(in, line);)
            if (line.starts_with("exit ")) exits.push_back(line.substr(5));
        return exits;
    }
    // Waits until `count` engine runs have ended.
    bool engineEnded(std::size_t count) const {
        return waitUntil([&] { return engineExits().size() >= count; }, gameTime);
    }

    // On the main menu, then on the configuration screen.
    ::testing::AssertionResult toConfigurationScreen() const {
        const TmuxSession& s = *session_;
        if (!s.waitForText("Current Modem : ", 20s))
            return ::testing::AssertionFailure() << "no main menu:\n" << s.screen();
        s.sendKeys({"F1"});
        if (!(s.waitForText("[ESC] Quit    [F10] Run DOOM") && s.waitForText("[F9] Run SETUP") &&
              s.waitForText("[F2] Playback a Movie")))
            return ::testing::AssertionFailure() << "no configuration screen:\n" << s.screen();
        return ::testing::AssertionSuccess();
    }

    // After the game: GameHop's prompt, a key, FragDeck's main menu.
    ::testing::AssertionResult backToMainMenu() const {
        const TmuxSession& s = *session_;
        if (!s.waitForText("Press any key to continue", 20s))
            return ::testing::AssertionFailure() << "no GameHop prompt:\n" << s.screen(true);
        s.sendKeys({"Enter"});
        if (!s.waitForText("Current Modem : ", 20s))
            return ::testing::AssertionFailure() << "no main menu after GameHop:\n" << s.screen();
        return ::testing::AssertionSuccess();
    }

    // Everything the pane showed: GameHop keeps the game's output above its prompt.
    std::string everything() const { return session_->history(); }

private:
    fs::path wrapper() const { return dir_.root() / "engine.sh"; }

    // Destroyed in reverse: FragDeck's terminal first, then whatever is left
    // running, then the directories.
    GameDir dir_;
    EngineReaper reaper_;
    std::unique_ptr<TmuxSession> session_;
};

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

TEST(RealGame, RecordsAMovieListsItAndPlaysItBackToItsEnd) {
    SKIP_WITHOUT_ENGINE();
    RealGame game(RealGame::withEngineArgs("-maxdemo 1"));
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

TEST(RealGame, AMarkedGeneratedPwadIsLoadedByTheEngine) {
    SKIP_WITHOUT_ENGINE();
    RealGame game(RealGame::withEngineArgs("-record PWADRUN -maxdemo 1"));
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
    EXPECT_THAT(out, HasSubstr("adding HANGAR2.WAD"));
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

TEST(RealGame, TwoFragDecksOnOneShareStartOneNetworkGame) {
    SKIP_WITHOUT_ENGINE();
    SharedDirectory share;
    // The network game ends when both recordings are full.
    RealGame::Options base = RealGame::withEngineArgs("-record NET -maxdemo 1");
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

// The processes in the game directory that run `program`.
std::vector<pid_t> running(const RealGame& game, const fs::path& program) {
    std::vector<pid_t> found;
    for (const pid_t pid : processesBelow(game.dir().root())) {
        const auto words = commandLineOf(pid);
        if (!words.empty() && fs::path(words[0]).filename() == program.filename())
            found.push_back(pid);
    }
    return found;
}

TEST(RealGame, F9RunsTheEnginesSetupOnTheGameDirectorysSettings) {
    SKIP_WITHOUT_ENGINE();
    if (!fs::exists(setupProgram)) GTEST_SKIP() << setupProgram << " is not installed";
    RealGame game(RealGame::Options{});
    const TmuxSession& s = game.screen();
    ASSERT_TRUE(game.toConfigurationScreen());
    s.sendKeys({"F9"});
    std::vector<pid_t> setup;
    ASSERT_TRUE(waitUntil([&] { return !(setup = running(game, setupProgram)).empty(); }, 20s))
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
    writeFile(setup,
              "#!/bin/sh\n"
              "while [ $# -gt 0 ]; do [ \"$1\" = -config ] && config=$2; shift; done\n"
              "sed -i -e 's/^sfx_volume .*/sfx_volume 2/' -e 's/^use_mouse .*/use_mouse 0/'"
              " \"$config\"\n",
              true);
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

// Two players on virtual modems that call each other over loopback: one waits
// for the call (F4), the other sends QuickModem (F8) with the link set to
// "Modem"; both GameHops then run SERSETUP, whose bridges carry the engines'
// datagrams over the call, each machine on its own port.
TEST(RealGame, TwoFragDecksStartOneModemGameThroughTwoVirtualModems) {
    SKIP_WITHOUT_ENGINE();
    // Declared first, so the lines stay up until the games and their engines are gone.
    GameDir modemDir;
    ModemPair modems(modemDir);
    ASSERT_TRUE(modems.ready());
    const VirtualModem &answeringModem = modems.answering(), &callingModem = modems.calling();

    // The game ends when both recordings are full; a side left alone gives up early.
    RealGame::Options base = RealGame::withEngineArgs("-record MODEM -maxdemo 1");
    base.extraEnvironment["FRAGDECK_SERIAL_WAIT"] = "30";
    RealGame::Options answeringOptions = base;
    answeringOptions.name = "Answerer";
    answeringOptions.extraEnvironment["FRAGDECK_COM2"] = answeringModem.line().string();
    RealGame answering(answeringOptions);
    const TmuxSession& a = answering.screen();
    ASSERT_TRUE(a.waitForText("Current Modem : ", 20s)) << a.screen();
    a.sendKeys({"F4"});
    ASSERT_TRUE(a.waitForText("Waiting for QuickModem Packet")) << a.screen();
    ASSERT_TRUE(a.waitForTextAt(27, 45, "Waiting for call")) << a.screen();

    RealGame::Options callingOptions = base;
    callingOptions.name = "Caller";
    callingOptions.comPort = "COM1:";
    callingOptions.extraEnvironment["FRAGDECK_COM1"] = callingModem.line().string();
    RealGame calling(callingOptions);
    const TmuxSession& c = calling.screen();
    ASSERT_TRUE(calling.toConfigurationScreen());
    c.sendKeys({"C-t"});
    ASSERT_TRUE(c.waitForText("[F8] Send QuickModem Info")) << c.screen();
    c.sendKeys({"F8"});

    // The ring, the carrier's training, the caller's nine seconds and both games
    // within one bound, so that a failure still leaves time to clean up.
    const auto deadline = std::chrono::steady_clock::now() + 75s;
    ASSERT_TRUE(a.waitForText("Established connection", 30s)) << a.screen() << modems.logs();
    const auto bothEnded = [&] {
        return !answering.engineExits().empty() && !calling.engineExits().empty();
    };
    ASSERT_TRUE(waitUntil(bothEnded, std::chrono::duration_cast<std::chrono::milliseconds>(
                                         deadline - std::chrono::steady_clock::now())))
        << answering.everything() << "\n----\n"
        << calling.everything();

    // The QuickModem exchange handed both GameHops the same game but for the port.
    const std::string game = "SERSETUP -DEVPARM -WARP 1 1 -SKILL 4";
    EXPECT_EQ(answering.dir().read("QUICKNET.DAT"), "\"" + game + " -COM 2\",\"\"\r\n");
    EXPECT_EQ(calling.dir().read("QUICKNET.DAT"), "\"" + game + " -COM 1\",\"\"\r\n");
    const std::string x = answering.everything(), y = calling.everything();
    // Each SERSETUP on its own port, through its own modem's line.
    EXPECT_THAT(x, HasSubstr("on COM2 (" + answeringModem.line().string() + ")"));
    EXPECT_THAT(y, HasSubstr("on COM1 (" + callingModem.line().string() + ")"));
    // One machine served, the other joined it over the call.
    const bool xServes = x.find("SERSETUP: serving the game") != std::string::npos;
    const std::string& server = xServes ? x : y;
    const std::string& client = xServes ? y : x;
    EXPECT_THAT(server, HasSubstr("SERSETUP: serving the game"));
    EXPECT_THAT(client, HasSubstr("SERSETUP: joining the game"));
    EXPECT_THAT(server, HasSubstr("player 1 of 2"));
    EXPECT_THAT(client, HasSubstr("player 2 of 2"));
    // QuickModem's game: -WARP 1 1 -SKILL 4, co-operative (the engine counts skills from 0).
    const std::string same = "startskill 3  deathmatch: 0  startmap: 1  startepisode: 1";
    EXPECT_THAT(x, HasSubstr(same));
    EXPECT_THAT(y, HasSubstr(same));
    // Both games ran until their recordings were full.
    EXPECT_THAT(x, HasSubstr("Demo MODEM.lmp recorded"));
    EXPECT_THAT(y, HasSubstr("Demo MODEM.lmp recorded"));
    EXPECT_TRUE(fs::exists(answering.dir().game() / "MODEM.lmp"));
    EXPECT_TRUE(fs::exists(calling.dir().game() / "MODEM.lmp"));
    ASSERT_TRUE(answering.backToMainMenu());
    ASSERT_TRUE(calling.backToMainMenu());
}

}  // namespace
}  // namespace e2e
