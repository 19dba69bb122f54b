// The real platform services that run without a terminal: the code page,
// command lines, program lookup, running programs and chaining.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/environment.h"
#include "platform/failure.h"
#include "platform/processes.h"
#include "platform/testing/doubles.h"

namespace fs = std::filesystem;
using platform::cp437ToUnicode;
using platform::cp437ToUtf8;
using platform::unicodeToCp437;

namespace {

// Each pair is checked in both directions, so a wrong entry in either mapping shows. Bytes such as
// 0x01 and 0x7F, control codes in ASCII, stand for picture glyphs here.
TEST(Cp437, ScreenDesignGlyphsRoundTrip) {
    const struct {
        unsigned char byte;
        char32_t glyph;
    } cases[] = {{0xB0, U'░'}, {0xFE, U'■'}, {0xB3, U'│'}, {0x01, U'☺'}, {0xC4, U'─'},
                 {0xDA, U'┌'}, {0xDB, U'█'}, {0x7F, U'⌂'}, {0x82, U'é'}, {0xE1, U'ß'}};
    for (const auto& c : cases) {
        EXPECT_EQ(cp437ToUnicode(c.byte), c.glyph) << int(c.byte);
        EXPECT_EQ(unicodeToCp437(c.glyph), c.byte) << int(c.byte);
    }
    EXPECT_EQ(cp437ToUtf8("\xB0\xFE"), "░■");
}

TEST(Cp437, EveryByteHasItsOwnGlyph) {
    // Byte 0 shows as a blank, which reads back as the blank 32.
    EXPECT_EQ(cp437ToUnicode(0), U' ');
    // The loop starts at 1 because byte 0 shares its blank with byte 32 and could not come back as
    // itself. As the other 255 bytes each return to themselves, no two of them can share a glyph.
    for (int b = 1; b < 256; ++b) {
        const auto back = unicodeToCp437(cp437ToUnicode(static_cast<unsigned char>(b)));
        ASSERT_TRUE(back.has_value()) << b;
        EXPECT_EQ(*back, b);
    }
    EXPECT_FALSE(unicodeToCp437(U'\u4E00').has_value());
    // Byte 7 shows as a picture, so the control character U+0007 itself has no byte to map to and
    // gives no value.
    EXPECT_FALSE(unicodeToCp437(U'\x07').has_value());
}

TEST(Cp437, NoControlByteReachesTheTerminal) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    // The check runs over the UTF-8 bytes. Multi-byte sequences consist of bytes from 0x80 up, so
    // a value below 0x20 or equal to 0x7F can only be a raw control character. The loop variable
    // must be unsigned: as a signed char, 0xE2 would be negative and fail the test.
    for (const unsigned char c : cp437ToUtf8(all)) EXPECT_TRUE(c >= 0x20 && c != 0x7F) << int(c);
    // Plain output keeps its line ends, and only those.
    EXPECT_EQ(cp437ToUtf8("a\nb\r\x1b", platform::LineFeeds::keep), "a\nb♪←");
}

TEST(CommandLine, SplitsOnRunsOfBlanks) {
    using V = std::vector<std::string>;
    // The parentheses around the braced list keep the preprocessor from taking its commas as
    // separators between macro arguments.
    EXPECT_EQ(platform::splitCommandLine("DOOM -DEVPARM  -WARP 1 3"),
              (V{"DOOM", "-DEVPARM", "-WARP", "1", "3"}));
    EXPECT_EQ(platform::splitCommandLine("   SETUP   "), (V{"SETUP"}));
    EXPECT_EQ(platform::splitCommandLine("IPXSETUP\t-nodes 2"), (V{"IPXSETUP", "-nodes", "2"}));
    EXPECT_TRUE(platform::splitCommandLine("    ").empty());
    EXPECT_TRUE(platform::splitCommandLine("").empty());
}

// A temporary directory made the current one for the test, and a fake environment
// whose PATH is a directory of its own.
class ProgramDir : public ::testing::Test {
protected:
    // The current directory belongs to the whole process, so the old one is saved before the
    // change and put back in TearDown. That happens before root is destroyed, so the process no
    // longer stands in the test's directory by then.
    void SetUp() override {
        savedCwd = fs::current_path();
        fs::current_path(dir);
        env.vars["PATH"] = bin.string();
    }
    void TearDown() override { fs::current_path(savedCwd); }

