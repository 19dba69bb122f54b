/*
 * Builds one player's machine for an end-to-end game and drives FragDeck through it. The
 * constructor prepares the directory, puts a shell wrapper in front of the engine and only then
 * starts FragDeck in a tmux session. The wrapper and the waiting methods meet in the engine log:
 * one appends a line for each finished game, the others parse and poll it. The process helpers
 * read /proc, so they need Linux; both the final clean-up and the search for a running program
 * rest on them.
 */
#include "real_game.h"

#include <signal.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "fault_support.h"

namespace e2e {

namespace fs = std::filesystem;

namespace {

const std::string fragdeck = (binDir() / "fragdeck").string();

}  // namespace

bool engineInstalled() {
    return fs::exists(realEngine) && fs::exists(freedoom);
}

// A file that cannot be opened gives an empty string, not an error. engineExits() relies on this
// before the first game has created the log, and commandLineOf() when a process has just gone.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeProgram(const fs::path& p, std::string_view content) {
    writeFile(p, content);
    fs::permissions(p, fs::perms::owner_all);
}

std::vector<pid_t> processesBelow(const fs::path& root) {
    std::vector<pid_t> found;
    // The slash at the end of both paths makes the root itself match and keeps a sibling out:
    // /tmp/ab/ does not start with /tmp/a/. The root is made canonical because the cwd links in
    // /proc hold resolved paths.
    const std::string prefix = fs::weakly_canonical(root).string() + "/";
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // An error code apart from the loop's: a process that has exited or may not be inspected
        // is passed over without ending the scan.
        std::error_code linkEc;
        const std::string cwd = fs::read_symlink(it->path() / "cwd", linkEc).string() + "/";
        if (!linkEc && cwd.starts_with(prefix)) found.push_back(std::stoi(name));
    }
    return found;
}

std::vector<std::string> commandLineOf(pid_t pid) {
    // The kernel ends each argument with a NUL, so "sh\0-c\0" gives two words. A zombie has an
    // empty cmdline and gives none.
    const std::string raw = readFile("/proc/" + std::to_string(pid) + "/cmdline");
    std::vector<std::string> words;
    std::size_t start = 0;
    for (std::size_t end; (end = raw.find('\0', start)) != std::string::npos; start = end + 1)
        words.push_back(raw.substr(start, end - start));
    return words;
}

EngineReaper::~EngineReaper() {
    // Scans again after each round of kills, since a process may have started a child in between.
    // After 20 rounds, about two seconds of pauses, it gives up silently.
    for (int round = 0; round < 20; ++round) {
        const auto left = processesBelow(root_);
        if (left.empty()) return;
        for (const pid_t pid : left) ::kill(pid, SIGKILL);
        std::this_thread::sleep_for(100ms);
    }
}

std::string fragdeckSettings(std::string_view common, std::string_view comPort) {
    return "\"" + std::string(common) + "\",\"AT&K0&M0&H0&N6&B0&I0&R1\",\"ATZH0\",\"" +
           std::string(comPort) + "\",\"ATDT5551234\",\"US ROBOTICS SPORTSTER 14.4K\"\r\n";
}

RealGame::Options RealGame::withEngineArgs(std::string args) {
    Options options;
    options.engineArgs = std::move(args);
    return options;
}

