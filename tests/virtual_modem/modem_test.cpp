// The modem's states driven through a recording link and a clock of our own.
#include "virtual_modem/modem.h"

#include <gtest/gtest.h>

#include "virtual_modem/call_signal.h"
#include "virtual_modem/escape_guard.h"

namespace vmodem {
namespace {

using std::chrono::milliseconds;

// Records what the modem asks for and makes nothing happen by itself, so a test that dials must
// report the outcome through callAnswered, callBusy or callFailed.
struct RecordingLink : Link {
    std::string line;  // everything sent to the line
    std::string peer;
    std::vector<Endpoint> dialled;
    int answers = 0;
    int hangUps = 0;
    void toLine(std::string_view bytes) override { line.append(bytes); }
    void toPeer(std::string_view bytes) override { peer.append(bytes); }
    void dial(const Endpoint& to) override { dialled.push_back(to); }
    void answer() override { ++answers; }
    void hangUp() override { ++hangUps; }
    void note(std::string_view) override {}
    // The line's output since the last call.
    std::string take() { return std::exchange(line, {}); }
};

class ModemTest : public ::testing::Test {
protected:
    ModemTest() : modem(config(), link) {}
    static ModemConfig config() {
        ModemConfig c;
        c.phoneBook = parsePhoneBook("5551234 127.0.0.1:5001\n").book;
        c.ringInterval = milliseconds(3000);
        return c;
    }
    void type(std::string_view bytes) { modem.lineInput(bytes, now); }
    // Jumps in one step with a single tick at the end, so a deadline is pinned down with two
    // waits, such as 2999 ms and 1 ms.
    void wait(milliseconds d) {
        now += d;
        modem.tick(now);
    }
    // The ASSERT leaves only this helper, so a test goes on after a failure here. The last take()
    // drops the replies to both lines.
    void connectOutgoing() {
        type("ATE0\r");
        type("ATDT5551234\r");
        modem.callAnswered(now);
        ASSERT_EQ(modem.state(), CallState::online);
        link.take();
    }

