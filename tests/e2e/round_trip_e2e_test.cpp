// The hand-over chain with the real programs: FragDeck writes the command and
// chains to GameHop, GameHop runs the stand-in game and chains back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tmux_session.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string fragdeck = (binDir() / "fragdeck").string();
const std::string gamehop = (binDir() / "gamehop").string();

const std::string defaultSettings =
    "\"C:\\\",\"AT&K0&M0&H0&N6&B0&I0&R1\",\"ATZH0\",\"COM2:\",\"ATDT5551234\","
    "\"US ROBOTICS SPORTSTER 14.4K\"\r\n";

// The configuration screen is up and reading keys.
bool waitForConfigurationScreen(const TmuxSession& s) {
    return s.waitForText("[ESC] Quit    [F10] Run DOOM") && s.waitForText("DOOM Configuration") &&
           s.waitForText("[F9] Run SETUP");
}

std::vector<std::string> crlfLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    if (start < text.size()) lines.push_back(text.substr(start));  // an unended last line
    return lines;
}

// The environment a process was started with: the exec's own, whatever it changed since.
std::string startingEnvironment(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string realPath(const fs::path& p) {
    std::error_code ignored;
    return fs::read_symlink(p, ignored).string();
}

TEST(RoundTrip, F10RunsTheGameThroughGameHopAndComesBackToAFreshMenu) {
    GameDir dir;
    TmuxSession s(dir, TmuxSession::execProgram(fragdeck));
    ASSERT_TRUE(s.waitForText("Current Modem : ")) << s.screen();
    const int pid = s.panePid();

    s.sendKeys({"F1"});
    ASSERT_TRUE(waitForConfigurationScreen(s)) << s.screen();
    s.sendKeys({"F10"});

    ASSERT_TRUE(s.waitForText("DOOM stand-in: the game would start with:")) << s.screen();
    EXPECT_EQ(dir.read("LASTCMD.TXT"), "DOOM -DEVPARM -WARP 1 1 -SKILL 4\n");
    // The game runs while GameHop waits: same process, now GameHop's program.
    EXPECT_EQ(s.panePid(), pid);
    EXPECT_EQ(realPath("/proc/" + std::to_string(pid) + "/exe"), fs::canonical(gamehop).string());
    EXPECT_THAT(dir.read("QUICKNET.DAT"), HasSubstr("\"DOOM -DEVPARM -WARP 1 1 -SKILL 4\""));
    // FragDeck handed GameHop the command in its environment.
    EXPECT_THAT(
        startingEnvironment(pid),
        HasSubstr(std::string("FRAGDECK_HANDED_COMMAND=DOOM -DEVPARM -WARP 1 1 -SKILL 4") + '\0'));

    const auto log = crlfLines(dir.read("DOOM.LOG"));
    ASSERT_GE(log.size(), 9u) << dir.read("DOOM.LOG");
    EXPECT_EQ(log[0], "-----------------------------");
    EXPECT_TRUE(std::regex_match(
        log[1],
        std::regex("DOOM Started on [0-9]{2}-[0-9]{2}-[0-9]{4} at [0-9]{2}:[0-9]{2}:[0-9]{2}")))
        << log[1];
    EXPECT_EQ(log[2], "DOOM -DEVPARM -WARP 1 1 -SKILL 4");
    EXPECT_TRUE(std::regex_match(log[3], std::regex("Network Port      : [0-9]+"))) << log[3];
    EXPECT_EQ(log[4], "Number of players : 1");
    EXPECT_EQ(log[5], "Episode           : 1");
    EXPECT_EQ(log[6], "Level             : 1");
    // One player: no Type of Play line; the console line closes the record.
    EXPECT_EQ(log.back(), "PLAYER at console");
    EXPECT_EQ(log.size(), 9u) << dir.read("DOOM.LOG");

    s.sendKeys({"Enter"});  // ends the stand-in game
    ASSERT_TRUE(s.waitForText("Press any key to continue")) << s.screen();
    // The stand-in's lines stay on the screen, the prompt below them.
    EXPECT_LT(s.screen().find("DOOM stand-in: the game would start with:"),
              s.screen().find("Press any key to continue"))
        << s.screen();
    s.sendKeys({"Enter"});

    ASSERT_TRUE(s.waitForText("Current Modem : US ROBOTICS SPORTSTER 14.4K")) << s.screen();
    EXPECT_TRUE(s.waitForTextAt(10, 25, "[F1]  Setup DOOM for Play")) << s.screen();
    EXPECT_FALSE(dir.exists("QUICKNET.DAT"));
    EXPECT_EQ(s.panePid(), pid);
    EXPECT_EQ(realPath("/proc/" + std::to_string(pid) + "/exe"), fs::canonical(fragdeck).string());
    // GameHop passed nothing of the hand-over on to FragDeck.
    EXPECT_THAT(startingEnvironment(pid), Not(HasSubstr("FRAGDECK_HANDED_")));
    // The game ran once, and got nothing of the hand-over: single play has no key.
    EXPECT_EQ(dir.read("LASTCMD.TXT"), "DOOM -DEVPARM -WARP 1 1 -SKILL 4\n");
    EXPECT_FALSE(dir.exists("HANDOVER.TXT"));
}

TEST(RoundTrip, GameHopStartedByHandBouncesToFragDeck) {
    GameDir dir;
    dir.write("FRAGDECK.DAT", defaultSettings);
    TmuxSession s(dir, TmuxSession::execProgram(gamehop));
    ASSERT_TRUE(
        s.waitForText("This program was not started from FragDeck!!! We'll fix that in a jiffy..."))
        << s.screen();
    EXPECT_THAT(s.screen(), HasSubstr("GAMEHOP Module v1.0"));
    ASSERT_TRUE(s.waitForText("Current Modem : US ROBOTICS SPORTSTER 14.4K", 20s)) << s.screen();
    EXPECT_TRUE(s.waitForTextAt(10, 25, "[F1]  Setup DOOM for Play")) << s.screen();
    EXPECT_FALSE(dir.exists("LASTCMD.TXT"));
}

TEST(RoundTrip, MissingGameHopLeadsBackToTheConfigurationScreen) {
    GameDir dir;
    // A FragDeck with no GameHop beside it, none in the game directory and none on the PATH.
    const fs::path alone = dir.root() / "alone";
    fs::create_directory(alone);
    fs::copy_file(fragdeck, alone / "fragdeck");
    fs::permissions(alone / "fragdeck", fs::perms::owner_all);
    SessionOptions options;
    options.set["PATH"] = "/usr/bin:/bin";
    TmuxSession s(dir, TmuxSession::execProgram(alone / "fragdeck"), options);
    ASSERT_TRUE(s.waitForText("Current Modem : ")) << s.screen();

    s.sendKeys({"F1"});
    ASSERT_TRUE(waitForConfigurationScreen(s)) << s.screen();
    s.sendKeys({"F10"});
    // The launch got as far as the log ...
    ASSERT_TRUE(waitUntil([&] { return dir.exists("DOOM.LOG"); })) << s.screen();
    // ... and the failed chain brings the configuration screen back in full,
    // with no hand-over file left for a waiting player to pick up.
    ASSERT_TRUE(waitForConfigurationScreen(s)) << s.screen();
    EXPECT_FALSE(dir.exists("QUICKNET.DAT"));
    EXPECT_TRUE(s.waitForTextAt(21, 50, "[F9] Run SETUP")) << s.screen();
    EXPECT_FALSE(dir.exists("LASTCMD.TXT"));
    EXPECT_FALSE(s.paneDead());
    // It still reads keys: ESC asks the exit question there.
    s.sendKeys({"Escape"});
    EXPECT_TRUE(s.waitForText("Do you wish to exit ? (Y/N)")) << s.screen();
}

TEST(RoundTrip, MarkedPwadFilesReachTheGame) {
    GameDir dir;
    // Copies of a demo add-on under the names the command must carry.
    fs::copy_file(dir.game() / "HANGAR2.WAD", dir.game() / "A.WAD");
    fs::copy_file(dir.game() / "DEIMLAB.WAD", dir.game() / "B.WAD");
    TmuxSession s(dir, TmuxSession::execProgram(fragdeck));
    ASSERT_TRUE(s.waitForText("Current Modem : ")) << s.screen();
    s.sendKeys({"F1"});
    ASSERT_TRUE(waitForConfigurationScreen(s)) << s.screen();

    s.sendKeys({"C-w"});
    ASSERT_TRUE(s.waitForText("PWAD Info")) << s.screen();
    ASSERT_TRUE(s.waitForText(" 4 WAD/PWAD files found")) << s.screen();
    ASSERT_TRUE(s.waitForText("1 of  4")) << s.screen();
    EXPECT_TRUE(s.waitForTextAt(17, 36, "A.WAD")) << s.screen();
    s.sendKeys({"Space", "Down"});
    ASSERT_TRUE(s.waitForText("2 of  4")) << s.screen();
    ASSERT_TRUE(s.waitForTextAt(17, 36, "B.WAD")) << s.screen();
    s.sendKeys({"Space"});
    // Marked names turn yellow (colour 14, the terminal's bright yellow).
    ASSERT_TRUE(waitUntil([&] {
        const std::string c = s.screenWithColours();
        return std::regex_search(
            c, std::regex("\x1b\\[([0-9;]*;)?(93|38;5;11)(;[0-9;]*)?m(\x1b\\[[0-9;]*m)*B\\.WAD"));
    })) << s.screenWithColours();
    s.sendKeys({"Escape"});
    ASSERT_TRUE(s.waitForTextGone("PWAD Info")) << s.screen();
    ASSERT_TRUE(waitForConfigurationScreen(s)) << s.screen();

    s.sendKeys({"F10"});
    ASSERT_TRUE(s.waitForText("DOOM stand-in: the game would start with:")) << s.screen();
    EXPECT_EQ(dir.read("LASTCMD.TXT"), "DOOM -DEVPARM -WARP 1 1 -SKILL 4 -FILE A.WAD B.WAD\n");
    // The log's command line stops before the files.
    const auto log = crlfLines(dir.read("DOOM.LOG"));
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[2], "DOOM -DEVPARM -WARP 1 1 -SKILL 4");
}

