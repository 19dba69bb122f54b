// The network election without a network: its messages, where it asks, the
// engine's answer, and whole elections between simulated machines on a simulated
// LAN, with strangers on it, told from a table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "game_adapters/engine_query.h"
#include "game_adapters/lan_search.h"
#include "game_adapters/net_election.h"

namespace {

using namespace adapters;
using std::chrono::milliseconds;
using namespace std::chrono_literals;

// Keys are 32 lower-case hex digits. The result is dereferenced unchecked while the program
// starts, so both constants must parse. The simulated players sign with gameKey; earlierKey is a
// well-formed key that is simply not theirs.
const GameKey gameKey = *parseGameKey("00112233445566778899aabbccddeeff");
const GameKey earlierKey = *parseGameKey("ffeeddccbbaa99887766554433221100");

// What a simulated machine plays unless its row says otherwise. The digests are 64 characters long
// because the reader refuses shorter ones; their repeated letters make it easy to derive a game
// that differs in one place.
GameIdentity theGame() {
    GameIdentity g;
    g.engine = "chocolate-doom";
    g.version = "3.0.0";
    g.iwadName = "freedoom1.wad";
    g.iwadDigest = std::string(64, 'a');
    g.fileDigests = {std::string(64, 'b')};
    return g;
}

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
    // The largest token, sixteen f digits in the text, shows that no bit is lost on the way.
    join.token = ~0ULL;
    join.seq = 1;
    join.server = 42;
    join.state = PlayerState::left;
    join.game = theGame();
    NetMessage joinWithoutFiles = join;
    joinWithoutFiles.game.fileDigests.clear();
    // The word "none" is accepted in place of an IWAD digest, and an empty file list must come
    // back empty.
    joinWithoutFiles.game.iwadDigest = "none";
    NetMessage over = servingMessage();
    over.phase = GamePhase::over;
    over.why = "ALICE: HANGAR2.WAD differs from MASTER's";
    NetMessage query;
    query.gamePort = 20000;
    query.token = 1;
    query.seq = 99;
    NetMessage claim = query;
    claim.kind = NetMessageKind::claim;
    claim.name = "A.B-C_D";
    // Six messages, each with and without a key, make twelve round trips. The reader is told the
    // message's own port, since it refuses a datagram that names another one.
    for (const NetMessage& m : {servingMessage(), join, joinWithoutFiles, over, query, claim}) {
        for (const auto& key : {std::optional<GameKey>(gameKey), std::optional<GameKey>()}) {
            const auto back = readNetMessage(encodeNetMessage(m, key), key, m.gamePort);
            ASSERT_TRUE(back) << encodeNetMessage(m, key);
            EXPECT_EQ(*back, m);
        }
    }
    // Tokens are written as sixteen hex digits, counts and ports in decimal. The nameless player
    // leaves a bare colon after its token, and the reason, empty here, leaves no field at all.
    EXPECT_EQ(encodeNetMessage(servingMessage(), std::nullopt),
              "FRAGDECK-NET 2 SERVING port=20001 token=0123456789abcdef seq=7 name=MASTER "
              "players=3 phase=ready joined=0123456789abcdef:MASTER,0000000000000005:ALICE,"
              "0000000000000006: at=10.0.0.1,127.0.0.1");
    // Server 42 becomes 2a with leading zeros. The join has no name set, and so no name field
    // appears.
    EXPECT_EQ(encodeNetMessage(join, std::nullopt),
              "FRAGDECK-NET 2 JOIN port=25999 token=ffffffffffffffff seq=1 "
              "server=000000000000002a state=left engine=chocolate-doom version=3.0.0 "
              "iwad=freedoom1.wad:" +
                  std::string(64, 'a') + " files=" + std::string(64, 'b'));
    // Blanks separate the fields, so those inside the reason travel as plus signs.
    EXPECT_NE(
        encodeNetMessage(over, std::nullopt).find(" why=ALICE:+HANGAR2.WAD+differs+from+MASTER's"),
        std::string::npos);
    // A game of many add-on files still travels whole.
    NetMessage many = join;
    // Exactly the limit, signed: the longest file list the format permits must still fit within
    // the length the reader accepts.
    many.game.fileDigests.assign(maxAddOnFiles, std::string(64, 'c'));
    EXPECT_EQ(readNetMessage(encodeNetMessage(many, gameKey), gameKey, 25999), many);
}

