// IPXSETUP with the real engine, headless, on machines of the test's own making
// (network namespaces joined by bridges, tests/net_lab.h): a game nobody completes, a cable pulled
// in the game, a stranger who forges answers, a server's engine slow to start, two games on one
// socket, the interfaces the search may use, two players on two subnets behind a router who meet
// only by naming each other, and ESC or CTRL-C while waiting. Every adapter runs
// under `timeout`, so a status of 124 means it did not end by itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "game_adapters/election_messages.h"
#include "game_adapters/net_election.h"
#include "game_adapters/udp_socket.h"
#include "tests/game_adapters/adapter_test_directory.h"
#include "tests/net_lab.h"

namespace {

using adapters::testing::GameDirectory;
using adapters::testing::readFile;
using testing_lan::NetLab;
using testing_lan::shellWord;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::string gameKey = "00112233445566778899aabbccddeeff";
const std::string otherKey = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

std::string player(const std::string& name, const std::string& key = gameKey,
                   const std::string& more = "") {
    return "NAME=" + name + " FRAGDECK_GAME_KEY=" + key + " " + more;
}

// A socket of this run's own, so that another run of the suite on the machine
// never meets this one.
std::string socketOfThisRun(int offset = 0) {
    return std::to_string(1 + (::getpid() + offset) % 5999);
}

// Starts an adapter in the background on a machine (`where`: the words that put
// it there); its exit status lands in STATUS.
void start(const GameDirectory& game, const std::string& where, const std::string& switches,
           const std::string& engineArgs, int seconds, const std::string& variables) {
    const std::string line =
        game.command("ipxsetup_adapter", switches, engineArgs, seconds, variables) +
        "; echo $? > STATUS";
    std::system(
        ("(" + where + "sh -c " + shellWord(line) + ") </dev/null >/dev/null 2>&1 &").c_str());
}

bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// The adapter's exit status once it has ended, waiting at most `limit`.
std::optional<int> statusOf(const GameDirectory& game, std::chrono::seconds limit = 100s) {
    const auto file = game.path() / "STATUS";
    if (!waitFor([&] { return readFile(file).find('\n') != std::string::npos; }, limit))
        return std::nullopt;
    return std::stoi(readFile(file));
}

bool shows(const GameDirectory& game, const std::string& text, std::chrono::seconds limit) {
    return waitFor([&] { return game.output().find(text) != std::string::npos; }, limit);
}

std::string headlessSwitches(const std::string& nodes) {
    return "-DEVPARM -NODES " + nodes + " -PORT " + socketOfThisRun() + " -WARP 1 1 -SKILL 3";
}

// The tests on machines of their own: a lab with one network, `lan_`, whose
// machines `machine()` adds; skipped where no namespaces can be made.
class NetGame : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_NET_LAB(lab_);
        lan_ = lab_.addNetwork();
    }
    int machine() { return lab_.addMachine({lan_}); }

    NetLab lab_;
    int lan_ = -1;
};

TEST_F(NetGame, AGameForThreeThatOnlyTwoReachEndsForBothWithWhoCame) {
    SKIP_WITHOUT_ENGINE();
    const int a = machine(), b = machine();
    GameDirectory master, alice;
    const std::string wait = "FRAGDECK_NET_WAIT=8";
    start(master, lab_.in(a), headlessSwitches("3"), "", 40, player("master", gameKey, wait));
    std::this_thread::sleep_for(1s);
    start(alice, lab_.in(b), headlessSwitches("3"), "", 40, player("alice", gameKey, wait));
    // Both end by themselves (not by `timeout`), before any engine starts.
    EXPECT_EQ(statusOf(master), 1) << master.output();
    EXPECT_EQ(statusOf(alice), 1) << alice.output();
    const std::string m = master.output(), x = alice.output();
    for (const std::string* out : {&m, &x}) {
        EXPECT_NE(out->find("Waiting for players: 2 of 3 have joined (MASTER, ALICE)"),
                  std::string::npos)
            << *out;
        EXPECT_EQ(out->find("Starting "), std::string::npos) << *out;
    }
    EXPECT_NE(m.find("IPXSETUP: 1 of 3 players never came within 8 seconds (MASTER, ALICE had "
                     "joined); the game is off."),
              std::string::npos)
        << m;
    EXPECT_NE(x.find("IPXSETUP: MASTER called the game off"), std::string::npos) << x;
}

