// The network game without addresses: every machine gets the same IPXSETUP line,
// exactly one becomes the engine's server and the others connect to it.
//
// The rule. The socket number of the line gives two UDP ports, the same on every
// machine: the game port the server's engine listens on and an election port. A
// machine first asks for a server of that game (on loopback and by LAN broadcast)
// for about a second. A server's answer makes it a player of that server's game.
// With no answer it claims the game by binding the election port (one claimant per
// machine) and announcing its claim with a random token for a settling time;
// between claimants the lower token wins and the other goes back to asking. A
// claimant that settles unopposed serves: it gathers players until the game has
// all it needs, starts the engine's server, and once that answers tells the
// players to start their engines and connect. Of two servers that meet while
// gathering, the one with the higher token gives way.
//
// Nobody waits for ever: the gathering ends after the wait (FRAGDECK_NET_WAIT),
// and during the game every player and the server hear from each other every
// second; ten seconds of silence end the game of the side left alone.
//
// Only the players of one game take part: with a game key every message carries
// a MAC (election_messages.h); anything else is a stranger's and is counted, not
// believed. Within one game, each message carries its sender's token and count,
// so a message is taken once at most; a server names its own addresses, so a
// server's answer passed on from another address leads nowhere. The peers the
// player named (FRAGDECK_NET_PEERS) are asked as well, and a server's answer
// from a peer's address counts too: a server behind a router that translates
// addresses (NAT) answers from the router's address, which it cannot know.
//
// Only machines that would play the same game play together: each player's JOIN
// says what it would play (game_identity.h), and the server calls the game off
// on every machine, saying what differs, before any engine starts.
//
// `Election` is the rule alone: messages and time in, datagrams and decisions
// out. The sockets, the engine and the terminal are ipxsetup_adapter.cpp's.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game_adapters/election_messages.h"
#include "game_adapters/udp_socket.h"

