/*
 * Starts child processes and, through them, drives one private tmux server per session whose pane
 * is typed into and read back. Everything rests on runProgram: GameDir lays out its directory with
 * it, and TmuxSession::tmux builds each command line for the session's own socket and hands it
 * over. Reading works by snapshot: a query captures the pane afresh, and the waiting methods
 * repeat a query through waitUntil until it passes or time runs out. A GameDir has to outlive its
 * sessions, because their configuration file and the pane's working directory lie inside it.
 */
#include "tmux_session.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

fs::path binDir() {
    return FRAGDECK_BIN_DIR;
}
fs::path sourceDir() {
    return FRAGDECK_SOURCE_DIR;
}

// Collects the output through a pipe and waits for the program to end. Standard error is not
// redirected, so it goes where the caller's goes.
RunResult runProgram(const std::vector<std::string>& argv,
                     const std::vector<std::string>* environment) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child runs these actions in the order they are added: the write end has to become
    // standard output before both pipe ends are closed.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    std::vector<char*> args;
    // The pointers borrow the strings of `argv`, which therefore have to stay unchanged until the
    // spawn has returned.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    if (environment) {
        for (const auto& e : *environment) env.push_back(const_cast<char*>(e.c_str()));
        env.push_back(nullptr);
    }
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(),
                                environment ? env.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    RunResult result;
    // Nothing was started, so there is nothing to read or wait for: the caller gets the defaults,
    // status -1 and no output.
    if (rc != 0) {
        ::close(out[0]);
        return result;
    }
    char buffer[4096];
    // Read to the end first, wait afterwards: a child that fills the pipe blocks until someone
    // reads, so waiting first could hang. The end of file comes only when no process holds the
    // write end any more, which is why our own copy had to be closed above.
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Follows the shell's convention: exit code 3 gives 3, an end by SIGTERM (15) gives 128 + 15 =
    // 143.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::string shellQuote(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            // Nothing can be escaped inside single quotes, so the quoting is closed, an escaped
            // quote added and the quoting opened again: it's becomes 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

void writeFile(const std::filesystem::path& p, std::string_view content) {
    // The temporary stream is closed at the end of the statement, so the content has been handed
    // to the system when the function returns.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << content;
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Tested before the deadline is looked at, so even a zero timeout gives `done` one chance.
        // The wait can overrun the timeout by one sleep and by the time `done` itself takes.
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
}

// ---- GameDir ----

GameDir::GameDir() {
    // A failure here still removes the directory: root_ is built already.
    const auto made =
        runProgram({"sh", (sourceDir() / "tools" / "make_demo_dir.sh").string(), game().string()});
    if (made.status != 0) throw std::runtime_error("make_demo_dir.sh failed");
}

bool GameDir::exists(std::string_view name) const {
    return fs::exists(game() / name);
}

std::string GameDir::read(std::string_view name) const {
    std::ifstream in(game() / name, std::ios::binary);
    std::ostringstream text;
    // A file that can't be opened yields an empty string, just as an empty file does; exists()
    // tells the two apart.
    text << in.rdbuf();
    return text.str();
}

void GameDir::write(std::string_view name, std::string_view content) const {
    std::ofstream out(game() / name, std::ios::binary | std::ios::trunc);
    out << content;
}

void GameDir::remove(std::string_view name) const {
    fs::remove(game() / name);
}

// ---- TmuxSession ----

namespace {

// Together with the process id this keeps socket names apart, both between test processes and
// between sessions of one process.
std::atomic<int> sessionCounter{0};

// The environment of the tmux server, which its panes inherit: ours, less the
// variables to remove and those of an enclosing tmux, plus the ones to set.
std::vector<std::string> paneEnvironment(const SessionOptions& options) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        // A variable about to be set is dropped here first, so that the environment holds it only
        // once. As the set ones are appended last, a name both set and unset ends up set.
        bool drop = name == "TMUX" || name == "TMUX_PANE" || options.set.count(name) > 0;
        for (const auto& u : options.unset) drop = drop || name == u;
        if (!drop) env.push_back(entry);
    }
    for (const auto& [name, value] : options.set) env.push_back(name + "=" + value);
    return env;
}

}  // namespace