TEST_F(NetGame, ACablePulledInTheGameEndsItOnBothSides) {
    SKIP_WITHOUT_ENGINE();
    const int a = machine(), b = machine();
    GameDirectory first, second;
    // No recording: the game would go on until somebody ends it.
    start(first, lab_.in(a), headlessSwitches("2"), "", 90, player("first"));
    std::this_thread::sleep_for(1s);
    start(second, lab_.in(b), headlessSwitches("2"), "", 90, player("second"));
    const std::string begun = "IPXSETUP: all 2 players are in; the game begins.";
    ASSERT_TRUE(shows(first, begun, 40s)) << first.output();
    ASSERT_TRUE(shows(second, begun, 40s)) << second.output();
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(lab_.plug(a, lan_, false));
    EXPECT_EQ(statusOf(first, 60s), 1) << first.output();
    EXPECT_EQ(statusOf(second, 60s), 1) << second.output();
    EXPECT_NE(first.output().find("went silent for 10 seconds"), std::string::npos)
        << first.output();
    EXPECT_NE(second.output().find("went silent for 10 seconds"), std::string::npos)
        << second.output();
    // Nothing is left running on either machine: no engine, no port bound.
    EXPECT_TRUE(lab_.processes(a).empty());
    EXPECT_TRUE(lab_.processes(b).empty());
}

// A stranger on another machine: it listens on the game's election port and
// answers every question with forged SERVING and token-0 CLAIM messages (under
// a key of its own, and none), and with the players' own broadcasts passed on.
class Stranger {
public:
    Stranger(const std::string& netns, std::uint32_t ip, adapters::NetPorts ports) {
        counts_ = static_cast<Counts*>(::mmap(nullptr, sizeof(Counts), PROT_READ | PROT_WRITE,
                                              MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(("/run/netns/" + netns).c_str(), O_RDONLY);
            if (fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0) serve(ip, ports);
            ::_exit(0);
        }
    }
    ~Stranger() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::munmap(counts_, sizeof(Counts));
    }
    Stranger(const Stranger&) = delete;
    Stranger& operator=(const Stranger&) = delete;
    long forged() const { return counts_->forged; }
    long replayed() const { return counts_->replayed; }

private:
    struct Counts {
        long forged = 0;
        long replayed = 0;
    };

    [[noreturn]] void serve(std::uint32_t ip, adapters::NetPorts ports) {
        using namespace adapters;
        auto socket = UdpSocket::bind({anyIp, ports.election});
        adapters::NetMessage serving;
        serving.kind = NetMessageKind::serving;
        serving.gamePort = ports.game;
        serving.token = 1;
        serving.players = 2;
        serving.name = "EVIL";
        serving.joined = {{1, "EVIL"}};
        serving.at = {ip};
        const std::string claim = "FRAGDECK-NET 2 CLAIM port=" + std::to_string(ports.game) +
                                  " token=0000000000000000 seq=1";
        // And as the first version of the election spoke, which believed anyone.
        const std::string port = std::to_string(ports.game);
        const std::string oldServing = "FRAGDECK-NET 1 SERVING " + port + " 0000000000000001";
        const std::string oldClaim = "FRAGDECK-NET 1 CLAIM " + port + " 0000000000000000";
        std::string heard;
        const auto end = Clock::now() + 120s;
        while (socket && Clock::now() < end) {
            waitReadable({socket->descriptor()}, 200);
            while (const auto d = socket->receive()) {
                if (d->from.ip == ip) continue;
                if (d->bytes.find(" QUERY ") == std::string::npos) {
                    heard = d->bytes;  // a player's claim or announcement
                    continue;
                }
                ++serving.seq;
                for (const std::string& f :
                     {encodeNetMessage(serving, parseGameKey(otherKey)),
                      encodeNetMessage(serving, std::nullopt), claim,
                      withMac(claim, *parseGameKey(otherKey)), oldServing, oldClaim})
                    if (socket->sendTo(d->from, f)) ++counts_->forged;
                if (!heard.empty() && socket->sendTo(d->from, heard)) ++counts_->replayed;
            }
        }
        ::_exit(0);
    }

