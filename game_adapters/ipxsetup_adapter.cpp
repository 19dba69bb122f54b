// IPXSETUP: the network game by the election of net_election.h. This file is its
// machinery: the sockets, the engine, the player's terminal and the clock.
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>

#include "game_adapters/engine_process.h"
#include "game_adapters/engine_query.h"
#include "game_adapters/game_adapters.h"
#include "game_adapters/game_identity.h"
#include "game_adapters/lan_search.h"
#include "game_adapters/net_election.h"
#include "game_adapters/udp_socket.h"
#include "game_adapters/wait_keys.h"

namespace adapters {

namespace {

using Clock = ElectionClock;
using std::chrono::milliseconds;

constexpr std::string_view gameKeyVariable = "FRAGDECK_GAME_KEY";
constexpr std::string_view netWaitVariable = "FRAGDECK_NET_WAIT";
constexpr milliseconds engineQueryInterval{250};
// The name lookups of peers_ have no descriptor in the poll set, so this bounds how long a newly
// found peer waits to be noticed.
constexpr milliseconds longestSleep{250};
// Datagrams taken from one socket a wake-up at most, so a flood cannot stop the clock.
constexpr int readsPerWake = 64;

// Runs one Election: events go in through its methods, and carryOut does what it decides. The game
// directory and switches are held by reference and must outlive this object.
class NetGame {
public:
    NetGame(const GameDirectory& game, const DosSwitches& switches, NetPorts ports,
            ElectionSetup setup, LanSearch search, PeerNames peers)
        : game_(game),
          switches_(switches),
          ports_(ports),
          setup_(std::move(setup)),
          search_(std::move(search)),
          peers_(std::move(peers)) {}

    int run() {
        auto asking = UdpSocket::bind({anyIp, 0});
        if (!asking) {
            std::cerr << "IPXSETUP: no network socket can be opened.\n";
            return cannotStart;
        }
        asking_ = std::make_unique<UdpSocket>(std::move(*asking));
        if (!setup_.key)
            say("IPXSETUP: no game key was handed over (" + std::string(gameKeyVariable) +
                "): this game is unprotected, anyone on the network can take part.");
        say("IPXSETUP: looking for the game on UDP port " + std::to_string(ports_.game) +
            "... (ESC gives up)");
        keys_ = std::make_unique<WaitKeys>();
        Election election(setup_, randomToken(), Clock::now());
        // Set one interval back, so the first query to the engine need not wait.
        auto lastQuery = Clock::now() - engineQueryInterval;
        takePeers(election);
        while (true) {
            // Comes before the test for the end, so the last messages and datagrams still go out
            // when the election has finished.
            carryOut(election);
            if (election.finished()) break;
            wait(election.nextWake());
            const auto now = Clock::now();
            takePeers(election);
            // keys_ is empty once an engine has been started, so from then on no key gives up the
            // game here. gaveUp is asked only when the last wait saw input.
            if (keys_ && (keys_->stopRequested() || (keyReady_ && keys_->gaveUp())))
                election.giveUp(now);
            for (const UdpSocket* s : {asking_.get(), electionSocket_.get()})
                for (int i = 0; s && i < readsPerWake; ++i) {
                    const auto d = s->receive();
                    if (!d) break;
                    election.receive(now, d->bytes, d->from);
                }
            while (const auto d = probe_ ? probe_->receive() : std::nullopt)
                if (const auto state = parseEngineAnswer(d->bytes))
                    election.engineAnswered(now, state->players, state->started);
            if (engine_)
                if (const auto status = engine_->exited()) election.engineEnded(now, *status);
            // Asks only the server on this machine, over loopback, and at most every 250 ms
            // however often other datagrams wake the loop.
            if (probe_ && election.wantsEngineNews() && now - lastQuery >= engineQueryInterval) {
                probe_->sendTo({loopbackIp, ports_.game}, engineQuery());
                lastQuery = now;
            }
            // Last in the pass, so that datagrams and an engine's end already taken in count
            // before the passing of time does.
            election.tick(now);
        }
        keys_.reset();
        // A game given up during the search launched no engine, so DEFAULT.CFG is left alone.
        if (engineRan_) game_.writeDosConfig();
        if (const auto n = election.strangers())
            say("IPXSETUP: " + std::to_string(n) +
                (n == 1 ? " election message from a stranger was ignored."
                        : " election messages from strangers were ignored."));
        return election.status();
    }

private:
    void say(const std::string& line) const { std::cout << line << std::endl; }

