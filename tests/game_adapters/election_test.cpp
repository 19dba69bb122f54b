// The network election without a network: its messages, where it asks, the
// engine's answer, and whole elections between simulated machines on a simulated
// LAN, with strangers on it, told from a table.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

#include "game_adapters/engine_query.h"
#include "game_adapters/lan_search.h"
#include "game_adapters/net_election.h"

namespace {

using namespace adapters;
using std::chrono::milliseconds;
using namespace std::chrono_literals;

const GameKey gameKey = *parseGameKey("00112233445566778899aabbccddeeff");
const GameKey earlierKey = *parseGameKey("ffeeddccbbaa99887766554433221100");

NetMessage servingMessage() {
    NetMessage m;
    m.kind = NetMessageKind::serving;
    m.gamePort = 20001;
    m.token = 0x0123456789abcdefULL;
    m.seq = 7;
    m.name = "MASTER";
    m.players = 3;
    m.phase = GamePhase::ready;
    m.joined = {{0x0123456789abcdefULL, "MASTER"}, {5, "ALICE"}, {6, ""}};
    m.at = {0x0a000001, 0x7f000001};
    return m;
}

TEST(ElectionMessages, EveryKindComesBackWithAndWithoutAKey) {
    NetMessage join;
    join.kind = NetMessageKind::join;
    join.gamePort = 25999;
    join.token = ~0ULL;
    join.seq = 1;
    join.server = 42;
    join.state = PlayerState::left;
    NetMessage query;
    query.gamePort = 20000;
    query.token = 1;
    query.seq = 99;
    NetMessage claim = query;
    claim.kind = NetMessageKind::claim;
    claim.name = "A.B-C_D";
    for (const NetMessage& m : {servingMessage(), join, query, claim}) {
        for (const auto& key : {std::optional<GameKey>(gameKey), std::optional<GameKey>()}) {
            const auto back = readNetMessage(encodeNetMessage(m, key), key, m.gamePort);
            ASSERT_TRUE(back) << encodeNetMessage(m, key);
            EXPECT_EQ(*back, m);
        }
    }
    EXPECT_EQ(encodeNetMessage(servingMessage(), std::nullopt),
              "FRAGDECK-NET 2 SERVING port=20001 token=0123456789abcdef seq=7 name=MASTER "
              "players=3 phase=ready joined=0123456789abcdef:MASTER,0000000000000005:ALICE,"
              "0000000000000006: at=10.0.0.1,127.0.0.1");
}

TEST(ElectionMessages, OnlyTheGamesOwnExactFormCounts) {
    const std::string good = encodeNetMessage(servingMessage(), gameKey);
    const std::string body = good.substr(0, good.find(" mac="));
    ASSERT_TRUE(readNetMessage(good, gameKey, 20001));
    std::string flipped = good;
    flipped[good.find("players=3") + 8] = '4';
    std::string badMac = good;
    badMac.back() = badMac.back() == '0' ? '1' : '0';
    const auto unkeyed = [](NetMessage m) { return encodeNetMessage(m, std::nullopt); };
    NetMessage zero = servingMessage();
    zero.token = 0;
    NetMessage otherPort = servingMessage();
    otherPort.gamePort = 20002;
    struct Case {
        std::string datagram;
        std::optional<GameKey> key;
        const char* why;
    };
    const std::vector<Case> cases{
        {flipped, gameKey, "a changed field"},
        {badMac, gameKey, "a changed MAC"},
        {encodeNetMessage(servingMessage(), earlierKey), gameKey, "another game's key"},
        {body, gameKey, "no MAC"},
        {good + "0", gameKey, "a MAC too long"},
        {good, std::nullopt, "a MAC where none is known"},
        {encodeNetMessage(zero, gameKey), gameKey, "token 0 under the key"},
        {unkeyed(zero), std::nullopt, "token 0 without a key"},
        {encodeNetMessage(otherPort, gameKey), gameKey, "another game's port"},
        {unkeyed(servingMessage()) + " port=20001", std::nullopt, "a field twice"},
        {"FRAGDECK-NET 1 SERVING 20001 0123456789abcdef", std::nullopt, "the first version"},
        {"FRAGDECK-NET 2 HELLO port=20001 token=0000000000000001 seq=1", std::nullopt,
         "an unknown kind"},
        {"FRAGDECK-NET 2 QUERY port=20001 token=0000000000000001", std::nullopt, "no count"},
        {"FRAGDECK-NET 2 QUERY port=20001 token=000000000000000A seq=1", std::nullopt,
         "upper-case hex"},
        {"FRAGDECK-NET 2 QUERY port=20001 token=0000000000000001 seq=01", std::nullopt,
         "a leading zero"},
        {"FRAGDECK-NET 2 QUERY port=20001 token=0000000000000001 seq=1 name=al\x1b[2J",
         std::nullopt, "a name the terminal would act on"},
        {"FRAGDECK-NET 2 QUERY port=20001 token=0000000000000001 seq=1 name=ABCDEFGHIJKLMNOPQ",
         std::nullopt, "a name too long"},
        {"FRAGDECK-NET 2 QUERY port=20001  token=0000000000000001 seq=1", std::nullopt,
         "two blanks"},
        {"FRAGDECK-NET 2 JOIN port=20001 token=0000000000000001 seq=1 state=waiting", std::nullopt,
         "a join naming no server"},
        {"FRAGDECK-NET 2 QUERY port=20001 token=0000000000000001 seq=1 x=" + std::string(1400, 'y'),
         std::nullopt, "too long"},
    };
    for (const Case& c : cases) EXPECT_FALSE(readNetMessage(c.datagram, c.key, 20001)) << c.why;
}

TEST(ElectionMessages, FieldsOfALaterVersionArePassedOverButSigned) {
    // What a later version may add (the digests of the game's files, say) reads
    // as the message it carries; changing it breaks the MAC like any other byte.
    const std::string later =
        "FRAGDECK-NET 2 QUERY port=20001 token=0000000000000001 seq=3 iwad=ab12 name=BOB";
    const auto plain = readNetMessage(later, std::nullopt, 20001);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->name, "BOB");
    EXPECT_EQ(plain->seq, 3u);
    const std::string keyed = withMac(later, gameKey);
    EXPECT_TRUE(readNetMessage(keyed, gameKey, 20001));
    std::string changed = keyed;
    changed[changed.find("iwad=ab12") + 5] = 'c';
    EXPECT_FALSE(readNetMessage(changed, gameKey, 20001));
}

