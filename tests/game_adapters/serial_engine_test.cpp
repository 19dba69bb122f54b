// SERSETUP on real lines: two adapters joined by a null-modem cable (two
// pseudo-terminals, this test carrying the bytes between them) or by two virtual
// modems in a call, each playing the real engine headless until the recordings
// are full; and a line with nobody at the other end. Every run is bounded by
// `timeout`; the children are killed and the directories removed at the end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "game_adapters/map_wad.h"
#include "game_adapters/serial_bridge.h"
#include "tests/game_adapters/adapter_test_directory.h"

namespace {

using adapters::testing::GameDirectory;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using std::chrono::milliseconds;

// One pseudo-terminal: the test holds the master and a slave descriptor, so the
// line stays up while the adapter opens and closes the slave by its name.
class Pty {
public:
    Pty() {
        char name[128];
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
        name_ = name;
        termios t{};
        ::tcgetattr(master_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(master_, TCSANOW, &t);
        ::fcntl(master_, F_SETFL, O_NONBLOCK);
    }
    ~Pty() {
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    bool ok() const { return master_ >= 0; }
    int master() const { return master_; }
    const std::string& name() const { return name_; }
    termios lineSettings() const {
        termios t{};
        ::tcgetattr(slave_, &t);
        return t;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string name_;
};

bool sameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && cfgetospeed(&a) == cfgetospeed(&b) &&
           std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

// Shell lines run as children in process groups of their own, killed at the end
// if they are still running.
class Children {
public:
    void start(const std::string& line) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setpgid(0, 0);
            ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (pid > 0) {
            ::setpgid(pid, pid);
            pids_.push_back(pid);
            endedAt_.emplace_back();
        }
    }
    // Reaps what has ended; true when all have.
    bool ended() {
        for (std::size_t i = 0; i < pids_.size(); ++i) {
            if (pids_[i] > 0 && ::waitpid(pids_[i], nullptr, WNOHANG) == pids_[i]) {
                pids_[i] = -1;
                endedAt_[i] = Clock::now();
            }
        }
        return std::all_of(pids_.begin(), pids_.end(), [](pid_t p) { return p < 0; });
    }
    // When the i-th child was seen to have ended.
    std::optional<Clock::time_point> endedAt(std::size_t i) const { return endedAt_.at(i); }
    ~Children() {
        for (const pid_t pid : pids_) {
            if (pid > 0) {
                ::kill(-pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    }

private:
    std::vector<pid_t> pids_;
    std::vector<std::optional<Clock::time_point>> endedAt_;
};

// Polls `done` every 50 ms until it holds or `limit` has passed.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// How a cable is cut in the middle of a game.
enum class Cut {
    none,
    silence,       // nothing passes any more
    echo,          // each side gets its own bytes back, as from modems in command mode
    noCarrierOnA,  // A's modem says NO CARRIER and then echoes; B hears nothing more
};

// Carries the bytes between two masters, as a null-modem cable, until the
// children end or the time is up. What a master cannot take now is dropped, as a
// cable with nobody listening would lose it. A cut comes once the engines'
// datagrams have gone both ways for a few seconds (the game is on); the time of
// the cut, if it came.
std::optional<Clock::time_point> carry(const Pty& a, const Pty& b, Children& children,
                                       std::chrono::seconds limit, Cut how = Cut::none) {
    constexpr std::size_t playing = 100;  // datagrams each way
    std::array<adapters::FrameDecoder, 2> decoders;
    std::array<std::size_t, 2> datagrams{};
    std::optional<Clock::time_point> cutAt;
    const auto start = Clock::now();
    while (!children.ended() && Clock::now() - start < limit) {
        if (how != Cut::none && !cutAt && datagrams[0] >= playing && datagrams[1] >= playing) {
            cutAt = Clock::now();
            if (how == Cut::noCarrierOnA) [[maybe_unused]]
                auto w = ::write(a.master(), "\r\nNO CARRIER\r\n", 14);
        }
        pollfd fds[2] = {{a.master(), POLLIN, 0}, {b.master(), POLLIN, 0}};
        if (::poll(fds, 2, 100) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) continue;
            for (const adapters::Frame& f : decoders[i].feed({buffer, static_cast<std::size_t>(n)}))
                if (f.kind != adapters::FrameKind::control) ++datagrams[i];
            int to = 1 - i;
            if (cutAt) {
                const bool echoes = how == Cut::echo || (how == Cut::noCarrierOnA && i == 0);
                if (!echoes) continue;
                to = i;
            }
            [[maybe_unused]] auto w = ::write(fds[to].fd, buffer, static_cast<std::size_t>(n));
        }
        if ((fds[0].revents | fds[1].revents) & (POLLHUP | POLLERR))
            std::this_thread::sleep_for(50ms);
    }
    return cutAt;
}

// The two sides of one game: the one that served and the one that joined.
void expectOneGame(const std::string& a, const std::string& b) {
    const bool aServes = a.find("SERSETUP: serving the game") != std::string::npos;
    const std::string& server = aServes ? a : b;
    const std::string& client = aServes ? b : a;
    EXPECT_NE(server.find("SERSETUP: serving the game"), std::string::npos) << server;
    EXPECT_NE(client.find("SERSETUP: joining the game"), std::string::npos) << client;
    EXPECT_NE(server.find("player 1 of 2"), std::string::npos) << server;
    EXPECT_NE(client.find("player 2 of 2"), std::string::npos) << client;
    const std::string same = "startskill 2  deathmatch: 1  startmap: 2  startepisode: 1";
    EXPECT_NE(server.find(same), std::string::npos) << server;
    EXPECT_NE(client.find(same), std::string::npos) << client;
    // The side that ends first says so before it hangs up: the other does not
    // take the call's end for a dead line.
    for (const std::string* side : {&server, &client})
        EXPECT_EQ(side->find("line went dead"), std::string::npos) << *side;
}

// The same line on both machines but for the port, as QuickModem hands it out.
const std::string serialLine = "-DEVPARM -WARP 1 2 -SKILL 3 -DEATHMATCH -COM 2";
// The games end by themselves when the recordings are full.
const std::string recordUntilFull = "-record NET -maxdemo 1";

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

// The engines of a game directory still running: their current directory is there.
int enginesRunningIn(const GameDirectory& game) {
    int running = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::error_code ec;
        const auto cwd = std::filesystem::read_symlink(entry.path() / "cwd", ec);
        if (ec || cwd != game.path()) continue;
        const std::string command = adapters::testing::readFile(entry.path() / "cmdline");
        if (command.find("chocolate-doom") != std::string::npos) ++running;
    }
    return running;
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
    // It asked several times, in frames the other side can read, then hung up
    // the call it was given: the escape after the last frame, then the string.
    const std::string sent = drain(line);
    adapters::FrameDecoder decoder;
    const auto frames = decoder.feed(sent);
    EXPECT_GE(frames.size(), 3u);
    for (const auto& f : frames) {
        const auto m = adapters::parseLineMessage(f.payload);
        ASSERT_TRUE(m) << f.payload;
        EXPECT_EQ(m->kind, adapters::LineMessageKind::hello);
        EXPECT_EQ(m->heard, 0u);
    }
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
