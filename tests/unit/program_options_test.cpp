// What a program's own command line asks for: the programs that take no
// arguments refuse all but --help and --version; the game programs keep taking
// the DOS game's switches, whatever they look like.
#include "platform/program_options.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace {

using platform::Arguments;
using platform::ProgramRequest;

TEST(ProgramOptions, OnlyASoleHelpOrVersionIsAnOption) {
    struct Case {
        std::vector<std::string_view> words;
        ProgramRequest none, own;  // for a program without arguments, for a game program
    };
    const std::vector<Case> cases{
        {{}, ProgramRequest::run, ProgramRequest::run},
        {{"--help"}, ProgramRequest::help, ProgramRequest::help},
        {{"--version"}, ProgramRequest::version, ProgramRequest::version},
        {{"--helpme"}, ProgramRequest::badUsage, ProgramRequest::run},
        {{"-h"}, ProgramRequest::badUsage, ProgramRequest::run},
        {{"--help", "--version"}, ProgramRequest::badUsage, ProgramRequest::run},
        {{"-DEVPARM", "-WARP", "1", "1", "-SKILL", "3"},
         ProgramRequest::badUsage,
         ProgramRequest::run},
        {{"-DEVPARM", "--help"}, ProgramRequest::badUsage, ProgramRequest::run},
        {{"setup"}, ProgramRequest::badUsage, ProgramRequest::run},
        {{""}, ProgramRequest::badUsage, ProgramRequest::run},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto w : c.words) shown += "[" + std::string(w) + "]";
        EXPECT_EQ(platform::programRequest(c.words, Arguments::none), c.none) << shown;
        EXPECT_EQ(platform::programRequest(c.words, Arguments::own), c.own) << shown;
    }
}

}  // namespace