// A left click as the harness's terminal (tmux-256color) reports it: the X10
// mouse encoding of a press, then of the release; cells are counted from 1.
std::string leftClick(int row, int col) {
    const auto event = [&](int button) {
        return std::string("\x1b[M") + static_cast<char>(32 + button) +
               static_cast<char>(32 + col) + static_cast<char>(32 + row);
    };
    return event(0) + event(3);
}

TEST(RoundTrip, ClicksOpenTheScreenMarkALevelAndLaunch) {
    GameDir dir;
    TmuxSession s(dir, TmuxSession::execProgram(fragdeck));
    ASSERT_TRUE(s.waitForText("Current Modem : ")) << s.screen();

    s.type(leftClick(10, 30));  // "[F1]  Setup DOOM for Play"
    ASSERT_TRUE(waitForConfigurationScreen(s)) << s.screen();
    s.type(leftClick(22, 10));  // the third level: the cursor moves there and marks it
    ASSERT_TRUE(s.waitForTextAt(22, 2, "(\xE2\x96\xA0) Toxin Refinery")) << s.screen();
    EXPECT_TRUE(s.waitForTextAt(20, 2, "( ) Hangar")) << s.screen();

    s.type(leftClick(9, 20));  // "[F10] Run DOOM"
    ASSERT_TRUE(s.waitForText("DOOM stand-in: the game would start with:")) << s.screen();
    EXPECT_EQ(dir.read("LASTCMD.TXT"), "DOOM -DEVPARM -WARP 1 3 -SKILL 4\n");
}

}  // namespace
}  // namespace e2e
