// Another program on a player's machine meddles with SERSETUP's loopback side:
// it sends datagrams to the port the joining engine is told to use before the
// engine does, or takes the serving engine's port before the engine can. The
// adapter trusts only its own engine's sockets, so the game is played or fails
// on its own, and nothing of the other machine's reaches the stranger.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <thread>

#include "platform/testing/loopback.h"
#include "tests/game_adapters/serial_cable.h"

namespace {

using namespace adapters::testing;

// A port the adapters named on their engine command lines ("-connect
// 127.0.0.1:P", "-port P"), or 0 while neither has said.
int portNamed(const GameDirectory& a, const GameDirectory& b, const std::regex& pattern) {
    for (const GameDirectory* game : {&a, &b}) {
        std::smatch match;
        const std::string out = game->output();
        if (std::regex_search(out, match, pattern)) return std::stoi(match[1]);
    }
    return 0;
}

using platform::testing::loopbackAddress;

// Runs `body` on a thread of its own until the test's game is over.
class Stranger {
public:
    explicit Stranger(std::function<void(const std::atomic<bool>& done)> body)
        : thread_([this, body = std::move(body)] { body(done_); }) {}
    ~Stranger() { stop(); }
    void stop() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

TEST(SerialAdapterStrangers, DatagramsFromAnotherProgramAreNotTheJoiningEngines) {
    SKIP_WITHOUT_ENGINE();
    Pty lineA, lineB;
    ASSERT_TRUE(lineA.ok() && lineB.ok());
    GameDirectory first, second;
    Children children;
    const std::string wait = " FRAGDECK_SERIAL_WAIT=20";
    children.start(first.command("sersetup_adapter", serialLine, recordUntilFull, 90,
                                 "FRAGDECK_COM2=" + lineA.name() + wait));
    children.start(second.command("sersetup_adapter", serialLine, recordUntilFull, 90,
                                  "FRAGDECK_COM2=" + lineB.name() + wait));
    std::atomic<int> sent{0};
    // From the moment the joining adapter names its port, before its engine
    // has even started, every few milliseconds.
    Stranger stranger([&](const std::atomic<bool>& done) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        const std::regex connect("-connect 127\\.0\\.0\\.1:([0-9]+)");
        int port = 0;
        while (!done) {
            if (port == 0) port = portNamed(first, second, connect);
            if (port != 0) {
                const sockaddr_in to = loopbackAddress(port);
                if (::sendto(fd, "I am the engine", 15, 0, reinterpret_cast<const sockaddr*>(&to),
                             sizeof to) == 15)
                    ++sent;
            }
            std::this_thread::sleep_for(5ms);
        }
        ::close(fd);
    });
    carry(lineA, lineB, children, 100s);
    stranger.stop();
    ASSERT_TRUE(children.ended()) << first.output() << second.output();
    EXPECT_GT(sent, 0);
    expectOneGame(first.output(), second.output());
    EXPECT_NE((first.output() + second.output()).find("from other programs on this machine were"),
              std::string::npos);
}

TEST(SerialAdapterStrangers, APortTakenBeforeTheServingEngineIsNotTheEngines) {
    SKIP_WITHOUT_ENGINE();
    Pty lineA, lineB;
    ASSERT_TRUE(lineA.ok() && lineB.ok());
    GameDirectory first, second;
    // A serving engine slow to start leaves its port free for a while.
    std::string variables = " FRAGDECK_SERIAL_WAIT=20 FRAGDECK_ENGINE=";
    for (const GameDirectory* game : {&first, &second}) {
        const auto wrapper = game->path() / "slow-engine.sh";
        std::ofstream(wrapper)
            << "#!/bin/sh\ncase \"$*\" in *-privateserver*) sleep 5;; esac\nexec " << engine
            << " \"$@\"\n";
        std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
    }
    Children children;
    children.start(first.command(
        "sersetup_adapter", serialLine, recordUntilFull, 90,
        "FRAGDECK_COM2=" + lineA.name() + variables + (first.path() / "slow-engine.sh").string()));
    children.start(second.command(
        "sersetup_adapter", serialLine, recordUntilFull, 90,
        "FRAGDECK_COM2=" + lineB.name() + variables + (second.path() / "slow-engine.sh").string()));
    std::atomic<bool> bound{false};
    std::atomic<int> received{0};
    Stranger stranger([&](const std::atomic<bool>& done) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        const std::regex serverPort("-privateserver -nodes 2 -port ([0-9]+)");
        while (!done) {
            if (!bound) {
                if (const int port = portNamed(first, second, serverPort)) {
                    sockaddr_in any = loopbackAddress(port);
                    any.sin_addr.s_addr = htonl(INADDR_ANY);
                    bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0;
                }
                std::this_thread::sleep_for(2ms);
                continue;
            }
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                char buffer[2048];
                if (::recv(fd, buffer, sizeof buffer, 0) > 0) ++received;
            }
        }
        ::close(fd);
    });
    carry(lineA, lineB, children, 80s);
    stranger.stop();
    ASSERT_TRUE(children.ended()) << first.output() << second.output();
    ASSERT_TRUE(bound) << first.output() << second.output();
    // The serving adapter never took the stranger's socket for its engine's.
    EXPECT_EQ(received, 0) << first.output() << second.output();
    for (const GameDirectory* game : {&first, &second}) EXPECT_EQ(enginesRunningIn(*game), 0);
}

}  // namespace
