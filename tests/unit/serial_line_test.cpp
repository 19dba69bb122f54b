// The real serial line on a pseudo-terminal, the COM port names, and the wait
// of a waiting screen on the line and the keyboard.
#include "platform/serial_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/failure.h"
#include "platform/testing/doubles.h"

namespace {

using namespace std::chrono_literals;
using platform::testing::MapEnvironment;

// The modem's end of a pseudo-terminal; FRAGDECK_COM2 names the other end.
struct PtyModem {
    int master = -1;
    std::string slave;
    MapEnvironment env;

    PtyModem() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) std::abort();
        slave = ::ptsname(master);
        env.vars["FRAGDECK_COM2"] = slave;
    }
    ~PtyModem() { closeMaster(); }
    void closeMaster() {
        if (master >= 0) ::close(master);
        master = -1;
    }
    void write(std::string_view bytes) const {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // What FragDeck sent, waiting a little for it.
    std::string read() const {
        std::string out;
        pollfd p{master, POLLIN, 0};
        while (::poll(&p, 1, 200) > 0) {
            char buffer[256];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }
};

TEST(SerialDevicePath, ComPortsMapThroughTheEnvironment) {
    MapEnvironment env;
    env.vars["FRAGDECK_COM3"] = "/dev/ttyUSB0";
    const struct {
        std::string device;
        std::optional<std::string> path;
    } cases[] = {
        {"COM2:", "/dev/ttyS1"},  {"COM1", "/dev/ttyS0"},      {"com3:", "/dev/ttyUSB0"},
        {"COM10:", "/dev/ttyS9"}, {"COM0:", std::nullopt},     {"COMX:", std::nullopt},
        {"LPT1:", std::nullopt},  {"COM2:9600", std::nullopt}, {"", std::nullopt},
        {"COM", std::nullopt},    {"COM123:", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::serialDevicePath(c.device, env), c.path) << c.device;
}

// A guard time that keeps the escape's tests short.
constexpr auto shortGuard = 10ms;

TEST(HostSerialLine, OpensRawAt9600AndEndsEverySendWithACarriageReturn) {
    PtyModem modem;
    // What the modem said before the port was opened is not this session's
    // (sent raw, so that the pseudo-terminal does not echo it back).
    termios raw{};
    ::tcgetattr(modem.master, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(modem.master, TCSANOW, &raw);
    modem.write("\r\nNO CARRIER\r\n");
    platform::HostSerialPorts ports(modem.env, shortGuard);
    platform::OpenedLine opened = ports.open("COM2:");
    ASSERT_TRUE(opened.line) << opened.error;
    EXPECT_EQ(opened.line->readLine(50ms), std::nullopt);

    termios t{};
    const int fd = opened.line->pollDescriptor();
    ASSERT_EQ(::tcgetattr(fd, &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), B9600);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | HUPCL), 0u);
    EXPECT_NE(t.c_cflag & CLOCAL, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);  // no line feed is ever added
    EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);

    opened.line->send("ATZ");
    std::string withZero("SERSETUP -DEVPARM -WARP 1 1 -SKILL 4");
    withZero += '\0';
    opened.line->send(withZero);
    EXPECT_EQ(modem.read(), std::string("ATZ\rSERSETUP -DEVPARM -WARP 1 1 -SKILL 4\0\r", 42));
    // The escape alone, with no line end that would spoil its guard time.
    opened.line->sendEscape();
    EXPECT_EQ(modem.read(), "+++");
    // Bytes as they stand, for the game's frames.
    EXPECT_EQ(opened.line->sendAvailable(std::string("\x7e\0\x7e", 3)), 3u);
    EXPECT_EQ(modem.read(), std::string("\x7e\0\x7e", 3));
}

TEST(HostSerialLine, HangsUpWithTheEscapeOnlyWhenACallMayBeUp) {
    PtyModem modem;
    platform::HostSerialPorts ports(modem.env, shortGuard);
    platform::OpenedLine opened = ports.open("COM2:");
    ASSERT_TRUE(opened.line) << opened.error;
    // A pseudo-terminal has no DTR to drop: the hang-up does not wait for it.
    const auto start = std::chrono::steady_clock::now();
    opened.line->hangUp("ATZH0", true);
    EXPECT_EQ(modem.read(), "+++ATZH0\r");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 400ms);
    opened.line->hangUp("ATH", false);
    EXPECT_EQ(modem.read(), "ATH\r");
}

TEST(HostSerialLine, ClosingPutsTheSettingsBackButNeverHangsUp) {
    PtyModem modem;
    const int slave = ::open(modem.slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(slave, &before), 0);
    before.c_cflag |= HUPCL;
    before.c_lflag |= ICANON | ECHO;
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &before), 0);
    {
        platform::HostSerialPorts ports(modem.env);
        platform::OpenedLine opened = ports.open("COM2:");
        ASSERT_TRUE(opened.line) << opened.error;
        termios raw{};
        ::tcgetattr(slave, &raw);
        EXPECT_EQ(raw.c_lflag & ICANON, 0u);
    }
    termios after{};
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag & ~static_cast<tcflag_t>(HUPCL));
    ::close(slave);
}

