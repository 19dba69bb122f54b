// SERSETUP: the two-player game over a serial line. The engine has no serial play,
// so both machines run it on UDP over loopback and the adapter carries the
// datagrams whole over the line (serial_bridge.h). The handshake decides which
// machine serves: there the engine is the server and the adapter is its remote
// client; on the other machine the adapter is the server the engine connects to.
#include <poll.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>

#include "game_adapters/engine_process.h"
#include "game_adapters/game_adapters.h"
#include "game_adapters/game_identity.h"
#include "game_adapters/net_election.h"
#include "game_adapters/serial_bridge.h"
#include "game_adapters/serial_link.h"
#include "game_adapters/serial_loopback.h"
#include "game_adapters/serial_settings.h"
#include "game_adapters/udp_socket.h"
#include "game_adapters/wait_keys.h"
#include "platform/serial_line.h"

namespace adapters {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds sendInterval{250};
// What this side plays goes out at once to a new other side, then this often
// until the bridge starts: it is the handshake's largest message.
constexpr milliseconds gameInterval{1000};
// The add-on files whose digests fit one frame beside the rest of the message.
constexpr std::size_t maxSerialAddOnFiles = 24;
constexpr milliseconds engineListenTime{20'000};
constexpr int wakeMs = 100;
// Once the roles are settled each side sends at least this often, and a side
// that has heard nothing of the other for deadLineTime takes the line for dead.
constexpr milliseconds aliveInterval{1000};
constexpr milliseconds deadLineTime{10'000};
// After the other side's farewell its call ends; this side's engine may take as
// long to shut down (the engine's server waits five seconds for its clients)
// before it is stopped, for a game with one player left is over.
constexpr milliseconds leaveGrace{10'000};

// The kernel's scheduling attributes (their first form), which the C library
// has no call for.
struct SchedulingAttributes {
    std::uint32_t size = sizeof(SchedulingAttributes);
    std::uint32_t policy = 0;
    std::uint64_t flags = 0;
    std::int32_t nice = 0;
    std::uint32_t priority = 0;
    std::uint64_t runtime = 0;  // for a normal process, the slice asked for (ns)
    std::uint64_t deadline = 0;
    std::uint64_t period = 0;
};

// The bridge is one step of each datagram's way, and on a busy machine a
// woken process may wait a whole time slice (milliseconds) behind another: a
// short slice (Linux 6.12 on) lets the bridge's brief wake-ups go first, at no
// cost in share. The niceness stays as it is; elsewhere nothing changes.
void preferQuickWakeUps() {
    SchedulingAttributes attributes;
    if (::syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0) != 0 ||
        attributes.policy != SCHED_OTHER)
        return;
    attributes.size = sizeof attributes;
    attributes.flags = 0;
    attributes.runtime = 100'000;  // the shortest slice the system grants
    ::syscall(SYS_sched_setattr, 0, &attributes, 0);
}

class SerialGame {
public:
    SerialGame(const GameDirectory& game, const DosSwitches& switches, SerialLink& line,
               std::chrono::seconds wait, PlayedGame played, std::string name)
        : game_(game),
          switches_(switches),
          line_(line),
          wait_(wait),
          handshake_(randomToken),
          fileNames_(std::move(played.fileNames)) {
        handshake_.offerGame(std::move(name), std::move(played.identity));
    }

    // The whole game; the other side is told when it is over, whatever ended it.
    int run() {
        const int status = handshakeAndPlay();
        if (handshake_.role()) {
            // What differs is said on both sides: before the farewell the other
            // gets what settles its role (this side may have settled on the very
            // hello that brought the other's game) and this side's game.
            if (differed_) {
                line_.sendMessage(handshake_.hello());
                line_.sendMessage(handshake_.game());
            }
            // Twice: a frame the line damages is lost.
            line_.sendMessage(handshake_.bye());
            line_.sendMessage(handshake_.bye());
        }
        return status;
    }

private:
    int handshakeAndPlay() {
        std::cout << "SERSETUP: waiting for the other machine on " << line_.name() << "..."
                  << std::endl;
        {
            StopSignals stop;
            exchange(stop, [&] { return handshake_.gamesKnown(); });
            if (stop.requested()) return stopped();
        }
        // Before the bridge starts: both machines play the same game, or neither.
        if (const auto why = handshake_.difference(fileNames_)) {
            std::cerr << "SERSETUP: " << *why << "; the game is off.\n";
            differed_ = true;
            return cannotStart;
        }
        if (const auto ended = endedBeforeTheGame()) return *ended;
        if (!handshake_.role()) {
            std::cerr << "SERSETUP: no answer from the other machine on " << line_.name()
                      << " within " << secondsText(wait_)
                      << ". Is the game starting there too, and is the cable "
                         "connected or the call up?\n";
            return cannotStart;
        }
        if (!handshake_.gamesKnown()) {
            std::cerr << "SERSETUP: the other machine did not say what it would play within "
                      << secondsText(wait_) << ".\n";
            return cannotStart;
        }
        const int status = *handshake_.role() == SerialRole::server ? serve() : join();
        if (line_.dropped() > 0)
            std::cout << "SERSETUP: " << line_.dropped()
                      << (line_.dropped() == 1 ? " damaged frame" : " damaged frames")
                      << " dropped." << std::endl;
        return status;
    }

    // Hellos, then until `done` or the time limit (or a stop request, or the end
    // of the line).
    void exchange(const StopSignals& stop, const std::function<bool()>& done) {
        const auto start = Clock::now();
        auto lastSend = start - sendInterval;
        while (!done() && !stop.requested() && !otherLeft_ && !otherSideGone() &&
               Clock::now() - start < wait_) {
            if (Clock::now() - lastSend >= sendInterval) {
                line_.sendMessage(handshake_.hello());
                lastSend = Clock::now();
            }
            offerGame();
            pump(nullptr, -1);
        }
    }

    // This side's game for the other: at once to a side newly heard, then every
    // gameInterval.
    void offerGame() {
        const std::uint64_t heard = handshake_.heard();
        if (heard == gameOfferedTo_ && Clock::now() - lastGameOffer_ < gameInterval) return;
        line_.sendMessage(handshake_.game());
        gameOfferedTo_ = heard;
        lastGameOffer_ = Clock::now();
    }

    // The other player is gone when the call or the device has ended without
    // its farewell, or when nothing of the other side's came for a while once
    // the roles were settled: from then on each side sends at least every
    // aliveInterval.
    bool otherSideGone() const {
        if (otherLeft_) return false;
        if (line_.state() != SerialLink::State::up) return true;
        return handshake_.role() && Clock::now() - lastHeard_ > deadLineTime;
    }

    int lineWentDead() {
        std::cerr << "SERSETUP: The other player's line went dead.\n";
        return cannotStart;
    }

    // While waiting for the game to begin: the end of it, when the line died
    // or the other side gave up.
    std::optional<int> endedBeforeTheGame() {
        if (otherSideGone()) return lineWentDead();
        if (!otherLeft_) return std::nullopt;
        std::cerr << "SERSETUP: the other machine ended the game before it began.\n";
        return cannotStart;
    }

    struct Woken {
        bool datagram = false;     // one of the other side's came
        bool engineEnded = false;  // the engine's end descriptor turned readable
    };

    // One wake-up: the line, the engine's socket and its end polled, what came
    // handed on, and a sign of life when this side has been quiet.
    Woken pump(EngineEndpoint* endpoint, int engineEnded) {
        if (handshake_.role() && Clock::now() - line_.lastSent() >= aliveInterval)
            line_.sendMessage(handshake_.alive());
        std::array<pollfd, 3> fds{line_.pollEntry(),
                                  pollfd{endpoint ? endpoint->descriptor() : -1, POLLIN, 0},
                                  pollfd{engineEnded, POLLIN, 0}};
        Woken woken;
        if (::poll(fds.data(), fds.size(), wakeMs) <= 0) return woken;
        if (fds[0].revents) woken.datagram = takeFrames(line_.service(fds[0].revents), endpoint);
        if (endpoint && (fds[1].revents & POLLIN))
            endpoint->toLine(line_, datagramFrom(*handshake_.role()));
        woken.engineEnded = fds[2].revents != 0;
        return woken;
    }

    // Messages to the handshake, the other side's datagrams to the engine; this
    // side's own frames, echoed, are neither. True when a datagram came.
    bool takeFrames(const std::vector<Frame>& frames, const EngineEndpoint* endpoint) {
        bool datagram = false;
        for (const Frame& f : frames) {
            if (f.kind == FrameKind::control) {
                const auto m = parseLineMessage(f.payload);
                if (!m) continue;
                handshake_.receive(*m);
                if (!handshake_.fromOtherSide(*m)) continue;
                lastHeard_ = Clock::now();
                if (m->kind == LineMessageKind::bye && !otherLeft_) otherLeft_ = lastHeard_;
            } else if (const auto role = handshake_.role();
                       role && f.kind == datagramFrom(otherRole(*role))) {
                lastHeard_ = Clock::now();
                if (endpoint) endpoint->toEngine(f.payload);
                datagram = true;
            }
        }
        return datagram;
    }

    static SerialRole otherRole(SerialRole role) {
        return role == SerialRole::server ? SerialRole::client : SerialRole::server;
    }

    int stopped() {
        std::cerr << "SERSETUP: stopped before the game began.\n";
        return cannotStart;
    }

    int serve() {
        std::uint16_t port = 0;
        {
            // A free port for the engine's server, given up again for it to take.
            const auto probe = UdpSocket::bind({anyIp, 0});
            if (probe) port = probe->localPort();
        }
        auto socket = UdpSocket::bind({loopbackIp, 0});
        if (port == 0 || !socket) return noSocket();
        EngineEndpoint endpoint(std::move(*socket), port);
        std::cout << "SERSETUP: serving the game; the other machine joins over " << line_.name()
                  << "." << std::endl;
        const auto command = gameEngineCommand(
            game_, switches_, {"-privateserver", "-nodes", "2", "-port", std::to_string(port)});
        if (!command) return cannotStart;
        // The other machine starts its engine on READY, once this one listens, so
        // its connection attempts do not run out against an engine still loading.
        const auto start = Clock::now();
        std::optional<Clock::time_point> listening;
        auto lastSend = start - sendInterval;
        return play(*command, endpoint, [&](bool joined) {
            const auto now = Clock::now();
            if (!listening && endpoint.engineListening()) listening = now;
            if (!listening && now - start > engineListenTime) {
                std::cerr << "SERSETUP: the engine did not take its port " << port << " within "
                          << engineListenTime.count() / 1000 << " seconds.\n";
                return false;
            }
            if (joined) return true;
            offerGame();  // until the other side's engine is in, it may still lack this side's
            if (listening && now - *listening > wait_) {
                std::cerr << "SERSETUP: the other machine never joined the game.\n";
                return false;
            }
            if (now - lastSend >= sendInterval) {
                line_.sendMessage(listening ? handshake_.ready() : handshake_.hello());
                lastSend = now;
            }
            return true;
        });
    }

    int join() {
        auto socket = UdpSocket::bind({loopbackIp, 0});
        if (!socket) return noSocket();
        EngineEndpoint endpoint(std::move(*socket), std::nullopt);
        std::cout << "SERSETUP: the other machine serves the game; waiting for its engine..."
                  << std::endl;
        {
            StopSignals stop;
            exchange(stop, [&] { return handshake_.serverReady(); });
            if (stop.requested()) return stopped();
        }
        if (const auto ended = endedBeforeTheGame()) return *ended;
        if (!handshake_.serverReady()) {
            std::cerr << "SERSETUP: the other machine's engine did not start within "
                      << secondsText(wait_) << ".\n";
            return cannotStart;
        }
        std::cout << "SERSETUP: joining the game over " << line_.name() << "." << std::endl;
        const UdpAddress bridge{loopbackIp, endpoint.port()};
        const auto command = gameEngineCommand(game_, switches_, {"-connect", bridge.text()});
        if (!command) return cannotStart;
        return play(*command, endpoint, [](bool) { return true; });
    }

    // Runs the engine and relays until it ends; `every` runs after each wake-up
    // (told whether the other machine's datagrams have come) and ends the game
    // on false. A dead line ends it too (the engine alone would wait for ever
    // for a player who is gone), and so does the other side's end.
    int play(const std::vector<std::string>& command, EngineEndpoint& endpoint,
             const std::function<bool(bool joined)>& every) {
        game_.prepareEngineConfig();
        showEngineCommand(command);
        EngineProcess engine(command);
        endpoint.engineStarted(engine.pid());
        preferQuickWakeUps();
        bool joined = false, dead = false, left = false, mayHaveEnded = true;
        std::optional<int> status;
        for (;;) {
            // The engine is reaped once its end descriptor says so (each pass
            // where there is none), not with a system call on every datagram.
            engine.passOnEndRequest();
            if (mayHaveEnded && (status = engine.exited())) break;
            dead = otherSideGone();
            left = otherLeft_ && Clock::now() - *otherLeft_ > leaveGrace;
            if (dead || left || !every(joined)) {
                status = engine.stop();
                break;
            }
            const Woken woken = pump(&endpoint, engine.endedDescriptor());
            joined |= woken.datagram;
            mayHaveEnded = woken.engineEnded || engine.endedDescriptor() < 0;
        }
        game_.writeDosConfig();
        if (const std::size_t n = endpoint.strangers())
            std::cout << "SERSETUP: " << n
                      << (n == 1 ? " datagram from another program on this machine was"
                                 : " datagrams from other programs on this machine were")
                      << " ignored." << std::endl;
        if (dead) return lineWentDead();
        if (left) std::cout << "SERSETUP: the other player has left the game." << std::endl;
        return *status;
    }

    int noSocket() {
        std::cerr << "SERSETUP: no UDP socket on 127.0.0.1 can be opened for the engine.\n";
        return cannotStart;
    }

    const GameDirectory& game_;
    const DosSwitches& switches_;
    SerialLink& line_;
    std::chrono::seconds wait_;
    Handshake handshake_;
    std::vector<std::string> fileNames_;  // this side's add-on files
    bool differed_ = false;
    std::uint64_t gameOfferedTo_ = 0;
    Clock::time_point lastGameOffer_{};
    Clock::time_point lastHeard_{};               // the other side's last valid frame
    std::optional<Clock::time_point> otherLeft_;  // when its farewell came
};

}  // namespace

int runSerSetupAdapter(const std::vector<std::string>& words, const platform::Environment& env,
                       const std::filesystem::path& gameDirectory) {
    const GameDirectory game(env, gameDirectory);
    const DosSwitches switches = parseDosSwitches(words);
    const auto port = wholeNumber(switches.comPort.value_or(""));
    if (!port) {
        std::cerr << "SERSETUP: no serial port given: the command line needs -COM n.\n";
        return cannotStart;
    }
    const std::string name = "COM" + std::to_string(*port);
    const auto path = platform::serialDevicePath(name, env);
    if (!path) {
        std::cerr << "SERSETUP: " << name << " is no serial port: choose COM1 to COM4 in "
                  << "FragDeck's settings, or name its device in FRAGDECK_" << name << ".\n";
        return cannotStart;
    }
    platform::HostSerialPorts ports(env);
    platform::OpenedLine opened = ports.open(name);
    if (!opened.line) {
        std::cerr << "SERSETUP: " << name << " (" << *path
                  << ") cannot be opened: " << opened.reason << ".\n";
        return cannotStart;
    }
    SerialLink line(std::move(opened.line), name + " (" + *path + ")");
    // A display, the engine and the game data are checked before the other
    // machine is kept waiting; without them the call ends at once.
    int status = cannotStart;
    if (!hasGraphicalSession(env)) {
        std::cerr << noGraphicalSessionMessage << "\n";
    } else if (switches.files.size() > maxSerialAddOnFiles) {
        std::cerr << "SERSETUP: a serial game loads at most " << maxSerialAddOnFiles
                  << " add-on files; the game is not started.\n";
    } else if (const auto command = gameEngineCommand(game, switches, {})) {
        status = SerialGame(game, switches, line, serialWaitTime(env),
                            playedGame(*command, switches, game),
                            playerNameFrom(env.get("NAME").value_or("")))
                     .run();
    }
    // However the game ended, the call goes down, so that the next game can
    // dial; a CTRL-C or an end signal meanwhile does not stop that halfway.
    const StopSignals hangingUp;
    line.hangUp(modemHangupString(env, gameDirectory));
    return status;
}

}  // namespace adapters
