// Running the game's programs and chaining from one of our programs to the other.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Console;

class Processes {
public:
    virtual ~Processes() = default;
    // Runs a command line without a shell and waits for it: split on blanks, the
    // first word looked up case-insensitively in the current directory, then on the
    // PATH. The terminal is lent to it. A program that cannot be found is reported on
    // the screen as a command interpreter reports it, and the call returns -1.
    virtual int run(std::string_view commandLine) = 0;
    // Ends this program and starts `program` in its place (same process): the
    // terminal is restored first. Looked up case-insensitively in the current
    // directory, beside the running executable, then on the PATH; one that cannot
    // be found is failure 53, raised before anything is torn down.
    [[noreturn]] virtual void chainTo(std::string_view program) = 0;
};

// Splits a command line on blanks (runs of blanks count as one).
std::vector<std::string> splitCommandLine(std::string_view commandLine);

// Whether a word (a file name) travels in a command line as it stands and means
// only itself: ASCII letters, digits, ".", "_", "-" and "~", starting with a letter,
// a digit or "_" (so it is never taken for a switch or a hidden file). No blanks,
// quotes, slashes, control characters or shell metacharacters.
bool isSafeCommandWord(std::string_view word);

// The program a command word names in the first of `dirs` that has one: an
// executable regular file named as the word, then the same name in another case,
// then the name with an extension (".sh" before others). A word holding a "/"
// names nothing: programs are only found by name.
std::optional<std::filesystem::path> findProgram(std::string_view name,
                                                 const std::vector<std::filesystem::path>& dirs);

// The real processes; `console` lends the terminal to the programs it runs.
Processes& systemProcesses(Console& console);

}  // namespace platform
