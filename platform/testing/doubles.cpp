/*
 * Stands in for the terminal, clock, environment, processes and files, so that a test can drive a
 * program without real input or waiting. A test queues steps on the terminal; each wait consumes
 * them from the front, and an idle step reports its length through a hook that the rig uses to
 * advance the fake clock. Chains and an exhausted script leave the code under test by throwing.
 * File calls go on to the real implementation in a temporary directory unless a failure was
 * injected.
 */
#include "platform/testing/doubles.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/failure.h"

namespace fs = std::filesystem;

namespace platform::testing {

// Only a Failure becomes a number; other exceptions, ScriptExhausted among them, pass through to
// the test.
int failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Failure& e) {
        return e.number;
    }
    return 0;
}

ScriptedTerminal& ScriptedTerminal::key(std::string dosKey) {
    script_.push_back({InputEvent{InputEvent::Kind::key, std::move(dosKey), 0, 0}, 0, {}});
    return *this;
}

// Each byte becomes a key event of its own, so a special key, which is two bytes in one event, has
// to go through `special`.
ScriptedTerminal& ScriptedTerminal::keys(std::string_view text) {
    for (char c : text) key(std::string(1, c));
    return *this;
}

ScriptedTerminal& ScriptedTerminal::special(char scanCode) {
    return key(specialKey(scanCode));
}

ScriptedTerminal& ScriptedTerminal::click(int row, int col) {
    script_.push_back({InputEvent{InputEvent::Kind::click, {}, row, col}, 0, {}});
    return *this;
}

ScriptedTerminal& ScriptedTerminal::idle(int passes) {
    // A step without event, action or passes would reach the event branch of waitInput with
    // nothing to hand out, so a count of zero or less queues nothing.
    if (passes > 0) script_.push_back({std::nullopt, passes, {}});
    return *this;
}

ScriptedTerminal& ScriptedTerminal::inputEnds() {
    script_.push_back({InputEvent{InputEvent::Kind::ended, {}, 0, 0}, 0, {}});
    return *this;
}

ScriptedTerminal& ScriptedTerminal::then(std::function<void()> action) {
    script_.push_back({std::nullopt, 0, std::move(action)});
    return *this;
}

void ScriptedTerminal::enterFullScreen(int rows) {
    fullScreen_ = true;
    fullScreenModes.push_back(rows);
}

void ScriptedTerminal::leaveFullScreen() {
    fullScreen_ = false;
}

void ScriptedTerminal::present(TextScreen& screen) {
    ++presents;
    screen.clearChanges();
}

void ScriptedTerminal::writePlain(std::string_view cp437) {
    plainOutput += cp437;
}

// Runs actions until a step yields a result. With passes of 5 ms, a wait of 20 ms on an idle step
// of 10 uses 4 passes, reports 20 ms and leaves 6 for later waits.
Waited ScriptedTerminal::waitInput(std::chrono::milliseconds timeout) {
    ++waits;
    // Rounds down to whole passes but counts at least one, so that even a zero timeout uses up
    // idle time and the script moves on.
    const int passes = std::max(1, static_cast<int>(timeout / passLength));
    while (!script_.empty()) {
        Step& step = script_.front();
        if (step.action) {
            // Taken off the script before it runs, so an action that throws or waits for input
            // itself is not run a second time.
            auto action = std::move(step.action);
            script_.pop_front();
            action();
            continue;
        }
        if (step.idle > 0) {
            // A wait ends at the next step at the latest, so that actions run between passes.
            const int elapsed = std::min(step.idle, passes);
            step.idle -= elapsed;
            if (step.idle == 0) script_.pop_front();
            // Called before the return, so the clock has already moved when the caller looks at
            // it.
            if (onTimeout) onTimeout(elapsed * passLength);
            return Waited{std::nullopt, elapsed * passLength};
        }
        // The end of the input stays: no key can follow it.
        if (step.event->kind == InputEvent::Kind::ended) return Waited{step.event, {}};
        InputEvent e = std::move(*step.event);
        script_.pop_front();
        return Waited{std::move(e), std::chrono::milliseconds(0)};
    }
    throw ScriptExhausted{};
}

// The index stops at the last value: with 0.1 and 0.9 listed, the calls give 0.1, 0.9, 0.9 and so
// on.
double FakeClock::random() {
    if (randoms.empty()) return 0.5;
    const double r = randoms[std::min(next_, randoms.size() - 1)];
    ++next_;
    return r;
}

std::optional<std::string> MapEnvironment::get(std::string_view name) const {
    const auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
}

