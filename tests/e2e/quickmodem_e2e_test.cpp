// A QuickModem game with the real programs: two FragDecks, each on a virtual
// modem of its own, the two modems calling each other over loopback. One
// player waits for the call, the other dials; both GameHops then run the
// game's serial driver with the same parameters and each its own port.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tmux_session.h"
#include "virtual_modem_pane.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

const std::string fragdeck = (binDir() / "fragdeck").string();

std::string settingsWithPort(std::string_view comPort) {
    return "\"C:\\\",\"AT&K0&M0&H0&N6&B0&I0&R1\",\"ATZH0\",\"" + std::string(comPort) +
           "\",\"ATDT5551234\",\"US ROBOTICS SPORTSTER 14.4K\"\r\n";
}

SessionOptions onPort(std::string_view variable, const fs::path& line) {
    SessionOptions options;
    options.set[std::string(variable)] = line.string();
    return options;
}

TEST(QuickModem, TwoFragDecksStartTheSameGameThroughTwoVirtualModems) {
    GameDir answering, calling;
    ModemPair modems(answering);
    ASSERT_TRUE(modems.ready());
    const VirtualModem &modemA = modems.answering(), &modemB = modems.calling();

    // The answering player on COM2, and first the plain initialisation (F10).
    TmuxSession a(answering, TmuxSession::execProgram(fragdeck),
                  onPort("FRAGDECK_COM2", modemA.line()));
    // Everything each FragDeck writes to its terminal: the hand-over's last words
    // are drawn before the full screen gives way to GameHop.
    const fs::path rawA = answering.root() / "terminal.raw", rawB = calling.root() / "terminal.raw";
    a.pipeOutputTo(rawA);
    ASSERT_TRUE(a.waitForText("Current Modem : ")) << a.screen();
    a.sendKeys({"F10"});
    ASSERT_TRUE(a.waitForTextAt(27, 45, "Modem Initialized properly")) << a.screen();
    a.sendKeys({"F4"});
    ASSERT_TRUE(a.waitForText("Waiting for QuickModem Packet")) << a.screen();
    ASSERT_TRUE(a.waitForTextAt(27, 45, "Waiting for call")) << a.screen();

    // The calling player on COM1, so that each side's port shows in its command.
    calling.write("FRAGDECK.DAT", settingsWithPort("COM1:"));
    TmuxSession b(calling, TmuxSession::execProgram(fragdeck),
                  onPort("FRAGDECK_COM1", modemB.line()));
    b.pipeOutputTo(rawB);
    ASSERT_TRUE(b.waitForText("Current Modem : ")) << b.screen();
    b.sendKeys({"F1"});
    ASSERT_TRUE(b.waitForText("[F9] Run SETUP")) << b.screen();
    b.sendKeys({"C-t"});
    ASSERT_TRUE(b.waitForText("[F8] Send QuickModem Info")) << b.screen();
    b.sendKeys({"F8"});

    // The virtual modem trains its carrier for a while after the first ring, as a
    // real one does, so the ring shows before the connection.
    ASSERT_TRUE(a.waitForText("Ring detected", 20s)) << a.screen() << modemA.log();
    ASSERT_TRUE(a.waitForText("Established connection", 20s)) << a.screen() << modemA.log();
    EXPECT_TRUE(b.waitForText("Connected! Waiting to send FragDeck Info")) << b.screen();
    // The caller waits nine seconds before it sends anything.
    ASSERT_TRUE(a.waitForText("Recieved FragDeck Identification", 20s)) << a.screen();

    const std::string game = "SERSETUP -DEVPARM -WARP 1 1 -SKILL 4";
    ASSERT_TRUE(waitUntil([&] { return answering.exists("LASTCMD.TXT"); }, 20s)) << a.screen();
    ASSERT_TRUE(waitUntil([&] { return calling.exists("LASTCMD.TXT"); }, 20s)) << b.screen();
    EXPECT_EQ(answering.read("LASTCMD.TXT"), game + " -COM 2\n");
    EXPECT_EQ(calling.read("LASTCMD.TXT"), game + " -COM 1\n");
    EXPECT_TRUE(a.waitForText("SERSETUP stand-in: the game would start with:")) << a.screen();
    EXPECT_TRUE(b.waitForText("SERSETUP stand-in: the game would start with:")) << b.screen();
    // Both hand-overs carry an empty password; a modem game writes no log record.
    EXPECT_EQ(answering.read("QUICKNET.DAT"), "\"" + game + " -COM 2\",\"\"\r\n");
    EXPECT_EQ(calling.read("QUICKNET.DAT"), "\"" + game + " -COM 1\",\"\"\r\n");
    EXPECT_FALSE(answering.exists("DOOM.LOG"));
    EXPECT_FALSE(calling.exists("DOOM.LOG"));
    const auto written = [](const fs::path& raw) {
        std::ifstream in(raw, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_THAT(written(rawA), HasSubstr("GOT PARAMETERS!!!"));
    EXPECT_THAT(written(rawB), HasSubstr("play parameters"));
}

TEST(QuickModem, F10WithoutAModemSaysSoAndKeepsTheCommonDirectory) {
    GameDir dir;
    TmuxSession s(dir, TmuxSession::execProgram(fragdeck),
                  onPort("FRAGDECK_COM2", dir.root() / "no-such-modem"));
    ASSERT_TRUE(s.waitForText("Current Modem : ")) << s.screen();
    s.sendKeys({"F10"});
    ASSERT_TRUE(s.waitForTextAt(27, 45, "COM2: cannot be opened")) << s.screen();
    EXPECT_TRUE(s.waitForTextAt(21, 45, "C:\\")) << s.screen();
    // The menu still reads keys.
    s.sendKeys({"Escape"});
    ASSERT_TRUE(s.waitForExit()) << s.screen();
    EXPECT_THAT(s.screen(true), ::testing::HasSubstr("FragDeck v2.01 shut down on "));
}

}  // namespace
}  // namespace e2e
