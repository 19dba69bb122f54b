// The network election's readers of what the LAN brings: the message reader and
// the engine's answer, and the election itself fed whatever reads as a message.
// Nothing crashes; every message read comes through encoding and reading again,
// with a key and without; an election under a key takes nothing unsigned; and
// whatever an election says (names, what differs between the players' games)
// is plain printable text.
#include <chrono>
#include <vector>

#include "fuzz_support.h"
#include "game_adapters/engine_query.h"
#include "game_adapters/net_election.h"

namespace {

const adapters::GameKey key = *adapters::parseGameKey("00112233445566778899aabbccddeeff");
constexpr std::uint16_t port = 20001;

adapters::ElectionSetup setup(std::optional<adapters::GameKey> k) {
    adapters::ElectionSetup s;
    s.gamePort = port;
    s.players = 3;
    s.name = "FUZZ";
    s.key = k;
    s.ownAddresses = {0x0a000001, adapters::loopbackIp};
    s.wait = std::chrono::seconds(5);
    s.game.engine = "chocolate-doom";
    s.game.version = "3.0.0";
    s.game.iwadName = "freedoom1.wad";
    s.game.iwadDigest = std::string(64, 'a');
    s.game.fileDigests = {std::string(64, 'b')};
    s.fileNames = {"HANGAR2.WAD"};
    return s;
}

bool printable(const std::string& text) {
    for (const char c : text)
        if (c < ' ' || c > '~') return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::text(data, size);
    (void)adapters::parseEngineAnswer(bytes);
    for (const auto& k : {std::optional<adapters::GameKey>(), std::optional(key)}) {
        if (const auto m = adapters::readNetMessage(bytes, k, port)) {
            fuzz::require(m->token != 0 && m->gamePort == port, "a stranger's token or port read");
            for (const auto& again : {std::optional<adapters::GameKey>(), std::optional(key)})
                fuzz::require(adapters::readNetMessage(adapters::encodeNetMessage(*m, again), again,
                                                       port) == m,
                              "a message survives its encoding");
        }
    }
    // Lines as datagrams from one sender, 300 ms apart, into an election without
    // a key (where they count), one with a key, and one that hears nothing: unless
    // a line carries the key's MAC, the keyed one does just what the deaf one does.
    adapters::ElectionTime now{};
    adapters::Election open(setup(std::nullopt), 0x8000, now), keyed(setup(key), 0x8000, now),
        deaf(setup(key), 0x8000, now);
    std::vector<adapters::ElectionAction> keyedActions, deafActions;
    bool anySigned = false;
    const auto step = [&](adapters::Election& e, std::vector<adapters::ElectionAction>* log) {
        e.tick(now);
        for (const auto& a : e.takeActions()) {
            if (a.kind == adapters::ElectionAction::Kind::bindElectionPort)
                e.electionPortBound(now, true);
            fuzz::require(printable(a.text), "an election says something a terminal acts on");
            if (log) log->push_back(a);
        }
        e.takeSends();
    };
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        anySigned |= adapters::readNetMessage(line, key, port).has_value();
        now += std::chrono::milliseconds(300);
        open.receive(now, line, {0x0a000002, 26001});
        keyed.receive(now, line, {0x0a000002, 26001});
        step(open, nullptr);
        step(keyed, &keyedActions);
        step(deaf, &deafActions);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    if (!anySigned)
        fuzz::require(keyedActions == deafActions, "an unsigned line moved a keyed election");
    return 0;
}