    // The peers whose names have been looked up meanwhile.
    void takePeers(Election& election) {
        for (const std::uint32_t ip : peers_.takeFound()) election.addPeer(ip);
        for (const std::string& note : peers_.takeNotes()) say(note);
    }

    // The election's decisions, then its datagrams (sent from the election port
    // while this machine holds it), until it has nothing more to say.
    void carryOut(Election& election) {
        // Acting can feed the election again (electionPortBound, engineEnded), which may bring new
        // actions or datagrams, so this repeats until a round yields neither.
        while (true) {
            const auto actions = election.takeActions();
            for (const ElectionAction& a : actions) act(election, a);
            const auto sends = election.takeSends();
            if (actions.empty() && sends.empty()) return;
            // Chosen after the actions of this round: a port just bound is already used for
            // sending, and one just released no longer is.
            const UdpSocket& from = electionSocket_ ? *electionSocket_ : *asking_;
            for (const ElectionSend& s : sends) {
                // With an address the datagram goes to that machine alone. Without one it goes to
                // the search's targets and then to each named peer, all on the election port.
                if (s.to) {
                    from.sendTo(*s.to, s.datagram);
                    continue;
                }
                for (const std::uint32_t ip : search_.targets(netInterfaces()))
                    from.sendTo({ip, ports_.election}, s.datagram);
                for (const std::uint32_t ip : peers_.addresses())
                    from.sendTo({ip, ports_.election}, s.datagram);
                for (const std::string& note : search_.takeNotes()) say(note);
            }
        }
    }

    void act(Election& election, const ElectionAction& a) {
        using Kind = ElectionAction::Kind;
        switch (a.kind) {
            case Kind::bindElectionPort: {
                auto bound = UdpSocket::bind({anyIp, ports_.election});
                // Moving the socket out leaves the optional engaged, so has_value below still
                // tells whether the bind worked. A failure is reported too, and the election
                // decides what follows.
                if (bound) electionSocket_ = std::make_unique<UdpSocket>(std::move(*bound));
                election.electionPortBound(Clock::now(), bound.has_value());
                return;
            }
            case Kind::releaseElectionPort:
                electionSocket_.reset();
                return;
            case Kind::startServer:
                startEngine(election, {"-privateserver", "-nodes", std::to_string(setup_.players),
                                       "-port", std::to_string(ports_.game)});
                // Port 0 lets the system pick a free one. If this fails, probe_ stays as it was
                // and the server runs on; without a probe the loop sends no queries.
                if (auto probe = UdpSocket::bind({loopbackIp, 0}))
                    probe_ = std::make_unique<UdpSocket>(std::move(*probe));
                return;
            case Kind::startClient:
                say("IPXSETUP: joining the game at " + a.server.text() + ".");
                startEngine(election, {"-connect", a.server.text()});
                return;
            case Kind::stopEngine:
                say(a.text);
                // The result of stop goes in as the engine's end, the same way as an exit noticed
                // in run.
                if (engine_) election.engineEnded(Clock::now(), engine_->stop());
                return;
            case Kind::show:
            // Only the text is handled here; run leaves its loop by asking finished().
            case Kind::finish:
                if (!a.text.empty()) say(a.text);
                return;
        }
    }

    void startEngine(Election& election, const std::vector<std::string>& driverArgs) {
        // The terminal is the engine's from here on, and so are CTRL-C and ESC.
        keys_.reset();
        const auto command = gameEngineCommand(game_, switches_, driverArgs);
        // Reported as an engine that ended with cannotStart, so the election handles a failed
        // start and an early exit through the same call.
        if (!command) {
            election.engineEnded(Clock::now(), cannotStart);
            return;
        }
        // Must precede the launch, since the engine reads this configuration; engineRan_ later
        // makes run write the settings back.
        game_.prepareEngineConfig();
        showEngineCommand(*command);
        engine_ = std::make_unique<EngineProcess>(*command);
        engineRan_ = true;
    }