// Starts from a datagram that is known to be read, then spoils one thing at a time, so that each
// refusal has a single cause. The assertion on the good form matters: if that failed to read, the
// refusals below would prove nothing.
TEST(ElectionMessages, OnlyTheGamesOwnExactFormCounts) {
    const std::string good = encodeNetMessage(servingMessage(), gameKey);
    // The MAC is the last field, so cutting there leaves the complete unsigned message.
    const std::string body = good.substr(0, good.find(" mac="));
    ASSERT_TRUE(readNetMessage(good, gameKey, 20001));
    std::string flipped = good;
    // "players=" has eight characters, so this position is the digit; the count becomes 4 while
    // the MAC still belongs to 3.
    flipped[good.find("players=3") + 8] = '4';
    std::string badMac = good;
    // The last digit is swapped for a different one whatever it was. Writing a fixed digit would
    // leave the MAC valid whenever it happened to end in that digit.
    badMac.back() = badMac.back() == '0' ? '1' : '0';
    const auto unkeyed = [](NetMessage m) { return encodeNetMessage(m, std::nullopt); };
    NetMessage zero = servingMessage();
    zero.token = 0;
    NetMessage otherPort = servingMessage();
    otherPort.gamePort = 20002;
    // A join that lacks only its game; the cases append the engine, IWAD and files to it, each
    // time with one part malformed.
    const std::string join =
        "FRAGDECK-NET 2 JOIN port=20001 token=0000000000000001 seq=1 server=0000000000000002 "
        "state=waiting";
    const std::string game = " engine=chocolate-doom version=3.0.0 iwad=freedoom1.wad:";
    const std::string digest(64, 'a');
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
        {join, std::nullopt, "a join that does not say what it plays"},
        {join + game + digest.substr(1), std::nullopt, "a digest too short"},
        {join + game + "A" + digest.substr(1), std::nullopt, "an upper-case digest"},
        {join + " engine=Chocolate<Doom> version=3.0.0 iwad=freedoom1.wad:" + digest, std::nullopt,
         "an engine name not of its form"},
        {join + game + digest + " files=" + digest + ",", std::nullopt, "an empty file digest"},
        {join + " engine=chocolate-doom version=3.0.0 iwad=" + digest, std::nullopt,
         "an IWAD without its name"},
        {join + game + digest + " files=" +
             [&] {
                 std::string list = digest;
                 // One digest stands there already, so this loop ends with maxAddOnFiles + 1 of
                 // them, just one above the limit.
                 for (std::size_t i = 0; i < maxAddOnFiles; ++i) list += "," + digest;
                 return list;
             }(),
         std::nullopt, "more add-on files than a game loads"},
        {unkeyed(servingMessage()) + " why=ALICE:\x07", std::nullopt, "a bell in the reason"},
        {unkeyed(servingMessage()) + " why=ALICE+<differs>", std::nullopt,
         "a reason of other characters"},
        {"FRAGDECK-NET 2 QUERY port=20001 token=0000000000000001 seq=1 x=" + std::string(8192, 'y'),
         std::nullopt, "too long"},
    };
    // Each case is read for port 20001. The datagrams with token 0 and with port 20002 are signed
    // correctly under gameKey, so only the token or the port can refuse them. The overlong one
    // hides its length in an unknown field, which would otherwise be passed over.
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
    // The MAC covers the text as it stands, including the field this reader does not know.
    const std::string keyed = withMac(later, gameKey);
    EXPECT_TRUE(readNetMessage(keyed, gameKey, 20001));
    std::string changed = keyed;
    // Position 5 is the first character after "iwad=", so ab12 turns into cb12. The field is still
    // passed over when read, which leaves the MAC as the only thing that can notice.
    changed[changed.find("iwad=ab12") + 5] = 'c';
    EXPECT_FALSE(readNetMessage(changed, gameKey, 20001));
}

// A key must have exactly 32 lower-case hex digits: the bad ones are empty, 31 and 33 digits long,
// in upper case, and with a g. A player's name is never refused but made to fit: upper case, an
// underscore for a blank or a control character, and a cut after 16 characters.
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
    // The columns are name, up, loopback, address and broadcast address. Each entry after eth0
    // lacks something the search needs: eth1 is down, wg0 has no broadcast address, eth2 has no
    // address at all.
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
        // Each case needs its own search, because a search remembers which notes it has already
        // given.
        LanSearch search(c.wanted);
        EXPECT_EQ(search.targets(interfaces), c.targets) << c.wanted.value_or("(unset)");
        EXPECT_EQ(search.takeNotes(), c.notes) << c.wanted.value_or("(unset)");
        // Said once, however often the search asks.
        search.targets(interfaces);
        EXPECT_TRUE(search.takeNotes().empty());
    }
    // The chosen interface's address comes first, even though wg0 cannot be asked by broadcast;
    // the other interfaces that are up follow, and eth1, being down, is left out. With room for
    // only two, as in the next check, the loopback's address is the one that goes.
    EXPECT_EQ(LanSearch("wg0").ownAddresses(interfaces, 16),
              (std::vector<std::uint32_t>{0x0a640001, 0x7f000001, 0x0a000005}));
    EXPECT_EQ(LanSearch(std::nullopt).ownAddresses(interfaces, 2),
              (std::vector<std::uint32_t>{0x0a000005, 0x0a640001}));
}

