/*
 * Wraps non-blocking IPv4 datagram sockets and lists the machine's interfaces. Addresses stay in
 * host byte order throughout the program and are converted only where they enter or leave a system
 * structure. A socket comes from bind, is owned by one object at a time and is closed with it; its
 * descriptor goes to waitReadable, after which receive takes one datagram per call. Failures come
 * back as an empty or false result, not as an exception.
 */
#include "game_adapters/udp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <utility>

namespace adapters {

namespace {

sockaddr_in socketAddress(const UdpAddress& a) {
    sockaddr_in s{};
    s.sin_family = AF_INET;
    s.sin_addr.s_addr = htonl(a.ip);
    s.sin_port = htons(a.port);
    return s;
}

}  // namespace

std::string UdpAddress::text() const {
    return ipText(ip) + ":" + std::to_string(port);
}

std::optional<UdpSocket> UdpSocket::bind(UdpAddress local) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    // No SO_REUSEADDR: the bind is the one claim per machine.
    const sockaddr_in s = socketAddress(local);
    // The descriptor has no owner until the object is built, so a failed bind must close it here
    // or it would leak.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&s), sizeof s) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return UdpSocket(fd);
}

// The source is left with -1, the mark for owning nothing, so its destructor does not close the
// descriptor that moved.
UdpSocket::UdpSocket(UdpSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
    if (this != &other) {
        // The descriptor held so far is closed before it is overwritten; the self-check above
        // keeps a self-move from closing the live one.
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

UdpSocket::~UdpSocket() {
    if (fd_ >= 0) ::close(fd_);
}

std::uint16_t UdpSocket::localPort() const {
    sockaddr_in s{};
    socklen_t length = sizeof s;
    // Asks the system, so after a bind to port 0 this gives the port actually chosen; 0 means the
    // query failed.
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&s), &length) != 0) return 0;
    return ntohs(s.sin_port);
}

bool UdpSocket::sendTo(const UdpAddress& to, std::string_view datagram) const {
    const sockaddr_in s = socketAddress(to);
    // True only when the whole datagram was accepted for sending, which does not show that it
    // arrived. A full send buffer gives false at once instead of waiting.
    return ::sendto(fd_, datagram.data(), datagram.size(), MSG_NOSIGNAL,
                    reinterpret_cast<const sockaddr*>(&s),
                    sizeof s) == static_cast<ssize_t>(datagram.size());
}

std::optional<UdpSocket::Datagram> UdpSocket::receive() const {
    // Larger than any IPv4 UDP payload (65507 bytes), so no datagram is cut off.
    std::array<char, 65536> buffer;
    sockaddr_in s{};
    socklen_t length = sizeof s;
    const ssize_t n =
        ::recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&s), &length);
    // Only a negative count means nothing was read; an empty datagram has n == 0 and is returned
    // with empty bytes.
    if (n < 0 || s.sin_family != AF_INET) return std::nullopt;
    return Datagram{std::string(buffer.data(), static_cast<std::size_t>(n)),
                    UdpAddress{ntohl(s.sin_addr.s_addr), ntohs(s.sin_port)}};
}

std::string ipText(std::uint32_t ip) {
    return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 255) + "." +
           std::to_string((ip >> 8) & 255) + "." + std::to_string(ip & 255);
}

std::optional<std::uint32_t> parseIpText(std::string_view text) {
    std::uint32_t ip = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (!text.starts_with('.')) return std::nullopt;
            text.remove_prefix(1);
        }
        unsigned value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        const auto digits = static_cast<std::size_t>(end - text.data());
        if (error != std::errc() || digits == 0 || digits > 3 || value > 255 ||
            (digits > 1 && text[0] == '0'))
            return std::nullopt;
        ip = ip << 8 | value;
        text.remove_prefix(digits);
    }
    if (!text.empty()) return std::nullopt;
    return ip;
}

std::vector<NetInterface> netInterfaces() {
    std::vector<NetInterface> withAddress, without;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return {};
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_name) continue;
        NetInterface n{i->ifa_name, (i->ifa_flags & IFF_UP) != 0,
                       (i->ifa_flags & IFF_LOOPBACK) != 0, std::nullopt, std::nullopt};
        // The system lists an interface once per address, so entries of other families are set
        // aside until all IPv4 ones are known.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) {
            without.push_back(std::move(n));
            continue;
        }
        n.address = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
        // Without IFF_BROADCAST the field holds a point-to-point link's peer.
        if ((i->ifa_flags & IFF_BROADCAST) && i->ifa_broadaddr) {
            const auto b =
                ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_broadaddr)->sin_addr.s_addr);
            if (b != 0) n.broadcast = b;
        }
        withAddress.push_back(std::move(n));
    }
    ::freeifaddrs(list);
    const auto listed = [&](const std::string& name) {
        return std::any_of(withAddress.begin(), withAddress.end(),
                           [&](const NetInterface& n) { return n.name == name; });
    };
    // The check sees names added by this same loop, so an interface with several non-IPv4 entries
    // still appears once.
    for (NetInterface& n : without)
        if (!listed(n.name)) withAddress.push_back(std::move(n));
    return withAddress;
}

bool waitReadable(const std::vector<int>& descriptors, int timeoutMs) {
    std::vector<pollfd> fds;
    for (const int fd : descriptors) fds.push_back({fd, POLLIN, 0});
    const int n = ::poll(fds.data(), fds.size(), timeoutMs);
    // A hang-up or error on a descriptor also counts as ready; a timeout and a wait interrupted by
    // a signal both give false.
    return n > 0;
}

}  // namespace adapters
