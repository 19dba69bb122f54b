#include "game_adapters/serial_loopback.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "game_adapters/engine_process.h"

namespace adapters {

namespace {

namespace fs = std::filesystem;

// A datagram from a port not yet known makes the adapter search the process
// table, once a port; past strangerPortLimit ports (a stranger opening socket
// after socket) at most every searchInterval.
constexpr std::size_t strangerPortLimit = 1024;
constexpr auto searchInterval = std::chrono::milliseconds(100);

// The socket inodes of the process's open descriptors ("socket:[12345]").
void socketsOf(pid_t pid, std::set<unsigned long>& inodes) {
    std::error_code ec;
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    for (fs::directory_iterator it(fds, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code linkEc;
        const std::string target = fs::read_symlink(it->path(), linkEc).string();
        if (!linkEc && target.starts_with("socket:[")) inodes.insert(std::stoul(target.substr(8)));
    }
}

}  // namespace

std::set<std::uint16_t> udpPortsOfProcesses(pid_t root) {
    std::set<unsigned long> inodes;
    for (const pid_t pid : processFamily(root)) socketsOf(pid, inodes);
    std::set<std::uint16_t> ports;
    // Lines like "  12: 00000000:4E21 00000000:0000 07 ... uid timeout inode".
    for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
            unsigned long inode = 0;
            if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >>
                  uid >> timeout >> inode) ||
                !inodes.count(inode))
                continue;
            const auto colon = local.rfind(':');
            if (colon != std::string::npos)
                ports.insert(static_cast<std::uint16_t>(
                    std::strtoul(local.substr(colon + 1).c_str(), nullptr, 16)));
        }
    }
    return ports;
}

EngineEndpoint::EngineEndpoint(UdpSocket socket, std::optional<std::uint16_t> serverPort)
    : socket_(std::move(socket)), serverPort_(serverPort) {}

bool EngineEndpoint::engineOwns(std::uint16_t port) {
    if (!engine_ || strangerPorts_.count(port)) return false;
    // Past that many strangers' ports, a search at most every searchInterval.
    const auto now = std::chrono::steady_clock::now();
    if (strangerPorts_.size() >= strangerPortLimit && now - lastSearch_ < searchInterval)
        return false;
    lastSearch_ = now;
    if (udpPortsOfProcesses(*engine_).count(port)) return true;
    if (strangerPorts_.size() < strangerPortLimit) strangerPorts_.insert(port);
    return false;
}

bool EngineEndpoint::engineListening() {
    if (engineAddress_) return true;
    if (!engine_ || !serverPort_ || !udpPortsOfProcesses(*engine_).count(*serverPort_))
        return false;
    engineAddress_ = UdpAddress{loopbackIp, *serverPort_};
    return true;
}

void EngineEndpoint::toEngine(std::string_view datagram) const {
    if (engineAddress_) socket_.sendTo(*engineAddress_, datagram);
}

// One datagram a wake-up: the engine sends one or two a tic, and asking for
// the next only to hear that there is none would cost a system call each time;
// one left waiting wakes the next poll at once.
void EngineEndpoint::toLine(SerialLink& line, FrameKind kind) {
    auto d = socket_.receive();
    if (!d) return;
    // The engine that joins names its port with its first datagram; the
    // serving engine's port is known once it listens there.
    if (!engineAddress_ && !serverPort_ && d->from.ip == loopbackIp && engineOwns(d->from.port))
        engineAddress_ = d->from;
    if (!engineAddress_ || d->from != *engineAddress_ || d->bytes.size() > maxFramePayload) {
        ++strangers_;
        return;
    }
    line.send(kind, d->bytes);
}

}  // namespace adapters
