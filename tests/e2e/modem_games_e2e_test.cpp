// Modem games with the real engine, one after the other: two FragDecks, each on
// a virtual modem of its own. One player waits for the call (F4), the other
// sends QuickModem (F8) with the link set to "Modem"; both GameHops then run
// SERSETUP, whose bridges carry the engines' datagrams over the call. Every game
// ends, hangs up and comes back, however it ends: afterwards no call is up, no
// engine runs, no UDP port is bound, and both players are on their main menus.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "fault_support.h"
#include "platform/testing/network_machines.h"
#include "real_game.h"
#include "telephone_line.h"
#include "tmux_session.h"
#include "virtual_modem_pane.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

// QuickModem's game: -WARP 1 1 -SKILL 4, co-operative.
const std::string quickModemGame = "SERSETUP -DEVPARM -WARP 1 1 -SKILL 4";
// The engine counts skills from 0.
const std::string sameGame = "startskill 3  deathmatch: 0  startmap: 1  startepisode: 1";
const std::string lineWentDead = "SERSETUP: The other player's line went dead.";

// The UDP sockets bound in this test's network namespace (by anyone).
int udpSocketsBound() {
    int sockets = 0;
    for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line)) ++sockets;
    }
    return sockets;
}

// The two players: the answering one on COM2, the calling one on COM1, each
// on its own modem of the pair.
class ModemPlayers {
public:
    ModemPlayers(const ModemPair& modems, const RealGame::Options& base)
        : modems_(modems),
          answering_(options(base, "Answerer", "COM2", modems.answering())),
          calling_(options(base, "Caller", "COM1", modems.calling())) {}

    const RealGame& answering() const { return answering_; }
    const RealGame& calling() const { return calling_; }

    // From both main menus until the call is up.
    ::testing::AssertionResult startGame() const {
        const TmuxSession& a = answering_.screen();
        const TmuxSession& c = calling_.screen();
        if (!a.waitForText("Current Modem : ", 20s))
            return ::testing::AssertionFailure() << "no main menu:\n" << a.screen();
        a.sendKeys({"F4"});
        if (!a.waitForText("Waiting for QuickModem Packet") ||
            !a.waitForTextAt(27, 45, "Waiting for call"))
            return ::testing::AssertionFailure() << "not waiting for a call:\n"
                                                 << a.screen() << modems_.logs();
        if (const auto on = calling_.toConfigurationScreen(); !on) return on;
        // The link mode is the configuration's: set once, it stays "Modem".
        if (!c.waitForText("[F8] Send QuickModem Info", 2s)) c.sendKeys({"C-t"});
        if (!c.waitForText("[F8] Send QuickModem Info"))
            return ::testing::AssertionFailure() << "no modem link:\n" << c.screen();
        c.sendKeys({"F8"});
        if (!a.waitForText("Established connection", 30s))
            return ::testing::AssertionFailure() << "no call:\n" << a.screen() << modems_.logs();
        return ::testing::AssertionSuccess();
    }

    // Both engines at play: each has said which player it is.
    ::testing::AssertionResult playing() const {
        const bool both = waitUntil(
            [&] {
                const std::string x = answering_.everything(), y = calling_.everything();
                return (x + y).find("player 1 of 2") != std::string::npos &&
                       (x + y).find("player 2 of 2") != std::string::npos;
            },
            60s);
        if (both) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the game did not begin:\n"
                                             << answering_.everything() << "\n----\n"
                                             << calling_.everything();
    }

