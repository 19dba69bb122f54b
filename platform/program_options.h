// A program's own command line. As designed, FragDeck's programs read no
// arguments; what each installed program answers besides is --help and
// --version (and a program that takes none refuses anything else), before it
// touches the terminal or a file.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace platform {

// What the words after a program's name ask for.
enum class ProgramRequest { run, help, version, badUsage };

// What a program's own arguments are.
enum class Arguments {
    none,  // nothing but --help or --version: anything else is a bad usage
    own,   // its own (the DOS game's switches): only a sole --help or --version is an option
};

ProgramRequest programRequest(std::span<const std::string_view> words, Arguments arguments);

// How a program describes itself.
struct ProgramUsage {
    std::string_view name;           // as it is run: "fragdeck"
    std::string_view manualPage;     // the page that tells of it: "fragdeck"
    std::string_view manualSection;  // "6"
    std::string_view text;           // from "Usage:" on; --help and --version are added
};

// For a main routine: answers --help (the usage, then the manual and the README)
// or --version on standard output with status 0, and a bad usage with the word
// and the usage on standard error with status 2. Nothing when the program is to run.
std::optional<int> answerCommandLine(int argc, char** argv, Arguments arguments,
                                     const ProgramUsage& usage);

}  // namespace platform