TEST(HostSerialLine, ReadsReplyLinesWithATimeLimitAndPiecesWithoutWaiting) {
    PtyModem modem;
    platform::HostSerialPorts ports(modem.env);
    platform::OpenedLine opened = ports.open("COM2:");
    ASSERT_TRUE(opened.line) << opened.error;
    platform::SerialLine& line = *opened.line;

    EXPECT_FALSE(line.hasInput());
    EXPECT_EQ(line.readAvailable(), "");
    // Nothing comes: the read gives up.
    EXPECT_EQ(line.readLine(50ms), std::nullopt);

    modem.write("ATZ\r\r\nOK\r\nRI");
    EXPECT_EQ(line.readLine(1s), "ATZ");
    EXPECT_EQ(line.readLine(1s), "");
    EXPECT_EQ(line.readLine(1s), "OK");
    EXPECT_EQ(line.readLine(50ms), std::nullopt);  // "RI" has not ended
    modem.write("NG\r\n");
    ASSERT_TRUE(line.hasInput());
    // The polling screens take what a line read left, with what came since.
    std::string piece;
    // (the line feed is the end of the OK line).
    for (int i = 0; i < 20 && piece.size() < 7; ++i) {
        piece += line.readAvailable();
        if (piece.size() < 7) ::usleep(10000);
    }
    EXPECT_EQ(piece, "\nRING\r\n");

    // A line without end comes in bounded pieces.
    modem.write(std::string(platform::SerialLine::maxLineLength + 10, 'x') + "\r");
    EXPECT_EQ(line.readLine(1s)->size(), platform::SerialLine::maxLineLength);
    EXPECT_EQ(line.readLine(1s), std::string(10, 'x'));
}

TEST(HostSerialLine, ADeviceThatGoesAwayIsTheModemTimeout) {
    PtyModem modem;
    platform::HostSerialPorts ports(modem.env);
    platform::OpenedLine opened = ports.open("COM2:");
    ASSERT_TRUE(opened.line) << opened.error;
    modem.closeMaster();
    // Readable at once, so no wait sleeps on a dead line for ever ...
    EXPECT_TRUE(opened.line->hasInput());
    // ... and the read says what happened.
    try {
        opened.line->readAvailable();
        ADD_FAILURE() << "no failure";
    } catch (const platform::Failure& f) {
        EXPECT_EQ(f.number, platform::deviceTimeout);
    }
}

TEST(HostSerialPorts, APortThatCannotBeOpenedSaysWhyWithoutAFailureNumber) {
    platform::testing::Rig rig;
    rig.write("plain.txt", "not a device");
    rig.env.vars["FRAGDECK_COM1"] = (rig.gameDir / "plain.txt").string();
    rig.env.vars["FRAGDECK_COM2"] = (rig.gameDir / "missing").string();
    platform::HostSerialPorts ports(rig.env);

    const auto notDevice = ports.open("COM1:");
    EXPECT_FALSE(notDevice.line);
    EXPECT_NE(notDevice.error.find("not a serial device"), std::string::npos) << notDevice.error;
    EXPECT_EQ(notDevice.reason, "not a serial device");
    const auto missing = ports.open("COM2:");
    EXPECT_FALSE(missing.line);
    EXPECT_NE(missing.error.find("missing: No such file"), std::string::npos) << missing.error;
    const auto badName = ports.open("LPT1:");
    EXPECT_EQ(badName.error, "LPT1: is not a COM port name");
}

TEST(ConsolePoll, AWaitOnTheLineCountsItsPassesAndEndsForArrivingBytes) {
    platform::testing::Rig rig;
    auto line = rig.modem.open("COM2:").line;
    platform::Console& console = *rig.console;

    // A wait that runs out counts all its passes.
    rig.terminal.idle(1);
    EXPECT_EQ(console.wait(*line, 11).passes, 11);
    // Bytes waiting end the wait at once, as one pass, and keep the keys for later.
    rig.modem.deliver("RING\r\n");
    rig.terminal.keys("x");
    const auto polled = console.wait(*line, 11);
    EXPECT_FALSE(polled.event);
    EXPECT_EQ(polled.passes, 1);
    EXPECT_EQ(line->readAvailable(), "RING\r\n");
    const auto key = console.wait(*line, 11);
    ASSERT_TRUE(key.event);
    EXPECT_EQ(key.event->key, "x");
    EXPECT_EQ(key.passes, 1);
}

}  // namespace
