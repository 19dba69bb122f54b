// QuickNet across a LAN of the test's own making: each player's FragDeck runs on
// a machine of its own (a network namespace, tests/net_lab.h) with the game's
// programs as the adapters onto the real engine, and all share one directory as
// drive F:. A game for three that only two players reach ends on both machines
// within the wait (or at once, on ESC), says who had come, and both come back to
// their main menus; so does a game whose add-on file differs on one machine, before
// any engine starts, both screens naming the file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>

#include "tests/net_lab.h"
#include "tmux_session.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

bool engineInstalled() {
    return fs::exists("/usr/games/chocolate-doom") &&
           fs::exists("/usr/share/games/doom/freedoom1.wad");
}

// One player's machine: a game directory laid out with the adapters, FragDeck
// running there on a machine of the lab, the share as F:.
class LanPlayer {
public:
    LanPlayer(const testing_lan::NetLab& lab, int machine, const fs::path& share,
              const std::string& name, const std::map<std::string, std::string>& variables) {
        const auto laid = runProgram({"sh", (sourceDir() / "tools" / "make_demo_dir.sh").string(),
                                      "--adapters", binDir().string(), dir_.game().string()});
        if (laid.status != 0) throw std::runtime_error("make_demo_dir.sh --adapters failed");
        dir_.write("FRAGDECK.DAT",
                   "\"F:\\\",\"AT&K0&M0&H0&N6&B0&I0&R1\",\"ATZH0\",\"COM2:\",\"ATDT5551234\","
                   "\"US ROBOTICS SPORTSTER 14.4K\"\r\n");
        SessionOptions options;
        options.set = variables;
        options.set["NAME"] = name;
        options.set["FRAGDECK_DRIVE_F"] = share.string();
        options.set["SDL_VIDEODRIVER"] = "dummy";
        options.set["SDL_AUDIODRIVER"] = "dummy";
        options.set["FRAGDECK_ENGINE_ARGS"] = "-nosound -nomusic -nogui";
        options.unset.push_back("FRAGDECK_IWAD");
        session_ = std::make_unique<TmuxSession>(
            dir_, "exec " + lab.in(machine) + shellQuote((binDir() / "fragdeck").string()),
            options);
    }
    const TmuxSession& screen() const { return *session_; }
    const GameDir& dir() const { return dir_; }
    bool saw(const std::string& text, std::chrono::milliseconds timeout) const {
        return waitUntil([&] { return session_->history().find(text) != std::string::npos; },
                         timeout);
    }

private:
    GameDir dir_;
    std::unique_ptr<TmuxSession> session_;
};

// Two machines of a LAN and their share; the master sends a game for three that
// only ALICE, waiting on her main menu, takes up. `wait`: FRAGDECK_NET_WAIT.
class QuickNetOnALan : public ::testing::Test {
protected:
    void startGameForThree(const std::string& wait) {
        if (!engineInstalled()) GTEST_SKIP() << "chocolate-doom or freedoom is not installed";
        SKIP_WITHOUT_NET_LAB(lab_);
        const int lan = lab_.addNetwork();
        const int masterMachine = lab_.addMachine({lan}), aliceMachine = lab_.addMachine({lan});
        // Until FragDeck hands out a key of its own, the players are given one here.
        const std::map<std::string, std::string> variables{
            {"FRAGDECK_GAME_KEY", "00112233445566778899aabbccddeeff"}, {"FRAGDECK_NET_WAIT", wait}};
        alice_ = std::make_unique<LanPlayer>(lab_, aliceMachine, share_.path(), "Alice", variables);
        const TmuxSession& a = alice_->screen();
        ASSERT_TRUE(a.waitForText("Current Modem : ", 20s)) << a.screen();
        a.sendKeys({"F3"});
        ASSERT_TRUE(a.waitForText("Waiting for QuickNet master to configure")) << a.screen();

        master_ =
            std::make_unique<LanPlayer>(lab_, masterMachine, share_.path(), "Master", variables);
        const TmuxSession& m = master_->screen();
        ASSERT_TRUE(m.waitForText("Current Modem : ", 20s)) << m.screen();
        m.sendKeys({"F1"});
        ASSERT_TRUE(m.waitForText("[ESC] Quit    [F10] Run DOOM")) << m.screen();
        m.sendKeys({"Down", "Down", "Space"});
        ASSERT_TRUE(m.waitForTextAt(13, 2, "(\xE2\x96\xA0) Three")) << m.screen();
        m.sendKeys({"F5", "F8"});
        ASSERT_TRUE(a.waitForText("GET READY FOR DEATH!!!")) << a.screen();
        const std::string both = "Waiting for players: 2 of 3 have joined (MASTER, ALICE)";
        ASSERT_TRUE(master_->saw(both, 30s)) << m.history();
        ASSERT_TRUE(alice_->saw(both, 30s)) << a.history();
    }

    // GameHop prompts on both within `limit`, what both showed is kept, and after
    // a key both are back on their main menus.
    void bothComeBack(std::chrono::seconds limit) {
        for (const LanPlayer* p : {master_.get(), alice_.get()})
            ASSERT_TRUE(p->screen().waitForText("Press any key to continue", limit))
                << p->screen().history();
        masterShowed_ = master_->screen().history();
        aliceShowed_ = alice_->screen().history();
        // No engine was started for a game that never had its players.
        EXPECT_THAT(masterShowed_ + aliceShowed_, Not(HasSubstr("chocolate-doom -iwad")));
        for (const LanPlayer* p : {master_.get(), alice_.get()}) {
            p->screen().sendKeys({"Enter"});
            EXPECT_TRUE(p->screen().waitForText("Current Modem : ", 20s)) << p->screen().screen();
        }
    }