// Hands the value out once: the variable is erased, so a later get or take finds nothing.
std::optional<std::string> MapEnvironment::take(std::string_view name) {
    const auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    std::string value = std::move(it->second);
    vars.erase(it);
    return value;
}

int RecordingProcesses::run(std::string_view commandLine, const EnvironmentValues& extra) {
    commands.emplace_back(commandLine);
    runEnvironments.push_back(extra);
    if (onRun) onRun(commandLine);
    // Read after the hook, so `onRun` can choose the status of the very command it was told about.
    return exitStatus;
}

void RecordingProcesses::chain(std::string_view program, const EnvironmentValues& values) {
    std::string wanted(program);
    // Only the wanted name is lowered, so entries of `chainTargets` must be in lower case: GAMEHOP
    // matches "gamehop".
    for (char& c : wanted) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bool found = findProgram(program, {files_.currentDirectory()}).has_value();
    for (const auto& t : chainTargets) found = found || t == wanted;
    // Thrown before anything is recorded, so a failed chain leaves `chains` and `handed` as they
    // were.
    if (!found) throw Failure(fileNotFound, "chain to " + std::string(program));
    chains.emplace_back(program);
    handed = values;
    throw ChainRecorded{std::string(program)};
}

std::string TestFiles::readPrefix(std::string_view dosPath, std::size_t maxBytes,
                                  Links links) const {
    // Matched by the exact spelling the program passes, case included; the mapped number becomes
    // the failure's number.
    if (const auto it = unreadable.find(dosPath); it != unreadable.end()) {
        throw Failure(it->second, "open " + std::string(dosPath));
    }
    return DosFiles::readPrefix(dosPath, maxBytes, links);
}

void TestFiles::replaceText(std::string_view dosPath, std::string_view content) const {
    // The member `diskFull` hides the failure number of the same name, hence the qualified one in
    // the throw.
    if (diskFull) throw Failure(platform::diskFull, "write " + std::string(dosPath));
    DosFiles::replaceText(dosPath, content);
}

void TestFiles::remove(std::string_view dosPath) const {
    if (beforeRemove) beforeRemove(dosPath);
    DosFiles::remove(dosPath);
}

bool TestFiles::appendText(std::string_view dosPath, std::string_view content) const {
    if (!diskFull) return DosFiles::appendText(dosPath, content);
    // Half is rounded down: of 7 bytes 3 are written before the failure. A false from the real
    // append is passed on without raising it.
    if (!DosFiles::appendText(dosPath, content.substr(0, content.size() / 2))) return false;
    throw Failure(platform::diskFull, "append " + std::string(dosPath));
}

// Each double is built after those it refers to: processes need the files, the console needs the
// terminal, and the services come last.
Rig::Rig(Presentation rows25) {
    files = std::make_unique<TestFiles>(env, gameDir.string());
    processes = std::make_unique<RecordingProcesses>(*files);
    const std::chrono::milliseconds slice(5);
    terminal.passLength = slice;
    console = std::make_unique<Console>(terminal, rows25, slice);
    // Ties fake time to the script: the clock advances only by what idle steps use up. The hook
    // holds `this`, so the rig must stay where it was built.
    terminal.onTimeout = [this](std::chrono::milliseconds waited) { clock.now += waited; };
    services = std::make_unique<Services>(
        Services{*console, clock, env, *files, *processes, modem, randomBytes});
}

void Rig::write(const std::string& name, std::string_view content) const {
    const fs::path p = gameDir / name;
    // Lets `name` include subdirectories that do not exist yet.
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write test file " + p.string());
}

// Binary mode returns the bytes unchanged, line ends included; a missing file throws, while an
// empty one gives an empty string.
std::string Rig::read(const std::string& name) const {
    std::ifstream in(gameDir / name, std::ios::binary);
    if (!in) throw std::runtime_error("no test file " + name);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Rig::has(const std::string& name) const {
    return fs::exists(gameDir / name);
}

// The letter is used as given in both names: 'D' makes drive_D and sets FRAGDECK_DRIVE_D. Mapping
// it again returns the same directory with its files kept.
fs::path Rig::mapDrive(char letter) {
    const fs::path dir = root / (std::string("drive_") + letter);
    fs::create_directories(dir);
    env.vars[std::string("FRAGDECK_DRIVE_") + letter] = dir.string();
    return dir;
}

std::string Rig::text(int row, int col, int length) const {
    return console->screen().text(row, col, length);
}

const Cell& Rig::cell(int row, int col) const {
    return console->screen().cell(row, col);
}

}  // namespace platform::testing
