// Where the network election asks for its game: this machine (loopback) and the
// broadcast address of each chosen interface. FRAGDECK_NET_INTERFACES names the
// interfaces (comma-separated, "eth0,wg0,lo"); unset or empty, every interface
// that is up, and this machine. A machine on several networks (a VPN beside the
// LAN party's network) names the one the game is on. Beyond the broadcasts'
// reach (another subnet, a VPN that carries none, the internet) the election asks
// the peers of FRAGDECK_NET_PEERS, host names or addresses, by unicast.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game_adapters/udp_socket.h"

namespace adapters {

inline constexpr std::string_view netInterfacesVariable = "FRAGDECK_NET_INTERFACES";
inline constexpr std::string_view netPeersVariable = "FRAGDECK_NET_PEERS";

class LanSearch {
public:
    // The variable's value, or nothing when it is unset.
    explicit LanSearch(std::optional<std::string_view> wanted);

    // The addresses to ask at, from the interfaces as they are now. A chosen name
    // that cannot be used (no such interface, down, no broadcast) is noted once.
    std::vector<std::uint32_t> targets(const std::vector<NetInterface>& interfaces);
    // The notes since the last call, one line each.
    std::vector<std::string> takeNotes() { return std::exchange(notes_, {}); }

    // This machine's addresses as a server names them (at most `most`): those of
    // the chosen interfaces first, then loopback, then the others that are up.
    std::vector<std::uint32_t> ownAddresses(const std::vector<NetInterface>& interfaces,
                                            std::size_t most) const;

private:
    bool chosen(const NetInterface& n) const;
    void note(const std::string& name, const std::string& why);

    std::optional<std::vector<std::string>> names_;
    std::set<std::string> told_;
    std::vector<std::string> notes_;
};

// What the lookup of a peer's name found: its IPv4 addresses, or why there are none.
struct PeerLookup {
    std::vector<std::uint32_t> addresses;
    std::string error;
};
// The system's lookup (getaddrinfo), which may take seconds on a slow name server.
PeerLookup lookUpPeer(const std::string& name);

// The peers of FRAGDECK_NET_PEERS (comma-separated, no ports: the ports follow
// from the socket). Addresses count at once; each name is looked up on a thread
// of its own, so the election's clock goes on meanwhile, and what it finds is
// taken at the loop's next wake-up. A name that cannot be used is noted once.
class PeerNames {
public:
    using LookUp = std::function<PeerLookup(const std::string& name)>;
    PeerNames(std::optional<std::string_view> list, LookUp lookUp = lookUpPeer);

    // The addresses found since the last call, each once, with a note for each
    // name found or not.
    std::vector<std::uint32_t> takeFound();
    std::vector<std::string> takeNotes() { return std::exchange(notes_, {}); }
    // Every address found so far.
    const std::vector<std::uint32_t>& addresses() const { return addresses_; }

private:
    struct Pending;
    void found(const std::string& name, const PeerLookup& lookup, std::vector<std::uint32_t>& out);

    std::shared_ptr<Pending> pending_;
    std::vector<std::uint32_t> addresses_;
    std::vector<std::string> notes_;
};

}  // namespace adapters
