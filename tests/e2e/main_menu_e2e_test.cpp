// FragDeck's start, main menu, settings edit and ways out, with the real program
// in a real terminal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "tmux_session.h"

namespace e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

const std::string fragdeck = (binDir() / "fragdeck").string();

// The default settings line; the telephone number of the dial command is ours to choose.
const std::regex defaultSettingsLine(
    R"re("C:\\","AT&K0&M0&H0&N6&B0&I0&R1","ATZH0","COM2:","ATDT[^"]*","US ROBOTICS SPORTSTER 14\.4K"\r\n)re");

// A shell around `command` that shows what is left when the program has gone:
// its own line "EXITED <status>" after the program's, and the terminal modes
// before and after, for terminalModesRestored.
std::string inWatchingShell(const std::string& command) {
    return "stty -g > ../stty.before; " + command +
           "; echo \"EXITED $?\"; stty -g > ../stty.after.part; "
           "mv ../stty.after.part ../stty.after; sleep 30";
}

::testing::AssertionResult terminalModesRestored(const GameDir& dir) {
    if (!waitUntil([&] { return std::filesystem::exists(dir.root() / "stty.after"); })) {
        return ::testing::AssertionFailure() << "the shell did not record the modes after";
    }
    std::ifstream before(dir.root() / "stty.before"), after(dir.root() / "stty.after");
    std::string b, a;
    std::getline(before, b);
    std::getline(after, a);
    if (a == b) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "terminal modes before: " << b << "\nafter: " << a;
}

std::string afterFirstField(const std::string& line) {
    return line.substr(line.find("\",\""));
}

TEST(MainMenu, FirstStartInTheDemoDirectoryShowsTheMenuAndCreatesTheDataFiles) {
    GameDir dir;
    ASSERT_FALSE(dir.exists("FRAGDECK.DAT"));
    TmuxSession s(dir, TmuxSession::execProgram(fragdeck));
    ASSERT_TRUE(s.waitForText("Current Modem : US ROBOTICS SPORTSTER 14.4K")) << s.screen();

    // Frames stand around their areas: the title window's top edge on row 2, the
    // "Main Menu" frame's on row 8 (its area starts on row 9).
    EXPECT_THAT(s.row(2), HasSubstr("FragDeck v2.01")) << s.screen();
    EXPECT_TRUE(s.waitForTextAt(8, 9, "┌─┤Main Menu├─")) << s.screen();
    EXPECT_TRUE(s.waitForTextAt(8, 70, "┐"));
    EXPECT_TRUE(s.waitForTextAt(17, 9, "└──"));
    EXPECT_TRUE(s.waitForTextAt(17, 70, "┘"));
    EXPECT_TRUE(s.waitForTextAt(19, 2, "┌─┤Configuration├─"));
    EXPECT_TRUE(s.waitForTextAt(30, 2, "┌─┤Modem Configuration├─"));
    EXPECT_TRUE(s.waitForTextAt(10, 25, "[F1]  Setup DOOM for Play")) << s.screen();
    EXPECT_TRUE(s.waitForTextAt(15, 25, "[ESC] Quit FragDeck"));
    EXPECT_TRUE(s.waitForTextAt(21, 15, "[F5]  Common Directory"));
    EXPECT_TRUE(s.waitForTextAt(21, 45, "C:\\"));
    EXPECT_TRUE(s.waitForTextAt(27, 14, "[F10]  Init Current Modem"));
    EXPECT_TRUE(s.waitForTextAt(33, 65, "Page 1 of 1"));
    EXPECT_TRUE(s.waitForTextAt(35, 6, "(1) US ROBOTICS SPORTSTER 14.4K")) << s.screen();
    // Rows 1 to 49 are shaded; row 50 is the status line.
    EXPECT_TRUE(s.waitForTextAt(1, 1, "░░░░░░░░░░"));
    EXPECT_TRUE(s.waitForTextAt(49, 71, "░░░░░░░░░░"));
    // Bright white on blue: the shading's background is the terminal's blue (ANSI 4).
    const std::string coloured = s.screenWithColours();
    EXPECT_TRUE(std::regex_search(coloured.substr(0, coloured.find('\n')),
                                  std::regex("\x1b\\[([0-9;]*;)?44(;[0-9;]*)?m")))
        << "row 1 with colours: " << coloured.substr(0, coloured.find('\n'));

    EXPECT_TRUE(std::regex_match(dir.read("FRAGDECK.DAT"), defaultSettingsLine))
        << dir.read("FRAGDECK.DAT");
    EXPECT_EQ(dir.read("MODEM.DAT"), "US ROBOTICS SPORTSTER 14.4K\r\nAT&K0&M0&H0&N6&B0&I0&R1\r\n");
}

TEST(MainMenu, F5EditOfTheCommonDirectoryIsShownAndSavedUpperCase) {
    GameDir dir;
    TmuxSession s(dir, TmuxSession::execProgram(fragdeck));
    ASSERT_TRUE(s.waitForText("[F5]  Common Directory")) << s.screen();
    const std::string before = dir.read("FRAGDECK.DAT");

    s.sendKeys({"F5"});
    // The value area is cleared for the edit box.
    ASSERT_TRUE(s.waitForRow(21, [](const std::string& row) {
        return row.find("C:\\") == std::string::npos;
    })) << s.screen();
    s.type("c:\\lan\\games\\");
    ASSERT_TRUE(s.waitForTextAt(21, 45, "C:\\LAN\\GAMES\\")) << s.screen();
    s.sendKeys({"Enter"});

    ASSERT_TRUE(waitUntil([&] { return dir.read("FRAGDECK.DAT") != before; })) << before;
    const std::string after = dir.read("FRAGDECK.DAT");
    EXPECT_EQ(after, "\"C:\\LAN\\GAMES\\" + afterFirstField(before));
    EXPECT_TRUE(s.waitForTextAt(21, 45, "C:\\LAN\\GAMES\\")) << s.screen();
    // Back at the key wait: the menu still answers (the shut-down line).
    s.sendKeys({"Escape"});
    ASSERT_TRUE(s.waitForExit()) << s.screen();
    EXPECT_THAT(s.screen(true), HasSubstr("FragDeck v2.01 shut down on ")) << s.screen(true);
}

TEST(MainMenu, EscEndsTheProgramWithTheShutDownLineOnTheRestoredTerminal) {
    GameDir dir;
    TmuxSession s(dir, inWatchingShell(shellQuote(fragdeck)));
    ASSERT_TRUE(s.waitForText("[ESC] Quit FragDeck")) << s.screen();
    EXPECT_EQ(s.paneValue("alternate_on"), "1");
    s.sendKeys({"Escape"});
    ASSERT_TRUE(s.waitForText("EXITED")) << s.screen();

    const auto rows = s.lines();
    std::size_t shutDown = rows.size();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].find("FragDeck v2.01 shut down on ") != std::string::npos) shutDown = i;
    }
    ASSERT_LT(shutDown, rows.size()) << s.screen();
    EXPECT_THAT(rows[shutDown],
                MatchesRegex("FragDeck v2\\.01 shut down on [0-9]{2}-[0-9]{2}-[0-9]{4} at "
                             "[0-9]{2}:[0-9]{2}:[0-9]{2}"));
    ASSERT_LT(shutDown + 1, rows.size());
    // The shell's line follows on the normal screen: nothing of the menu is left.
    EXPECT_THAT(s.screen(), HasSubstr("EXITED 0")) << s.screen();
    EXPECT_THAT(s.screen(), Not(HasSubstr("Main Menu")));
    EXPECT_EQ(s.paneValue("alternate_on"), "0");
    EXPECT_TRUE(terminalModesRestored(dir));
}

