// Real vmodem processes on loopback: lines are their pseudo-terminals, reached
// through the links they make in a temporary directory.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/testing/loopback.h"
#include "platform/testing/network_machines.h"
#include "platform/testing/temporary_directory.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One vmodem process, on this machine or through `enter` on another; ended
// with SIGTERM when the test is done with it.
class ModemProcess {
public:
    ModemProcess(const fs::path& dir, const std::string& name, std::vector<std::string> options,
                 std::vector<std::string> enter = {})
        : log_(dir / (name + ".log")), line_(dir / name) {
        options.push_back(line_.string());
        options.insert(options.begin(), VMODEM_PROGRAM);
        options.insert(options.begin(), enter.begin(), enter.end());
        std::vector<char*> argv;
        for (std::string& o : options) argv.push_back(o.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        const int status = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (status != 0) pid_ = -1;
    }
    ~ModemProcess() { stop(); }

    // Waits until the log holds the text; false after the time limit.
    bool waitForLog(const std::string& text, std::chrono::milliseconds limit = 3000ms) const {
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            if (log().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    bool ready() const { return pid_ > 0 && waitForLog("line " + line_.string()); }
    // The port it takes calls on, from its log.
    int port() const {
        std::smatch match;
        const std::string text = log();
        if (!std::regex_search(text, match, std::regex("taking calls on [0-9.]+:(\\d+)"))) {
            return -1;
        }
        return std::stoi(match[1]);
    }
    std::string log() const { return readFile(log_); }
    const fs::path& line() const { return line_; }

    // Ends the process; its exit status, or -1 when it had to be killed.
    int stop() {
        if (pid_ > 0) ::kill(pid_, SIGTERM);
        return waitForExit();
    }
    // Waits for the process to end by itself; killed after the limit.
    int waitForExit(std::chrono::milliseconds limit = 3000ms) {
        if (pid_ <= 0) return -1;
        int status = 0;
        const auto end = Clock::now() + limit;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > end) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                pid_ = -1;
                return -1;
            }
            std::this_thread::sleep_for(10ms);
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    fs::path log_;
    fs::path line_;
};

// A program on a modem's line, as FragDeck opens it: raw, 9600 8N1.
class Line {
public:
    explicit Line(const fs::path& path) { open(path); }
    ~Line() { close(); }

    void open(const fs::path& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0) return;
        termios tio{};
        ::tcgetattr(fd_, &tio);
        ::cfmakeraw(&tio);
        ::cfsetspeed(&tio, B9600);
        ::tcsetattr(fd_, TCSANOW, &tio);
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    bool isOpen() const { return fd_ >= 0; }

    void send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
            } else {
                pollFor(POLLOUT, 100ms);
            }
        }
    }
    // Reads until the text has come; what came up to its end is used up.
    bool expect(std::string_view text, std::chrono::milliseconds limit = 3000ms) {
        const auto end = Clock::now() + limit;
        for (;;) {
            if (const std::size_t at = received_.find(text); at != std::string::npos) {
                received_.erase(0, at + text.size());
                return true;
            }
            if (Clock::now() >= end) return false;
            readSome(10ms);
        }
    }
    // Exactly n bytes, or fewer after the time limit.
    std::string take(std::size_t n, std::chrono::milliseconds limit = 3000ms) {
        const auto end = Clock::now() + limit;
        while (received_.size() < n && Clock::now() < end) readSome(10ms);
        const std::string out = received_.substr(0, n);
        received_.erase(0, out.size());
        return out;
    }
    // Forgets what came so far.
    void drain() {
        readSome(50ms);
        received_.clear();
    }
    const std::string& received() const { return received_; }

private:
    void pollFor(short events, std::chrono::milliseconds limit) {
        pollfd p{fd_, events, 0};
        ::poll(&p, 1, static_cast<int>(limit.count()));
    }
    void readSome(std::chrono::milliseconds limit) {
        pollFor(POLLIN, limit);
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) return;
            received_.append(buffer, static_cast<std::size_t>(n));
        }
    }

    int fd_ = -1;
    std::string received_;
};

std::string allBytes() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
    return bytes;
}