TEST(PeerNames, AddressesAtOnceNamesOffTheLoopEachSaidOnce) {
    // Lookups that wait until the test lets them go, as a slow name server would.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
    };
    // Shared ownership: the lookup function holds its own reference, so the gate lives as long as
    // a lookup that may still be waiting on it.
    auto gate = std::make_shared<Gate>();
    const PeerNames::LookUp lookUp = [gate](const std::string& name) {
        std::unique_lock lock(gate->mutex);
        // The condition is tested before and after each wait, so a lookup that starts once the
        // gate is open does not block, and a spurious wake-up does not let one through early.
        gate->changed.wait(lock, [&] { return gate->open; });
        if (name == "bob.lan") return PeerLookup{{0xc6120102, 0x0a000002}, {}};
        if (name == "v6only.lan") return PeerLookup{{}, "it has no IPv4 address"};
        return PeerLookup{{}, "Name or service not known"};
    };
    const auto started = std::chrono::steady_clock::now();
    // One list with the whole variety: a plain address, names that do and do not resolve, a name
    // with a port, stray blanks and empty entries. The constructor must return while the lookups
    // are still held at the gate.
    PeerNames peers(" 10.0.0.2, bob.lan,nosuch.lan, host:26001,v6only.lan,,", lookUp);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s) << "the names are not waited for";
    // A numeric address needs no lookup and is there at once.
    EXPECT_EQ(peers.takeFound(), (std::vector<std::uint32_t>{0x0a000002}));
    const auto note = [](const std::string& what) {
        return "IPXSETUP: " + what + " (FRAGDECK_NET_PEERS); the search leaves it out.";
    };
    EXPECT_EQ(peers.takeNotes(),
              (std::vector<std::string>{note("host:26001 names a port or an IPv6 address: the "
                                             "game speaks IPv4, and its ports follow from the "
                                             "socket")}));
    {
        // The flag changes under the mutex, so a lookup cannot check it, miss the notification and
        // then sleep for good.
        const std::lock_guard lock(gate->mutex);
        gate->open = true;
    }
    gate->changed.notify_all();
    std::vector<std::uint32_t> found;
    std::vector<std::string> notes;
    // Polls for at most 200 * 10 ms = 2 s and stops at the third note, one for each name looked
    // up. Both take calls hand out only what is new, so the results are gathered over the rounds.
    for (int i = 0; i < 200 && notes.size() < 3; ++i) {
        std::this_thread::sleep_for(10ms);
        for (const auto ip : peers.takeFound()) found.push_back(ip);
        for (auto& n : peers.takeNotes()) notes.push_back(std::move(n));
    }
    // The address bob.lan shares with the one named is asked once.
    EXPECT_EQ(found, (std::vector<std::uint32_t>{0xc6120102}));
    EXPECT_EQ(peers.addresses(), (std::vector<std::uint32_t>{0x0a000002, 0xc6120102}));
    // Lookups may finish in any order; sorting makes the comparison independent of it.
    std::sort(notes.begin(), notes.end());
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "IPXSETUP: asking the peer bob.lan at 198.18.1.2, 10.0.0.2.",
                         note("nosuch.lan cannot be found: Name or service not known"),
                         note("v6only.lan cannot be found: it has no IPv4 address")}));
    EXPECT_TRUE(peers.takeFound().empty());
    EXPECT_TRUE(peers.takeNotes().empty());
}

TEST(PeerNames, TheSystemsLookup) {
    EXPECT_EQ(lookUpPeer("localhost").addresses, (std::vector<std::uint32_t>{loopbackIp}));
    // In the test's private network no name server answers: an error, soon.
    const auto lookup = lookUpPeer("nosuch.invalid");
    // The top-level name invalid is reserved, so public name servers have no address for it
    // either.
    EXPECT_TRUE(lookup.addresses.empty());
    EXPECT_FALSE(lookup.error.empty());
}

TEST(EngineQuery, TheServersAnswer) {
    // The length is given because the text begins with a NUL, which would otherwise end the string
    // at once.
    EXPECT_EQ(engineQuery(), std::string("\0\x0d", 2));
    // The 28 bytes are 2 of message type, 20 of version text, its NUL, and 5 of state. Byte 23
    // tells whether the game runs, byte 24 is the 2 players, byte 25 the limit of 3. The literal
    // is split after \x0e because the C of Chocolate would be taken as a further hex digit.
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
    // Refused are an empty answer, the question itself, an answer cut after byte 23 and so without
    // its player counts, and a version text whose end never comes: the length 8 leaves out the
    // literal's own NUL.
    for (const std::string& bad : {std::string(), std::string("\0\x0d", 2), answer.substr(0, 24),
                                   std::string("\0\x0e"
                                               "no end",
                                               8)})
        EXPECT_FALSE(parseEngineAnswer(bad));
}

// ---- Whole elections between simulated machines: each runs the real `Election`,
// on simulated subnets (broadcasts reach the machines of the sender's subnet that
// hold the election port, unicasts reach any machine: a router joins the subnets),
// with simulated engines and a clock stepped by 10 ms. A machine also asks the
// peers it names, by unicast to their election port. A machine behind NAT is
// reached at its router's address, and whatever it sends comes from there. A
// stranger on the LAN hears every broadcast and answers each question with what
// its row gives. Each row says what every player ends up doing.

constexpr std::uint16_t gamePort = 20001;
constexpr std::uint16_t electionPort = 26001;
constexpr std::uint32_t strangerIp = 0x0a0000ee;

// Only the last digit of the one file digest differs, so the count of files still agrees and the
// comparison has to look at the whole digest.
GameIdentity otherFile() {
    GameIdentity g = theGame();
    g.fileDigests[0].back() = 'c';
    return g;
}

// The IWAD and the files stay the same, which leaves the engine and its version as the only reason
// to call the game off.
GameIdentity otherEngine() {
    GameIdentity g = theGame();
    g.engine = "crispy-doom";
    g.version = "5.12.0";
    return g;
}