TEST(MainMenu, TerminationSignalOnTheMenuRestoresTheTerminal) {
    GameDir dir;
    TmuxSession s(dir, inWatchingShell("sh -c 'echo $$ > ../fragdeck.pid; exec " +
                                       shellQuote(fragdeck) + "'"));
    ASSERT_TRUE(s.waitForText("[ESC] Quit FragDeck")) << s.screen();
    std::ifstream pidFile(dir.root() / "fragdeck.pid");
    int pid = 0;
    ASSERT_TRUE(pidFile >> pid);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);

    ASSERT_TRUE(s.waitForText("EXITED")) << s.screen();
    EXPECT_THAT(s.screen(), HasSubstr("EXITED 143")) << s.screen();
    EXPECT_EQ(s.paneValue("alternate_on"), "0");
    EXPECT_TRUE(terminalModesRestored(dir));
}

// The pid a watching shell around `sh -c 'echo $$ > ../fragdeck.pid; exec ...'` wrote.
int programPid(const GameDir& dir) {
    int pid = 0;
    waitUntil([&] {
        std::ifstream pidFile(dir.root() / "fragdeck.pid");
        return static_cast<bool>(pidFile >> pid);
    });
    return pid;
}

TEST(MainMenu, SignalDuringTheFirstSecondRestoresTheTerminal) {
    // The start pauses a second on the normal screen with echo and line editing
    // off (as on every return from GameHop) before the 80x50 screen is set up.
    for (const int signo : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signo);
        GameDir dir;
        TmuxSession s(dir, inWatchingShell("sh -c 'echo $$ > ../fragdeck.pid; exec " +
                                           shellQuote(fragdeck) + "'"));
        const int pid = programPid(dir);
        ASSERT_GT(pid, 0);
        const std::string tty = s.paneValue("pane_tty");
        ASSERT_TRUE(waitUntil(
            [&] {
                return runProgram({"stty", "-F", tty, "-a"}).output.find("-icanon") !=
                       std::string::npos;
            },
            5s))
            << "the pause never turned line editing off";
        EXPECT_EQ(s.paneValue("alternate_on"), "0");  // still before the full screen
        ASSERT_EQ(::kill(pid, signo), 0);

        ASSERT_TRUE(s.waitForText("EXITED")) << s.screen();
        EXPECT_THAT(s.screen(), HasSubstr("EXITED " + std::to_string(128 + signo))) << s.screen();
        EXPECT_TRUE(terminalModesRestored(dir));
        const std::string modes = runProgram({"stty", "-F", tty, "-a"}).output;
        EXPECT_THAT(modes, HasSubstr(" icanon")) << modes;
        EXPECT_THAT(modes, HasSubstr(" echo ")) << modes;
    }
}

