// Where the network election asks for its game: this machine (loopback) and the
// broadcast address of each chosen interface. FRAGDECK_NET_INTERFACES names the
// interfaces (comma-separated, "eth0,wg0,lo"); unset or empty, every interface
// that is up, and this machine. A machine on several networks (a VPN beside the
// LAN party's network) names the one the game is on.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game_adapters/udp_socket.h"

namespace adapters {

inline constexpr std::string_view netInterfacesVariable = "FRAGDECK_NET_INTERFACES";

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

}  // namespace adapters
