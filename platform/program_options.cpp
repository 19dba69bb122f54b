/*
 * Settles the command line before a program does its work. programRequest() only classifies the
 * words; answerCommandLine() prints what that calls for and returns a status, or nothing when the
 * program should carry on.
 */
#include "platform/program_options.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/program_info.h"

namespace platform {

// Each switch counts only as the sole word: "--help x" is run under Arguments::own, leaving the
// words to the program, and badUsage otherwise.
ProgramRequest programRequest(std::span<const std::string_view> words, Arguments arguments) {
    if (words.size() == 1 && words[0] == "--help") return ProgramRequest::help;
    if (words.size() == 1 && words[0] == "--version") return ProgramRequest::version;
    if (arguments == Arguments::own || words.empty()) return ProgramRequest::run;
    return ProgramRequest::badUsage;
}

std::optional<int> answerCommandLine(int argc, char** argv, Arguments arguments,
                                     const ProgramUsage& usage) {
    // Skips the program name, so argc must be at least 1. The views point into argv and copy no
    // text.
    const std::vector<std::string_view> words(argv + 1, argv + argc);
    const std::string_view alone =
        arguments == Arguments::own ? " (alone on the command line)" : "";
    const std::string help = std::string(usage.text) + "\n  --help      this text" +
                             std::string(alone) + "\n  --version   the version" +
                             std::string(alone) + "\n\n" +
                             documentationLines(usage.manualPage, usage.manualSection);
    switch (programRequest(words, arguments)) {
        case ProgramRequest::run:
            return std::nullopt;
        case ProgramRequest::help:
            std::fputs(help.c_str(), stdout);
            return 0;
        case ProgramRequest::version:
            std::fputs(versionLine(usage.name).c_str(), stdout);
            return 0;
        case ProgramRequest::badUsage:
            break;
    }
    std::string given;
    // Each word brings its own leading space, hence none after the colon in the format: words a
    // and b give "unknown option: a b".
    for (const std::string_view word : words) given += " " + std::string(word);
    std::fprintf(stderr, "%s: unknown option:%s\n\n", std::string(usage.name).c_str(),
                 given.c_str());
    std::fputs(help.c_str(), stderr);
    return 2;
}

}  // namespace platform
