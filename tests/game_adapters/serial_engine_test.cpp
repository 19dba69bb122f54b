// SERSETUP on real lines: two adapters joined by a null-modem cable (two
// pseudo-terminals, this test carrying the bytes between them) or by two virtual
// modems in a call, each playing the real engine headless until the recordings
// are full; and a line with nobody at the other end. Every run is bounded by
// `timeout`; the children are killed and the directories removed at the end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <thread>

#include "game_adapters/map_wad.h"
#include "game_adapters/serial_bridge.h"
#include "tests/game_adapters/serial_cable.h"

namespace {

using namespace adapters::testing;
using std::chrono::milliseconds;

TEST(SerialAdapterEngine, TwoMachinesOnANullModemCable) {
    SKIP_WITHOUT_ENGINE();
    Pty lineA, lineB;
    ASSERT_TRUE(lineA.ok() && lineB.ok());
    const termios before = lineA.lineSettings();
    // Whatever a modem said before the game is still on the line.
    const std::string leftover = "\r\nCONNECT 9600\r\n";
    ASSERT_EQ(::write(lineA.master(), leftover.data(), leftover.size()), 16);
    GameDirectory first, second;
    Children children;
    children.start(first.command("sersetup_adapter", serialLine, recordUntilFull, 90,
                                 "FRAGDECK_COM2=" + lineA.name()));
    children.start(second.command("sersetup_adapter", serialLine, recordUntilFull, 90,
                                  "FRAGDECK_COM2=" + lineB.name()));
    carry(lineA, lineB, children, 100s);
    ASSERT_TRUE(children.ended()) << first.output() << second.output();
    expectOneGame(first.output(), second.output());
    EXPECT_TRUE(std::filesystem::exists(first.path() / "NET.lmp"));
    EXPECT_TRUE(std::filesystem::exists(second.path() / "NET.lmp"));
    EXPECT_TRUE(sameSettings(lineA.lineSettings(), before));
}

// A game that never ends by itself, its line cut while the engines play: both
// sides end, whichever lost its line, well before a player would give up.
class LineCut : public ::testing::TestWithParam<Cut> {};

TEST_P(LineCut, EndsTheGameOnBothSides) {
    SKIP_WITHOUT_ENGINE();
    Pty lineA, lineB;
    ASSERT_TRUE(lineA.ok() && lineB.ok());
    GameDirectory first, second;
    Children children;
    children.start(
        first.command("sersetup_adapter", serialLine, "", 90, "FRAGDECK_COM2=" + lineA.name()));
    children.start(
        second.command("sersetup_adapter", serialLine, "", 90, "FRAGDECK_COM2=" + lineB.name()));
    const auto cutAt = carry(lineA, lineB, children, 80s, GetParam());
    ASSERT_TRUE(cutAt) << first.output() << second.output();
    ASSERT_TRUE(children.ended()) << first.output() << second.output();
    for (std::size_t side = 0; side < 2; ++side) {
        const GameDirectory& game = side == 0 ? first : second;
        const auto took = *children.endedAt(side) - *cutAt;
        std::cout << "side "
                  << "AB"[side] << " ended "
                  << std::chrono::duration_cast<milliseconds>(took).count()
                  << " ms after the cut\n";
        EXPECT_LT(took, 15s) << game.output();
        EXPECT_NE(game.output().find("SERSETUP: The other player's line went dead."),
                  std::string::npos)
            << game.output();
        EXPECT_EQ(enginesRunningIn(game), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(SerialAdapterEngine, LineCut,
                         ::testing::Values(Cut::silence, Cut::echo, Cut::noCarrierOnA),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Cut::silence:
                                     return "Silence";
                                 case Cut::echo:
                                     return "EchoOnBothSides";
                                 case Cut::noCarrierOnA:
                                     return "NoCarrierOnOneSide";
                                 default:
                                     return "None";
                             }
                         });

// A virtual modem on a line of its own; its log says where it takes calls.
class Modem {
public:
    Modem(const GameDirectory& dir, const std::string& name, bool listen)
        : link_(dir.path() / name), log_(dir.path() / (name + ".log")) {
        children_.start("exec '" + (adapters::testing::binDir / "vmodem").string() + "' " +
                        (listen ? "--listen 0 " : "") + "'" + link_.string() + "' 2> '" +
                        log_.string() + "'");
    }
    const std::filesystem::path& link() const { return link_; }
    // The port from "taking calls on 127.0.0.1:PORT", once the modem is up.
    std::string port() const {
        const auto start = Clock::now();
        while (Clock::now() - start < 10s) {
            const std::string log = adapters::testing::readFile(log_);
            const auto at = log.find("taking calls on 127.0.0.1:");
            if (at != std::string::npos) {
                const auto begin = at + 26;
                return log.substr(begin, log.find_first_not_of("0123456789", begin) - begin);
            }
            std::this_thread::sleep_for(50ms);
        }
        return "";
    }

private:
    std::filesystem::path link_, log_;
    Children children_;
};

// Sends an AT command on the modem's line and reads until the reply holds `wanted`.
bool command(int fd, const std::string& text, const std::string& wanted) {
    const std::string line = text + "\r";
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return false;
    std::string got;
    const auto start = Clock::now();
    while (got.find(wanted) == std::string::npos && Clock::now() - start < 10s) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
    }
    return got.find(wanted) != std::string::npos;
}

int openLine(const std::filesystem::path& link) {
    const auto start = Clock::now();
    int fd = -1;
    while ((fd = ::open(link.c_str(), O_RDWR | O_NOCTTY)) < 0 && Clock::now() - start < 10s)
        std::this_thread::sleep_for(50ms);
    if (fd >= 0) {
        termios t{};
        ::tcgetattr(fd, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(fd, TCSANOW, &t);
    }
    return fd;
}

TEST(SerialAdapterEngine, TwoMachinesThroughVirtualModems) {
    SKIP_WITHOUT_ENGINE();
    GameDirectory modems, first, second;
    Modem answering(modems, "modem-a", true), calling(modems, "modem-b", false);
    const std::string port = answering.port();
    ASSERT_FALSE(port.empty());
    // The call as FragDeck's QuickModem screens leave it: up, the lines closed.
    const int a = openLine(answering.link()), b = openLine(calling.link());
    ASSERT_TRUE(a >= 0 && b >= 0);
    EXPECT_TRUE(command(a, "ATS0=1", "OK"));
    EXPECT_TRUE(command(b, "ATDT127.0.0.1:" + port, "CONNECT"));
    ::close(a);
    ::close(b);
    Children children;
    children.start(first.command("sersetup_adapter", serialLine, recordUntilFull, 90,
                                 "FRAGDECK_COM2=" + answering.link().string()));
    children.start(second.command("sersetup_adapter", serialLine, recordUntilFull, 90,
                                  "FRAGDECK_COM2=" + calling.link().string()));
    const auto start = Clock::now();
    while (!children.ended() && Clock::now() - start < 100s) std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(children.ended()) << first.output() << second.output();
    expectOneGame(first.output(), second.output());
}

// Without the real engine: any program passes for it, and a tiny PWAD for the IWAD.
std::string standInEngine(const GameDirectory& game) {
    std::ofstream(game.path() / "TINY.WAD", std::ios::binary) << adapters::tinyMapWad("E1M1");
    return "FRAGDECK_ENGINE=/bin/true FRAGDECK_IWAD=TINY.WAD";
}

// Everything the adapter has written to the line so far.
std::string drain(const Pty& line) {
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(line.master(), buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<std::size_t>(n));
    return out;
}

// The player's own hang-up string, which the adapter sends at the end as FragDeck's ESC does.
void writeHangupString(const GameDirectory& game, const std::string& hangup) {
    std::ofstream(game.path() / "fragdeck.dat", std::ios::binary)
        << "\"C:\\\",\"AT&K0\",\"" << hangup << "\",\"COM2:\",\"ATDT5551234\",\"MODEM\"\r\n";
}

TEST(SerialAdapter, NobodyAtTheOtherEnd) {
    Pty line;
    ASSERT_TRUE(line.ok());
    const termios before = line.lineSettings();
    GameDirectory game;
    writeHangupString(game, "ATH0");
    const std::string variables =
        standInEngine(game) + " FRAGDECK_COM2=" + line.name() + " FRAGDECK_SERIAL_WAIT=1";
    EXPECT_EQ(game.run("sersetup_adapter", serialLine, "", 10, variables), 1);
    EXPECT_NE(game.output().find("no answer from the other machine on COM2 (" + line.name() +
                                 ") within 1 second."),
              std::string::npos)
        << game.output();
    EXPECT_TRUE(sameSettings(line.lineSettings(), before));
    // It asked several times, and said what it would play, in frames the other
    // side can read, then hung up the call it was given: the escape after the
    // last frame, then the string.
    const std::string sent = drain(line);
    adapters::FrameDecoder decoder;
    std::size_t hellos = 0, games = 0;
    for (const auto& f : decoder.feed(sent)) {
        const auto m = adapters::parseLineMessage(f.payload);
        ASSERT_TRUE(m) << f.payload;
        if (m->kind == adapters::LineMessageKind::game) {
            ++games;
            EXPECT_EQ(m->game.iwadName, "TINY.WAD");
            continue;
        }
        ++hellos;
        EXPECT_EQ(m->kind, adapters::LineMessageKind::hello);
        EXPECT_EQ(m->heard, 0u);
    }
    EXPECT_GE(hellos, 3u);
    EXPECT_GE(games, 1u);
    EXPECT_TRUE(sent.ends_with(adapters::frameFlag + std::string("+++ATH0\r"))) << sent;

    // Ended while it waits (`timeout` sends SIGTERM, and says 124): the call is
    // hung up all the same and the line left as it was.
    EXPECT_EQ(game.run("sersetup_adapter", serialLine, "", 1,
                       standInEngine(game) + " FRAGDECK_COM2=" + line.name()),
              124);
    EXPECT_NE(game.output().find("stopped before the game began"), std::string::npos)
        << game.output();
    EXPECT_TRUE(drain(line).ends_with("+++ATH0\r"));
    EXPECT_TRUE(sameSettings(line.lineSettings(), before));
}

TEST(SerialAdapter, ACallTheModemLostEndsAtOnceAndIsNotHungUpAgain) {
    Pty line;
    ASSERT_TRUE(line.ok());
    GameDirectory game;
    Children children;
    children.start(game.command("sersetup_adapter", serialLine, "", 60,
                                standInEngine(game) + " FRAGDECK_COM2=" + line.name()));
    ASSERT_TRUE(
        waitFor([&] { return game.output().find("waiting for the other") != std::string::npos; }));
    const std::string noCarrier = "\r\nNO CARRIER\r\n";
    ASSERT_EQ(::write(line.master(), noCarrier.data(), noCarrier.size()), 14);
    // Not the minute it would wait for an answer.
    ASSERT_TRUE(waitFor([&] { return children.ended(); }, 10s)) << game.output();
    EXPECT_NE(game.output().find("SERSETUP: The other player's line went dead."), std::string::npos)
        << game.output();
    // No escape into a modem in command mode: only a line end, which closes
    // whatever the modem took for a command meanwhile.
    const std::string sent = drain(line);
    EXPECT_EQ(sent.find("+++"), std::string::npos) << sent;
    EXPECT_TRUE(sent.ends_with("\r")) << sent;
}

TEST(SerialAdapter, LinesThatCannotCarryTheGame) {
    GameDirectory game;
    struct Case {
        std::string switches, variables, message;
    };
    const std::vector<Case> cases{
        {"-DEVPARM -WARP 1 1 -SKILL 3", "", "the command line needs -COM n"},
        {"-DEVPARM -COM 0", "", "COM0 is no serial port"},
        {"-DEVPARM -COM 2", "FRAGDECK_COM2=/nonexistent/line",
         "COM2 (/nonexistent/line) cannot be opened: No such file or directory"},
        {"-DEVPARM -COM 3", "FRAGDECK_COM3=/dev/null",
         "COM3 (/dev/null) cannot be opened: not a serial device"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(game.run("sersetup_adapter", c.switches, "", 10,
                           standInEngine(game) + " " + c.variables),
                  1)
            << c.switches;
        EXPECT_NE(game.output().find(c.message), std::string::npos) << game.output();
    }
}

}  // namespace