// Rows fill these fields by position, so their order matters. {"B", 0x2000, 50ms, 0ms, 1, {"A"}}
// is machine B with token 0x2000, started after 50 ms, never deaf, on subnet 1, naming A as its
// peer. The token decides between claimants: the lower one serves.
struct MachinePlan {
    const char* name;
    std::uint64_t token;
    milliseconds start{0};
    milliseconds deafUntil{0};  // answers to it are lost until then
    int subnet = 0;
    std::vector<std::string> peers = {};    // the machines it names
    std::optional<std::uint32_t> nat = {};  // its router's address
    GameIdentity game = theGame();
};

// What the simulation knows of one machine. holdsPort and engineRuns follow the present state,
// while claimed, serverSince and clientSince stay set once they happened, so the test can ask at
// the end what took place during the run.
struct Machine {
    MachinePlan plan;
    std::uint32_t ip = 0;
    std::unique_ptr<Election> election = {};
    bool holdsPort = false, claimed = false;
    std::optional<ElectionTime> serverSince = {}, engineAnswering = {}, clientSince = {};
    std::optional<std::uint32_t> clientOf = {};
    bool engineRuns = false;
    std::vector<std::string> said = {};
    // Where others reach it.
    std::uint32_t reachedAt() const { return plan.nat.value_or(ip); }
    // The source other machines see and answer to: the router's address behind NAT, and the
    // election port only while the machine holds it, otherwise some different port.
    UdpAddress address() const {
        return {reachedAt(), holdsPort ? electionPort : std::uint16_t(40000)};
    }
};

// What a stranger sends to a machine that asked: given what it asked and what
// the stranger has heard so far.
using Stranger = std::function<std::vector<std::string>(const std::vector<std::string>& heard)>;

// Rows name the fields they set, and C++ demands the order of declaration there; a new field must
// be placed with that in mind. What a row leaves out gives two players, the shared key, no
// stranger and links that always work.
struct Row {
    const char* what;
    std::vector<MachinePlan> machines;
    int players = 2;
    std::optional<GameKey> key = gameKey;
    Stranger stranger = {};
    // Whether two machines (by name) reach each other at a time.
    std::function<bool(std::string_view, std::string_view, milliseconds)> linked = {};
    milliseconds engineDelay{300};
    // Rows that wait for the 20-second limit to pass must set a longer run than this, such as
    // 21000 ms.
    milliseconds length{8000};
    // Facts about each machine, by name: "claims", "serves", "joins X", "says TEXT",
    // "no engine", "plays" (its engine still runs at the end), "strangers".
    std::vector<std::pair<const char*, std::string>> facts;
};

// One run of a row. Elections hand out actions and datagrams; carryOut performs the former and
// queues the latter, deliver passes the queue to the receiving elections, and their reactions go
// through carryOut again. Nothing depends on real time or threads, so a row always runs the same
// way.
class Lan {
public:
    explicit Lan(const Row& row) : row_(row) {
        // The host number counts on across subnets, which keeps addresses distinct: the second
        // machine, on subnet 1, gets 10.0.1.2.
        std::uint32_t host = 1;
        for (const MachinePlan& plan : row.machines)
            machines_.push_back({plan, 0x0a000000u | std::uint32_t(plan.subnet) << 8 | host++});
    }

    // Each step starts the machines that are due, delivers what was queued, then lets engines
    // report and timers run. Delivery comes before tick so that a message arriving in this step
    // counts before a time limit is judged. An 8000 ms run has 801 steps, both ends included.
    void run() {
        for (milliseconds t{0}; t <= row_.length; t += 10ms) {
            now_ = ElectionTime{} + t;
            for (Machine& m : machines_) {
                // The election exists only from its start time on; until then a null pointer keeps
                // the machine out of delivery and ticking.
                if (!m.election && t >= m.plan.start) {
                    ElectionSetup setup;
                    setup.gamePort = gamePort;
                    setup.players = row_.players;
                    setup.name = m.plan.name;
                    setup.key = row_.key;
                    // The machine knows its own address and the loopback, not the one its router
                    // shows to others.
                    setup.ownAddresses = {m.ip, loopbackIp};
                    setup.wait = 20s;
                    setup.game = m.plan.game;
                    // The file name stays on the machine, to be put into the message when the
                    // digest at the same place differs; the JOIN itself carries digests alone.
                    setup.fileNames = {"HANGAR2.WAD"};
                    m.election = std::make_unique<Election>(setup, m.plan.token, now_);
                    // Peers are named by where they can be reached, so one behind NAT is given by
                    // its router's address.
                    for (const std::string& peer : m.plan.peers)
                        m.election->addPeer(byName(peer).reachedAt());
                    carryOut(m);
                }
            }
            deliver();
            for (Machine& m : machines_) {
                if (!m.election) continue;
                engines(m);
                m.election->tick(now_);
                carryOut(m);
            }
        }
    }

    // The result is dereferenced unchecked: a name in a row's peers or facts must belong to one of
    // its machines. The reference stays valid, as the list does not grow after construction.
    Machine& byName(std::string_view name) {
        return *std::find_if(machines_.begin(), machines_.end(),
                             [&](const Machine& m) { return m.plan.name == name; });
    }
    // Gives null for an address no simulated machine has, such as the stranger's.
    const Machine* reachedAt(std::uint32_t ip) const {
        for (const Machine& m : machines_)
            if (m.reachedAt() == ip) return &m;
        return nullptr;
    }
    const std::vector<Machine>& machines() const { return machines_; }
    std::size_t strangerSent() const { return strangerSent_; }

private:
    struct Datagram {
        std::optional<std::uint32_t> to;  // nothing: broadcast
        UdpAddress from;
        std::string bytes;
        std::string sender;
        bool toElectionPort = false;  // a unicast that only the port's holder hears
    };

