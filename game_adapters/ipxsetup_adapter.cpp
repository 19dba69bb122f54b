// IPXSETUP: the network game by the election of net_election.h.
#include <chrono>
#include <iostream>

#include "game_adapters/engine_process.h"
#include "game_adapters/game_adapters.h"
#include "game_adapters/net_election.h"
#include "game_adapters/udp_socket.h"

namespace adapters {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds askInterval{250};
constexpr milliseconds askTime{1000};
constexpr milliseconds settleTime{1500};
constexpr milliseconds giveUpTime{120'000};
constexpr milliseconds engineListenTime{20'000};

class NetGame {
public:
    NetGame(const GameDirectory& game, const DosSwitches& switches, NetPorts ports, int nodes)
        : game_(game), switches_(switches), ports_(ports), nodes_(nodes), token_(randomToken()) {}

    int run() {
        auto asking = UdpSocket::bind({anyIp, 0});
        if (!asking) {
            std::cerr << "IPXSETUP: no network socket can be opened.\n";
            return cannotStart;
        }
        std::cout << "IPXSETUP: looking for the game on UDP port " << ports_.game << "..."
                  << std::endl;
        const auto start = Clock::now();
        auto lastAsk = start - askInterval;
        auto quietSince = start;  // since when nobody has claimed or served
        while (Clock::now() - start < giveUpTime) {
            const auto now = Clock::now();
            if (now - lastAsk >= askInterval) {
                send(*asking, {NetMessageKind::query, ports_.game, 0});
                lastAsk = now;
            }
            waitReadable({asking->descriptor()}, 50);
            while (auto d = asking->receive()) {
                const auto m = parseNetMessage(d->bytes);
                if (!m || m->gamePort != ports_.game) continue;
                if (m->kind == NetMessageKind::serving) return joinAt(d->from.ip);
                if (m->kind == NetMessageKind::claim) quietSince = Clock::now();
            }
            if (Clock::now() - quietSince < askTime) continue;
            // Nobody answers: claim the game; on failure another adapter on this
            // machine holds the claim, and it will answer soon.
            if (auto election = UdpSocket::bind({anyIp, ports_.election})) {
                if (const auto winner = settleClaim(*election)) {
                    if (*winner == 0) return serve(std::move(*election));
                    return joinAt(*winner);
                }
                quietSince = Clock::now();
            }
        }
        std::cerr << "IPXSETUP: no game on UDP port " << ports_.game
                  << " was found or could be started.\n";
        return cannotStart;
    }

private:
    // Announces the claim; 0 when it stands, a server's address when one answered,
    // nothing when a lower token won (the claim is given up to ask again).
    std::optional<std::uint32_t> settleClaim(const UdpSocket& election) {
        const auto start = Clock::now();
        auto lastClaim = start - askInterval;
        while (Clock::now() - start < settleTime) {
            if (Clock::now() - lastClaim >= askInterval) {
                send(election, {NetMessageKind::claim, ports_.game, token_});
                lastClaim = Clock::now();
            }
            waitReadable({election.descriptor()}, 50);
            while (auto d = election.receive()) {
                const auto m = parseNetMessage(d->bytes);
                if (!m || m->gamePort != ports_.game || m->token == token_) continue;
                if (m->kind == NetMessageKind::query) {
                    election.sendTo(d->from,
                                    encodeNetMessage({NetMessageKind::claim, ports_.game, token_}));
                } else if (m->kind == NetMessageKind::serving) {
                    return d->from.ip;
                } else if (claimYieldsTo(token_, m->token)) {
                    return std::nullopt;
                }
            }
        }
        return 0;
    }

    int serve(UdpSocket election) {
        std::cout << "IPXSETUP: serving the game for " << nodes_ << " players." << std::endl;
        const auto command = gameEngineCommand(game_, switches_,
                                               {"-privateserver", "-nodes", std::to_string(nodes_),
                                                "-port", std::to_string(ports_.game)});
        if (!command) return cannotStart;
        game_.prepareEngineConfig();
        showEngineCommand(*command);
        EngineProcess engine(*command);
        // Players are told of the server once it listens, so none of them times out
        // against an engine still loading.
        const auto start = Clock::now();
        bool listening = false;
        std::optional<int> status;
        while (!(status = engine.exited())) {
            if (!listening) {
                listening = udpPortBound(ports_.game) || Clock::now() - start > engineListenTime;
            }
            waitReadable({election.descriptor(), engine.endedDescriptor()}, 100);
            while (auto d = election.receive()) {
                const auto m = parseNetMessage(d->bytes);
                if (!m || m->gamePort != ports_.game || m->token == token_) continue;
                // A question is answered once the engine listens; a late claimant
                // is told at once that the game has its server.
                if (listening || m->kind == NetMessageKind::claim) {
                    election.sendTo(
                        d->from, encodeNetMessage({NetMessageKind::serving, ports_.game, token_}));
                }
            }
        }
        game_.writeDosConfig();
        return *status;
    }

    int joinAt(std::uint32_t ip) {
        const UdpAddress server{ip, ports_.game};
        std::cout << "IPXSETUP: joining the game at " << server.text() << "." << std::endl;
        const auto command = gameEngineCommand(game_, switches_, {"-connect", server.text()});
        return command ? playEngine(game_, *command) : cannotStart;
    }

    // To this machine, and to every LAN the machine is on.
    void send(const UdpSocket& from, const NetMessage& m) const {
        const std::string text = encodeNetMessage(m);
        from.sendTo({loopbackIp, ports_.election}, text);
        for (const std::uint32_t b : broadcastAddresses()) from.sendTo({b, ports_.election}, text);
    }

    const GameDirectory& game_;
    const DosSwitches& switches_;
    NetPorts ports_;
    int nodes_;
    std::uint64_t token_;
};

}  // namespace

int runIpxSetupAdapter(const std::vector<std::string>& words, const platform::Environment& env,
                       const std::filesystem::path& gameDirectory) {
    const GameDirectory game(env, gameDirectory);
    const DosSwitches switches = parseDosSwitches(words);
    const long long nodes = wholeNumber(switches.nodes.value_or("")).value_or(1);
    if (nodes <= 1) {
        // A game of one needs no network.
        const auto command = gameEngineCommand(game, switches, {});
        return command ? playEngine(game, *command) : cannotStart;
    }
    // DOOM has four players at most; a larger count would wait for ever.
    const int players = static_cast<int>(std::min<long long>(nodes, 4));
    return NetGame(game, switches, netPortsFor(switches.port.value_or("0")), players).run();
}

}  // namespace adapters