TmuxSession::TmuxSession(const GameDir& dir, const std::string& shellCommand,
                         SessionOptions options) {
    socket_ = "fragdeck-e2e-" + std::to_string(::getpid()) + "-" +
              std::to_string(sessionCounter.fetch_add(1));
    // Window 0, pane 0 of the session, which bears the same name as the socket.
    target_ = socket_ + ":0.0";
    config_ = dir.root() / (socket_ + ".conf");
    {
        // No status line: the pane must have every row of the terminal. The pane
        // stays after its program ends so that its last words can be read.
        std::ofstream conf(config_);
        // The enclosing block closes the stream before the first tmux command, whose new server
        // reads this file as it starts.
        conf << "set -g default-terminal tmux-256color\n"
                "set -g status off\n"
                "set -g remain-on-exit on\n"
                "set -g escape-time 0\n"
                "set -g history-limit 2000\n";
    }
    // Only new-session gets this environment, since it is the command that starts the server.
    const auto env = paneEnvironment(options);
    const auto started =
        tmux({"new-session", "-d", "-s", socket_, "-x", std::to_string(options.columns), "-y",
              std::to_string(options.rows), "-c", dir.game().string(), shellCommand},
             &env);
    if (started.status != 0) throw std::runtime_error("tmux new-session failed");
    // The pane outlives its program, so the server would stay if this test
    // process were killed before its destructor ran: the server ends itself
    // well after any test's time limit.
    tmux({"run-shell", "-b", "-d", "600", "-C", "kill-server"});
    // Asked for now because the destructor needs the path after the server has gone and can no
    // longer answer.
    socketPath_ = paneValue("socket_path");
}

TmuxSession::~TmuxSession() {
    // The pane's program ends on the hang-up after the server has gone; the game
    // directory is removed only once it can no longer write there.
    const int pid = paneDead() ? -1 : panePid();
    // The pid had to be read before this, while there was still a server to ask. For a dead pane
    // it is -1, as the system may have given the old number to another process.
    tmux({"kill-server"});
    // Signal 0 delivers nothing and only checks that the process exists; ESRCH means it has gone.
    // After 5 s the clean-up goes on regardless.
    if (pid > 0) waitUntil([pid] { return ::kill(pid, 0) != 0 && errno == ESRCH; }, 5s);
    // tmux leaves the socket file behind.
    std::error_code ignored;
    if (!socketPath_.empty()) fs::remove(socketPath_, ignored);
    fs::remove(config_, ignored);
}

std::string TmuxSession::execProgram(const fs::path& program) {
    return "exec " + shellQuote(program.string());
}

RunResult TmuxSession::tmux(std::vector<std::string> args,
                            const std::vector<std::string>* environment) const {
    std::vector<std::string> argv = {"tmux", "-u", "-L", socket_, "-f", config_.string()};
    // The options above belong to tmux itself and must stand before the command name that opens
    // `args`.
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv, environment);
}

void TmuxSession::sendKeys(const std::vector<std::string>& keys) const {
    std::vector<std::string> args = {"send-keys", "-t", target_};
    args.insert(args.end(), keys.begin(), keys.end());
    tmux(args);
}

void TmuxSession::type(std::string_view text) const {
    // With -l a text such as "Enter" is typed letter by letter instead of pressing that key.
    tmux({"send-keys", "-t", target_, "-l", std::string(text)});
}

std::vector<std::string> TmuxSession::lines(bool history) const {
    std::vector<std::string> args = {"capture-pane", "-p", "-t", target_};
    if (history) args.insert(args.end(), {"-S", "-"});
    const auto captured = tmux(args);
    std::vector<std::string> rows;
    std::istringstream in(captured.output);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        rows.push_back(line);
    }
    return rows;
}

