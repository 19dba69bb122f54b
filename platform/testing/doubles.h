// Test doubles of the platform services: a scripted terminal whose screen the
// tests read, a fake clock, a map environment and a recorder of commands and
// chains. Used by the unit and screen tests only.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/environment.h"
#include "platform/processes.h"
#include "platform/random_bytes.h"
#include "platform/services.h"
#include "platform/terminal.h"
#include "platform/testing/scripted_modem.h"
#include "platform/testing/temporary_directory.h"

namespace platform::testing {

// Thrown when a screen asks for input after the script has run out; a test
// catches it and then reads the screen.
struct ScriptExhausted {};

// The number of the failure `f` raises, 0 when it raises none.
int failureOf(const std::function<void()>& f);

class ScriptedTerminal : public Terminal {
public:
    // Script steps, taken one by one by waitInput.
    ScriptedTerminal& key(std::string dosKey);      // one key in its DOS form
    ScriptedTerminal& keys(std::string_view text);  // each byte an ordinary key
    ScriptedTerminal& special(char scanCode);       // "\0" + scan code
    ScriptedTerminal& click(int row, int col);
    ScriptedTerminal& idle(int passes);  // passes that find no input
    ScriptedTerminal& inputEnds();       // the input ends: every later wait brings that
    // The time of one pass (the console's slice), to count waits in passes.
    std::chrono::milliseconds passLength{5};
    // Runs when the step is reached (to change files between passes, for example).
    ScriptedTerminal& then(std::function<void()> action);
    bool scriptDone() const { return script_.empty(); }

    void enterFullScreen(int rows) override;
    void leaveFullScreen() override;
    bool isFullScreen() const override { return fullScreen_; }
    void present(TextScreen& screen) override;
    void writePlain(std::string_view cp437) override;
    void returnToLineStart() override { plainOutput += '\r'; }
    // An idle step of n passes lets waits of up to n passes' time go by.
    Waited waitInput(std::chrono::milliseconds timeout) override;
    void suspend() override { ++suspensions; }
    // Told how long each wait that found no input lasted (the rig moves its clock).
    std::function<void(std::chrono::milliseconds)> onTimeout;
    void resume() override {}

    std::string plainOutput;  // everything written outside full screen
    int presents = 0;
    int suspensions = 0;
    int waits = 0;                     // calls of waitInput: how often the program woke
    std::vector<int> fullScreenModes;  // rows of each enterFullScreen

private:
    struct Step {
        std::optional<InputEvent> event;
        int idle = 0;
        std::function<void()> action;
    };
    std::deque<Step> script_;
    bool fullScreen_ = false;
};

class FakeClock : public Clock {
public:
    std::string date() override { return dateText; }
    std::string time() override { return timeText; }
    std::chrono::milliseconds untilNextSecond() override { return nextSecond; }
    double random() override;
    void seedFromTime() override { ++seeds; }
    // Moves only when the rig's terminal waits out a timeout.
    std::chrono::milliseconds steadyTime() override { return now; }
    std::chrono::milliseconds now{1000};

    std::string dateText = "12-20-1994";
    std::string timeText = "21:05:33";
    std::chrono::milliseconds nextSecond{1000};  // the clock stands still unless a test moves it
    // Random numbers handed out in turn (repeating the last); 0.5 when empty.
    std::vector<double> randoms;
    int seeds = 0;

private:
    std::size_t next_ = 0;
};

class MapEnvironment : public Environment {
public:
    std::optional<std::string> get(std::string_view name) const override;
    std::optional<std::string> take(std::string_view name) override;
    std::uint64_t freeMemory() const override { return memory; }
    std::map<std::string, std::string, std::less<>> vars;
    std::uint64_t memory = 634880;
};

// Bytes 0, 1, 2 and on in turn, so a test knows the key a game gets.
class CountingRandomBytes : public RandomBytes {
public:
    void fill(std::span<std::uint8_t> bytes) override {
        for (std::uint8_t& b : bytes) b = next++;
    }
    std::uint8_t next = 0;
};

// Thrown by RecordingProcesses::chainTo in place of starting the program.
struct ChainRecorded {
    std::string program;
};

class RecordingProcesses : public Processes {
public:
    explicit RecordingProcesses(const DosFiles& files) : files_(files) {}
    // Records the command with its extra environment and returns `exitStatus`.
    int run(std::string_view commandLine, const EnvironmentValues& extra = {}) override;
    // chainTo records the chain with what it hands over and throws
    // ChainRecorded; failure 53 when `chainTargets` does not name it and the
    // current directory holds no such program (looked up as the real chain
    // looks it up there).

    std::vector<std::string> commands;
    std::vector<EnvironmentValues> runEnvironments;  // one for each command
    std::vector<std::string> chains;
    EnvironmentValues handed;  // what the last chain handed over
    std::vector<std::string> chainTargets{"gamehop", "fragdeck"};
    std::function<void(std::string_view)> onRun;  // e.g. to let the "game" write a file
    int exitStatus = 0;

private:
    [[noreturn]] void chain(std::string_view program, const EnvironmentValues& handed) override;
    const DosFiles& files_;
};

// The real files of the test's game directory, with failures a test can inject:
// a full disk (every write fails with 61 as a real one fails it: a whole-file
// replacement leaves the old file as it was, an append leaves what fitted, half
// of its text) and files that cannot be read (by name as the program names them).
class TestFiles : public DosFiles {
public:
    using DosFiles::DosFiles;
    std::string readPrefix(std::string_view dosPath, std::size_t maxBytes,
                           Links links = Links::refuse) const override;
    void replaceText(std::string_view dosPath, std::string_view content) const override;
    [[nodiscard]] bool appendText(std::string_view dosPath,
                                  std::string_view content) const override;
    void remove(std::string_view dosPath) const override;

    // Runs just before each delete, as another machine on the share would.
    std::function<void(std::string_view dosPath)> beforeRemove;

    bool diskFull = false;
    std::map<std::string, int, std::less<>> unreadable;  // name -> failure number
};

// A whole set of doubles for one test, rooted at a temporary game directory.
class Rig {
public:
    explicit Rig(Presentation rows25 = Presentation::plain);
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // Writes a file (relative to the game directory) with this exact content.
    void write(const std::string& name, std::string_view content) const;
    std::string read(const std::string& name) const;
    bool has(const std::string& name) const;
    // Maps a drive letter to a new directory below the temporary root.
    std::filesystem::path mapDrive(char letter);

    // The screen's row text, columns `col` to `col + length - 1`.
    std::string text(int row, int col = 1, int length = 80) const;
    const Cell& cell(int row, int col) const;

    TemporaryDirectory temporary;  // made first, removed last, however the test ends
    std::filesystem::path root = temporary.path();
    std::filesystem::path gameDir = temporary.make("game");  // the current directory

    ScriptedTerminal terminal;
    FakeClock clock;
    MapEnvironment env;
    ScriptedModem modem;
    CountingRandomBytes randomBytes;
    std::unique_ptr<TestFiles> files;
    std::unique_ptr<RecordingProcesses> processes;
    std::unique_ptr<Console> console;
    std::unique_ptr<Services> services;
};

}  // namespace platform::testing
