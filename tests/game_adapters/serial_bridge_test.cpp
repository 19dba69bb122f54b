// The serial link's pure parts: frames over a byte stream in any pieces, garbage
// and damage on the line, the handshake's messages, and two handshakes settling
// on one server over a line that loses, repeats and echoes.
#include "game_adapters/serial_bridge.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>

#include "game_adapters/net_election.h"
#include "game_adapters/serial_settings.h"
#include "platform/testing/doubles.h"

namespace {

using adapters::encodeFrame;
using adapters::Frame;
using adapters::FrameDecoder;
using adapters::FrameKind;
using adapters::LineMessage;
using adapters::LineMessageKind;
using adapters::SerialRole;

// Exercises framing, handshake and the wait setting in memory, with no port opened. The framing
// tests run encodeFrame's bytes through a fresh FrameDecoder, usually cut up by decodeInPieces,
// and compare the frames and the dropped count. The handshake tests script the tokens through
// tokens(), so that who serves is known beforehand, and pass messages by hand or through settle,
// which plays both sides and the line turn by turn. Roles have to be settled before games can be
// compared or signs of life count, which fixes the order of calls in those tests.
std::string allBytes() {
    std::string s;
    // The counter is an int because a char could never reach 256 and the loop would not end.
    for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
    return s;
}

// Feeds the stream in pieces of the sizes given, cycling; the frames decoded.
std::vector<Frame> decodeInPieces(const std::string& stream, std::vector<std::size_t> sizes,
                                  FrameDecoder& decoder) {
    std::vector<Frame> frames;
    std::size_t at = 0;
    for (std::size_t i = 0; at < stream.size(); ++i) {
        // The last piece is clipped to what is left: sizes {2, 3} cut nine bytes into 2, 3, 2 and
        // 2. The list must not be empty, and its sizes must not all be zero, or the loop would
        // never advance.
        const std::size_t n = std::min(sizes[i % sizes.size()], stream.size() - at);
        // One decoder takes the pieces in turn, since a frame cut between two calls can only be
        // finished from what the decoder kept of the first.
        for (Frame& f : decoder.feed(std::string_view(stream).substr(at, n)))
            frames.push_back(std::move(f));
        at += n;
    }
    return frames;
}

TEST(SerialFraming, FramesComeThroughWholeInAnyPieces) {
    // The two long payloads sit exactly at maxFramePayload. The one made of flags takes two bytes
    // on the line per payload byte, so the limit has to count bytes after unstuffing. The empty
    // payload must still come out as a frame.
    const std::vector<Frame> sent{
        {FrameKind::fromServer, "hello"},
        {FrameKind::fromClient, allBytes()},  // byte 0, the flag, the escape, XON, XOFF, CR, LF
        {FrameKind::control, std::string(3, adapters::frameFlag)},
        {FrameKind::fromServer, std::string(1, adapters::frameEscape)},
        {FrameKind::fromServer, ""},
        {FrameKind::fromServer, std::string(adapters::maxFramePayload, adapters::frameFlag)},
        {FrameKind::fromServer, std::string(adapters::maxFramePayload, 'x')},
    };
    std::string stream;
    for (const Frame& f : sent) stream += encodeFrame(f.kind, f.payload);
    // Pieces of one byte put a cut at every possible place, inside an escape pair too; the last
    // entry hands over the whole stream at once.
    for (const std::vector<std::size_t>& pieces :
         std::vector<std::vector<std::size_t>>{{1}, {2, 3}, {7, 1, 13}, {4096}, {stream.size()}}) {
        FrameDecoder decoder;
        EXPECT_EQ(decodeInPieces(stream, pieces, decoder), sent) << "pieces of " << pieces[0];
        // Where two frames meet, a closing flag is followed directly by an opening one. The
        // nothing between them must not count as a dropped frame.
        EXPECT_EQ(decoder.dropped(), 0u);
    }
}

TEST(SerialFraming, TheBytesOnTheLine) {
    const std::string frame = encodeFrame(FrameKind::fromServer, allBytes());
    // Flags only at the ends; nothing a modem would take for flow control or
    // for the end of a command line or of a result code.
    EXPECT_EQ(frame.front(), adapters::frameFlag);
    EXPECT_EQ(frame.back(), adapters::frameFlag);
    const std::string inner = frame.substr(1, frame.size() - 2);
    for (const char c : {adapters::frameFlag, '\x11', '\x13', '\r', '\n'})
        EXPECT_EQ(inner.find(c), std::string::npos) << int(c);
    // Kind, payload and four check bytes; six bytes stuffed in the payload.
    EXPECT_EQ(inner.size(), 1 + 256 + 4 + 6u);
}

TEST(SerialFraming, GarbageAndDamageAreDroppedAndTheNextFrameSurvives) {
    const std::string good = encodeFrame(FrameKind::fromServer, "payload");
    std::string damaged = good;
    // Index 0 is the flag, 1 the kind and 2 the 'p', so this turns the 'a' (0x61) into 0x60. The
    // length and the flags stay right, and only the check can tell.
    damaged[3] = static_cast<char>(damaged[3] ^ 0x01);
    std::string escapedFlag = good;
    // The escape goes in just ahead of the closing flag, so the decoder meets a flag where it
    // expects the second half of an escape pair.
    escapedFlag.insert(escapedFlag.size() - 1, 1, adapters::frameEscape);
    std::string unknownKind = encodeFrame(FrameKind::fromServer, "x");
    unknownKind[1] = 9;  // a kind no sender writes: its check fails too
    struct Case {
        const char* what;
        std::string before;
        std::size_t dropped;
    };
    // The count is of stretches between flags, not of bytes. In the last case 7d stands alone
    // between two flags and 01 02 between the next two, which makes 2; the final flag and the good
    // frame's opening one enclose nothing and add none.
    const std::vector<Case> cases{
        {"a modem's words before the game", "\r\nCONNECT 9600\r\n", 1},
        {"a line end after the first flag", std::string(1, adapters::frameFlag) + "\r", 1},
        {"a damaged check", damaged, 1},
        {"a frame cut short", good.substr(0, good.size() / 2), 1},
        {"an escape before the flag", escapedFlag, 1},
        {"a kind of no sender", unknownKind, 1},
        {"a frame too long", "\x7e" + std::string(adapters::maxFramePayload + 100, 'y'), 1},
        {"noise with flags", "\x7e\x7d\x7e\x01\x02\x7e", 2},
    };
    for (const Case& c : cases) {
        FrameDecoder decoder;
        // Two good frames follow so that the decoder is seen to be back in step, not merely lucky
        // once. A frame made out of the garbage would bring the number to three.
        const auto frames = decodeInPieces(c.before + good + good, {5}, decoder);
        // Garbage that runs into a frame's opening flag ends there: both frames survive.
        ASSERT_EQ(frames.size(), 2u) << c.what;
        EXPECT_EQ(frames[0], (Frame{FrameKind::fromServer, "payload"})) << c.what;
        EXPECT_EQ(decoder.dropped(), c.dropped) << c.what;
    }
}

TEST(SerialFraming, EveryDamagedByteIsCaught) {
    const std::string good = encodeFrame(FrameKind::fromServer, "the engine's packet");
    // The first and last byte, the flags, are left alone. Writing i + 1 on the left keeps the
    // unsigned size from being subtracted from.
    for (std::size_t i = 1; i + 1 < good.size(); ++i) {
        // The lowest bit, the highest bit, and the one that changes a letter's case: 't' (0x74)
        // becomes 'T' (0x54).
        for (const int flip : {0x01, 0x80, 0x20}) {
            std::string bad = good;
            bad[i] = static_cast<char>(bad[i] ^ flip);
            FrameDecoder decoder;
            // Only an altered payload fails here. How many frames must survive damage is asked in
            // the test before this one.
            for (const Frame& f : decoder.feed(bad + good))
                EXPECT_EQ(f.payload, "the engine's packet") << "byte " << i << " flip " << flip;
        }
    }
}

TEST(SerialFraming, TheModemsNoCarrierIsFoundAndNoFrameFakesIt) {
    const std::string code = "\r\nNO CARRIER\r\n";
    struct Case {
        const char* what;
        std::vector<std::string> pieces;
        bool lost;
    };
    // A modem's code has a bare CR after its words. In a payload that CR goes out escaped, and
    // between two frames the check bytes and flags come in between, so the sequence cannot arise
    // from what the game sends. Without the line end the words alone do not count.
    const std::vector<Case> cases{
        {"the result code", {code}, true},
        {"in pieces", {"\r\nNO CAR", "RI", "ER\r\n"}, true},
        {"after frames", {encodeFrame(FrameKind::fromServer, "x") + code}, true},
        {"in a frame", {encodeFrame(FrameKind::fromServer, code)}, false},
        {"split over frames",
         {encodeFrame(FrameKind::fromServer, "NO CARRIER"),
          encodeFrame(FrameKind::fromServer, "\r")},
         false},
        {"not ended", {"\r\nNO CARRIER"}, false},
    };
    for (const Case& c : cases) {
        adapters::CarrierWatch watch;
        bool lost = false;
        // Only the answer to the last piece is kept, so the case in three pieces passes only if
        // the watch remembers the end of the earlier ones.
        for (const std::string& piece : c.pieces) lost = watch.feed(piece);
        EXPECT_EQ(lost, c.lost) << c.what;
    }
}

TEST(SerialHandshake, MessagesReadOnlyInTheirExactForms) {
    // The first number is the sender's own token, the second the token it has heard from the other
    // side. On the line each is sixteen hex digits with leading zeros, so 42 becomes
    // 000000000000002a.
    const LineMessage hello{LineMessageKind::hello, 0x0123456789abcdefULL, 0xfedcba9876543210ULL};
    const LineMessage ready{LineMessageKind::ready, 42, 0};
    EXPECT_EQ(adapters::encodeLineMessage(hello),
              "FRAGDECK-SER 1 HELLO 0123456789abcdef fedcba9876543210");
    EXPECT_EQ(adapters::encodeLineMessage(ready), "FRAGDECK-SER 1 READY 000000000000002a");
    EXPECT_EQ(adapters::parseLineMessage(adapters::encodeLineMessage(hello)), hello);
    EXPECT_EQ(adapters::parseLineMessage(adapters::encodeLineMessage(ready)), ready);
    // A heard token of zero is valid and means that no hello has come yet. A zero as the sender's
    // own token is refused, as the list below shows.
    EXPECT_EQ(adapters::parseLineMessage("FRAGDECK-SER 1 HELLO 0000000000000007 0000000000000000"),
              (LineMessage{LineMessageKind::hello, 7, 0}));
    EXPECT_EQ(adapters::parseLineMessage("FRAGDECK-SER 1 ALIVE 00000000000000ff"),
              (LineMessage{LineMessageKind::alive, 255, 0}));
    const LineMessage bye{LineMessageKind::bye, 42, 0};
    EXPECT_EQ(adapters::encodeLineMessage(bye), "FRAGDECK-SER 1 BYE 000000000000002a");
    EXPECT_EQ(adapters::parseLineMessage(adapters::encodeLineMessage(bye)), bye);
    // Most entries are one step away from a valid message: a missing or extra field, a trailing
    // space, a wrong separator, a digit outside hex. The plus sign is there because common number
    // readers accept it, which would let a second spelling of a token through.
    for (const char* bad : {
             "",
             "FRAGDECK-SER 1 HELLO 0123456789abcdef",
             "FRAGDECK-SER 1 HELLO 0123456789abcdef fedcba9876543210 ",
             "FRAGDECK-SER 1 HELLO 0123456789abcdef_fedcba9876543210",
             "FRAGDECK-SER 1 HELLO 0000000000000000 fedcba9876543210",
             "FRAGDECK-SER 1 READY 000000000000002g",
             "FRAGDECK-SER 1 READY +00000000000002a",
             "FRAGDECK-SER 2 READY 000000000000002a",
             "FRAGDECK-SER 1 START 000000000000002a",
             "FRAGDECK-SER 1 ALIVE 000000000000002a 000000000000002a",
             "FRAGDECK-SER 1 BYE",
             "FRAGDECK-SER 1 BYEE 000000000000002a",
             "FRAGDECK-SER 1 BYE000000000000002a",
             "fragdeck-ser 1 READY 000000000000002a",
             "FRAGDECK-SER 1 GAME 000000000000002a",
             "FRAGDECK-SER 1 GAME 000000000000002a engine=chocolate-doom version=3.0.0",
             "FRAGDECK-SER 1 GAME 000000000000002a name=al\x1b engine=x version=1 iwad=A.WAD:none",
             "FRAGDECK-SER 1 GAME 000000000000002a name=alice engine=x version=1 iwad=A.WAD:none",
             "FRAGDECK-SER 1 GAME 000000000000002a engine=x version=1 iwad=A.WAD:none files=",
             "FRAGDECK-SER 1 GAME 000000000000002a engine=x engine=y version=1 iwad=A.WAD:none",
         })
        EXPECT_FALSE(adapters::parseLineMessage(bad)) << bad;
    // What a side plays: the identity's fields, and its player's name when it has one.
    LineMessage game{LineMessageKind::game, 42, 0, "ALICE", {}};
    // The other fields keep their defaults, which the message spells out as unknown and none.
    game.game.fileDigests = {std::string(64, 'f')};
    EXPECT_EQ(adapters::encodeLineMessage(game),
              "FRAGDECK-SER 1 GAME 000000000000002a name=ALICE engine=unknown version=unknown "
              "iwad=unknown:none files=" +
                  std::string(64, 'f'));
    EXPECT_EQ(adapters::parseLineMessage(adapters::encodeLineMessage(game)), game);
    game.name.clear();
    EXPECT_EQ(adapters::parseLineMessage(adapters::encodeLineMessage(game)), game);
}

// Two sides on a line that delivers each message after `delay` turns, dropping
// every `loseEvery`th; each side sends a hello every turn until it has a role, and
// the server then sends READY.
struct Line {
    // Turns between sending and arrival; with 0 a message arrives in the turn it was sent.
    int delay = 1;
    // 0 loses nothing; 3 loses the third, sixth and ninth message, counted over both directions
    // together.
    int loseEvery = 0;
};

// The handshakes are changed in place, so a test can go on with them afterwards. A role still
// empty in the result means that the turns ran out first.
std::pair<std::optional<SerialRole>, std::optional<SerialRole>> settle(adapters::Handshake& a,
                                                                       adapters::Handshake& b,
                                                                       Line line, int turns = 200) {
    std::deque<std::pair<int, LineMessage>> toA, toB;
    int sent = 0;
    const auto post = [&](std::deque<std::pair<int, LineMessage>>& q, int now, LineMessage m) {
        // The test for zero comes first, or the remainder would divide by zero.
        if (line.loseEvery && ++sent % line.loseEvery == 0) return;
        q.emplace_back(now + line.delay, m);
    };
    // With a delay of 1 and no loss, the hellos of turns 0 and 1 carry no heard token. Those of
    // turn 2 do and settle both roles when they arrive in turn 3; the server's READY leaves in
    // turn 4 and arrives in turn 5, which ends the loop.
    for (int now = 0; now < turns; ++now) {
        for (auto* side : {&a, &b}) {
            auto& q = side == &a ? toB : toA;
            // A side that has become the client sends nothing more here.
            if (!side->role()) {
                post(q, now, side->hello());
            } else if (*side->role() == SerialRole::server) {
                post(q, now, side->ready());
            }
        }
        for (auto [side, q] : {std::pair{&a, &toA}, std::pair{&b, &toB}}) {
            // The delay is the same for every message, so a queue is in order of arrival and
            // looking at its front is enough.
            while (!q->empty() && q->front().first <= now) {
                side->receive(q->front().second);
                q->pop_front();
            }
        }
        // Roles alone do not end the loop, since callers check that the client has had its READY.
        // Either side is asked because which one joins depends on the tokens.
        if (a.role() && b.role() && (a.serverReady() || b.serverReady())) break;
    }
    return {a.role(), b.role()};
}

// Tokens from a list, then counting up.
std::function<std::uint64_t()> tokens(std::vector<std::uint64_t> list) {
    // Copying a std::function copies the lambda, so the position is kept in shared state: copies
    // go on counting together instead of starting over. After tokens({9}) has given 9, the next
    // values are 1001 and 1002.
    auto state = std::make_shared<std::pair<std::vector<std::uint64_t>, std::size_t>>(list, 0);
    return [state] {
        auto& [values, next] = *state;
        return next < values.size() ? values[next++] : 1000 + next++;
    };
}

TEST(SerialHandshake, TheLowerTokenServesOverAnyLine) {
    for (const Line line : {Line{0, 0}, Line{1, 0}, Line{5, 0}, Line{2, 3}, Line{3, 5}}) {
        // The side that sends first in every turn has the higher token, so serving cannot come
        // from having spoken first.
        adapters::Handshake a(tokens({9})), b(tokens({4}));
        const auto [roleA, roleB] = settle(a, b, line);
        EXPECT_EQ(roleA, SerialRole::client) << line.delay << "/" << line.loseEvery;
        EXPECT_EQ(roleB, SerialRole::server) << line.delay << "/" << line.loseEvery;
        EXPECT_TRUE(a.serverReady());
    }
}

TEST(SerialHandshake, EqualTokensAreDrawnAgain) {
    // Two draws collide and the third decides, 8 against 3. With two turns of delay, hellos
    // carrying a token already given up are still under way after a new draw and must not settle
    // the wrong roles.
    adapters::Handshake a(tokens({5, 5, 8})), b(tokens({5, 5, 3}));
    const auto [roleA, roleB] = settle(a, b, Line{2, 0});
    EXPECT_EQ(roleA, SerialRole::client);
    EXPECT_EQ(roleB, SerialRole::server);
    EXPECT_EQ(a.token(), 8u);
    EXPECT_EQ(b.token(), 3u);
}

TEST(SerialHandshake, NoRoleWithoutTheOtherSide) {
    adapters::Handshake alone(tokens({5}));
    // A line that echoes brings back this side's own hello: no game with itself.
    for (int i = 0; i < 10; ++i) alone.receive(alone.hello());
    EXPECT_FALSE(alone.role());
    // A hello from a side that has not heard this one yet settles nothing.
    alone.receive({LineMessageKind::hello, 3, 0});
    EXPECT_FALSE(alone.role());
    EXPECT_EQ(alone.hello().heard, 3u);
    // A READY from a higher token contradicts the rule and is not followed.
    alone.receive({LineMessageKind::ready, alone.token() + 1, 0});
    EXPECT_FALSE(alone.role());
    // One READY from the lower token heard before both settles the role and reports the server
    // ready, so a client whose last hello was lost can still join.
    alone.receive({LineMessageKind::ready, 3, 0});
    EXPECT_EQ(alone.role(), SerialRole::client);
    EXPECT_TRUE(alone.serverReady());
}

TEST(SerialHandshake, OnlyTheOtherSidesMessagesAreItsSignsOfLife) {
    adapters::Handshake a(tokens({4})), b(tokens({9}));
    settle(a, b, Line{1, 0});
    ASSERT_EQ(a.role(), SerialRole::server);
    for (adapters::Handshake* side : {&a, &b}) {
        adapters::Handshake& other = side == &a ? b : a;
        // The client's ready() counts as well, although settle never sends one: what matters is
        // whose token a message carries, not its kind or the sender's role.
        for (const LineMessage& m : {other.hello(), other.ready(), other.alive()})
            EXPECT_TRUE(side->fromOtherSide(m));
        // Its own, as an echoing line brings them back.
        for (const LineMessage& m : {side->hello(), side->ready(), side->alive()})
            EXPECT_FALSE(side->fromOtherSide(m));
        side->receive(side->alive());
        side->receive(other.alive());
    }
    // Signs of life change no role.
    EXPECT_EQ(a.role(), SerialRole::server);
    EXPECT_EQ(b.role(), SerialRole::client);
    // Before the roles are settled nothing counts.
    adapters::Handshake alone(tokens({5}));
    alone.receive({LineMessageKind::hello, 3, 0});
    // The token 3 was heard in the hello just before, and still does not count without a role.
    EXPECT_FALSE(alone.fromOtherSide({LineMessageKind::alive, 3, 0}));
}

TEST(SerialHandshake, BothSidesSayTheSameDifference) {
    adapters::GameIdentity mine, theirs;
    theirs.fileDigests = {std::string(64, 'e')};
    mine.fileDigests = {std::string(64, 'f')};
    // The names belong to the digests by position. A GAME message carries digests only, so each
    // side puts in the names itself.
    const std::vector<std::string> names{"HANGAR2.WAD"};
    for (const bool named : {true, false}) {
        adapters::Handshake a(tokens({4})), b(tokens({9}));
        a.offerGame(named ? "ALICE" : "", mine);
        b.offerGame(named ? "BOB" : "", theirs);
        // Its own game, echoed by the line, is not the other side's.
        a.receive(a.game());
        settle(a, b, Line{1, 0});
        // settle passes on hellos and READYs only, so neither side has the other's game yet.
        EXPECT_FALSE(a.gamesKnown() || b.gamesKnown());
        a.receive(b.game());
        b.receive(a.game());
        ASSERT_TRUE(a.gamesKnown() && b.gamesKnown());
        // The joining side named first, the serving side's game the reference.
        const std::string line = named ? "BOB: HANGAR2.WAD differs from ALICE's"
                                       : "the joining machine: HANGAR2.WAD differs from the "
                                         "serving machine's";
        EXPECT_EQ(a.difference(names), line);
        EXPECT_EQ(b.difference(names), line);
    }
    // A side whose role settles on the hello that brings the other's game says what
    // differs at once; its farewell hello settles the other's role, and both tell.
    adapters::Handshake first(tokens({4})), second(tokens({9}));
    first.offerGame("", mine);
    second.offerGame("", theirs);
    second.receive(first.hello());
    // This hello already names token 4 as heard, so the first side settles here. The second has
    // only had a hello with nothing heard and stays without a role until the next one reaches it.
    first.receive(second.hello());
    first.receive(second.game());
    ASSERT_TRUE(first.difference(names));
    EXPECT_FALSE(second.role());
    second.receive(first.hello());
    second.receive(first.game());
    EXPECT_EQ(second.difference(names), first.difference(names));
    // The same game: nothing differs.
    adapters::Handshake same(tokens({4})), alike(tokens({9}));
    same.offerGame("", mine);
    alike.offerGame("", mine);
    settle(same, alike, Line{1, 0});
    same.receive(alike.game());
    // Checked together with the empty difference below, which by itself could also mean that the
    // other game has not arrived.
    EXPECT_TRUE(same.gamesKnown());
    EXPECT_FALSE(same.difference(names));
}

TEST(SerialHandshake, RealTokensSettleOppositeRoles) {
    for (int round = 0; round < 20; ++round) {
        adapters::Handshake a(adapters::randomToken), b(adapters::randomToken);
        // Delays run through 1, 2 and 3, and every fourth round loses each third message. Rounds
        // 0, 4 and 8 already pair the loss with all three delays.
        const auto [roleA, roleB] = settle(a, b, Line{1 + round % 3, round % 4 ? 0 : 3});
        ASSERT_TRUE(roleA && roleB);
        EXPECT_NE(*roleA, *roleB);
        // The tokens are read after settling, since an equal pair would have been drawn again on
        // the way.
        EXPECT_EQ(*roleA == SerialRole::server, a.token() < b.token());
    }
}

TEST(SerialSettings, TheWaitForTheOtherMachine) {
    platform::testing::MapEnvironment env;
    EXPECT_EQ(adapters::serialWaitTime(env), std::chrono::seconds(60));
    env.vars["FRAGDECK_SERIAL_WAIT"] = "5";
    EXPECT_EQ(adapters::serialWaitTime(env), std::chrono::seconds(5));
    // Zero is raised to one second; it neither means no wait nor falls back to the default of 60.
    env.vars["FRAGDECK_SERIAL_WAIT"] = "0";
    EXPECT_EQ(adapters::serialWaitTime(env), std::chrono::seconds(1));
}

}  // namespace
