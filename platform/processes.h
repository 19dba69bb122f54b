// Running the game's programs and chaining from one of our programs to the other.
#pragma once

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class Console;
class Environment;

// Variables set in the environment of a program started, beside (or in place
// of) those of this program's own environment: the private way to hand it
// values, which no other user of the machine can read and no file holds.
using EnvironmentValues = std::vector<std::pair<std::string, std::string>>;

class Processes {
public:
    virtual ~Processes() = default;
    // Runs a command line without a shell and waits for it: split on blanks, the
    // first word looked up case-insensitively in the current directory, then on the
    // PATH. The terminal is lent to it. A program that cannot be found is reported on
    // the screen as a command interpreter reports it, and the call returns -1.
    virtual int run(std::string_view commandLine, const EnvironmentValues& extra = {}) = 0;
    // Ends this program and starts `program` in its place (same process), with
    // `handed` in its environment: the terminal is restored first. Looked up
    // case-insensitively in the current directory, beside the running
    // executable, then on the PATH; one that cannot be found is failure 53,
    // raised before anything is torn down.
    [[noreturn]] void chainTo(std::string_view program, const EnvironmentValues& handed = {}) {
        chain(program, handed);
        // Compilers do not trust [[noreturn]] on a virtual call; this is the one
        // place that says so, instead of every caller.
        std::abort();
    }

private:
    // chainTo of each kind of processes: replaces the program or throws.
    [[noreturn]] virtual void chain(std::string_view program, const EnvironmentValues& handed) = 0;
};

// Splits a command line on blanks (runs of blanks count as one).
std::vector<std::string> splitCommandLine(std::string_view commandLine);

// Whether a word (a file name) travels in a command line as it stands and means
// only itself: ASCII letters, digits, ".", "_", "-" and "~", starting with a letter,
// a digit or "_" (so it is never taken for a switch or a hidden file). No blanks,
// quotes, slashes, control characters or shell metacharacters, and no longer
// than a file name may be (255 bytes).
bool isSafeCommandWord(std::string_view word);

// The host path of the program a command word names in the first of `dirs` (host
// paths) that has one: an executable regular file named as the word, then the
// same name in another case, then the name with ".sh". No other extension counts:
// where every file is executable (a FAT or network mount), DOOM.WAD is still no
// program. A word holding a "/" or a "." names nothing: programs are found by
// their name alone.
std::optional<std::string> findProgram(std::string_view name, const std::vector<std::string>& dirs);

// The directories of the PATH in `env`, in order (empty entries left out).
std::vector<std::string> pathDirectories(const Environment& env);

// The real processes: `console` lends the terminal to the programs they run, and
// `env` gives the PATH. Made once per program, where its services are assembled.
std::unique_ptr<Processes> makeSystemProcesses(Console& console, const Environment& env);

}  // namespace platform