TEST(MainMenu, AltChordIsASpecialKeyTheMenuAndTheEditBoxIgnore) {
    GameDir dir;
    TmuxSession s(dir, TmuxSession::execProgram(fragdeck));
    ASSERT_TRUE(s.waitForText("[ESC] Quit FragDeck")) << s.screen();
    const std::string before = dir.read("FRAGDECK.DAT");
    // tmux sends Alt+x as ESC and x, as terminals do.
    s.sendKeys({"M-x"});
    s.sendKeys({"M-q"});
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(s.paneDead()) << s.screen(true);
    EXPECT_THAT(s.screen(), HasSubstr("[ESC] Quit FragDeck"));

    // Nor does one end the edit box as ESC would.
    s.sendKeys({"F5"});
    ASSERT_TRUE(s.waitForRow(21, [](const std::string& row) {
        return row.find("C:\\") == std::string::npos;
    })) << s.screen();
    s.type("d:\\");
    s.sendKeys({"M-x"});
    s.type("net\\");
    ASSERT_TRUE(s.waitForTextAt(21, 45, "D:\\NET\\")) << s.screen();
    s.sendKeys({"Enter"});
    ASSERT_TRUE(waitUntil([&] { return dir.read("FRAGDECK.DAT") != before; }));
    EXPECT_EQ(dir.read("FRAGDECK.DAT"), "\"D:\\NET\\" + afterFirstField(before));
    // ESC itself still ends the program.
    s.sendKeys({"Escape"});
    EXPECT_TRUE(s.waitForExit()) << s.screen();
}

TEST(MainMenu, SettingsFileWithThreeFieldsShowsTheCorruptedFilesMessage) {
    GameDir dir;
    dir.write("FRAGDECK.DAT", "\"C:\\\",\"ATZ\",\"ATZH0\"\r\n");
    TmuxSession s(dir, inWatchingShell(shellQuote(fragdeck)));
    ASSERT_TRUE(s.waitForText("EXITED")) << s.screen();
    const std::string screen = s.screen();
    EXPECT_THAT(screen, HasSubstr("Input past end of file. Either your MODEM.DAT or FRAGDECK.DAT\n"
                                  "files have been corrupted. Please delete them and rerun "
                                  "FRAGDECK."))
        << screen;
    EXPECT_EQ(s.paneValue("alternate_on"), "0");
    EXPECT_TRUE(terminalModesRestored(dir));
    // The damaged file is left for the player to look at.
    EXPECT_EQ(dir.read("FRAGDECK.DAT"), "\"C:\\\",\"ATZ\",\"ATZH0\"\r\n");
}

TEST(MainMenu, UnmappedDriveAsCommonDirectoryReachesTheMenuAsNotAvailable) {
    GameDir dir;
    const std::string settings =
        "\"F:\\\",\"AT&K0&M0&H0&N6&B0&I0&R1\",\"ATZH0\",\"COM2:\",\"ATDT5551234\","
        "\"US ROBOTICS SPORTSTER 14.4K\"\r\n";
    dir.write("FRAGDECK.DAT", settings);
    // No FRAGDECK_DRIVE_F in the environment (the default options remove it).
    TmuxSession s(dir, TmuxSession::execProgram(fragdeck));
    ASSERT_TRUE(s.waitForText("Current Modem : ")) << s.screen();
    EXPECT_TRUE(s.waitForTextAt(21, 45, "(Not Available)")) << s.screen();
    // The marker is not saved by the start itself.
    EXPECT_EQ(dir.read("FRAGDECK.DAT"), settings);
}

TEST(MainMenu, TerminalSmallerThan80By50GetsANoticeAndTheMenuAfterAResize) {
    GameDir dir;
    SessionOptions small;
    small.rows = 30;
    TmuxSession s(dir, TmuxSession::execProgram(fragdeck), small);
    ASSERT_TRUE(s.waitForText("80 columns by 50 rows")) << s.screen();
    EXPECT_THAT(s.screen(), HasSubstr("30 rows")) << s.screen();
    EXPECT_THAT(s.screen(), Not(HasSubstr("Main Menu")));

    s.resize(80, 50);
    EXPECT_TRUE(s.waitForText("Current Modem : US ROBOTICS SPORTSTER 14.4K")) << s.screen();
    EXPECT_TRUE(s.waitForTextAt(10, 25, "[F1]  Setup DOOM for Play")) << s.screen();
}

}  // namespace
}  // namespace e2e