    // Asked at the moment of delivery, not of sending, so a cable pulled in between loses the
    // datagram. The row's function knows only machines; the stranger is reachable at all times.
    bool linked(std::string_view a, std::string_view b) const {
        return !row_.linked || a == "stranger" || b == "stranger" || row_.linked(a, b, elapsed());
    }

    milliseconds elapsed() const {
        return std::chrono::duration_cast<milliseconds>(now_ - ElectionTime{});
    }

    void carryOut(Machine& m) {
        // Performing an action can call back into the election, as binding the port and ending the
        // engine do, and that may produce more actions and datagrams. The loop goes on until a
        // round yields neither.
        while (true) {
            const auto actions = m.election->takeActions();
            // Actions come before the datagrams of the same round: once the port is bound, those
            // datagrams leave from the election port and not from the other one.
            for (const ElectionAction& a : actions) act(m, a);
            const auto sends = m.election->takeSends();
            if (actions.empty() && sends.empty()) return;
            for (const ElectionSend& s : sends) {
                queue_.push_back({s.to ? std::optional(s.to->ip) : std::nullopt, m.address(),
                                  s.datagram, m.plan.name});
                // A unicast goes to its addressee alone; a broadcast is also copied to each named
                // peer. The copy is marked for the election port, so a peer that does not hold the
                // port misses it.
                if (s.to) continue;
                for (const std::string& peer : m.plan.peers)
                    queue_.push_back(
                        {byName(peer).reachedAt(), m.address(), s.datagram, m.plan.name, true});
            }
        }
    }

    void act(Machine& m, const ElectionAction& a) {
        using Kind = ElectionAction::Kind;
        switch (a.kind) {
            case Kind::bindElectionPort:
                m.holdsPort = m.claimed = true;
                // Binding always succeeds here, and the election learns it at once, within the
                // action.
                m.election->electionPortBound(now_, true);
                break;
            case Kind::releaseElectionPort:
                m.holdsPort = false;
                break;
            case Kind::startServer:
                // Only the start is noted; the engine counts as answering once engineDelay has
                // passed in engines().
                m.serverSince = now_;
                m.engineRuns = true;
                break;
            case Kind::startClient:
                m.clientOf = a.server.ip;
                m.clientSince = now_;
                m.engineRuns = true;
                break;
            case Kind::stopEngine:
                m.said.push_back(a.text);
                m.engineRuns = false;
                // The end of the engine is reported right away, so the election never waits for a
                // process to stop.
                m.election->engineEnded(now_, 143);
                break;
            // Both only leave a text for the "says" facts; whether the election is over is asked
            // of the election itself.
            case Kind::show:
            case Kind::finish:
                m.said.push_back(a.text);
                break;
        }
    }

    // A server's engine answers after the row's delay; a client's connects 200 ms
    // after it starts, when its server's engine answers and the link is up.
    void engines(Machine& m) {
        // Silent until the delay is over: an engine started at 2000 ms with a delay of 300 ms is
        // first reported at 2300 ms. A stopped engine reports nothing more.
        if (!m.serverSince || !m.engineRuns || now_ < *m.serverSince + row_.engineDelay) return;
        // Set the first time only, since the test compares this moment with the start of the
        // clients.
        if (!m.engineAnswering) m.engineAnswering = now_;
        // The server's own player is counted first. The clients are counted anew in each step, so
        // one whose engine stopped or whose link broke drops out of the number.
        int players = 1;
        for (const Machine& c : machines_)
            if (c.clientOf == m.reachedAt() && c.engineRuns && now_ >= *c.clientSince + 200ms &&
                linked(m.plan.name, c.plan.name))
                ++players;
        m.election->engineAnswered(now_, players, players == row_.players);
    }

    void deliver() {
        // The queue is emptied before the loop, so answers written during delivery wait for the
        // next step. That gives an answer 10 ms of travel and keeps push_back from disturbing the
        // list being walked.
        auto due = std::exchange(queue_, {});
        for (const Datagram& d : due) {
            // The stranger is no Machine, and byName would have nothing to return for it.
            const Machine* sender = d.sender == "stranger" ? nullptr : &byName(d.sender);
            // Recorded before the stranger gets its turn, so what it replays can include the very
            // question it answers.
            if (!d.to && sender) heard_.push_back(d.bytes);
            for (Machine& m : machines_) {
                // Left out are machines not yet started, the sender, which does not hear itself,
                // and those the link does not reach.
                if (!m.election || &m == sender || !linked(d.sender, m.plan.name)) continue;
                if (d.to) {
                    // Behind NAT only the router's address matches; a datagram sent to the
                    // machine's inner address is lost.
                    if (*d.to != m.reachedAt() || (d.toElectionPort && !m.holdsPort)) continue;
                    // Deafness swallows unicasts only. In the row of the late claimant, C starts
                    // at 5000 ms and hears no answer until 6300 ms, so it goes on to claim, and
                    // the broadcasts still reach it.
                    if (elapsed() < m.plan.deafUntil) continue;
                } else if (!m.holdsPort || (sender && sender->plan.subnet != m.plan.subnet)) {
                    // A broadcast needs both the election port and the sender's subnet; routers do
                    // not pass it on.
                    continue;
                }
                m.election->receive(now_, d.bytes, d.from);
                // Reactions are carried out before the next machine gets the datagram, so a port
                // bound or released here already counts for the rest of the queue.
                carryOut(m);
            }
            // The stranger holds the election port: it hears every question.
            if (row_.stranger && !d.to && d.bytes.find(" QUERY ") != std::string::npos) {
                // The replies go back to the address the question came from, and are sent from the
                // stranger's own address and the election port.
                for (const std::string& forged : row_.stranger(heard_)) {
                    queue_.push_back({d.from.ip, {strangerIp, electionPort}, forged, "stranger"});
                    ++strangerSent_;
                }
            }
        }
    }