    pid_t pid_ = -1;
    Counts* counts_ = nullptr;
};

long strangerCount(const std::string& output) {
    const auto at = output.find(" election message");
    if (at == std::string::npos) return 0;
    const auto start = output.rfind("IPXSETUP: ", at);
    return std::stol(output.substr(start + 10, at - start - 10));
}

TEST_F(NetGame, TwoPlayersPlayTheirGameWhileAStrangerForgesAnswers) {
    SKIP_WITHOUT_ENGINE();
    const int players = machine(), stranger = machine();
    const auto ports = adapters::netPortsFor(socketOfThisRun());
    Stranger evil(lab_.name(stranger), *adapters::parseIpText(NetLab::address(stranger, lan_)),
                  ports);
    std::this_thread::sleep_for(500ms);
    GameDirectory master, alice;
    const std::string record = "-record NET -maxdemo 1";
    start(master, lab_.in(players), headlessSwitches("2"), record, 90, player("master"));
    std::this_thread::sleep_for(1s);
    start(alice, lab_.in(players), headlessSwitches("2"), record, 90, player("alice"));
    ASSERT_TRUE(statusOf(master)) << master.output();
    ASSERT_TRUE(statusOf(alice)) << alice.output();
    const std::string m = master.output(), a = alice.output(), both = m + a;
    EXPECT_NE(both.find("player 1 of 2"), std::string::npos) << both;
    EXPECT_NE(both.find("player 2 of 2"), std::string::npos) << both;
    EXPECT_EQ(both.find(NetLab::address(stranger, lan_)), std::string::npos) << both;
    EXPECT_TRUE(std::filesystem::exists(master.path() / "NET.lmp"));
    EXPECT_TRUE(std::filesystem::exists(alice.path() / "NET.lmp"));
    // Every forged message was counted where it arrived, and so were the replays
    // of a server's announcement from the stranger's address.
    const long ignored = strangerCount(m) + strangerCount(a);
    EXPECT_GT(evil.forged(), 0);
    EXPECT_GE(ignored, evil.forged()) << both;
    std::cout << "The stranger sent " << evil.forged() << " forged messages and " << evil.replayed()
              << " replayed ones; the players ignored " << ignored << " as strangers'.\n";
}

TEST_F(NetGame, TheServersEngineSlowToStartStillGetsItsPlayers) {
    SKIP_WITHOUT_ENGINE();
    // Two machines: the second, its questions unanswered while the server's engine
    // loads, claims the game itself, and the server must not send it off to
    // connect to an engine that is not there yet.
    const int a = machine(), b = machine();
    GameDirectory first, second;
    // Longer than the engine's client tries to connect (5 seconds).
    const auto wrapper = first.path().parent_path() / ("slow-engine-" + socketOfThisRun() + ".sh");
    std::ofstream(wrapper) << "#!/bin/sh\ncase \" $* \" in *\" -privateserver \"*) sleep 8;; "
                              "esac\nexec "
                           << adapters::testing::engine << " \"$@\"\n";
    std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
    const std::string slow = "FRAGDECK_ENGINE=" + wrapper.string();
    const std::string record = "-record NET -maxdemo 1";
    start(first, lab_.in(a), headlessSwitches("2"), record, 90, player("first", gameKey, slow));
    std::this_thread::sleep_for(1s);
    start(second, lab_.in(b), headlessSwitches("2"), record, 90, player("second", gameKey, slow));
    const auto firstEnded = statusOf(first), secondEnded = statusOf(second);
    std::filesystem::remove(wrapper);
    ASSERT_TRUE(firstEnded && secondEnded) << first.output() << second.output();
    const std::string both = first.output() + second.output();
    EXPECT_NE(both.find("player 1 of 2"), std::string::npos) << both;
    EXPECT_NE(both.find("player 2 of 2"), std::string::npos) << both;
    EXPECT_TRUE(std::filesystem::exists(first.path() / "NET.lmp"));
    EXPECT_TRUE(std::filesystem::exists(second.path() / "NET.lmp"));
}