class TwoModems : public ::testing::Test {
protected:
    // The modems end before their directory goes.
    void TearDown() override { modems_.clear(); }
    // A modem taking calls on a free port, ringing every 100 ms.
    ModemProcess& answeringModem(const std::string& name) {
        return start(name, {"--listen", "0", "--ring-interval", "100"});
    }
    // A modem whose phone book has 555-1234 for the given port.
    ModemProcess& callingModem(const std::string& name, int port,
                               const std::string& host = "127.0.0.1",
                               std::vector<std::string> enter = {}) {
        const fs::path book = dir_ / (name + ".phonebook");
        std::ofstream(book) << "# test modems\n555-1234 " << host << ":" << port << "\n";
        return start(name, {"--phonebook", book.string()}, std::move(enter));
    }
    ModemProcess& start(const std::string& name, std::vector<std::string> options,
                        std::vector<std::string> enter = {}) {
        modems_.push_back(
            std::make_unique<ModemProcess>(dir_, name, std::move(options), std::move(enter)));
        ModemProcess& modem = *modems_.back();
        EXPECT_TRUE(modem.ready()) << modem.log();
        return modem;
    }
    // Both modems of a call, connected: a answers on the first ring, b dials.
    void connect(Line& a, Line& b) {
        a.send("ATS0=1\r");
        ASSERT_TRUE(a.expect("\r\nOK\r\n"));
        b.send("ATDT555-1234\r");
        ASSERT_TRUE(b.expect("ATDT555-1234\r"));  // the echo FragDeck looks for
        ASSERT_TRUE(b.expect("\r\nCONNECT 9600\r\n"));
        ASSERT_TRUE(a.expect("\r\nRING\r\n"));
        ASSERT_TRUE(a.expect("\r\nCONNECT 9600\r\n"));
    }

    const platform::testing::TemporaryDirectory temporary_{"vmodem-test"};
    const fs::path& dir_ = temporary_.path();
    std::vector<std::unique_ptr<ModemProcess>> modems_;
};

TEST_F(TwoModems, CallPassesEveryByteThenEscapeAndHangUp) {
    ModemProcess& modemA = answeringModem("a");
    ModemProcess& modemB = callingModem("b", modemA.port());
    Line a(modemA.line());
    Line b(modemB.line());
    ASSERT_TRUE(a.isOpen() && b.isOpen());
    a.send("AT&K0&M0&H0&N6&B0&I0&R1\r");
    ASSERT_TRUE(a.expect("\r\nOK\r\n"));
    for (Line* line : {&a, &b}) {
        line->send("ATS12=10\r");  // a guard time of 200 ms keeps the test short
        ASSERT_TRUE(line->expect("\r\nOK\r\n"));
    }
    connect(a, b);

    const std::string bytes = allBytes();
    b.send("--!FRDKINIT!--\r");
    EXPECT_EQ(a.take(15), "--!FRDKINIT!--\r");
    b.send(bytes);
    EXPECT_EQ(a.take(bytes.size()), bytes);
    const std::string reversed(bytes.rbegin(), bytes.rend());
    a.send(reversed);
    EXPECT_EQ(b.take(reversed.size()), reversed);

    std::this_thread::sleep_for(300ms);
    b.send("+++");
    ASSERT_TRUE(b.expect("\r\nOK\r\n"));
    EXPECT_EQ(a.take(3), "+++");
    b.send("ATH\r");
    EXPECT_TRUE(b.expect("\r\nOK\r\n"));
    EXPECT_TRUE(a.expect("\r\nNO CARRIER\r\n"));

    // Both are back in command mode and can be called again.
    a.send("AT\r");
    EXPECT_TRUE(a.expect("\r\nOK\r\n"));
    connect(a, b);
    a.send("ATH\r");  // data while online
    EXPECT_EQ(b.take(4), "ATH\r");
    std::this_thread::sleep_for(300ms);
    a.send("+++");
    ASSERT_TRUE(a.expect("\r\nOK\r\n"));
    a.send("ATH\r");
    EXPECT_TRUE(a.expect("\r\nOK\r\n"));
    EXPECT_TRUE(b.expect("\r\nNO CARRIER\r\n"));
}

TEST_F(TwoModems, BusyNoAnswerAndClosedPort) {
    ModemProcess& modemA = answeringModem("a");
    ModemProcess& modemB = callingModem("b", modemA.port());
    ModemProcess& modemC = callingModem("c", modemA.port());
    Line a(modemA.line());
    Line b(modemB.line());
    Line c(modemC.line());

    // Nobody answers: the caller gives up after S7 seconds, the ringing stops.
    c.send("ATS7=1\r");
    ASSERT_TRUE(c.expect("\r\nOK\r\n"));
    c.send("ATDT5551234\r");
    EXPECT_TRUE(a.expect("\r\nRING\r\n"));
    EXPECT_TRUE(c.expect("\r\nNO ANSWER\r\n"));
    EXPECT_TRUE(modemA.waitForLog("the caller hung up before the call was answered"));
    a.drain();
    a.send("ATA\r");
    EXPECT_TRUE(a.expect("\r\nNO CARRIER\r\n"));

    // A third party finds the line busy while a and b talk.
    connect(a, b);
    c.send("ATDT5551234\r");
    EXPECT_TRUE(c.expect("\r\nBUSY\r\n"));
    b.send("still here");
    EXPECT_EQ(a.take(10), "still here");

    // A port where nothing listens.
    const int closed = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = platform::testing::loopbackAddress();
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(closed, reinterpret_cast<sockaddr*>(&address), length), 0);
    ::getsockname(closed, reinterpret_cast<sockaddr*>(&address), &length);
    c.send("ATDT127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "\r");
    EXPECT_TRUE(c.expect("\r\nNO CARRIER\r\n"));
    ::close(closed);
}