// reaper_ takes its root from dir_, so dir_ must stay declared before it.
RealGame::RealGame(const Options& options) : reaper_(dir_.root()) {
    // Laid out again over the stand-ins: the adapters, playable add-on files,
    // and no stand-in demos (the engine would be asked to play them). The
    // stand-in add-on files go first: a layout keeps files that are there.
    for (const char* standIn : {"HANGAR2.WAD", "DEIMLAB.WAD"}) dir_.remove(standIn);
    const auto laid = runProgram({"sh", (sourceDir() / "tools" / "make_demo_dir.sh").string(),
                                  "--adapters", binDir().string(), dir_.game().string()});
    if (laid.status != 0) throw std::runtime_error("make_demo_dir.sh --adapters failed");
    for (const char* stale : {"DEMO1.LMP", "DEMO2.LMP", "LASTCMD.TXT"}) dir_.remove(stale);
    // The network and serial adapters ask the engine its version first: no game.
    const std::string engine = shellQuote(options.engine->program.string());
    // The engine runs as a child, not through exec, so that the shell is still there to log its
    // status: an engine ending with 3 adds "exit 3" and the wrapper returns 3 too. A lone
    // --version does use exec and leaves no line.
    writeProgram(wrapper(), "#!/bin/sh\n[ \"$*\" = --version ] && exec " + engine + " --version\n" +
                                engine + " \"$@\"\nstatus=$?\n" + "echo \"exit $status\" >> " +
                                shellQuote(engineLog().string()) + "\nexit $status\n");
    // The wrapper runs the engine; ADAPTER.CFG says which one it is.
    dir_.write("ADAPTER.CFG", "engine " + std::string(options.engine->name) + "\r\n");
    SessionOptions session;
    session.set["NAME"] = options.name;
    if (options.screen) {
        session.set["DISPLAY"] = options.screen->display();
        session.unset.push_back("SDL_VIDEODRIVER");
    } else {
        session.set["SDL_VIDEODRIVER"] = "dummy";
    }
    session.set["SDL_AUDIODRIVER"] = "dummy";
    session.set["FRAGDECK_ENGINE"] = wrapper().string();
    session.set["FRAGDECK_ENGINE_ARGS"] = "-nosound -nomusic -nogui " + options.engineArgs;
    session.unset.push_back("FRAGDECK_IWAD");
    session.unset.push_back("FRAGDECK_SETUP");
    // Applied after the settings above, so a test can override them; a share still sets
    // FRAGDECK_DRIVE_F afterwards.
    for (const auto& [name, value] : options.extraEnvironment) session.set[name] = value;
    // With no share and the default port, the settings file is left as the layout made it.
    if (options.share || options.comPort != Options{}.comPort)
        dir_.write("FRAGDECK.DAT",
                   fragdeckSettings(options.share ? "F:\\" : "C:\\", options.comPort));
    if (options.share) session.set["FRAGDECK_DRIVE_F"] = options.share->string();
    const std::string command =
        options.watched ? watchingShell(fragdeck) : TmuxSession::execProgram(fragdeck);
    session_ = std::make_unique<TmuxSession>(dir_, command, session);
}

std::vector<std::string> RealGame::engineExits() const {
    std::vector<std::string> exits;
    std::istringstream in(readFile(engineLog()));
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("exit ")) exits.push_back(line.substr(5));
    return exits;
}

// The count runs from the start of this machine, not from the call: waiting for a second game
// takes 2.
bool RealGame::engineEnded(std::size_t count) const {
    return waitUntil([&] { return engineExits().size() >= count; }, gameTime);
}

::testing::AssertionResult RealGame::toConfigurationScreen() const {
    const TmuxSession& s = *session_;
    if (!s.waitForText("Current Modem : ", 20s))
        return ::testing::AssertionFailure() << "no main menu:\n" << s.screen();
    s.sendKeys({"F1"});
    if (!(s.waitForText("[ESC] Quit    [F10] Run DOOM") && s.waitForText("[F9] Run SETUP") &&
          s.waitForText("[F2] Playback a Movie")))
        return ::testing::AssertionFailure() << "no configuration screen:\n" << s.screen();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult RealGame::backToMainMenu() const {
    const TmuxSession& s = *session_;
    if (!s.waitForText("Press any key to continue", 20s))
        return ::testing::AssertionFailure() << "no GameHop prompt:\n" << s.screen(true);
    s.sendKeys({"Enter"});
    if (!s.waitForText("Current Modem : ", 20s))
        return ::testing::AssertionFailure() << "no main menu after GameHop:\n" << s.screen();
    return ::testing::AssertionSuccess();
}

std::vector<pid_t> RealGame::running(const fs::path& program) const {
    std::vector<pid_t> found;
    for (const pid_t pid : processesBelow(dir_.root())) {
        const auto words = commandLineOf(pid);
        // Only file names are compared. The wrapper is a script, so its first word is /bin/sh and
        // it is not taken for the engine.
        if (!words.empty() && fs::path(words[0]).filename() == program.filename())
            found.push_back(pid);
    }
    return found;
}

void RealGameOn::SetUp() {
    // GTEST_SKIP returns from SetUp, so no virtual screen is started for an engine that cannot
    // run.
    if (const std::string why = adapters::testing::missingFor(GetParam()); !why.empty())
        GTEST_SKIP() << why;
    if (GetParam().recordsUntilQuit) screen_.emplace();
}

RealGame::Options RealGameOn::recording(const std::string& args) const {
    RealGame::Options options =
        RealGame::withEngineArgs(args + " " + std::string(GetParam().recordingEnds));
    options.engine = &GetParam();
    // Borrowed from the fixture, which must outlive the game using it; null means headless.
    options.screen = screen_ ? &*screen_ : nullptr;
    return options;
}

// Kept out of the header, where each including source file would register the same rows again.
INSTANTIATE_ON_EACH_ENGINE(RealGameOn);

}  // namespace e2e
