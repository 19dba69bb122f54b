// End-to-end harness: a throw-away game directory laid out from demo/, and the
// real programs running in a tmux pane of their own that the tests type into and
// read back. Every session has its own tmux server socket, so tests can run in
// parallel, and the server and the directory are removed however a test ends.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/testing/temporary_directory.h"

namespace e2e {

using namespace std::chrono_literals;

// Where the build put fragdeck and gamehop, and the source tree.
std::filesystem::path binDir();
std::filesystem::path sourceDir();

// Runs a program (no shell) and returns its exit status and standard output.
struct RunResult {
    int status = -1;
    std::string output;
};
// `environment` (NAME=value entries) replaces ours when given.
RunResult runProgram(const std::vector<std::string>& argv,
                     const std::vector<std::string>* environment = nullptr);

// Quotes a text for a POSIX shell command line.
std::string shellQuote(std::string_view text);

// Polls `done` every 50 ms until it holds or `timeout` has passed.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 15s);

// Creates or replaces a file anywhere (a shared directory, say) with `content`.
void writeFile(const std::filesystem::path& p, std::string_view content);

// A temporary directory with a game directory `game/` inside it, laid out by
// tools/make_demo_dir.sh. Removed by the destructor.
class GameDir {
public:
    GameDir();
    GameDir(const GameDir&) = delete;
    GameDir& operator=(const GameDir&) = delete;

    // The temporary directory (outside the game directory; for extra files).
    const std::filesystem::path& root() const { return root_.path(); }
    // The game directory, the current directory of the programs.
    std::filesystem::path game() const { return root_.path() / "game"; }

    // Files of the game directory, by exact name.
    bool exists(std::string_view name) const;
    std::string read(std::string_view name) const;
    void write(std::string_view name, std::string_view content) const;
    void remove(std::string_view name) const;

private:
    platform::testing::TemporaryDirectory root_{"fragdeck-e2e"};
};

struct SessionOptions {
    int columns = 80;
    int rows = 50;
    // Variables set in the program's environment.
    std::map<std::string, std::string> set = {{"NAME", "Player"}};
    // Variables removed from it.
    std::vector<std::string> unset = {"FRAGDECK_DRIVE_C", "FRAGDECK_DRIVE_F"};
};

// A tmux server with one detached session whose pane runs a shell command in
// the game directory, with the environment of the options. The pane stays after its program ends,
// so what it printed last can still be read.
class TmuxSession {
public:
    TmuxSession(const GameDir& dir, const std::string& shellCommand, SessionOptions options = {});
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // The shell command that runs `program` as the last thing the pane's shell
    // does, so that the pane's pid is the program's.
    static std::string execProgram(const std::filesystem::path& program);

    // Named keys as tmux spells them: "F1", "Escape", "Enter", "C-w", "Space", "Down".
    void sendKeys(const std::vector<std::string>& keys) const;
    // Literal text, typed as it stands.
    void type(std::string_view text) const;

    // The screen as text, one string per row, trailing blanks removed; with
    // `history`, the rows scrolled off the top first. (When the pane's program
    // ends, tmux pushes the screen into the history to show "Pane is dead".)
    std::vector<std::string> lines(bool history = false) const;
    // The whole screen as one text (rows joined by line feeds), for messages.
    std::string screen(bool history = false) const;
    // Everything the pane shows and has scrolled off, with the lines the terminal
    // wrapped joined again, so a long line of a program's output reads whole.
    std::string history() const;
    // Row `row` (counted from 1) with its blanks kept up to the pane width.
    std::string row(int row) const;
    // The screen with its colours as escape sequences.
    std::string screenWithColours() const;

    bool waitForText(std::string_view text, std::chrono::milliseconds timeout = 15s) const;
    bool waitForTextGone(std::string_view text, std::chrono::milliseconds timeout = 15s) const;
    // Waits until `text` stands in row `row` at column `column` (both from 1).
    bool waitForTextAt(int row, int column, std::string_view text,
                       std::chrono::milliseconds timeout = 15s) const;

    // Waits until row `row` passes `test`.
    bool waitForRow(int row, const std::function<bool(const std::string&)>& test,
                    std::chrono::milliseconds timeout = 15s) const;
    // Resizes the terminal, as a player resizes the window.
    void resize(int columns, int rows) const;

    // tmux format values of the pane: "pane_pid", "pane_dead", "alternate_on", ...
    std::string paneValue(std::string_view format) const;
    int panePid() const;
    bool paneDead() const;
    bool waitForExit(std::chrono::milliseconds timeout = 15s) const;
    // Starts copying everything the program writes to the terminal into `file`.
    void pipeOutputTo(const std::filesystem::path& file) const;

private:
    RunResult tmux(std::vector<std::string> args,
                   const std::vector<std::string>* environment = nullptr) const;

    std::string socket_;
    std::string target_;
    std::filesystem::path config_;
    std::filesystem::path socketPath_;
};

}  // namespace e2e