TEST_F(TwoModems, LineClosedAndReopenedKeepsTheCall) {
    ModemProcess& modemA = answeringModem("a");
    ModemProcess& modemB = callingModem("b", modemA.port());
    Line a(modemA.line());
    Line b(modemB.line());
    connect(a, b);

    // FragDeck closes the line and GameHop's game opens it again: the call stays,
    // and what came meanwhile neither wedges the modem nor is lost.
    a.close();
    const std::string burst(8192, 'x');
    b.send(burst);
    std::this_thread::sleep_for(100ms);
    a.open(modemA.line());
    ASSERT_TRUE(a.isOpen());
    EXPECT_EQ(a.take(burst.size()), burst);
    a.send("reply");
    EXPECT_EQ(b.take(5), "reply");

    // The other side goes away entirely.
    EXPECT_EQ(modemB.stop(), 0);
    EXPECT_TRUE(a.expect("\r\nNO CARRIER\r\n"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(modemB.line()))) << "the link is removed";
}

TEST_F(TwoModems, AHostNameInThePhoneBookIsLookedUp) {
    ModemProcess& modemA = answeringModem("a");
    // localhost may name ::1 first, where nobody listens: the next address is tried.
    ModemProcess& modemB = callingModem("b", modemA.port(), "localhost");
    Line a(modemA.line());
    Line b(modemB.line());
    connect(a, b);
    b.send("over a name");
    EXPECT_EQ(a.take(11), "over a name");
}

// The two modems on two machines of the test's own; the cable between them is
// pulled in the middle of the call, so that neither side hears a word of it.
TEST_F(TwoModems, ACallOverADeadLinkEndsWithNoCarrier) {
    const platform::testing::NetworkMachines machines;
    if (!machines.why().empty()) GTEST_SKIP() << "no network namespaces: " << machines.why();
    ModemProcess& modemA =
        start("a", {"--listen", "0", "--bind", machines.address(0)}, machines.enter(0));
    ModemProcess& modemB = callingModem("b", modemA.port(), machines.address(0), machines.enter(1));
    Line a(modemA.line());
    Line b(modemB.line());
    connect(a, b);
    b.send("before");
    ASSERT_EQ(a.take(6), "before");

    ASSERT_TRUE(machines.cut());
    const auto cut = Clock::now();
    // One side still has bytes to send, the other nothing: both give up.
    b.send("lost in the cable");
    ASSERT_TRUE(a.expect("\r\nNO CARRIER\r\n", 20s)) << modemA.log();
    const auto aTook = Clock::now() - cut;
    ASSERT_TRUE(b.expect("\r\nNO CARRIER\r\n", 20s)) << modemB.log();
    const auto bTook = Clock::now() - cut;
    EXPECT_LT(aTook, 15s);
    EXPECT_LT(bTook, 15s);
    std::cout << "NO CARRIER after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(aTook).count() << " ms and "
              << std::chrono::duration_cast<std::chrono::milliseconds>(bTook).count() << " ms\n";
}

TEST_F(TwoModems, RefusesPathsAndPortsItCannotUse) {
    const fs::path file = dir_ / "regular";
    std::ofstream(file) << "keep me";
    ModemProcess onFile(dir_, "regular", {});
    EXPECT_EQ(onFile.waitForExit(), 1);
    EXPECT_NE(onFile.log().find("exists and is not a symbolic link"), std::string::npos);
    EXPECT_EQ(readFile(file), "keep me");

    // A link left by an earlier run is replaced.
    fs::create_symlink("/nonexistent", dir_ / "stale");
    ModemProcess& stale = start("stale", {});
    EXPECT_NE(fs::read_symlink(dir_ / "stale"), "/nonexistent");
    Line line(stale.line());
    line.send("AT\r");
    EXPECT_TRUE(line.expect("AT\r\r\nOK\r\n"));

    ModemProcess& first = answeringModem("first");
    ModemProcess second(dir_, "second", {"--listen", std::to_string(first.port())});
    EXPECT_EQ(second.waitForExit(), 1);
    EXPECT_FALSE(fs::exists(fs::symlink_status(second.line())));
    EXPECT_TRUE(second.waitForLog("cannot take calls on 127.0.0.1:" + std::to_string(first.port()) +
                                  ": Address already in use"));
}

}  // namespace