    // Until `until`, a datagram, the engine's end or a key.
    void wait(Clock::time_point until) {
        std::vector<pollfd> fds;
        for (const UdpSocket* s : {asking_.get(), electionSocket_.get(), probe_.get()})
            if (s) fds.push_back({s->descriptor(), POLLIN, 0});
        auto longest = longestSleep;
        if (engine_) {
            // A negative descriptor is ignored by poll, so the engine's end would wake nothing;
            // the shorter sleep lets run ask exited() about ten times a second.
            if (engine_->endedDescriptor() < 0) longest = milliseconds(100);
            fds.push_back({engine_->endedDescriptor(), POLLIN, 0});
        }
        const int keys = keys_ ? keys_->descriptor() : -1;
        // Added even when it is -1, and always last, because the test below takes fds.back() to be
        // the keys.
        fds.push_back({keys, POLLIN, 0});
        const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now());
        // A time already past gives 0, so poll returns at once; 1900 ms left gives 250, or 100
        // without an engine descriptor.
        const auto timeout = std::clamp(left, milliseconds(0), longest);
        keyReady_ = ::poll(fds.data(), fds.size(), static_cast<int>(timeout.count())) > 0 &&
                    keys >= 0 && (fds.back().revents & (POLLIN | POLLHUP)) != 0;
    }

    const GameDirectory& game_;
    const DosSwitches& switches_;
    NetPorts ports_;
    ElectionSetup setup_;
    LanSearch search_;
    PeerNames peers_;
    // asking_ lasts for the whole run on a port the system picks, electionSocket_ only while this
    // machine holds the election port, and probe_ talks to the server started here.
    std::unique_ptr<UdpSocket> asking_, electionSocket_, probe_;
    std::unique_ptr<WaitKeys> keys_;
    std::unique_ptr<EngineProcess> engine_;
    bool engineRan_ = false;
    bool keyReady_ = false;
};

}  // namespace

int runIpxSetupAdapter(const std::vector<std::string>& words, const platform::Environment& env,
                       const std::filesystem::path& gameDirectory) {
    const GameDirectory game(env, gameDirectory);
    const DosSwitches switches = parseDosSwitches(words);
    // A missing or unreadable count becomes 1, which plays alone without a network.
    const long long nodes = wholeNumber(switches.nodes.value_or("")).value_or(1);
    // The engine and the game data are checked before other machines are kept waiting.
    const auto command = gameEngineCommand(game, switches, {});
    if (!command) return cannotStart;
    // A game of one needs no network.
    if (nodes <= 1) return playEngine(game, *command);
    if (switches.files.size() > maxAddOnFiles) {
        std::cerr << "IPXSETUP: a network game loads at most " << maxAddOnFiles
                  << " add-on files; the game is not started.\n";
        return cannotStart;
    }
    ElectionSetup setup;
    // An empty variable counts as unset and the game runs unprotected, with a notice from run. A
    // malformed key stops the start instead, so a typing error cannot silently drop the
    // protection.
    if (const auto text = env.get(gameKeyVariable); text && !text->empty()) {
        setup.key = parseGameKey(*text);
        if (!setup.key) {
            std::cerr << "IPXSETUP: " << gameKeyVariable
                      << " holds no game key (32 lowercase hex digits); the game is not "
                         "started.\n";
            return cannotStart;
        }
    }
    const NetPorts ports = netPortsFor(switches.port.value_or("0"));
    // DOOM has four players at most; a larger count would wait for ever.
    setup.players = static_cast<int>(std::min<long long>(nodes, 4));
    setup.gamePort = ports.game;
    setup.name = playerNameFrom(env.get("NAME").value_or(""));
    setup.wait = waitTime(env, netWaitVariable);
    const auto wanted = env.get(netInterfacesVariable);
    // The view points into wanted, a local that lives until the game is over.
    LanSearch search(wanted ? std::optional<std::string_view>(*wanted) : std::nullopt);
    setup.ownAddresses = search.ownAddresses(netInterfaces(), maxServerAddresses);
    // Hashing the files and asking the engine's version can take seconds, so it is done before run
    // opens a socket or starts the election's clock.
    PlayedGame played = playedGame(*command, switches, game);
    setup.game = std::move(played.identity);
    setup.fileNames = std::move(played.fileNames);
    PeerNames peers(env.get(netPeersVariable));
    // game and switches are locals that the temporary NetGame refers to; run returns before they
    // go.
    return NetGame(game, switches, ports, std::move(setup), std::move(search), std::move(peers))
        .run();
}

}  // namespace adapters