    // The modem works through this link, and members are built in the order they are declared, so
    // it must stay ahead of modem.
    RecordingLink link;
    Time now{};
    Modem modem;
};

TEST_F(ModemTest, EchoesCommandsAndFramesReplies) {
    type("AT\r");
    EXPECT_EQ(link.take(), "AT\r\r\nOK\r\n");
    type("ATE0\r");
    // Echo was still on while this line was typed; E0 counts from the next one.
    EXPECT_EQ(link.take(), "ATE0\r\r\nOK\r\n");
    type("AT");
    type("V0\r");  // a command may come in pieces
    // V0 already shapes its own reply, so OK comes as 0.
    EXPECT_EQ(link.take(), "0\r");
    type("ATXYZ\r");
    EXPECT_EQ(link.take(), "4\r");
    type("ATS0?\r\nATS0=2\r");  // the line feed after CR is not part of the next line
    // S0? gives its value as 000 between CR LF pairs even with V0, then the code 0; the second
    // line adds one more 0.
    EXPECT_EQ(link.take(), "\r\n000\r\n0\r0\r");
    type("ATQ1\r");
    EXPECT_EQ(link.take(), "");
}

TEST_F(ModemTest, OverlongLineIsAnError) {
    type("ATE0\r");
    link.take();
    type("AT" + std::string(commandLineLimit, 'E') + "\r");
    EXPECT_EQ(link.take(), "\r\nERROR\r\n");
    type("ATX\bE1\r");  // backspace takes the X back
    EXPECT_EQ(link.take(), "\r\nOK\r\n");
    EXPECT_TRUE(modem.settings().echo);
}

TEST_F(ModemTest, RingsAndAnswersAfterS0Rings) {
    type("ATE0S0=2\r");
    link.take();
    ASSERT_TRUE(modem.incomingCall(now));
    EXPECT_EQ(link.take(), "\r\nRING\r\n");
    EXPECT_EQ(modem.settings().registers[ringCount], 1);
    // The first ring came within incomingCall itself. The next is due 3000 ms later, at 2999 + 1,
    // and being the second it meets S0=2 and is answered in the same tick.
    wait(milliseconds(2999));
    EXPECT_EQ(link.take(), "");
    wait(milliseconds(1));
    EXPECT_EQ(link.take(), "\r\nRING\r\n\r\nCONNECT 9600\r\n");
    EXPECT_EQ(link.answers, 1);
    EXPECT_EQ(modem.state(), CallState::online);
    EXPECT_FALSE(modem.incomingCall(now)) << "a second caller finds the line busy";

    // The length is given because a string_view made from the bare literal would end at its
    // leading zero byte. All seven bytes must pass unchanged.
    modem.peerData(std::string_view("\0\r\nRING", 7));
    EXPECT_EQ(link.take(), std::string_view("\0\r\nRING", 7));
    modem.peerClosed();
    EXPECT_EQ(link.take(), "\r\nNO CARRIER\r\n");
    EXPECT_EQ(modem.state(), CallState::idle);
}

TEST(ModemAnswerDelay, TheCarrierTakesItsTimeAfterThePickUp) {
    RecordingLink link;
    ModemConfig config;
    config.answerDelay = milliseconds(1500);
    Modem modem(config, link);
    Time now{};
    modem.lineInput("ATE0S0=1\r", now);
    link.take();
    ASSERT_TRUE(modem.incomingCall(now));
    // Picked up on the first ring; the program sees the ring alone first.
    EXPECT_EQ(link.take(), "\r\nRING\r\n");
    // The call is taken, but the link is not told to answer until 1500 ms have passed.
    EXPECT_EQ(modem.state(), CallState::answering);
    EXPECT_EQ(link.answers, 0);
    EXPECT_EQ(modem.nextDeadline(), now + milliseconds(1500));
    EXPECT_FALSE(modem.incomingCall(now)) << "a second caller finds the line busy";
    now += milliseconds(1499);
    modem.tick(now);
    EXPECT_EQ(link.take(), "");
    now += milliseconds(1);
    modem.tick(now);
    EXPECT_EQ(link.take(), "\r\nCONNECT 9600\r\n");
    EXPECT_EQ(link.answers, 1);
    EXPECT_EQ(modem.state(), CallState::online);

    // A caller who hangs up before the carrier is there frees the line without a word.
    Modem other(config, link);
    other.lineInput("ATE0S0=1\r", now);
    ASSERT_TRUE(other.incomingCall(now));
    link.take();
    other.peerClosed();
    EXPECT_EQ(other.state(), CallState::idle);
    EXPECT_EQ(link.take(), "");
}

TEST_F(ModemTest, AnswersOnAtaOnlyWhileRinging) {
    type("ATE0\r");
    link.take();
    type("ATA\r");
    EXPECT_EQ(link.take(), "\r\nNO CARRIER\r\n");
    ASSERT_TRUE(modem.incomingCall(now));
    EXPECT_FALSE(modem.incomingCall(now));
    type("ATA\r");
    EXPECT_EQ(link.take(), "\r\nRING\r\n\r\nCONNECT 9600\r\n");
    EXPECT_EQ(link.answers, 1);
}

TEST_F(ModemTest, UnansweredIncomingCallIsDroppedAfterS7) {
    type("ATS7=10\r");
    ASSERT_TRUE(modem.incomingCall(now));
    // S7 counts seconds, so 10 gives 10000 ms. This one tick passes several ring times and must
    // still drop the call.
    wait(milliseconds(10000));
    EXPECT_EQ(modem.state(), CallState::idle);
    EXPECT_EQ(link.hangUps, 1);
    EXPECT_TRUE(modem.incomingCall(now));
}

TEST_F(ModemTest, DialsThroughThePhoneBook) {
    type("ATE0\r");
    link.take();
    type("ATDT555-1234\r");
    ASSERT_EQ(link.dialled.size(), 1u);
    EXPECT_EQ(link.dialled[0], (Endpoint{"127.0.0.1", "5001"}));
    EXPECT_EQ(modem.state(), CallState::dialling);
    // No OK follows a dial: the reply waits for the outcome of the call.
    EXPECT_EQ(link.take(), "");
    type("\n");  // the line end of a CR LF sender does not abandon the call
    modem.callAnswered(now);
    EXPECT_EQ(link.take(), "\r\nCONNECT 9600\r\n");
    type("ATDT42\r");  // data now, not a command
    EXPECT_EQ(link.peer, "ATDT42\r");
}

TEST_F(ModemTest, DialOutcomes) {
    type("ATE0S7=5\r");
    link.take();
    type("ATDT999\r");  // neither in the book nor host:port
    EXPECT_EQ(link.take(), "\r\nNO CARRIER\r\n");
    // A number that cannot be resolved fails without reaching the link.
    EXPECT_TRUE(link.dialled.empty());

    type("ATDT5551234\r");
    modem.callBusy();
    EXPECT_EQ(link.take(), "\r\nBUSY\r\n");
    type("ATDT5551234\r");
    modem.callFailed();
    EXPECT_EQ(link.take(), "\r\nNO CARRIER\r\n");
    type("ATDT5551234\r");
    // S7=5 limits the wait for an answer to 5000 ms, reached here as 4999 + 1. Running out gives
    // NO ANSWER, where callFailed gives NO CARRIER.
    wait(milliseconds(4999));
    EXPECT_EQ(link.take(), "");
    wait(milliseconds(1));
    EXPECT_EQ(link.take(), "\r\nNO ANSWER\r\n");
    EXPECT_EQ(modem.state(), CallState::idle);
}

TEST_F(ModemTest, TypingWhileDiallingAbandonsTheCall) {
    type("ATE0\r");
    type("ATDT5551234\r");
    link.take();
    type("ATZH0\r");  // FragDeck's hang-up string on ESC
    // The OK shows that the typing which ends the call is not swallowed: ATZH0 is still read
    // whole.
    EXPECT_EQ(link.take(), "\r\nNO CARRIER\r\n\r\nOK\r\n");
    EXPECT_EQ(modem.state(), CallState::idle);
    EXPECT_GE(link.hangUps, 1);
    modem.callAnswered(now);  // too late: the call is gone
    EXPECT_EQ(modem.state(), CallState::idle);
}

TEST_F(ModemTest, EscapeNeedsSilenceAroundThePluses) {
    connectOutgoing();
    // The default guard time of 1000 ms must pass before the pluses and again after them; 999 ms
    // is not enough.
    wait(milliseconds(1000));
    type("+++");
    EXPECT_EQ(link.peer, "+++") << "the pluses go out as data";
    wait(milliseconds(999));
    EXPECT_EQ(modem.state(), CallState::online);
    wait(milliseconds(1));
    EXPECT_EQ(link.take(), "\r\nOK\r\n");
    EXPECT_EQ(modem.state(), CallState::onlineCommand);

    // Must not show up in the reply below, which holds only CONNECT.
    modem.peerData("dropped in command mode");
    type("ATO\r");
    EXPECT_EQ(link.take(), "\r\nCONNECT 9600\r\n");
    EXPECT_EQ(modem.state(), CallState::online);

    // Data right before, a fourth plus, or data right after: no escape.
    for (std::string_view bytes : {"x+++", "++++"}) {
        // Enough silence on both sides, so that the x or the fourth plus is the sole reason for
        // staying online.
        wait(milliseconds(1500));
        type(bytes);
        wait(milliseconds(1500));
        EXPECT_EQ(modem.state(), CallState::online) << bytes;
    }
    wait(milliseconds(1500));
    type("+++");
    wait(milliseconds(500));
    type("x");
    wait(milliseconds(1500));
    EXPECT_EQ(modem.state(), CallState::online);
    EXPECT_EQ(link.take(), "");

    // Shorter guard times through S12 (in 1/50 s).
    type("+++");
    wait(milliseconds(1000));
    // Sent in command mode, as online it would go to the peer as data. 5/50 s makes a guard time
    // of 100 ms.
    type("ATS12=5\r");
    type("ATO\r");
    link.take();
    wait(milliseconds(100));
    type("+++");
    wait(milliseconds(100));
    EXPECT_EQ(link.take(), "\r\nOK\r\n");

    type("ATH\r");
    EXPECT_EQ(link.take(), "\r\nOK\r\n");
    EXPECT_EQ(modem.state(), CallState::idle);
    EXPECT_EQ(link.hangUps, 1);
}

TEST_F(ModemTest, OtherSideHangingUpInCommandModeIsNoCarrier) {
    connectOutgoing();
    wait(milliseconds(1000));
    type("+++");
    wait(milliseconds(1000));
    ASSERT_EQ(modem.state(), CallState::onlineCommand);
    link.take();
    modem.peerClosed();
    EXPECT_EQ(link.take(), "\r\nNO CARRIER\r\n");
    type("ATO\r");
    EXPECT_EQ(link.take(), "\r\nNO CARRIER\r\n");
}

TEST(EscapeGuard, DisabledByS12ZeroOrS2Above127) {
    for (EscapeRule rule :
         {EscapeRule{'+', milliseconds(0)}, EscapeRule{200, milliseconds(1000)}}) {
        EscapeGuard guard;
        Time t{};
        guard.restart(t);
        // Ample silence before the pluses, and again after them below, so it is the rule that
        // keeps the escape from completing.
        t += milliseconds(5000);
        guard.feed("+++", t, rule);
        EXPECT_FALSE(guard.deadline(rule));
        EXPECT_FALSE(guard.complete(t + milliseconds(5000), rule));
    }
}

TEST(PhoneBook, ParsesEntriesAndNamesBadLines) {
    const PhoneBookParse parsed = parsePhoneBook(
        "# modems on this machine\n"
        "555-1234   127.0.0.1:5001   # modem A\r\n"
        "\n"
        "home [::1]:5002\n"
        "nothing-here\n"
        "42 127.0.0.1:0\n"
        "43 evil/host:23\n");
    ASSERT_EQ(parsed.book.entries.size(), 2u);
    EXPECT_EQ(parsed.book.entries[0].number, "5551234");
    EXPECT_EQ(parsed.book.entries[1].endpoint, (Endpoint{"::1", "5002"}));
    EXPECT_EQ(parsed.errors, (std::vector<std::string>{"line 5: expected a number and host:port",
                                                       "line 6: expected a number and host:port",
                                                       "line 7: expected a number and host:port"}));

    EXPECT_EQ(resolveNumber(parsed.book, "5551234"), (Endpoint{"127.0.0.1", "5001"}));
    EXPECT_EQ(resolveNumber(parsed.book, "HOME"), (Endpoint{"::1", "5002"}));
    // Not in the book, so it is read as host:port directly and the host keeps its case, whereas
    // HOME above matched home.
    EXPECT_EQ(resolveNumber(parsed.book, "LOCALHOST:7000"), (Endpoint{"LOCALHOST", "7000"}));
    EXPECT_EQ(resolveNumber(parsed.book, "[::1]:7000"), (Endpoint{"::1", "7000"}));
    // 65536 is one above the highest port, and 5550000 has no entry. The others lack a port, a
    // host or the colon after the bracket, or have a blank in the host.
    for (std::string_view bad : {"5550000", "host:65536", "host:", ":5001", "[::1]5001", "a b:1"}) {
        EXPECT_FALSE(resolveNumber(parsed.book, bad)) << bad;
    }
}

TEST(CallSignal, AnswerBusyAndStrangers) {
    {
        CallReplyReader reader;
        std::string data;
        EXPECT_EQ(reader.feed("VMODEM CON", data), CallReply::pending);
        // The reader keeps what came before, so the signal may arrive in pieces. The ten bytes are
        // NECT, the line feed and five bytes of data after it; those five must be handed on, zero
        // byte included.
        EXPECT_EQ(reader.feed(std::string_view("NECT\n\0data", 10), data), CallReply::answered);
        EXPECT_EQ(data, std::string_view("\0data", 5));
    }
    {
        CallReplyReader reader;
        std::string data;
        EXPECT_EQ(reader.feed(busySignal, data), CallReply::busy);
    }
    // The third text differs from the signal by a single blank, so nearly right is still invalid.
    for (std::string_view stranger :
         {"SSH-2.0-OpenSSH_9.2\r\n", "HTTP/1.1 400 Bad Request\r\n", "VMODEM CONNECT \n"}) {
        CallReplyReader reader;
        std::string data;
        EXPECT_EQ(reader.feed(stranger, data), CallReply::invalid) << stranger;
    }
}

}  // namespace
}  // namespace vmodem