    // Held by reference, so the row must outlive the simulation; the static table in rows() does.
    const Row& row_;
    std::vector<Machine> machines_;
    std::vector<Datagram> queue_;
    std::vector<std::string> heard_;
    std::size_t strangerSent_ = 0;
    ElectionTime now_{};
};

// Made to be attractive: token 1 is lower than any token in the table, so a machine that believed
// this message would follow it.
NetMessage forgedServing() {
    NetMessage m;
    m.kind = NetMessageKind::serving;
    m.gamePort = gamePort;
    m.token = 1;
    m.seq = 1;
    m.name = "EVIL";
    m.players = 2;
    m.joined = {{1, "EVIL"}};
    m.at = {strangerIp};
    return m;
}

const Stranger forgesServing = [](const std::vector<std::string>&) {
    // A MAC under a key of its own guess, and none at all.
    return std::vector<std::string>{encodeNetMessage(forgedServing(), earlierKey),
                                    encodeNetMessage(forgedServing(), std::nullopt)};
};

// Token 0 would beat each claim in the table, the lower token winning. The text is written by hand
// and sent both bare and signed under the other key.
const Stranger claimsWithTokenZero = [](const std::vector<std::string>&) {
    const std::string claim = "FRAGDECK-NET 2 CLAIM port=20001 token=0000000000000000 seq=1";
    return std::vector<std::string>{claim, withMac(claim, earlierKey)};
};

// Messages of an earlier game on the same socket, signed under that game's key.
const Stranger replaysAnEarlierGame = [](const std::vector<std::string>&) {
    NetMessage old = forgedServing();
    old.at = {strangerIp, 0x0a000001};
    return std::vector<std::string>{encodeNetMessage(old, earlierKey)};
};

// The players' own broadcasts of this game, sent again from the stranger's address.
const Stranger replaysThisGame = [](const std::vector<std::string>& heard) {
    // Takes the last four broadcasts, or fewer when less was heard: with two recorded, min gives 2
    // and both are sent.
    return std::vector<std::string>(heard.end() - std::min<std::size_t>(heard.size(), 4),
                                    heard.end());
};