TEST_F(NetGame, TwoGamesOnOneSocketUnderTwoKeysStayApart) {
    SKIP_WITHOUT_ENGINE();
    const int a = machine(), b = machine(), c = machine();
    // Two masters sent at once on the same socket; the waiting player took the
    // second one's packet. The first master's game ends within its wait, with word.
    GameDirectory first, second, alice;
    const std::string wait = "FRAGDECK_NET_WAIT=15", record = "-record NET -maxdemo 1";
    start(first, lab_.in(a), headlessSwitches("2"), record, 90, player("first", otherKey, wait));
    start(second, lab_.in(b), headlessSwitches("2"), record, 90, player("second", gameKey, wait));
    std::this_thread::sleep_for(1s);
    start(alice, lab_.in(c), headlessSwitches("2"), record, 90, player("alice", gameKey, wait));
    EXPECT_EQ(statusOf(first), 1) << first.output();
    ASSERT_TRUE(statusOf(second) && statusOf(alice));
    const std::string two = second.output() + alice.output();
    EXPECT_NE(two.find("player 1 of 2"), std::string::npos) << two;
    EXPECT_NE(two.find("player 2 of 2"), std::string::npos) << two;
    EXPECT_NE(first.output().find("1 of 2 players never came within 15 seconds (FIRST had "
                                  "joined)"),
              std::string::npos)
        << first.output();
    EXPECT_GT(strangerCount(first.output()), 0) << first.output();
}

TEST_F(NetGame, TheSearchAsksOnlyOnTheInterfacesNamed) {
    const int two = lab_.addNetwork();
    const int host = lab_.addMachine({lan_, two});
    struct Case {
        const char* wanted;  // nullptr: unset
        bool onOne, onTwo;
    };
    for (const Case& c : {Case{nullptr, true, true}, Case{"lan0,nosuch0,lo", true, false},
                          Case{"lan1", false, true}}) {
        GameDirectory game;
        // Any program passes for the engine: no game is reached.
        std::ofstream(game.path() / "GAME.WAD", std::ios::binary)
            << std::string("IWAD", 4) << std::string(8, '\0');
        std::string variables =
            "FRAGDECK_ENGINE=/bin/true FRAGDECK_IWAD=GAME.WAD "
            "FRAGDECK_NET_WAIT=3";
        if (c.wanted) variables += std::string(" FRAGDECK_NET_INTERFACES=") + c.wanted;
        const long before1 = lab_.packetsSent(host, 0), before2 = lab_.packetsSent(host, 1);
        start(game, lab_.in(host), headlessSwitches("2"), "", 20, variables);
        EXPECT_EQ(statusOf(game, 30s), 1) << game.output();
        const char* what = c.wanted ? c.wanted : "(unset)";
        EXPECT_EQ(lab_.packetsSent(host, 0) > before1, c.onOne) << what;
        EXPECT_EQ(lab_.packetsSent(host, 1) > before2, c.onTwo) << what;
        const std::string out = game.output();
        const std::string note = "nosuch0 is no network interface of this machine";
        const auto first = out.find(note);
        EXPECT_EQ(first != std::string::npos,
                  c.wanted && std::string(c.wanted).find("nosuch0") != std::string::npos)
            << what << "\n"
            << out;
        if (first != std::string::npos) {
            EXPECT_EQ(out.find(note, first + 1), std::string::npos) << "said once";
        }
    }
}

