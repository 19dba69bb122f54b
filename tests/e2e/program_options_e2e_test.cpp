// Every program's --help and --version, and an unknown option, in an empty
// directory: the answer on the right stream with the right status, the terminal
// never taken (not one escape sequence written) and no file left behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/temporary_directory.h"
#include "tmux_session.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

struct Program {
    std::string name;                // as its version line names it
    std::vector<std::string> start;  // the command that runs it
    bool takesSwitches;              // a game program: unknown words are the DOS game's switches
};

std::vector<Program> programs() {
    const auto bin = [](const char* name) { return (binDir() / name).string(); };
    return {
        {"fragdeck", {bin("fragdeck")}, false},
        {"gamehop", {bin("gamehop")}, false},
        {"vmodem", {bin("vmodem")}, false},
        {"fragdeck-gamedir", {bin("fragdeck-gamedir")}, false},
        {"make_map_wad", {bin("make_map_wad")}, false},
        {"make_demo_dir.sh", {"sh", (sourceDir() / "tools" / "make_demo_dir.sh").string()}, false},
        {"doom", {bin("doom_adapter")}, true},
        {"setup", {bin("setup_adapter")}, true},
        {"ipxsetup", {bin("ipxsetup_adapter")}, true},
        {"sersetup", {bin("sersetup_adapter")}, true},
    };
}

struct Answer {
    int status;
    std::string out, err;
};

// Runs the program with one argument in `dir`, its standard error kept outside.
Answer ask(const Program& p, const std::string& argument, const fs::path& dir,
           const fs::path& errFile) {
    std::vector<std::string> argv{
        "sh", "-c",         "cd \"$1\" || exit 99; err=$2; shift 2; exec \"$@\" 2>\"$err\"",
        "sh", dir.string(), errFile.string()};
    argv.insert(argv.end(), p.start.begin(), p.start.end());
    argv.push_back(argument);
    const RunResult run = runProgram(argv);
    std::ifstream in(errFile);
    std::stringstream err;
    err << in.rdbuf();
    return {run.status, run.output, err.str()};
}

TEST(ProgramOptions, HelpAndVersionAnswerAndLeaveNothingBehind) {
    const platform::testing::TemporaryDirectory root("fragdeck-options");
    const fs::path dir = root.make("empty"), err = root.path() / "stderr.txt";
    for (const Program& p : programs()) {
        SCOPED_TRACE(p.name);
        const Answer help = ask(p, "--help", dir, err);
        EXPECT_EQ(help.status, 0) << help.err;
        EXPECT_THAT(help.out, StartsWith("Usage: "));
        EXPECT_THAT(help.out, HasSubstr("README"));
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(help.out.find('\x1b'), std::string::npos) << help.out;

        const Answer version = ask(p, "--version", dir, err);
        EXPECT_EQ(version.status, 0) << version.err;
        EXPECT_EQ(version.out, p.name + " (FragDeck) " FRAGDECK_VERSION "\n");
        EXPECT_EQ(version.err, "");
        EXPECT_TRUE(fs::is_empty(dir));
    }
}

TEST(ProgramOptions, AnUnknownOptionGetsTheUsageAndStatus2) {
    const platform::testing::TemporaryDirectory root("fragdeck-options");
    const fs::path dir = root.make("empty"), err = root.path() / "stderr.txt";
    for (const Program& p : programs()) {
        if (p.takesSwitches) continue;
        SCOPED_TRACE(p.name);
        const Answer bad = ask(p, "--no-such-option", dir, err);
        EXPECT_EQ(bad.status, 2);
        EXPECT_EQ(bad.out, "");
        EXPECT_THAT(bad.err, HasSubstr("Usage: "));
        EXPECT_EQ(bad.err.find('\x1b'), std::string::npos) << bad.err;
        EXPECT_TRUE(fs::is_empty(dir));
    }
}

}  // namespace
}  // namespace e2e