std::string TmuxSession::screen(bool history) const {
    std::string text;
    // Built from trimmed rows: a text searched for here may span rows with a line feed, but can't
    // match blanks at the end of a row.
    for (const auto& line : lines(history)) text += line + "\n";
    return text;
}

std::string TmuxSession::history() const {
    return tmux({"capture-pane", "-p", "-J", "-S", "-", "-t", target_}).output;
}

std::string TmuxSession::row(int row) const {
    // tmux counts the visible rows from 0 and gives history rows negative numbers, so row 1 is
    // captured with -S 0 -E 0.
    const auto captured = tmux({"capture-pane", "-p", "-N", "-t", target_, "-S",
                                std::to_string(row - 1), "-E", std::to_string(row - 1)});
    std::string line = captured.output;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

std::string TmuxSession::screenWithColours() const {
    return tmux({"capture-pane", "-p", "-e", "-t", target_}).output;
}

bool TmuxSession::waitForText(std::string_view text, std::chrono::milliseconds timeout) const {
    return waitUntil([&] { return screen().find(text) != std::string::npos; }, timeout);
}

bool TmuxSession::waitForTextGone(std::string_view text, std::chrono::milliseconds timeout) const {
    return waitUntil([&] { return screen().find(text) == std::string::npos; }, timeout);
}

// Columns count characters, not bytes: the screen holds UTF-8 glyphs.
namespace {
// Steps over whole characters: bytes of the form 10xxxxxx continue the one before. In "aéb" (4
// bytes), column 3 with count 1 starts at byte 3 and gives "b". A column beyond the end gives an
// empty string.
std::string columnsFrom(const std::string& utf8, int column, std::size_t count) {
    std::size_t i = 0;
    for (int c = 1; c < column && i < utf8.size(); ++c) {
        ++i;
        while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
    }
    std::size_t end = i;
    for (std::size_t n = 0; n < count && end < utf8.size(); ++n) {
        ++end;
        while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) ++end;
    }
    return utf8.substr(i, end - i);
}
}  // namespace

bool TmuxSession::waitForTextAt(int row, int column, std::string_view text,
                                std::chrono::milliseconds timeout) const {
    return waitUntil(
        [&] {
            // Counted in characters of the text: a glyph is one column.
            std::size_t chars = 0;
            for (const char c : text) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            return columnsFrom(this->row(row), column, chars) == text;
        },
        timeout);
}

bool TmuxSession::waitForRow(int row, const std::function<bool(const std::string&)>& test,
                             std::chrono::milliseconds timeout) const {
    // `this->` is needed because the parameter `row` hides the method of that name.
    return waitUntil([&] { return test(this->row(row)); }, timeout);
}

void TmuxSession::resize(int columns, int rows) const {
    tmux({"resize-window", "-t", target_, "-x", std::to_string(columns), "-y",
          std::to_string(rows)});
}

std::string TmuxSession::paneValue(std::string_view format) const {
    auto value =
        tmux({"display-message", "-p", "-t", target_, "#{" + std::string(format) + "}"}).output;
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
    return value;
}

int TmuxSession::panePid() const {
    const auto text = paneValue("pane_pid");
    // No answer from tmux becomes -1, which the destructor takes as no process to wait for.
    return text.empty() ? -1 : std::stoi(text);
}

bool TmuxSession::paneDead() const {
    // Depends on remain-on-exit in the configuration: without it the pane would vanish with its
    // program and nothing would report "1".
    return paneValue("pane_dead") == "1";
}

bool TmuxSession::waitForExit(std::chrono::milliseconds timeout) const {
    return waitUntil([&] { return paneDead(); }, timeout);
}

void TmuxSession::pipeOutputTo(const fs::path& file) const {
    // Output from before this call is not copied. With -o tmux opens a pipe only if the pane has
    // none, so a second call ends the copying instead of switching files.
    tmux({"pipe-pane", "-o", "-t", target_, "cat >> " + shellQuote(file.string())});
}

}  // namespace e2e