// The table is built at the first call and lives to the end of the program, so references to its
// rows stay valid. The test and its instantiation both come here, and an index means the same row
// to both.
const std::vector<Row>& rows() {
    // Two rules run through the rows. Among claimants the lower token serves: A with 0x1000 and B
    // with 0x2000 make B join A, however close their starts. A running server, though, is joined
    // whatever its token: C comes at 5000 ms with 0x0500 and still joins A. Only when two servers
    // meet do tokens count again, and the higher one gives way.
    static const std::vector<Row> table{
        {.what = "two claimants, the earlier one lower",
         .machines = {{"A", 0x1000}, {"B", 0x2000, 50ms}},
         .facts = {{"A", "claims"},
                   {"B", "claims"},
                   {"A", "serves"},
                   {"B", "joins A"},
                   {"A", "plays"},
                   {"B", "plays"}}},
        {.what = "two claimants, the later one lower",
         .machines = {{"A", 0x2000}, {"B", 0x1000, 50ms}},
         .facts =
             {{"A", "claims"}, {"B", "claims"}, {"B", "serves"}, {"A", "joins B"}, {"A", "plays"}}},
        {.what = "simultaneous starts",
         .machines = {{"A", 0x9000}, {"B", 0x8000}, {"C", 0xa000}},
         .players = 3,
         .facts = {{"A", "claims"},
                   {"B", "claims"},
                   {"C", "claims"},
                   {"B", "serves"},
                   {"A", "joins B"},
                   {"C", "joins B"},
                   {"C", "plays"}}},
        {.what = "a late claimant, its questions unanswered, joins the game by its claim",
         .machines = {{"A", 0x1000}, {"B", 0x2000, 100ms}, {"C", 0x0500, 5000ms, 6300ms}},
         .players = 3,
         .length = 12000ms,
         .facts = {{"C", "claims"},
                   {"A", "serves"},
                   {"B", "joins A"},
                   {"C", "joins A"},
                   {"C", "plays"}}},
        {.what = "the server's engine slow to start, past the wait: nobody connects before it "
                 "answers, and nobody gives up once all have come",
         .machines = {{"A", 0x1000}, {"B", 0x2000, 50ms}},
         .engineDelay = 19000ms,
         .length = 24000ms,
         .facts = {{"A", "serves"}, {"B", "joins A"}, {"B", "plays"}}},
        {.what = "a stranger's forged SERVING",
         .machines = {{"A", 0x1000}, {"B", 0x2000, 50ms}},
         .stranger = forgesServing,
         .facts = {{"A", "serves"}, {"B", "joins A"}, {"A", "strangers"}, {"B", "strangers"}}},
        {.what = "a stranger's CLAIM with token 0",
         .machines = {{"A", 0x1000}, {"B", 0x2000, 50ms}},
         .stranger = claimsWithTokenZero,
         .facts = {{"A", "serves"}, {"B", "joins A"}, {"B", "strangers"}}},
        {.what = "token 0 loses its power without a key too",
         .machines = {{"A", 0x1000}, {"B", 0x2000, 50ms}},
         .key = std::nullopt,
         .stranger = claimsWithTokenZero,
         .facts = {{"A", "serves"}, {"B", "joins A"}, {"B", "strangers"}}},
        {.what = "without a key a forged SERVING is believed: the game is unprotected",
         .machines = {{"A", 0x1000}, {"B", 0x2000, 50ms}},
         .key = std::nullopt,
         .stranger = forgesServing,
         .facts = {{"A", "no engine"}, {"B", "no engine"}}},
        {.what = "a replayed message of an earlier game",
         .machines = {{"A", 0x1000}, {"B", 0x2000, 50ms}},
         .stranger = replaysAnEarlierGame,
         .facts = {{"A", "serves"}, {"B", "joins A"}, {"B", "strangers"}}},
        {.what = "this game's own messages replayed from another address",
         .machines = {{"A", 0x1000}, {"B", 0x2000, 1200ms}, {"C", 0x3000, 1500ms}},
         .players = 3,
         .stranger = replaysThisGame,
         .facts = {{"A", "serves"}, {"B", "joins A"}, {"C", "joins A"}, {"C", "strangers"}}},
        {.what = "a player who never comes: everyone ends after the wait, no engine started",
         .machines = {{"A", 0x1000}, {"B", 0x2000, 2000ms}},
         .players = 3,
         .length = 21000ms,
         .facts = {{"A", "says Waiting for players: 2 of 3 have joined (A, B)"},
                   {"B", "says Waiting for players: 2 of 3 have joined (A, B)"},
                   {"A", "says 1 of 3 players never came within 20 seconds (A, B had joined)"},
                   {"B", "says A called the game off"},
                   {"A", "no engine"},
                   {"B", "no engine"}}},
        {.what = "two servers apart meet when the cable is back: the higher gives way",
         .machines = {{"A", 0x2000}, {"B", 0x1000}, {"C", 0x3000, 500ms}},
         .players = 3,
         .linked = [](std::string_view a, std::string_view b,
                      milliseconds t) { return t > 6000ms || (a != "B" && b != "B"); },
         .length = 12000ms,
         .facts = {{"B", "serves"}, {"A", "joins B"}, {"C", "joins B"}, {"C", "plays"}}},
        {.what = "two subnets, each naming the other: they meet across the router",
         .machines = {{"A", 0x1000, 0ms, 0ms, 0, {"B"}}, {"B", 0x2000, 50ms, 0ms, 1, {"A"}}},
         .facts = {{"A", "serves"}, {"B", "joins A"}, {"B", "plays"}}},
        {.what = "two subnets, the later one naming the earlier: its question finds the server",
         .machines = {{"A", 0x2000}, {"B", 0x1000, 3000ms, 0ms, 1, {"A"}}},
         .facts = {{"A", "serves"}, {"B", "joins A"}, {"B", "plays"}}},
        {.what = "two subnets, the earlier one naming the later: its announcements reach the "
                 "later one's claim",
         .machines = {{"A", 0x2000, 0ms, 0ms, 0, {"B"}}, {"B", 0x1000, 3000ms, 0ms, 1}},
         .facts = {{"B", "claims"}, {"A", "serves"}, {"B", "joins A"}, {"B", "plays"}}},
        {.what = "two subnets and no peers named: each waits alone and ends, no game of one",
         .machines = {{"A", 0x1000}, {"B", 0x2000, 50ms, 0ms, 1}},
         .length = 21000ms,
         .facts = {{"A", "says 1 of 2 players never came within 20 seconds (A had joined)"},
                   {"B", "says 1 of 2 players never came within 20 seconds (B had joined)"},
                   {"A", "no engine"},
                   {"B", "no engine"}}},
        {.what = "a server behind NAT, named by its router's address: its answers come from "
                 "there, and the player connects there",
         .machines = {{"A", 0x1000, 0ms, 0ms, 1, {}, 0xcb007105},
                      {"B", 0x2000, 3000ms, 0ms, 0, {"A"}}},
         .facts = {{"A", "serves"}, {"B", "joins A"}, {"B", "plays"}}},
        {.what = "a player whose add-on file differs: the game is off on both, no engine",
         .machines = {{"A", 0x1000}, {"B", 0x2000, 50ms, 0ms, 0, {}, {}, otherFile()}},
         .facts = {{"A", "says IPXSETUP: B: HANGAR2.WAD differs from A's; the game is off."},
                   {"B", "says IPXSETUP: B: HANGAR2.WAD differs from A's; the game is off."},
                   {"A", "no engine"},
                   {"B", "no engine"}}},
        {.what = "three players, one on another engine: every machine is told, the one still "
                 "asking too",
         .machines = {{"A", 0x1000},
                      {"B", 0x2000, 50ms},
                      {"C", 0x3000, 2000ms, 0ms, 0, {}, {}, otherEngine()}},
         .players = 3,
         .facts = {{"A", "says C runs crispy-doom 5.12.0, A runs chocolate-doom 3.0.0"},
                   {"B", "says C runs crispy-doom 5.12.0, A runs chocolate-doom 3.0.0"},
                   {"C", "says C runs crispy-doom 5.12.0, A runs chocolate-doom 3.0.0"},
                   {"A", "no engine"},
                   {"B", "no engine"},
                   {"C", "no engine"}}},
        {.what = "a cable pulled in the game: both sides end",
         .machines = {{"A", 0x1000}, {"B", 0x2000, 50ms}},
         .linked = [](std::string_view, std::string_view, milliseconds t) { return t < 6000ms; },
         .length = 18000ms,
         .facts = {{"A", "says the other players' machines went silent for 10 seconds (B)"},
                   {"B", "says A's machine went silent for 10 seconds"}}},
    };
    return table;
}