    // After a game, on the main menus: nothing of it is left.
    ::testing::AssertionResult nothingLeft() const {
        for (const RealGame* game : {&answering_, &calling_}) {
            for (const pid_t pid : processesBelow(game->dir().root())) {
                std::string command;
                for (const std::string& word : commandLineOf(pid)) command += word + " ";
                for (const char* leftover :
                     {"chocolate-doom", "crispy-doom", "sersetup", "engine.sh"})
                    if (command.find(leftover) != std::string::npos)
                        return ::testing::AssertionFailure() << "still running: " << command;
            }
        }
        if (const int bound = udpSocketsBound())
            return ::testing::AssertionFailure() << bound << " UDP ports still bound";
        for (const VirtualModem* modem : {&modems_.answering(), &modems_.calling()})
            if (const auto idle = modem->inNoCall(); !idle) return idle;
        return ::testing::AssertionSuccess();
    }

private:
    static RealGame::Options options(const RealGame::Options& base, const std::string& name,
                                     const std::string& port, const VirtualModem& modem) {
        RealGame::Options o = base;
        o.name = name;
        o.comPort = port + ":";
        o.watched = true;
        // A side left alone gives up early.
        o.extraEnvironment["FRAGDECK_SERIAL_WAIT"] = "30";
        o.extraEnvironment["FRAGDECK_" + port] = modem.line().string();
        return o;
    }

    const ModemPair& modems_;
    RealGame answering_, calling_;
};

// The game's record of both sides after it ended by itself.
void expectOnePlayedGame(const ModemPlayers& players, const ModemPair& modems, int round) {
    const RealGame &answering = players.answering(), &calling = players.calling();
    // The QuickModem exchange handed both GameHops the same game but for the port.
    EXPECT_EQ(answering.dir().read("QUICKNET.DAT"), "\"" + quickModemGame + " -COM 2\",\"\"\r\n");
    EXPECT_EQ(calling.dir().read("QUICKNET.DAT"), "\"" + quickModemGame + " -COM 1\",\"\"\r\n");
    const std::string x = answering.everything(), y = calling.everything();
    // Each SERSETUP on its own port, through its own modem's line.
    EXPECT_THAT(x, HasSubstr("on COM2 (" + modems.answering().line().string() + ")"));
    EXPECT_THAT(y, HasSubstr("on COM1 (" + modems.calling().line().string() + ")"));
    // One machine served, the other joined it over the call.
    const auto last = [&](std::string_view text) {
        const auto at = x.rfind(text);
        return at == std::string::npos ? -1 : static_cast<long>(at);
    };
    const bool xServes = last("SERSETUP: serving the game") > last("SERSETUP: joining");
    const std::string& server = xServes ? x : y;
    const std::string& client = xServes ? y : x;
    EXPECT_THAT(server, HasSubstr("player 1 of 2"));
    EXPECT_THAT(client, HasSubstr("player 2 of 2"));
    EXPECT_THAT(x, HasSubstr(sameGame));
    EXPECT_THAT(y, HasSubstr(sameGame));
    // Both games ran until their recordings ended, and then hung up.
    EXPECT_EQ(answering.engineExits().size(), static_cast<std::size_t>(round));
    EXPECT_EQ(calling.engineExits().size(), static_cast<std::size_t>(round));
    EXPECT_THAT(x + y, HasSubstr("SERSETUP: hanging up the call on "));
    EXPECT_THAT(x + y, ::testing::Not(HasSubstr(lineWentDead)));
    EXPECT_TRUE(fs::exists(answering.dir().game() / "MODEM.lmp"));
    EXPECT_TRUE(fs::exists(calling.dir().game() / "MODEM.lmp"));
}

// On each engine.
class ModemGamesOn : public RealGameOn {};
INSTANTIATE_ON_EACH_ENGINE(ModemGamesOn);

