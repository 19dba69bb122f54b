// SERSETUP's end of the engine's UDP on loopback. Any program on this machine
// can send to a loopback port or bind one first, so the adapter trusts only the
// engine it started: a port counts as the engine's when a socket of the
// engine's process (or of one it started) has bound it, as the system's socket
// tables show. Datagrams from anywhere else are dropped and counted.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string_view>

#include "game_adapters/serial_bridge.h"
#include "game_adapters/serial_link.h"
#include "game_adapters/udp_socket.h"

namespace adapters {

// The UDP ports that the process `root` and the processes below it have bound.
std::set<std::uint16_t> udpPortsOfProcesses(pid_t root);

class EngineEndpoint {
public:
    // `serverPort`: on the serving machine, the port the engine's server is told
    // to take; on the other machine none, and the engine's first datagram from a
    // port of its own names it. The socket is bound before the engine is told
    // where to send.
    EngineEndpoint(UdpSocket socket, std::optional<std::uint16_t> serverPort);

    int descriptor() const { return socket_.descriptor(); }
    std::uint16_t port() const { return socket_.localPort(); }

    // The engine is running as this process.
    void engineStarted(pid_t engine) { engine_ = engine; }
    // Serving: whether the engine's server has taken its port (the engine itself,
    // not some program that took the port first).
    bool engineListening();

    // The other side's datagram to the engine, once the engine is known.
    void toEngine(std::string_view datagram) const;
    // The engine's next datagram onto the line, marked as this side's (`kind`).
    void toLine(SerialLink& line, FrameKind kind);
    // Datagrams from other programs, dropped.
    std::size_t strangers() const { return strangers_; }

private:
    // Whether the port is the engine's; a stranger's flood must not cost a
    // search of the process table a datagram.
    bool engineOwns(std::uint16_t port);

    UdpSocket socket_;
    std::optional<std::uint16_t> serverPort_;
    std::optional<pid_t> engine_;
    std::optional<UdpAddress> engineAddress_;  // once known to be the engine's
    std::set<std::uint16_t> strangerPorts_;    // searched, and not the engine's
    std::chrono::steady_clock::time_point lastSearch_{};
    std::size_t strangers_ = 0;
};

}  // namespace adapters