// The parameter is an index into rows(), not the row itself, which keeps it cheap to copy and
// print.
class ElectionTable : public ::testing::TestWithParam<std::size_t> {};

// Runs the row once, then checks its facts one by one, and last the rules that hold for each
// machine whether or not the row mentions them.
TEST_P(ElectionTable, EveryPlayerEndsUpAsTheRowSays) {
    const Row& row = rows()[GetParam()];
    Lan lan(row);
    lan.run();
    for (const auto& [name, fact] : row.facts) {
        Machine& m = lan.byName(name);
        std::string said;
        // Joined once for two uses: the "says" facts search it, and a failure prints it to show
        // how the machine got there.
        for (const std::string& line : m.said) said += "  " + line + "\n";
        const std::string context = std::string(row.what) + ": " + name + " " + fact + "\n" + said;
        if (fact == "claims") {
            EXPECT_TRUE(m.claimed) << context;
        } else if (fact == "serves") {
            // True if the machine served at some time, even if it later gave way to another
            // server.
            EXPECT_TRUE(m.serverSince) << context;
        } else if (fact.starts_with("joins ")) {
            // clientOf holds the last server joined, so a machine that changed servers is judged
            // by the final one. The comparison uses the address others reach, which for a server
            // behind NAT is its router's. "joins " has six characters, hence the 6.
            EXPECT_EQ(m.clientOf, lan.byName(fact.substr(6)).reachedAt()) << context;
        } else if (fact.starts_with("says ")) {
            EXPECT_TRUE(said.find(fact.substr(5)) != std::string::npos) << context;
        } else if (fact == "no engine") {
            // Neither start time is ever cleared, so this rules out an engine during the whole
            // run, not just at the end.
            EXPECT_FALSE(m.serverSince || m.clientSince) << context;
        } else if (fact == "plays") {
            // Both are needed: the engine still runs, and the election still watches over it.
            EXPECT_TRUE(m.engineRuns && !m.election->finished()) << context;
        } else if (fact == "strangers") {
            // The forged or replayed messages must have been noticed and counted, not merely have
            // had no effect.
            EXPECT_GT(m.election->strangers(), 0u) << context;
        } else {
            // A mistyped fact fails here; without this branch it would pass unnoticed.
            ADD_FAILURE() << "unknown fact " << fact;
        }
    }
    for (const Machine& m : lan.machines()) {
        // Under a key nobody follows the stranger, and no engine connects to a
        // server whose engine does not answer yet.
        if (row.key) {
            // A machine that joined nobody passes as well, since an empty optional differs from
            // every address.
            EXPECT_NE(m.clientOf, strangerIp) << row.what << ": " << m.plan.name;
        }
        // Skips those with no server to look up. Following the stranger is possible only without a
        // key, and no Machine stands behind that address.
        if (!m.clientOf || *m.clientOf == strangerIp) continue;
        const Machine* server = lan.reachedAt(*m.clientOf);
        // Must stop the test here, because the next line dereferences both the pointer and the
        // answering time.
        ASSERT_TRUE(server && server->engineAnswering) << row.what << ": " << m.plan.name;
        // Equality is allowed, as the clock moves in steps of 10 ms and both events may fall into
        // the same one.
        EXPECT_GE(*m.clientSince, *server->engineAnswering) << row.what << ": " << m.plan.name;
    }
}

// The range leaves out its upper end, so the indices run from 0 to the last row, and a new row is
// picked up by itself.
INSTANTIATE_TEST_SUITE_P(Rows, ElectionTable, ::testing::Range<std::size_t>(0, rows().size()),
                         [](const auto& info) {
                             std::string name;
                             // Test names may hold only letters, digits and underscores, so blanks
                             // and punctuation are replaced. Two rows must still differ after
                             // that, since names have to be unique. The cast keeps isalnum from
                             // being given a negative value.
                             for (const char c : std::string(rows()[info.param].what))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

}  // namespace