TEST_P(ModemGamesOn, TwoGamesInARowOnTheSameTwoVirtualModems) {
    // Declared first, so the lines stay up until the games and their engines are gone.
    GameDir modemDir;
    ModemPair modems(modemDir);
    ASSERT_TRUE(modems.ready());
    // Each game ends with both recordings.
    const ModemPlayers players(modems, recording("-record MODEM"));
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("game " + std::to_string(round));
        ASSERT_TRUE(players.startGame());
        ASSERT_TRUE(waitUntil(
            [&] {
                return players.answering().engineExits().size() >= std::size_t(round) &&
                       players.calling().engineExits().size() >= std::size_t(round);
            },
            gameTime))
            << players.answering().everything() << "\n----\n"
            << players.calling().everything();
        expectOnePlayedGame(players, modems, round);
        ASSERT_TRUE(players.answering().backToMainMenu());
        ASSERT_TRUE(players.calling().backToMainMenu());
        EXPECT_TRUE(players.nothingLeft());
    }
}

// Cuts the game's line with `cut` once both engines play, then waits for both
// sides to end: each with the one line that says why and GameHop's prompt.
// How long each took, printed for the record.
void cutAndExpectBothEnd(const ModemPlayers& players, const std::function<void()>& cut) {
    ASSERT_TRUE(players.playing());
    std::this_thread::sleep_for(2s);
    cut();
    const auto cutAt = Clock::now();
    std::optional<Clock::duration> took[2];
    const RealGame* sides[2] = {&players.answering(), &players.calling()};
    waitUntil(
        [&] {
            for (int i = 0; i < 2; ++i)
                if (!took[i] && sides[i]->screen().screen().find("Press any key to continue") !=
                                    std::string::npos)
                    took[i] = Clock::now() - cutAt;
            return took[0] && took[1];
        },
        30s);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(took[i]) << sides[i]->everything();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*took[i]).count();
        std::cout << (i == 0 ? "answering" : "calling") << " side ended " << ms
                  << " ms after the cut\n";
        EXPECT_LT(*took[i], 15s) << sides[i]->everything();
        EXPECT_THAT(sides[i]->everything(), HasSubstr(lineWentDead));
    }
}

// After the cut: both back on their main menus with nothing left, and a
// terminal that FragDeck leaves as it found it.
void expectBothBack(const ModemPlayers& players) {
    ASSERT_TRUE(players.answering().backToMainMenu());
    ASSERT_TRUE(players.calling().backToMainMenu());
    EXPECT_TRUE(players.nothingLeft());
    for (const RealGame* game : {&players.answering(), &players.calling()}) {
        game->screen().sendKeys({"Escape"});
        EXPECT_TRUE(endedRestored(game->screen(), game->dir()));
    }
}

TEST(ModemGames, ALineCutInTheMiddleOfAGameEndsItOnBothSides) {
    SKIP_WITHOUT_ENGINE();
    GameDir modemDir;
    ModemPair modems(modemDir);
    std::unique_ptr<TelephoneLine> line;
    ASSERT_TRUE(modems.ready([&](const std::string& answeringAt) {
        line = std::make_unique<TelephoneLine>(std::stoi(answeringAt.substr(10)));
        return line->address();
    }));
    // A game that never ends by itself.
    const ModemPlayers players(modems, RealGame::Options{});
    ASSERT_TRUE(players.startGame());
    // The caller's modem loses the call, the answerer's still hears a carrier.
    cutAndExpectBothEnd(players, [&] { line->cut(); });
    expectBothBack(players);
}

TEST(ModemGames, ALinkCutBetweenTheTwoModemsEndsTheGameOnBothSides) {
    SKIP_WITHOUT_ENGINE();
    // Each modem on a machine of its own, the players' programs on this one.
    const platform::testing::NetworkMachines machines;
    if (!machines.why().empty()) GTEST_SKIP() << "no network namespaces: " << machines.why();
    GameDir modemDir;
    ModemPair modems(modemDir, &machines);
    ASSERT_TRUE(modems.ready());
    const ModemPlayers players(modems, RealGame::Options{});
    ASSERT_TRUE(players.startGame());
    // The cable between the modems' machines is pulled: neither modem is told.
    cutAndExpectBothEnd(players, [&] { ASSERT_TRUE(machines.cut()); });
    expectBothBack(players);
}

}  // namespace
}  // namespace e2e