    // The master and ALICE on one LAN, both waiting on their main menus; ALICE
    // in the "QuickNet Play" window.
    void twoPlayersWaiting(const std::function<void(const GameDir& alice)>& prepareAlice) {
        if (!engineInstalled()) GTEST_SKIP() << "chocolate-doom or freedoom is not installed";
        SKIP_WITHOUT_NET_LAB(lab_);
        const int lan = lab_.addNetwork();
        const int masterMachine = lab_.addMachine({lan}), aliceMachine = lab_.addMachine({lan});
        alice_ = std::make_unique<LanPlayer>(lab_, aliceMachine, share_.path(), "Alice",
                                             std::map<std::string, std::string>{});
        prepareAlice(alice_->dir());
        const TmuxSession& a = alice_->screen();
        ASSERT_TRUE(a.waitForText("Current Modem : ", 20s)) << a.screen();
        a.sendKeys({"F3"});
        ASSERT_TRUE(a.waitForText("Waiting for QuickNet master to configure")) << a.screen();
        master_ = std::make_unique<LanPlayer>(lab_, masterMachine, share_.path(), "Master",
                                              std::map<std::string, std::string>{});
        ASSERT_TRUE(master_->screen().waitForText("Current Modem : ", 20s))
            << master_->screen().screen();
    }

    // Declared first: the lab outlives the players and ends what they left running.
    testing_lan::NetLab lab_;
    const platform::testing::TemporaryDirectory share_{"fragdeck-e2e-lan"};
    std::unique_ptr<LanPlayer> alice_, master_;
    std::string masterShowed_, aliceShowed_;
};

TEST_F(QuickNetOnALan, AGameForThreeThatOnlyTwoReachComesBackToTheMainMenusWithWhoCame) {
    startGameForThree("10");
    if (IsSkipped() || HasFatalFailure()) return;
    // The wait is ten seconds; GameHop prompts on both once the game is given up.
    bothComeBack(30s);
    EXPECT_THAT(masterShowed_, HasSubstr("IPXSETUP: 1 of 3 players never came within 10 seconds "
                                         "(MASTER, ALICE had joined); the game is off."));
    EXPECT_THAT(aliceShowed_, HasSubstr("IPXSETUP: MASTER called the game off"));
}

TEST_F(QuickNetOnALan, EscOnTheMastersTerminalGivesUpAtOnceOnBothMachines) {
    startGameForThree("120");
    if (IsSkipped() || HasFatalFailure()) return;
    master_->screen().sendKeys({"Escape"});
    // Far sooner than the wait of two minutes.
    bothComeBack(15s);
    EXPECT_THAT(masterShowed_, HasSubstr("the player gave up waiting"));
    EXPECT_THAT(aliceShowed_, HasSubstr("IPXSETUP: MASTER called the game off"));
}

TEST_F(QuickNetOnALan, AnAddOnFileOneByteApartStartsNoEngineAndBothScreensNameIt) {
    twoPlayersWaiting([](const GameDir& alice) {
        std::string wad = alice.read("HANGAR2.WAD");
        ASSERT_GT(wad.size(), 12u);
        wad[12] = static_cast<char>(wad[12] ^ 1);  // the first byte after the header
        alice.write("HANGAR2.WAD", wad);
    });
    if (IsSkipped() || HasFatalFailure()) return;
    const TmuxSession& m = master_->screen();
    m.sendKeys({"F1"});
    ASSERT_TRUE(m.waitForText("[ESC] Quit    [F10] Run DOOM")) << m.screen();
    m.sendKeys({"Down", "Space"});
    ASSERT_TRUE(m.waitForTextAt(12, 2, "(\xE2\x96\xA0) Two")) << m.screen();
    m.sendKeys({"C-w"});
    ASSERT_TRUE(m.waitForText("PWAD Info")) << m.screen();
    m.sendKeys({"Down"});
    ASSERT_TRUE(m.waitForTextAt(17, 36, "HANGAR2.WAD")) << m.screen();
    m.sendKeys({"Space", "Escape"});
    ASSERT_TRUE(m.waitForTextGone("PWAD Info")) << m.screen();
    m.sendKeys({"F5", "F8"});
    ASSERT_TRUE(alice_->screen().waitForText("GET READY FOR DEATH!!!"))
        << alice_->screen().screen();
    bothComeBack(60s);
    // One line on both, whichever machine served: who differs, and in which file.
    const std::regex line(
        "IPXSETUP: (ALICE|MASTER): HANGAR2\\.WAD differs from (ALICE|MASTER)'s; "
        "the game is off\\.");
    std::smatch onMaster, onAlice;
    ASSERT_TRUE(std::regex_search(masterShowed_, onMaster, line)) << masterShowed_;
    ASSERT_TRUE(std::regex_search(aliceShowed_, onAlice, line)) << aliceShowed_;
    EXPECT_EQ(onMaster.str(), onAlice.str());
    EXPECT_NE(onMaster[1], onMaster[2]);
}

}  // namespace
}  // namespace e2e
