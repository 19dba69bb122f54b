// UDP datagrams on IPv4 for the network election and the serial bridge, and the
// waiting for several descriptors at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace adapters {

struct UdpAddress {
    std::uint32_t ip = 0;  // host byte order
    std::uint16_t port = 0;
    std::string text() const;  // "127.0.0.1:20001"
    bool operator==(const UdpAddress&) const = default;
};

inline constexpr std::uint32_t loopbackIp = 0x7f000001;
inline constexpr std::uint32_t anyIp = 0;

class UdpSocket {
public:
    // A socket bound to the address (port 0: any free one); nothing when the port
    // is taken or the system refuses. Non-blocking; broadcasts allowed.
    static std::optional<UdpSocket> bind(UdpAddress local);
    UdpSocket(UdpSocket&& other) noexcept;
    UdpSocket& operator=(UdpSocket&& other) noexcept;
    ~UdpSocket();

    int descriptor() const { return fd_; }
    std::uint16_t localPort() const;
    bool sendTo(const UdpAddress& to, std::string_view datagram) const;
    struct Datagram {
        std::string bytes;
        UdpAddress from;
    };
    // The next datagram waiting, or nothing.
    std::optional<Datagram> receive() const;

private:
    explicit UdpSocket(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// An address as "10.0.0.1", and back (exactly four numbers 0 to 255).
std::string ipText(std::uint32_t ip);
std::optional<std::uint32_t> parseIpText(std::string_view text);

// One of this machine's network interfaces: once for each IPv4 address it has,
// once without an address when it has none.
struct NetInterface {
    std::string name;
    bool up = false;
    bool loopback = false;
    std::optional<std::uint32_t> address;
    std::optional<std::uint32_t> broadcast;  // where it has one
};
std::vector<NetInterface> netInterfaces();

// Waits until one of the descriptors (negative ones are skipped) is readable or
// the time has passed; true when one is.
bool waitReadable(const std::vector<int>& descriptors, int timeoutMs);

}  // namespace adapters
