#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/environment.h"
#include "platform/failure.h"
#include "platform/processes.h"

namespace fs = std::filesystem;

namespace platform {

std::vector<std::string> splitCommandLine(std::string_view commandLine) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < commandLine.size()) {
        while (i < commandLine.size() && (commandLine[i] == ' ' || commandLine[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < commandLine.size() && commandLine[i] != ' ' && commandLine[i] != '\t') ++i;
        if (i > start) words.emplace_back(commandLine.substr(start, i - start));
    }
    return words;
}

bool isSafeCommandWord(std::string_view word) {
    const auto letterOrDigit = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    };
    // Longer than any file name, it can name no program and no file of the game.
    constexpr std::size_t longestFileName = 255;
    if (word.empty() || word.size() > longestFileName ||
        !(letterOrDigit(word.front()) || word.front() == '_'))
        return false;
    return std::all_of(word.begin(), word.end(), [&](char c) {
        return letterOrDigit(c) || c == '.' || c == '_' || c == '-' || c == '~';
    });
}

namespace {

// How well a file name matches a command word (lower is better); none when it
// does not. Only the forms a program takes count: the name itself, or with ".sh".
std::optional<int> matchRank(std::string_view fileName, std::string_view word) {
    if (fileName == word) return 0;
    if (equalsIgnoringCase(fileName, word)) return 1;
    constexpr std::string_view script = ".sh";
    if (fileName.size() == word.size() + script.size() &&
        equalsIgnoringCase(fileName.substr(0, word.size()), word) &&
        equalsIgnoringCase(fileName.substr(word.size()), script)) {
        return 2;
    }
    return std::nullopt;
}

bool isExecutableFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

// Restores a signal's disposition when the wait for a program is over.
class SignalDisposition {
public:
    SignalDisposition(int signo, void (*handler)(int)) : signo_(signo) {
        struct sigaction sa {};
        sa.sa_handler = handler;
        sigemptyset(&sa.sa_mask);
        ::sigaction(signo, &sa, &saved_);
    }
    ~SignalDisposition() { ::sigaction(signo_, &saved_, nullptr); }
    SignalDisposition(const SignalDisposition&) = delete;
    SignalDisposition& operator=(const SignalDisposition&) = delete;

private:
    int signo_;
    struct sigaction saved_ {};
};

void writeStderr(const std::string& text) {
    std::string_view rest = text;
    while (!rest.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

// This program's environment with `extra` set in it, in the form exec takes.
class EnvironmentBlock {
public:
    explicit EnvironmentBlock(const EnvironmentValues& extra) {
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string_view entry(*e);
            const std::string_view name = entry.substr(0, entry.find('='));
            if (std::none_of(extra.begin(), extra.end(),
                             [&](const auto& value) { return value.first == name; })) {
                entries_.emplace_back(entry);
            }
        }
        for (const auto& [name, value] : extra) entries_.push_back(name + "=" + value);
        for (std::string& entry : entries_) pointers_.push_back(entry.data());
        pointers_.push_back(nullptr);
    }
    char** get() { return pointers_.data(); }

private:
    std::vector<std::string> entries_;
    std::vector<char*> pointers_;
};

// Starts the program with the words as its arguments and waits for it.
int startAndWait(const std::string& program, const std::vector<std::string>& words,
                 EnvironmentBlock& environment) {
    std::vector<char*> argv;
    for (const auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    // While the program runs, CTRL-C and CTRL-\ are its business, as under a
    // command prompt; CTRL-Z stops it and us together.
    SignalDisposition interrupt(SIGINT, SIG_IGN);
    SignalDisposition quit(SIGQUIT, SIG_IGN);
    SignalDisposition stop(SIGTSTP, SIG_DFL);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (const int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGPIPE, SIGWINCH}) {
            ::signal(s, SIG_DFL);
        }
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(program.c_str(), argv.data(), environment.get());
        writeStderr(words[0] + ": " + std::strerror(errno) + "\n");
        ::_exit(127);
    }
    if (pid < 0) {
        writeStderr(words[0] + ": cannot start: " + std::strerror(errno) + "\n");
        return -1;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

class SystemProcesses : public Processes {
public:
    SystemProcesses(Console& console, const Environment& env) : console_(console), env_(env) {}

    int run(std::string_view commandLine, const EnvironmentValues& extra) override {
        const auto words = splitCommandLine(commandLine);
        if (words.empty()) return 0;  // an empty command does nothing, as at a prompt
        std::vector<std::string> dirs{currentHostDirectory()};
        for (auto& d : pathDirectories(env_)) dirs.push_back(std::move(d));
        const auto program = findProgram(words[0], dirs);
        if (!program) {
            // Printed through the console so that it stays on the screen the
            // program shows afterwards, as a command interpreter's message did.
            console_.printLine("Bad command or file name");
            return -1;
        }
        EnvironmentBlock environment(extra);
        return console_.withTerminalLent(
            [&] { return startAndWait(*program, words, environment); });
    }

private:
    [[noreturn]] void chain(std::string_view program, const EnvironmentValues& handed) override {
        std::vector<std::string> dirs{currentHostDirectory()};
        std::error_code ec;
        const fs::path self = fs::read_symlink("/proc/self/exe", ec);
        if (!ec) dirs.push_back(self.parent_path().string());
        for (auto& d : pathDirectories(env_)) dirs.push_back(std::move(d));
        const auto path = findProgram(program, dirs);
        if (!path) throw Failure(fileNotFound, "chain to " + std::string(program));

        console_.leaveFullScreen();
        std::fflush(stdout);
        std::fflush(stderr);
        // Files are closed within the operation that opened them, and what stays
        // open is close-on-exec: the new program inherits only the terminal.
        const std::string& file = *path;
        char* argv[] = {const_cast<char*>(file.c_str()), nullptr};
        EnvironmentBlock environment(handed);
        ::execve(file.c_str(), argv, environment.get());
        throw Failure(failureForErrno(errno), "chain to " + std::string(program));
    }

    Console& console_;
    const Environment& env_;
};

}  // namespace

std::optional<std::string> findProgram(std::string_view name,
                                       const std::vector<std::string>& dirs) {
    // Programs are named by their stem, as at a DOS prompt: a word with a "."
    // could only name a data file, which is never run.
    if (name.empty() || name.find_first_of(std::string_view("/.\0", 3)) != std::string_view::npos) {
        return std::nullopt;
    }
    for (const auto& dir : dirs) {
        std::optional<fs::path> best;
        int bestRank = 4;
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string fileName = it->path().filename().string();
            const auto rank = matchRank(fileName, name);
            if (!rank || *rank > bestRank) continue;
            // Among equal matches the first name in byte order wins, so the choice
            // does not depend on the order of the directory.
            if (*rank == bestRank && best && fileName >= best->filename().string()) continue;
            if (!isExecutableFile(it->path())) continue;
            best = it->path();
            bestRank = *rank;
        }
        if (best) return best->string();
    }
    return std::nullopt;
}

std::vector<std::string> pathDirectories(const Environment& env) {
    std::vector<std::string> dirs;
    const auto path = env.get("PATH");
    if (!path) return dirs;
    // Empty entries would mean the current directory, which is searched first anyway.
    std::string_view rest(*path);
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        if (!entry.empty()) dirs.emplace_back(entry);
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return dirs;
}

std::unique_ptr<Processes> makeSystemProcesses(Console& console, const Environment& env) {
    return std::make_unique<SystemProcesses>(console, env);
}

}  // namespace platform