namespace adapters {

struct NetPorts {
    std::uint16_t game = 0;
    std::uint16_t election = 0;
};

// The ports for a socket number as FragDeck wrote it: game ports 20000 to 25999,
// election ports 6000 above, both below the system's range for outgoing ports.
// The nearest whole number, without its sign, picks one of the 6000; a text that is
// no number counts as 0.
NetPorts netPortsFor(std::string_view socketText);

using ElectionClock = std::chrono::steady_clock;
using ElectionTime = ElectionClock::time_point;

namespace election {
using std::chrono::milliseconds;
inline constexpr milliseconds askInterval{250};
inline constexpr milliseconds quietTime{1000};   // asking with nobody claiming, before a claim
inline constexpr milliseconds settleTime{1500};  // a claim unopposed, before serving
inline constexpr milliseconds announceInterval{1000};
inline constexpr milliseconds joinInterval{500};  // a player's word to its server
inline constexpr milliseconds silenceLimit{10'000};
inline constexpr milliseconds engineStartLimit{30'000};
// A server that called its game off for a difference answers those still
// coming this long, so that every machine of the game is told.
inline constexpr milliseconds tellingTime{5000};
}  // namespace election

struct ElectionSetup {
    std::uint16_t gamePort = 0;
    int players = 2;
    std::string name;  // playerNameFrom(NAME); may be empty
    std::optional<GameKey> key;
    std::vector<std::uint32_t> ownAddresses;  // as a server names them
    std::chrono::milliseconds wait{60'000};
    GameIdentity game;                   // what this machine would play
    std::vector<std::string> fileNames;  // its add-on files, as the command names them
};

struct ElectionAction {
    enum class Kind {
        bindElectionPort,     // answer with electionPortBound
        releaseElectionPort,  //
        startServer,          // the engine's server; answer with engineAnswered
        startClient,          // the engine, connecting to `server`
        stopEngine,           // `text` says why
        show,                 // `text` for the player
        finish,               // `text` (may be empty) for the player, then the end
    };
    Kind kind = Kind::show;
    std::string text;
    UdpAddress server;
    bool operator==(const ElectionAction&) const = default;
};

struct ElectionSend {
    std::optional<UdpAddress> to;  // nothing: everywhere the search asks, on the election port
    std::string datagram;
};

class Election {
public:
    Election(ElectionSetup setup, std::uint64_t token, ElectionTime now);

    void tick(ElectionTime now);
    void receive(ElectionTime now, std::string_view datagram, const UdpAddress& from);
    void electionPortBound(ElectionTime now, bool bound);
    // The server's engine answered a query: the players connected, whether it started.
    void engineAnswered(ElectionTime now, int players, bool started);
    void engineEnded(ElectionTime now, int status);
    // The player gave up (ESC, CTRL-C) or the adapter was asked to end.
    void giveUp(ElectionTime now);
    // A peer the player named has this address.
    void addPeer(std::uint32_t ip);

    std::vector<ElectionSend> takeSends() { return std::exchange(sends_, {}); }
    std::vector<ElectionAction> takeActions() { return std::exchange(actions_, {}); }
    // When `tick` has something to do next.
    ElectionTime nextWake() const;

    bool finished() const { return stage_ == Stage::done; }
    int status() const { return status_; }
    // Datagrams dropped as a stranger's: no valid MAC, token 0, another game's,
    // or a server's answer from an address neither it nor the player names.
    std::size_t strangers() const { return strangers_; }
    // The server's engine is starting or waiting for its players: tell engineAnswered.
    bool wantsEngineNews() const {
        return stage_ == Stage::serving &&
               (phase_ == ServerPhase::starting || phase_ == ServerPhase::ready);
    }

private:
    enum class Stage { asking, binding, claiming, serving, joined, playing, telling, done };
    enum class ServerPhase { gathering, starting, ready, playing };

    struct Member {
        std::uint64_t token = 0;
        std::string name;  // as shown
        UdpAddress from;
        ElectionTime heard;
        PlayerState state = PlayerState::waiting;
    };

    NetMessage message(NetMessageKind kind);
    NetMessage serving(GamePhase phase);
    void send(std::optional<UdpAddress> to, const NetMessage& m, int copies = 1);
    void act(ElectionAction::Kind kind, std::string text = {}, UdpAddress server = {});
    void finish(std::string text, int status);
    void finishFull(const NetMessage& m);
    void show(std::string text);

    bool believe(const NetMessage& m, const UdpAddress& from);
    void whileSearching(ElectionTime now, const NetMessage& m, const UdpAddress& from);
    void whileServing(ElectionTime now, const NetMessage& m, const UdpAddress& from);
    void whileJoined(ElectionTime now, const NetMessage& m);
    void serverJoin(ElectionTime now, const NetMessage& m, const UdpAddress& from);
    void callOffForDifference(const std::string& why, const UdpAddress& player);

    void ask(ElectionTime now);
    // The search again, from its start: the server this one knew is gone or moved.
    void askAgain(ElectionTime now);
    // A player's word to its server: JOIN in `state`.
    void sendJoin(PlayerState state, int copies = 1);
    void serve(ElectionTime now);
    void joinServer(ElectionTime now, const NetMessage& m, const UdpAddress& from);
    void tickServer(ElectionTime now);
    void tickPlayer(ElectionTime now);
    void sayFarewell();
    void callOff(std::string text);
    void cutGame(std::string text);

    GamePhase phaseFor(std::uint64_t token) const;
    bool hasRoom(const NetMessage& m) const;
    std::vector<std::string> rosterNames() const;
    void showRoster();
    void showBegun();
    std::string neverCame() const;

    ElectionSetup setup_;
    std::uint64_t token_;
    std::uint64_t seq_ = 0;
    std::string shownName_;
    ElectionTime deadline_;
    Stage stage_ = Stage::asking;
    ElectionTime since_;       // the stage's (or the server's phase's) start
    ElectionTime lastSend_;    // the last periodic message
    ElectionTime quietSince_;  // asking: since when nobody claimed
    ElectionTime now_;         // the latest time told
    int status_ = 1;
    std::size_t strangers_ = 0;
    std::map<std::uint64_t, std::uint64_t> lastSeq_;  // by sender token
    std::vector<std::uint32_t> peers_;
    bool engineStarted_ = false;
    bool engineStopped_ = false;
    std::string shownRoster_;
    bool begun_ = false;

    // Serving.
    ServerPhase phase_ = ServerPhase::gathering;
    std::vector<Member> members_;  // the other players

    // Joined, playing: the server.
    std::uint64_t server_ = 0;
    UdpAddress serverFrom_;
    std::string serverName_;
    ElectionTime serverHeard_;
    std::vector<RosterEntry> roster_;
    bool serverEnded_ = false;

    // Telling: the game's SERVING over, with what differs.
    NetMessage calledOff_;

    std::vector<ElectionSend> sends_;
    std::vector<ElectionAction> actions_;
};

}  // namespace adapters
