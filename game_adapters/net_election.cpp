/*
 * Decides which machine serves a network game and takes it from the search to the end of play,
 * without touching sockets, clocks or processes itself. The adapter passes in datagrams, the time
 * and news of the port and the engine; the class answers by queueing sends and actions. A search
 * starts in asking and either joins a server it hears or, after a quiet spell, binds the election
 * port, claims and serves. stage_ says which part this machine plays, phase_ how far its own game
 * is, and since_ is reset as these change, so that the limits count from the latest step.
 */
#include "game_adapters/net_election.h"

#include <algorithm>
#include <utility>

#include "game_adapters/dos_switches.h"
#include "game_adapters/game_adapters.h"

namespace adapters {

using namespace election;

namespace {

constexpr int firstGamePort = 20000;
constexpr int portCount = 6000;
// Farewells (over, left) go out more than once: nobody answers them.
constexpr int farewellCopies = 3;
// Bounds lastSeq_, which gains an entry for each new token heard.
constexpr std::size_t rememberedSenders = 64;

std::string joinedText(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
}

std::string differenceText(const std::string& why) {
    return "IPXSETUP: " + why + "; the game is off.";
}

std::string countText(std::size_t n, int of) {
    return std::to_string(n) + " of " + std::to_string(of);
}

}  // namespace

// Text that is no number counts as socket 0. The sign goes before the remainder is taken, or a
// negative socket would fall below the first port. Socket 34952 leaves 4952 and gives ports 24952
// and 30952; since the remainder stays under portCount, the two ranges never meet.
NetPorts netPortsFor(std::string_view socketText) {
    long long socket = wholeNumber(socketText).value_or(0);
    if (socket < 0) socket = -socket;
    const auto game = static_cast<std::uint16_t>(firstGamePort + socket % portCount);
    return {game, static_cast<std::uint16_t>(game + portCount)};
}

Election::Election(ElectionSetup setup, std::uint64_t token, ElectionTime now)
    : setup_(std::move(setup)),
      token_(token),
      deadline_(now + setup_.wait),
      since_(now),
      lastSend_(now - askInterval),
      quietSince_(now),
      now_(now) {
    shownName_ = !setup_.name.empty()          ? setup_.name
                 : setup_.ownAddresses.empty() ? std::string("SERVER")
                                               : ipText(setup_.ownAddresses.front());
    // The first query is queued here, so the adapter has something to send before the first tick.
    ask(now);
}

// ---- what goes out

NetMessage Election::message(NetMessageKind kind) {
    NetMessage m;
    m.kind = kind;
    m.gamePort = setup_.gamePort;
    m.token = token_;
    // Each message built gets a higher number, which receivers use in believe to tell new from
    // old. Code that keeps a message and sends it again, as with calledOff_, sends the old number.
    m.seq = ++seq_;
    m.name = setup_.name;
    if (kind == NetMessageKind::join) m.game = setup_.game;
    return m;
}

NetMessage Election::serving(GamePhase phase) {
    NetMessage m = message(NetMessageKind::serving);
    m.players = setup_.players;
    m.phase = phase;
    // The server puts itself first: joinServer takes the server's name from the front entry, and
    // hasRoom counts the server as a player.
    m.joined.push_back({token_, shownName_});
    for (const Member& member : members_) m.joined.push_back({member.token, member.name});
    // Receivers compare these addresses with the one a datagram came from, so an answer from an
    // address not listed here counts only if it belongs to a configured peer.
    m.at = setup_.ownAddresses;
    return m;
}

void Election::send(std::optional<UdpAddress> to, const NetMessage& m, int copies) {
    // Encoded once for all copies, so they share one sequence number and the receiver acts on the
    // first that arrives.
    const std::string datagram = encodeNetMessage(m, setup_.key);
    for (int i = 0; i < copies; ++i) sends_.push_back({to, datagram});
}

void Election::act(ElectionAction::Kind kind, std::string text, UdpAddress server) {
    actions_.push_back({kind, std::move(text), server});
}

void Election::show(std::string text) {
    act(ElectionAction::Kind::show, std::move(text));
}

void Election::finish(std::string text, int status) {
    // The first ending stands. A later call changes neither the status nor the text the player
    // sees.
    if (stage_ == Stage::done) return;
    status_ = status;
    stage_ = Stage::done;
    act(ElectionAction::Kind::finish, std::move(text));
}

// ---- what comes in

void Election::receive(ElectionTime now, std::string_view datagram, const UdpAddress& from) {
    // now_ never runs backwards, even if the caller's times arrive out of order.
    now_ = std::max(now_, now);
    if (stage_ == Stage::done) return;
    const auto m = readNetMessage(datagram, setup_.key, setup_.gamePort);
    if (!m) {
        ++strangers_;
        return;
    }
    // Its own broadcasts are dropped before believe, so they take no place in lastSeq_.
    if (m->token == token_ || !believe(*m, from)) return;  // its own, looped back
    switch (stage_) {
        case Stage::asking:
        case Stage::binding:
        case Stage::claiming:
            whileSearching(now, *m, from);
            break;
        case Stage::serving:
            whileServing(now, *m, from);
            break;
        case Stage::joined:
        case Stage::playing:
            whileJoined(now, *m);
            break;
        case Stage::telling:
            // The stored message keeps its number, so a machine that has already taken it in
            // ignores the repeat. Servers are not answered.
            if (m->kind != NetMessageKind::serving) send(from, calledOff_);
            break;
        case Stage::done:
            break;
    }
}

// The checks that a message of the game passes before it counts: a server's
// answer only from an address the server names, a player's word only from
// where it first spoke, and each message once.
bool Election::believe(const NetMessage& m, const UdpAddress& from) {
    const auto listed = [&](const std::vector<std::uint32_t>& list) {
        return std::find(list.begin(), list.end(), from.ip) != list.end();
    };
    // Addresses added through addPeer count as well, since a peer may be reached at an address
    // that it does not list itself.
    if (m.kind == NetMessageKind::serving && !listed(m.at) && !listed(peers_)) {
        ++strangers_;
        return false;
    }
    if (m.kind == NetMessageKind::join && stage_ == Stage::serving) {
        const auto member = std::find_if(members_.begin(), members_.end(),
                                         [&](const Member& x) { return x.token == m.token; });
        if (member != members_.end() && !(member->from == from)) {
            ++strangers_;
            return false;
        }
    }
    auto last = lastSeq_.find(m.token);
    // After number 7, another 7 or a late 6 is dropped, while 9 is taken even if 8 was lost. The
    // number is recorded only after the address checks, so a refused message leaves the sender's
    // count as it was.
    if (last != lastSeq_.end() && m.seq <= last->second) return false;
    if (last == lastSeq_.end() && lastSeq_.size() >= rememberedSenders)
        lastSeq_.erase(lastSeq_.begin());
    lastSeq_[m.token] = m.seq;
    return true;
}

// A machine already on the roster has its place in any phase; others need a gathering game with a
// free one. For four players, a roster of three has room and a roster of four does not.
bool Election::hasRoom(const NetMessage& m) const {
    const bool in = std::any_of(m.joined.begin(), m.joined.end(),
                                [&](const RosterEntry& e) { return e.token == token_; });
    return in || (m.phase == GamePhase::gathering &&
                  m.joined.size() < static_cast<std::size_t>(m.players));
}

void Election::whileSearching(ElectionTime now, const NetMessage& m, const UdpAddress& from) {
    switch (m.kind) {
        case NetMessageKind::serving:
            // A game called off for a difference is off for every machine of it.
            if (m.phase == GamePhase::over && !m.why.empty()) {
                finish(differenceText(m.why), cannotStart);
                return;
            }
            // A game that ended without a reason, or moved elsewhere, says nothing about other
            // games, so the search goes on.
            if (m.phase == GamePhase::over || m.phase == GamePhase::moved) return;
            if (hasRoom(m)) {
                joinServer(now, m, from);
            } else {
                finishFull(m);
            }
            return;
        case NetMessageKind::claim:
            // Somebody else is about to serve, so the quiet spell starts again and this machine
            // does not claim in the meantime.
            quietSince_ = now;
            // The lower token wins: of 5 and 9, the machine with 9 gives up the port and goes back
            // to asking. A claim with a higher token needs no answer here, as its sender gives way
            // when it hears this one's.
            if (stage_ == Stage::claiming && m.token < token_) {
                act(ElectionAction::Kind::releaseElectionPort);
                stage_ = Stage::asking;
                since_ = now;
            }
            return;
        case NetMessageKind::query:
            // A direct answer restarts the asker's quiet spell without waiting for the next round
            // of claims.
            if (stage_ == Stage::claiming) send(from, message(NetMessageKind::claim));
            return;
        case NetMessageKind::join:
            return;
    }
}

void Election::joinServer(ElectionTime now, const NetMessage& m, const UdpAddress& from) {
    // Only a claiming or serving machine holds the election port. This test must run before stage_
    // changes.
    if (stage_ == Stage::claiming || stage_ == Stage::serving)
        act(ElectionAction::Kind::releaseElectionPort);
    stage_ = Stage::joined;
    since_ = now;
    server_ = m.token;
    serverFrom_ = from;
    serverName_ = m.joined.empty() ? ipText(from.ip) : m.joined.front().name;
    serverHeard_ = now;
    serverEnded_ = false;
    members_.clear();
    phase_ = ServerPhase::gathering;
    // sendJoin reads server_ and serverFrom_, so both are set above.
    sendJoin(PlayerState::waiting);
    lastSend_ = now;
    // The message that led here is also the first word from the server: it fills the roster and,
    // if the game is ready and lists this machine, starts the engine at once.
    whileJoined(now, m);
}

// The answer depends on who asks. Members hear "gathering" while the engine's server is still
// starting, which keeps them from connecting too early; outsiders hear "full" from then on.
// members_ leaves out the server itself, hence the + 1.
GamePhase Election::phaseFor(std::uint64_t token) const {
    const bool member = std::any_of(members_.begin(), members_.end(),
                                    [&](const Member& x) { return x.token == token; });
    const bool room = members_.size() + 1 < static_cast<std::size_t>(setup_.players);
    switch (phase_) {
        case ServerPhase::gathering:
            return member || room ? GamePhase::gathering : GamePhase::full;
        case ServerPhase::starting:
            return member ? GamePhase::gathering : GamePhase::full;
        case ServerPhase::ready:
            return member ? GamePhase::ready : GamePhase::full;
        case ServerPhase::playing:
            return member ? GamePhase::playing : GamePhase::full;
    }
    return GamePhase::full;
}

void Election::whileServing(ElectionTime now, const NetMessage& m, const UdpAddress& from) {
    switch (m.kind) {
        case NetMessageKind::query:
        case NetMessageKind::claim:
            // A claim gets the same answer as a query, so a machine that is claiming can join
            // instead of starting a second game.
            send(from, serving(phaseFor(m.token)));
            return;
        case NetMessageKind::serving:
            // Two servers of one game meet (a cable back in, two claims unheard):
            // while both gather, the higher token gives way and takes its players along.
            if (phase_ == ServerPhase::gathering && m.token < token_ && hasRoom(m) &&
                m.joined.size() + 1 + members_.size() <= static_cast<std::size_t>(m.players)) {
                // Sent before joinServer, which empties members_. The players then ask again and
                // can find the other server.
                for (const Member& member : members_) send(member.from, serving(GamePhase::moved));
                joinServer(now, m, from);
            }
            return;
        case NetMessageKind::join:
            if (m.server == token_) serverJoin(now, m, from);
            return;
    }
}

void Election::serverJoin(ElectionTime now, const NetMessage& m, const UdpAddress& from) {
    auto member = std::find_if(members_.begin(), members_.end(),
                               [&](const Member& x) { return x.token == m.token; });
    if (member == members_.end()) {
        // Only a waiting player can be admitted; an unknown sender that says it plays or has left
        // gets no answer.
        if (m.state != PlayerState::waiting) return;
        if (phase_ == ServerPhase::gathering &&
            members_.size() + 1 < static_cast<std::size_t>(setup_.players)) {
            const std::string name = m.name.empty() ? ipText(from.ip) : m.name;
            // Compared before the player is added, so a machine with a different game never takes
            // a place on the roster.
            if (const auto why =
                    gameDifference(m.game, name, setup_.game, shownName_, setup_.fileNames)) {
                callOffForDifference(*why, from);
                return;
            }
            members_.push_back({m.token, name, from, now, m.state});
            showRoster();
            // The last place is taken: three members and the server make four. From here a fresh
            // limit runs for the engine to answer.
            if (members_.size() + 1 == static_cast<std::size_t>(setup_.players)) {
                phase_ = ServerPhase::starting;
                since_ = now;
                engineStarted_ = true;
                act(ElectionAction::Kind::startServer);
            }
        }
        // Refused players are answered too; phaseFor tells them that the game is full, and they
        // stop searching.
        send(from, serving(phaseFor(m.token)));
        return;
    }
    member->heard = now;
    member->state = m.state;
    if (m.state == PlayerState::left) {
        // While gathering, the place simply becomes free again. Before play begins, a departure
        // ends the game, because the engine's server is already starting for the full number.
        // During play only the state is kept, for tickServer to read.
        if (phase_ == ServerPhase::gathering) {
            members_.erase(member);
            showRoster();
        } else if (phase_ != ServerPhase::playing) {
            cutGame("IPXSETUP: " + member->name + " left before the game began; the game is off.");
        }
        return;
    }
    send(from, serving(phaseFor(m.token)));
}

// Every machine of the game is told, the player that differs among them, and
// none of them starts its engine; those still on their way are told as they ask.
void Election::callOffForDifference(const std::string& why, const UdpAddress& player) {
    // Kept as a member because receive goes on answering with it during the telling stage.
    calledOff_ = serving(GamePhase::over);
    calledOff_.why = why;
    // The player that differs was never added to members_, so it needs a send of its own.
    send(player, calledOff_, farewellCopies);
    for (const Member& member : members_) send(member.from, calledOff_, farewellCopies);
    send(std::nullopt, calledOff_);
    show(differenceText(why));
    // Not finished yet: the machine stays long enough to tell late askers, and tick ends it after
    // tellingTime.
    stage_ = Stage::telling;
    since_ = now_;
}

void Election::whileJoined(ElectionTime now, const NetMessage& m) {
    if (m.kind != NetMessageKind::serving || m.token != server_) return;
    // Any accepted message from the chosen server resets the silence that tickPlayer measures.
    serverHeard_ = now;
    if (stage_ == Stage::playing) {
        // The engine here is left running. The flag only stops the joins and the silence check, as
        // the server will not be heard again.
        if (m.phase == GamePhase::over) serverEnded_ = true;
        if (m.phase == GamePhase::playing) showBegun();
        return;
    }
    roster_ = m.joined;
    switch (m.phase) {
        case GamePhase::gathering:
            showRoster();
            return;
        case GamePhase::ready:
        case GamePhase::playing:
            // In these phases hasRoom comes down to being on the roster. A machine that is not
            // listed leaves the switch and ends in finishFull.
            if (!hasRoom(m)) break;
            showRoster();
            stage_ = Stage::playing;
            since_ = now;
            engineStarted_ = true;
            // The engine connects to the game port at the server's address, not to the port the
            // election message came from.
            act(ElectionAction::Kind::startClient, {}, {serverFrom_.ip, setup_.gamePort});
            return;
        case GamePhase::moved:
            askAgain(now);
            return;
        case GamePhase::over:
            if (!m.why.empty()) {
                finish(differenceText(m.why), cannotStart);
                return;
            }
            finish("IPXSETUP: " + serverName_ + " called the game off (" +
                       countText(roster_.size(), setup_.players) +
                       " players had joined: " + joinedText(rosterNames()) + ").",
                   cannotStart);
            return;
        case GamePhase::full:
            break;
    }
    finishFull(m);
}

void Election::finishFull(const NetMessage& m) {
    std::vector<std::string> names;
    // Uses the names in the message, because a machine still searching has not filled roster_.
    for (const RosterEntry& e : m.joined) names.push_back(e.name);
    finish("IPXSETUP: the game on UDP port " + std::to_string(setup_.gamePort) +
               " already has its " + std::to_string(m.players) + " players (" + joinedText(names) +
               "); this machine is not one of them.",
           cannotStart);
}

// ---- the adapter's news

void Election::electionPortBound(ElectionTime now, bool bound) {
    now_ = std::max(now_, now);
    // The reply to the bind may come after the stage has moved on, for example because a server
    // was joined meanwhile. The port is then given back, or it would stay taken.
    if (stage_ != Stage::binding) {
        if (bound) act(ElectionAction::Kind::releaseElectionPort);
        return;
    }
    since_ = now;
    if (!bound) {
        // Another adapter on this machine holds the claim; it answers soon.
        stage_ = Stage::asking;
        quietSince_ = now;
        return;
    }
    stage_ = Stage::claiming;
    // Set back by one interval so that the tick below sends the first claim right away.
    lastSend_ = now - askInterval;
    tick(now);
}

void Election::engineAnswered(ElectionTime now, int players, bool started) {
    now_ = std::max(now_, now);
    if (stage_ != Stage::serving) return;
    // The first answer shows that the engine's server is up, so only now are the players told to
    // connect. There is no else after this: the same call may go straight on to playing when
    // enough players are already in.
    if (phase_ == ServerPhase::starting) {
        phase_ = ServerPhase::ready;
        since_ = now;
        for (const Member& member : members_) send(member.from, serving(GamePhase::ready));
        lastSend_ = now;
    }
    if (phase_ == ServerPhase::ready && (started || players >= setup_.players)) {
        phase_ = ServerPhase::playing;
        since_ = now;
        showBegun();
    }
}

void Election::engineEnded(ElectionTime now, int status) {
    now_ = std::max(now_, now);
    // The farewell depends on stage_, which finish overwrites, so it comes first. No text is
    // given: an engine stopped by cutGame already had its reason reported, and its own exit status
    // is then replaced.
    sayFarewell();
    finish({}, engineStopped_ ? cannotStart : status);
}

void Election::addPeer(std::uint32_t ip) {
    // Nothing is sent from here; the list only widens what believe accepts as a server's address.
    if (std::find(peers_.begin(), peers_.end(), ip) == peers_.end()) peers_.push_back(ip);
}

void Election::giveUp(ElectionTime now) {
    now_ = std::max(now_, now);
    if (stage_ == Stage::telling) {
        finish({}, cannotStart);  // the game is off already, and said so
        return;
    }
    // A running engine has to be stopped first and ends through engineEnded; without one the wait
    // can end at once.
    if (engineStarted_) {
        cutGame("IPXSETUP: the game was stopped.");
        return;
    }
    callOff("IPXSETUP: the player gave up waiting; the game is off.");
}

// The server tells its players that the game is over; a player tells its server
// that it has left.
void Election::sayFarewell() {
    if (stage_ == Stage::serving) {
        for (const Member& member : members_)
            send(member.from, serving(GamePhase::over), farewellCopies);
    } else if (stage_ == Stage::joined || stage_ == Stage::playing) {
        sendJoin(PlayerState::left, farewellCopies);
    }
}

// Ends the wait before any engine runs, telling the server or the players.
void Election::callOff(std::string text) {
    sayFarewell();
    finish(std::move(text), cannotStart);
}

// Ends a game whose engine runs here: it is stopped, and the end follows once it has.
void Election::cutGame(std::string text) {
    if (!engineStarted_) {
        callOff(std::move(text));
        return;
    }
    // tick may find the same limit exceeded on each pass until the engine has ended; this keeps
    // the stop to a single action.
    if (engineStopped_) return;
    engineStopped_ = true;
    act(ElectionAction::Kind::stopEngine, std::move(text));
}

// ---- time

void Election::sendJoin(PlayerState state, int copies) {
    NetMessage join = message(NetMessageKind::join);
    // Names the server that is meant. whileServing ignores a join that carries another server's
    // token.
    join.server = server_;
    join.state = state;
    send(serverFrom_, join, copies);
}

void Election::askAgain(ElectionTime now) {
    // deadline_ stays as it was, so losing a server does not extend the player's total wait.
    stage_ = Stage::asking;
    since_ = now;
    quietSince_ = now;
    ask(now);
}

void Election::ask(ElectionTime now) {
    send(std::nullopt, message(NetMessageKind::query));
    lastSend_ = now;
}

void Election::serve(ElectionTime now) {
    stage_ = Stage::serving;
    phase_ = ServerPhase::gathering;
    since_ = now;
    members_.clear();
    show("IPXSETUP: serving the game for " + std::to_string(setup_.players) + " players.");
    showRoster();
    // Announced at once, so that searching machines need not wait for their next query.
    send(std::nullopt, serving(GamePhase::gathering));
    lastSend_ = now;
}

void Election::tick(ElectionTime now) {
    now_ = std::max(now_, now);
    switch (stage_) {
        case Stage::asking:
            if (now >= deadline_) {
                finish("IPXSETUP: no game on UDP port " + std::to_string(setup_.gamePort) +
                           " could be found or started within " + secondsText(setup_.wait) + ".",
                       cannotStart);
            } else if (now - quietSince_ >= quietTime) {
                // Nothing happens in this stage until the adapter reports through
                // electionPortBound whether it got the port.
                stage_ = Stage::binding;
                act(ElectionAction::Kind::bindElectionPort);
            } else if (now - lastSend_ >= askInterval) {
                ask(now);
            }
            return;
        case Stage::claiming:
            if (now - since_ >= settleTime) {
                serve(now);
            } else if (now - lastSend_ >= askInterval) {
                send(std::nullopt, message(NetMessageKind::claim));
                lastSend_ = now;
            }
            return;
        case Stage::serving:
            tickServer(now);
            return;
        case Stage::joined:
        case Stage::playing:
            tickPlayer(now);
            return;
        case Stage::telling:
            if (now - since_ >= tellingTime) finish({}, cannotStart);
            return;
        case Stage::binding:
        case Stage::done:
            return;
    }
}

void Election::tickServer(ElectionTime now) {
    switch (phase_) {
        case ServerPhase::gathering: {
            const auto before = members_.size();
            // Only a gathering game drops silent players, which frees their places. Once the
            // engine is starting the members stay fixed.
            std::erase_if(members_, [&](const Member& m) { return now - m.heard >= silenceLimit; });
            if (members_.size() != before) showRoster();
            if (now >= deadline_) {
                callOff(neverCame());
            } else if (now - lastSend_ >= announceInterval) {
                // Token 0 asks for the phase as an outsider sees it, since this announcement goes
                // to no particular machine.
                send(std::nullopt, serving(phaseFor(0)));
                lastSend_ = now;
            }
            return;
        }
        case ServerPhase::starting:
            if (now - since_ >= engineStartLimit)
                cutGame("IPXSETUP: the engine's server did not answer within " +
                        secondsText(engineStartLimit) + "; the game is off.");
            return;
        case ServerPhase::ready:
            if (now - since_ >= engineStartLimit) {
                cutGame("IPXSETUP: not every player's engine connected within " +
                        secondsText(engineStartLimit) + "; the game is off.");
            } else if (now - lastSend_ >= joinInterval) {
                // Datagrams can be lost, so the call to connect is repeated until the game begins.
                for (const Member& member : members_) send(member.from, serving(GamePhase::ready));
                lastSend_ = now;
            }
            return;
        case ServerPhase::playing: {
            // The game goes on while any player is heard, or all that left said so.
            std::vector<std::string> silent;
            bool anyAlive = false;
            for (const Member& m : members_) {
                if (m.state == PlayerState::left) continue;
                if (now - m.heard >= silenceLimit) {
                    silent.push_back(m.name);
                } else {
                    anyAlive = true;
                }
            }
            // Two players, one gone with a farewell and the other silent, end the game. If both
            // said goodbye, silent is empty and the engine here plays on.
            if (!anyAlive && !silent.empty())
                cutGame("IPXSETUP: the other players' machines went silent for " +
                        secondsText(silenceLimit) + " (" + joinedText(silent) +
                        "); the game is over.");
            return;
        }
    }
}

void Election::tickPlayer(ElectionTime now) {
    // The wait is for the players: once all have come, the server's engine has
    // its own limit, and the server says when it gives up.
    const bool allCame = roster_.size() >= static_cast<std::size_t>(setup_.players);
    if (stage_ == Stage::joined && now >= deadline_ && !allCame) {
        callOff(neverCame());
        return;
    }
    // A server that announced its end is expected to be silent, so its silence no longer counts.
    if (!serverEnded_ && now - serverHeard_ >= silenceLimit) {
        if (stage_ == Stage::playing) {
            cutGame("IPXSETUP: " + serverName_ + "'s machine went silent for " +
                    secondsText(silenceLimit) + "; the game is over.");
        } else {
            // The server is gone before the game: ask again, there may be another.
            askAgain(now);
        }
        return;
    }
    // These joins are also signs of life in both directions: the server refreshes the member's
    // heard time, and its answer refreshes serverHeard_ here.
    const auto interval = stage_ == Stage::playing ? announceInterval : joinInterval;
    if (!serverEnded_ && now - lastSend_ >= interval) {
        sendJoin(stage_ == Stage::playing ? PlayerState::playing : PlayerState::waiting);
        lastSend_ = now;
    }
}

ElectionTime Election::nextWake() const {
    // Silences and limits are seconds long: a look every quarter second serves.
    ElectionTime next = now_ + askInterval;
    // While asking, the next event is the earliest of the next query, the end of the quiet spell
    // and the deadline.
    if (stage_ == Stage::asking)
        next = std::min({lastSend_ + askInterval, quietSince_ + quietTime, deadline_});
    if (stage_ == Stage::claiming) next = std::min(lastSend_ + askInterval, since_ + settleTime);
    // A moment already past would make the caller's loop spin without pause; five milliseconds is
    // the shortest sleep.
    return std::max(next, now_ + std::chrono::milliseconds(5));
}

// ---- what the player sees

std::vector<std::string> Election::rosterNames() const {
    std::vector<std::string> names;
    // A server builds the names from its own members. A player repeats the roster it last
    // received, which already begins with the server.
    if (stage_ == Stage::serving) {
        names.push_back(shownName_);
        for (const Member& m : members_) names.push_back(m.name);
    } else {
        for (const RosterEntry& e : roster_) names.push_back(e.name);
    }
    return names;
}

void Election::showRoster() {
    const auto names = rosterNames();
    const std::string text = "Waiting for players: " + countText(names.size(), setup_.players) +
                             (names.size() == 1 ? " has" : " have") + " joined (" +
                             joinedText(names) + ")";
    // The server's answers arrive several times with the same roster, and the line is shown only
    // when its text changes.
    if (text == shownRoster_) return;
    shownRoster_ = text;
    show(text);
}

void Election::showBegun() {
    if (begun_) return;
    begun_ = true;
    show("IPXSETUP: all " + std::to_string(setup_.players) + " players are in; the game begins.");
}

std::string Election::neverCame() const {
    const auto names = rosterNames();
    // The minimum keeps the unsigned subtraction from wrapping if the roster is longer than the
    // game. With three of four names present it reports "1 of 4 players never came".
    const auto missing = static_cast<std::size_t>(setup_.players) -
                         std::min<std::size_t>(names.size(), setup_.players);
    return "IPXSETUP: " + countText(missing, setup_.players) + " players never came within " +
           secondsText(setup_.wait) + " (" + joinedText(names) + " had joined); the game is off.";
}

}  // namespace adapters