TEST(ElectionMessages, KeysAndNames) {
    EXPECT_TRUE(parseGameKey("0123456789abcdef0123456789abcdef"));
    for (const char* bad :
         {"", "0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcdef0",
          "0123456789ABCDEF0123456789ABCDEF", "0123456789abcdef0123456789abcdeg"})
        EXPECT_FALSE(parseGameKey(bad)) << bad;
    EXPECT_EQ(playerNameFrom("alice"), "ALICE");
    EXPECT_EQ(playerNameFrom("Jo Doe\x1b"), "JO_DOE_");
    EXPECT_EQ(playerNameFrom("averyveryverylongname"), "AVERYVERYVERYLON");
}

TEST(LanSearch, AsksWhereThePlayerChose) {
    const std::vector<NetInterface> interfaces{
        {"lo", true, true, 0x7f000001, std::nullopt},
        {"eth0", true, false, 0x0a000005, 0x0a0000ff},
        {"eth1", false, false, 0xc0a80105, 0xc0a801ff},
        {"wg0", true, false, 0x0a640001, std::nullopt},
        {"eth2", true, false, std::nullopt, std::nullopt},
    };
    struct Case {
        std::optional<std::string_view> wanted;
        std::vector<std::uint32_t> targets;
        std::vector<std::string> notes;
    };
    const auto note = [](const std::string& what) {
        return "IPXSETUP: " + what + " (FRAGDECK_NET_INTERFACES); the search leaves it out.";
    };
    const std::vector<Case> cases{
        {std::nullopt, {0x7f000001, 0x0a0000ff}, {}},
        {"", {0x7f000001, 0x0a0000ff}, {}},
        {"eth0", {0x0a0000ff}, {}},
        {" eth0 ,lo,", {0x0a0000ff, 0x7f000001}, {}},
        {"eth1,wg0,eth2,tun\x1b",
         {},
         {note("eth1 is down"), note("wg0 has no IPv4 broadcast address"),
          note("eth2 has no IPv4 broadcast address"),
          note("tun? is no network interface of this machine")}},
    };
    for (const Case& c : cases) {
        LanSearch search(c.wanted);
        EXPECT_EQ(search.targets(interfaces), c.targets) << c.wanted.value_or("(unset)");
        EXPECT_EQ(search.takeNotes(), c.notes) << c.wanted.value_or("(unset)");
        // Said once, however often the search asks.
        search.targets(interfaces);
        EXPECT_TRUE(search.takeNotes().empty());
    }
    EXPECT_EQ(LanSearch("wg0").ownAddresses(interfaces, 16),
              (std::vector<std::uint32_t>{0x0a640001, 0x7f000001, 0x0a000005}));
    EXPECT_EQ(LanSearch(std::nullopt).ownAddresses(interfaces, 2),
              (std::vector<std::uint32_t>{0x0a000005, 0x0a640001}));
}

TEST(EngineQuery, TheServersAnswer) {
    EXPECT_EQ(engineQuery(), std::string("\0\x0d", 2));
    const std::string answer(
        "\0\x0e"
        "Chocolate Doom 3.0.0\0"
        "\x00\x02\x03\x00\x00",
        28);
    const auto state = parseEngineAnswer(answer);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->players, 2);
    EXPECT_EQ(state->maxPlayers, 3);
    EXPECT_FALSE(state->started);
    std::string inGame = answer;
    inGame[23] = 2;
    EXPECT_TRUE(parseEngineAnswer(inGame)->started);
    for (const std::string& bad : {std::string(), std::string("\0\x0d", 2), answer.substr(0, 24),
                                   std::string("\0\x0e"
                                               "no end",
                                               8)})
        EXPECT_FALSE(parseEngineAnswer(bad));
}

}  // namespace