TEST_F(NetGame, TwoPlayersOnTwoSubnetsMeetOnlyWhenTheyNameEachOther) {
    SKIP_WITHOUT_ENGINE();
    // A router between two subnets: no broadcast of one reaches the other.
    const int other = lab_.addNetwork();
    const int a = lab_.addMachine({lan_}), b = lab_.addMachine({other});
    const int router = lab_.addRouter({lan_, other});
    ASSERT_TRUE(lab_.route(a, other, router, lan_));
    ASSERT_TRUE(lab_.route(b, lan_, router, other));
    lab_.hosts(a, NetLab::address(b, other) + " bob.lan\n");
    const std::string record = "-record NET -maxdemo 1";
    {
        // Nobody named: each waits alone, and both end with word, no engine started.
        GameDirectory master, bob;
        const std::string wait = "FRAGDECK_NET_WAIT=6";
        start(master, lab_.in(a), headlessSwitches("2"), record, 40,
              player("master", gameKey, wait));
        start(bob, lab_.in(b), headlessSwitches("2"), record, 40, player("bob", gameKey, wait));
        EXPECT_EQ(statusOf(master), 1) << master.output();
        EXPECT_EQ(statusOf(bob), 1) << bob.output();
        for (const GameDirectory* game : {&master, &bob}) {
            const std::string out = game->output();
            EXPECT_NE(out.find("IPXSETUP: 1 of 2 players never came within 6 seconds"),
                      std::string::npos)
                << out;
            EXPECT_EQ(out.find("Starting "), std::string::npos) << out;
        }
    }
    // Each names the other: the master by a host name (and a name nobody knows),
    // the other player by the master's address.
    GameDirectory master, bob;
    start(master, lab_.in(a), headlessSwitches("2"), record, 90,
          player("master", gameKey, "FRAGDECK_NET_PEERS=bob.lan,nosuch.invalid"));
    std::this_thread::sleep_for(1s);
    start(bob, lab_.in(b), headlessSwitches("2"), record, 90,
          player("bob", gameKey, "FRAGDECK_NET_PEERS=" + NetLab::address(a, lan_)));
    ASSERT_TRUE(statusOf(master) && statusOf(bob)) << master.output() << bob.output();
    const std::string m = master.output(), x = bob.output(), both = m + x;
    EXPECT_NE(both.find("player 1 of 2"), std::string::npos) << both;
    EXPECT_NE(both.find("player 2 of 2"), std::string::npos) << both;
    EXPECT_TRUE(std::filesystem::exists(master.path() / "NET.lmp"));
    EXPECT_TRUE(std::filesystem::exists(bob.path() / "NET.lmp"));
    EXPECT_NE(m.find("IPXSETUP: asking the peer bob.lan at " + NetLab::address(b, other) + "."),
              std::string::npos)
        << m;
    const std::string unknown = "IPXSETUP: nosuch.invalid cannot be found";
    ASSERT_NE(m.find(unknown), std::string::npos) << m;
    EXPECT_EQ(m.find(unknown, m.find(unknown) + 1), std::string::npos) << "said once\n" << m;
}

// The adapter on a terminal of its own (tmux), waiting for a second player who
// never comes; a key gives up, and the terminal is as it was afterwards.
TEST(NetGameOnATerminal, EscOrCtrlCGivesUpAtOnceAndLeavesTheTerminalAsItWas) {
    SKIP_WITHOUT_ENGINE();
    for (const char* key : {"Escape", "C-c"}) {
        GameDirectory game;
        const std::string tmux = "tmux -f /dev/null -L fdk-wait-" + socketOfThisRun() + " ";
        // `timeout --foreground`, so the adapter stays in the terminal's foreground.
        std::string line = game.command("ipxsetup_adapter", headlessSwitches("2"), "", 60,
                                        player("master", gameKey, "FRAGDECK_NET_WAIT=60"));
        line.replace(line.find("timeout "), 8, "timeout --foreground ");
        line += "; echo $? > STATUS; stty -a > STTY.TXT; sleep 30";
        ASSERT_EQ(std::system((tmux + "new-session -d -x 80 -y 24 " + shellWord(line)).c_str()), 0);
        const bool waiting = shows(game, "Waiting for players: 1 of 2 has joined (MASTER)", 20s);
        std::system((tmux + "send-keys " + key).c_str());
        const auto status = statusOf(game, 10s);
        const bool sttyDone =
            waitFor([&] { return !readFile(game.path() / "STTY.TXT").empty(); }, 10s);
        std::system((tmux + "kill-server 2>/dev/null").c_str());
        ASSERT_TRUE(waiting) << key << "\n" << game.output();
        EXPECT_EQ(status, 1) << key << "\n" << game.output();
        EXPECT_NE(game.output().find("the player gave up waiting"), std::string::npos)
            << game.output();
        ASSERT_TRUE(sttyDone) << key;
        std::string modes = " " + readFile(game.path() / "STTY.TXT") + " ";
        std::replace(modes.begin(), modes.end(), '\n', ' ');
        for (const char* mode : {" icanon", " echo ", " isig", " iexten"})
            EXPECT_NE(modes.find(mode), std::string::npos) << key << ": " << mode << "\n" << modes;
    }
}

}  // namespace