    // The stream is a temporary that closes at the end of its statement, so the content is on disk
    // before the mode changes or a script is started. The mode is set outright and does not depend
    // on the umask.
    static void file(const fs::path& p, const std::string& content, bool executable) {
        std::ofstream(p) << content;
        fs::permissions(p, executable ? fs::perms(0755) : fs::perms(0644));
    }
    // A file that cannot be opened reads as an empty string, so a script that never ran shows up
    // as a failed comparison and not as an exception.
    static std::string read(const fs::path& p) {
        std::ifstream in(p);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::unique_ptr<platform::Processes> processes(platform::Console& console) const {
        return platform::makeSystemProcesses(console, env);
    }

    // This must stay declared before dir and bin: members are initialised in declaration order,
    // and both of them call root.make.
    platform::testing::TemporaryDirectory root;
    fs::path dir = root.make("game");
    fs::path bin = root.make("bin");
    fs::path savedCwd;
    platform::testing::MapEnvironment env;
};

TEST_F(ProgramDir, LooksUpProgramsByNameInAnyCaseWithoutExtensionOrAsAScript) {
    // Searches dir first, then bin, and gives the hit relative to root, such as "game/doom.sh", or
    // "-" when nothing is found.
    const auto find = [&](std::string_view name) {
        const auto p = platform::findProgram(name, {dir, bin});
        return p ? fs::path(*p).lexically_relative(root.path()).string() : std::string("-");
    };
    // Where every file is executable (a FAT or network mount), data files are
    // still no programs.
    for (const char* data : {"doom.wad", "DOOM.EXE", "fragdeck.dat", "doom.", "doom.sh.bak"}) {
        file(dir / data, "", true);
    }
    file(bin / "FRAGDECK.DAT", "", true);
    EXPECT_EQ(find("DOOM"), "-");
    EXPECT_EQ(find("FRAGDECK"), "-");
    // From here on files are added from the weakest match to the strongest, and each must win over
    // those already there: doom.sh, then Doom, then DOOM. The last two are separate files only on
    // a file system that tells case apart.
    file(dir / "doom.sh", "#!/bin/sh\n", true);
    EXPECT_EQ(find("DOOM"), "game/doom.sh");
    file(dir / "Doom", "#!/bin/sh\n", true);
    EXPECT_EQ(find("DOOM"), "game/Doom") << "the name itself before the script";
    file(dir / "DOOM", "#!/bin/sh\n", true);
    EXPECT_EQ(find("DOOM"), "game/DOOM") << "the exact name first";
    EXPECT_EQ(find("DOOM.WAD"), "-") << "a word with an extension names no program";
    EXPECT_EQ(find("doom.sh"), "-");

    // Neither file in the first directory has an execute bit. They must not end the search either,
    // as the script placed in bin below has to be found past them.
    file(dir / "setup", "#!/bin/sh\n", false);
    file(dir / "setup.sh", "#!/bin/sh\n", false);
    EXPECT_EQ(find("SETUP"), "-") << "files that cannot be run are not programs";
    file(bin / "SETUP.SH", "#!/bin/sh\n", true);
    EXPECT_EQ(find("setup"), "bin/SETUP.SH") << "later directories are searched";
    // Directories normally carry execute bits too, so a test of permissions alone would accept
    // this one.
    fs::create_directories(dir / "sersetup");
    EXPECT_EQ(find("SERSETUP"), "-") << "a directory is not a program";

    // DOOM does exist in the current directory, so this path would open if it were simply tried.
    EXPECT_EQ(find("./DOOM"), "-") << "only names, never paths";
    EXPECT_EQ(find(""), "-");
}

TEST(ProgramLookup, ThePathComesFromTheEnvironmentService) {
    platform::testing::MapEnvironment env;
    using V = std::vector<std::string>;
    EXPECT_EQ(platform::pathDirectories(env), V{});
    // The double colon and the trailing one each leave an empty item. Both are dropped, whereas a
    // POSIX shell would take them for the current directory.
    env.vars["PATH"] = "/usr/games::/opt/doom/bin:";
    EXPECT_EQ(platform::pathDirectories(env), (V{"/usr/games", "/opt/doom/bin"}));
}

TEST_F(ProgramDir, RunPassesTheWordsWithoutAShellAndLendsTheTerminal) {
    // The script writes a bar after each argument, which makes the word boundaries visible, and
    // exits with 3 to show that run hands back the program's own status.
    file(dir / "doom.sh", "#!/bin/sh\nprintf '%s|' \"$@\" > args.txt\nexit 3\n", true);
    platform::testing::ScriptedTerminal terminal;
    platform::Console console(terminal, platform::Presentation::plain,
                              std::chrono::milliseconds(5));
    const auto processes = this->processes(console);

    EXPECT_EQ(processes->run("DOOM  -warp 1 3 $HOME;ls *"), 3);
    // The two blanks after DOOM made no empty word. A shell would have expanded $HOME and the star
    // and split the line at the semicolon.
    EXPECT_EQ(read(dir / "args.txt"), "-warp|1|3|$HOME;ls|*|");
    EXPECT_EQ(terminal.suspensions, 1);

    // Found on the PATH of the environment service when the current directory has none.
    file(bin / "ipxsetup", "#!/bin/sh\necho \"$@\" > ipx.txt\n", true);
    EXPECT_EQ(processes->run("IPXSETUP -nodes 2"), 0);
    // The output lands in dir although the program lies in bin, so the program starts in the
    // caller's current directory.
    EXPECT_EQ(read(dir / "ipx.txt"), "-nodes 2\n");
}

TEST_F(ProgramDir, RunOfAMissingProgramSaysSoOnTheScreen) {
    platform::testing::ScriptedTerminal terminal;
    platform::Console console(terminal, platform::Presentation::fullScreen,
                              std::chrono::milliseconds(5));
    console.selectRows(25);
    console.locate(3, 1);
    // -1 lies outside the 0 to 255 of an exit status, so it cannot be mistaken for a program's
    // result. The message is 24 characters long and starts at the cursor position set above; the
    // terminal is not lent at all.
    EXPECT_EQ(processes(console)->run("SETUP"), -1);
    EXPECT_EQ(console.screen().text(3, 1, 24), "Bad command or file name");
    EXPECT_EQ(terminal.suspensions, 0);
}

TEST_F(ProgramDir, ChainToAMissingProgramFailsBeforeLeavingTheScreen) {
    platform::testing::ScriptedTerminal terminal;
    platform::Console console(terminal, platform::Presentation::plain,
                              std::chrono::milliseconds(5));
    // The terminal has to be full screen still after the failed call, so the lookup must fail
    // before chainTo gives up the screen.
    console.selectRows(50);
    try {
        processes(console)->chainTo("NOSUCHPROGRAMHERE");
        FAIL() << "chainTo returned";
    } catch (const platform::Failure& e) {
        EXPECT_EQ(e.number, platform::fileNotFound);
    }
    EXPECT_TRUE(terminal.isFullScreen());
}

// A chainTo that succeeds replaces the running process and would take the test runner with it, so
// it is called in a forked child.
TEST_F(ProgramDir, ChainToReplacesTheProgram) {
    file(dir / "gamehop.sh", "#!/bin/sh\necho \"started with $# arguments\" > marker.txt\n", true);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // No exception may leave the child, or it would go on as a second test runner. Falling
        // through to _exit(99) skips the exit handlers and buffered output copied from the parent,
        // and 99 differs from the script's status of 0.
        try {
            platform::testing::ScriptedTerminal terminal;
            platform::Console console(terminal, platform::Presentation::plain,
                                      std::chrono::milliseconds(5));
            console.selectRows(50);
            processes(console)->chainTo("GameHop");
        } catch (...) {
        }
        ::_exit(99);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // WEXITSTATUS has a meaning only after a normal exit, so this check comes first and stops the
    // test for a child killed by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read(dir / "marker.txt"), "started with 0 arguments\n");
}

TEST(SystemServices, ClockAndEnvironmentAnswerInTheirForms) {
    auto& clock = platform::systemClock();
    // 'd' stands for a digit.
    const auto shaped = [](const std::string& text, std::string_view shape) {
        // Equal lengths keep the index valid for both strings below. With the shape "dd:dd:dd",
        // "09:05:00" passes and "9:05:00" is refused here.
        if (text.size() != shape.size()) return false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const bool digit = text[i] >= '0' && text[i] <= '9';
            if (shape[i] == 'd' ? !digit : text[i] != shape[i]) return false;
        }
        return true;
    };
    EXPECT_TRUE(shaped(clock.date(), "dd-dd-dddd")) << clock.date();
    EXPECT_TRUE(shaped(clock.time(), "dd:dd:dd")) << clock.time();
    clock.seedFromTime();
    for (int i = 0; i < 1000; ++i) {
        const double r = clock.random();
        ASSERT_TRUE(r >= 0.0 && r < 1.0) << r;
    }
    ::setenv("FRAGDECK_TEST_NAME", "DOOMGUY", 1);
    EXPECT_EQ(platform::systemEnvironment().get("FRAGDECK_TEST_NAME"), "DOOMGUY");
    EXPECT_FALSE(platform::systemEnvironment().get("FRAGDECK_TEST_UNSET_VARIABLE").has_value());
    EXPECT_GT(platform::systemEnvironment().freeMemory(), 0u);
}

}  // namespace
