// SERSETUP: the two-player game over a serial line. The engine has no serial play,
// so both machines run it on UDP over loopback and the adapter carries the
// datagrams whole over the line (serial_bridge.h). The handshake decides which
// machine serves: there the engine is the server and the adapter is its remote
// client; on the other machine the adapter is the server the engine connects to.
#include <poll.h>

#include <array>
#include <chrono>
#include <csignal>
#include <functional>
#include <iostream>
#include <memory>

#include "game_adapters/engine_process.h"
#include "game_adapters/game_adapters.h"
#include "game_adapters/net_election.h"
#include "game_adapters/serial_bridge.h"
#include "game_adapters/serial_link.h"
#include "game_adapters/serial_loopback.h"
#include "game_adapters/serial_settings.h"
#include "game_adapters/udp_socket.h"
#include "platform/serial_line.h"

namespace adapters {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds sendInterval{250};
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

std::string secondsText(std::chrono::seconds s) {
    return std::to_string(s.count()) + (s.count() == 1 ? " second" : " seconds");
}

// CTRL-C and the end signals before an engine runs: the handshake ends cleanly,
// so the line gets its settings back. A signal handler can only leave a note.
volatile std::sig_atomic_t stopRequest = 0;

extern "C" void noteStopRequest(int) {
    stopRequest = 1;
}

class StopSignals {
public:
    StopSignals() {
        stopRequest = 0;
        struct sigaction action {};
        action.sa_handler = noteStopRequest;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < signals.size(); ++i) ::sigaction(signals[i], &action, &old_[i]);
    }
    ~StopSignals() {
        for (std::size_t i = 0; i < signals.size(); ++i) ::sigaction(signals[i], &old_[i], nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    bool requested() const { return stopRequest != 0; }

private:
    static constexpr std::array<int, 3> signals{SIGINT, SIGTERM, SIGHUP};
    std::array<struct sigaction, 3> old_{};
};

class SerialGame {
public:
    SerialGame(const GameDirectory& game, const DosSwitches& switches, SerialLink& line,
               std::chrono::seconds wait)
        : game_(game), switches_(switches), line_(line), wait_(wait), handshake_(randomToken) {}

    // The whole game; the other side is told when it is over, whatever ended it.
    int run() {
        const int status = handshakeAndPlay();
        if (handshake_.role()) {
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
            exchange(stop, [&] { return handshake_.role().has_value(); });
            if (stop.requested()) return stopped();
        }
        if (const auto ended = endedBeforeTheGame()) return *ended;
        if (!handshake_.role()) {
            std::cerr << "SERSETUP: no answer from the other machine on " << line_.name()
                      << " within " << secondsText(wait_)
                      << ". Is the game starting there too, and is the cable "
                         "connected or the call up?\n";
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
            pump(nullptr, -1);
        }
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

    // One wake-up: the line, the engine's socket and its end polled, what came
    // handed on, and a sign of life when this side has been quiet. True when a
    // datagram of the other side's came.
    bool pump(EngineEndpoint* endpoint, int engineEnded) {
        if (handshake_.role() && Clock::now() - line_.lastSent() >= aliveInterval)
            line_.sendMessage(handshake_.alive());
        std::array<pollfd, 3> fds{line_.pollEntry(),
                                  pollfd{endpoint ? endpoint->descriptor() : -1, POLLIN, 0},
                                  pollfd{engineEnded, POLLIN, 0}};
        if (::poll(fds.data(), fds.size(), wakeMs) <= 0) return false;
        bool datagram = false;
        if (fds[0].revents) datagram = takeFrames(line_.service(fds[0].revents), endpoint);
        if (endpoint && (fds[1].revents & POLLIN))
            endpoint->toLine(line_, datagramFrom(*handshake_.role()));
        return datagram;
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
        bool joined = false, dead = false, left = false;
        std::optional<int> status;
        while (!(status = engine.exited())) {
            dead = otherSideGone();
            left = otherLeft_ && Clock::now() - *otherLeft_ > leaveGrace;
            if (dead || left || !every(joined)) {
                status = engine.stop();
                break;
            }
            joined |= pump(&endpoint, engine.endedDescriptor());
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
    } else if (gameEngineCommand(game, switches, {})) {
        status = SerialGame(game, switches, line, serialWaitTime(env)).run();
    }
    // However the game ended, the call goes down, so that the next game can
    // dial; a CTRL-C or an end signal meanwhile does not stop that halfway.
    const StopSignals hangingUp;
    line.hangUp(modemHangupString(env, gameDirectory));
    return status;
}

}  // namespace adapters
