/*
 * Works out which IPv4 addresses the search for a network game asks, and which addresses this
 * machine gives as its own. LanSearch keeps the chosen interface names and applies them to a fresh
 * interface list on each call. PeerNames takes literal addresses at once and resolves names on
 * detached threads, which leave their results in a shared, locked store until takeFound collects
 * them. Both gather one-line notes for the player, which the owner fetches with takeNotes.
 */
#include "game_adapters/lan_search.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>

namespace adapters {

namespace {

// The result is a view into the caller's text and lasts only as long as that text does.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// A name from the environment as it may be shown on the terminal.
std::string shown(std::string_view name) {
    std::string out;
    for (const char c : name.substr(0, 64)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_' || c == '@' ||
                           c == ':';
        out += plain ? c : '?';
    }
    return out;
}

bool addOnce(std::vector<std::uint32_t>& list, std::uint32_t ip) {
    if (std::find(list.begin(), list.end(), ip) != list.end()) return false;
    list.push_back(ip);
    return true;
}

// The names of a comma-separated list, trimmed, empty ones left out.
std::vector<std::string> listedNames(std::string_view rest) {
    std::vector<std::string> names;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string_view name = trimmed(rest.substr(0, comma));
        if (!name.empty()) names.emplace_back(name);
        // The last name has no comma after it. Without this break npos + 1 would wrap to 0,
        // nothing would be removed, and the loop would never end.
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return names;
}

std::string leftOut(const std::string& name, const std::string& why, std::string_view variable) {
    return "IPXSETUP: " + shown(name) + " " + why + " (" + std::string(variable) +
           "); the search leaves it out.";
}

// Also bounds the lookup threads, since PeerNames starts at most one for each name it keeps.
constexpr std::size_t maxPeers = 16;

}  // namespace

LanSearch::LanSearch(std::optional<std::string_view> wanted) {
    // A blank value leaves names_ unset, which chosen and targets read as "no choice made".
    if (!wanted || trimmed(*wanted).empty()) return;
    names_ = listedNames(*wanted);
}

bool LanSearch::chosen(const NetInterface& n) const {
    if (!names_) return n.up;
    return std::find(names_->begin(), names_->end(), n.name) != names_->end();
}

void LanSearch::note(const std::string& name, const std::string& why) {
    // told_ outlives takeNotes, so a name is noted once even though targets runs again and again,
    // and even if its reason changes later.
    if (told_.insert(name).second) notes_.push_back(leftOut(name, why, netInterfacesVariable));
}

std::vector<std::uint32_t> LanSearch::targets(const std::vector<NetInterface>& interfaces) {
    std::vector<std::uint32_t> out;
    if (!names_) {
        addOnce(out, loopbackIp);
        for (const NetInterface& n : interfaces)
            if (n.up && !n.loopback && n.broadcast) addOnce(out, *n.broadcast);
        return out;
    }
    for (const std::string& name : *names_) {
        // The flags are gathered over all entries with this name, as one interface may be listed
        // more than once. A note follows only when none of them gave a target, and it names the
        // first obstacle: missing, then down, then without broadcast.
        bool found = false, up = false, any = false;
        for (const NetInterface& n : interfaces) {
            if (n.name != name) continue;
            found = true;
            up |= n.up;
            if (!n.up) continue;
            if (n.loopback) {
                addOnce(out, loopbackIp);
                any = true;
            } else if (n.broadcast) {
                addOnce(out, *n.broadcast);
                any = true;
            }
        }
        if (!found) {
            note(name, "is no network interface of this machine");
        } else if (!up) {
            note(name, "is down");
        } else if (!any) {
            note(name, "has no IPv4 broadcast address");
        }
    }
    return out;
}

std::vector<std::uint32_t> LanSearch::ownAddresses(const std::vector<NetInterface>& interfaces,
                                                   std::size_t most) const {
    std::vector<std::uint32_t> out;
    // The order matters because the cut to `most` drops from the end. With most = 2, one chosen
    // LAN address and one VPN address that was not chosen, the LAN address and loopback stay;
    // addOnce keeps the last loop from repeating the first.
    for (const NetInterface& n : interfaces)
        if (n.up && n.address && !n.loopback && chosen(n)) addOnce(out, *n.address);
    addOnce(out, loopbackIp);
    for (const NetInterface& n : interfaces)
        if (n.up && n.address) addOnce(out, *n.address);
    if (out.size() > most) out.resize(most);
    return out;
}

PeerLookup lookUpPeer(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from returning the same address once for each type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    PeerLookup lookup;
    if (const int status = ::getaddrinfo(name.c_str(), nullptr, &hints, &found); status != 0) {
        lookup.error = ::gai_strerror(status);
        return lookup;
    }
    for (const addrinfo* a = found; a; a = a->ai_next)
        if (a->ai_family == AF_INET)
            addOnce(lookup.addresses,
                    ntohl(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr));
    ::freeaddrinfo(found);
    if (lookup.addresses.empty()) lookup.error = "it has no IPv4 address";
    return lookup;
}

// The lookups' results, shared with their threads: it lives until the last of
// them lets go, so a lookup that ends after the game harms nothing.
struct PeerNames::Pending {
    std::mutex mutex;
    std::vector<std::pair<std::string, PeerLookup>> done;
};

PeerNames::PeerNames(std::optional<std::string_view> list, LookUp lookUp)
    : pending_(std::make_shared<Pending>()) {
    std::vector<std::string> names = listedNames(list.value_or(""));
    if (names.size() > maxPeers) {
        notes_.push_back("IPXSETUP: " + std::string(netPeersVariable) + " names more than " +
                         std::to_string(maxPeers) + " peers; the search asks the first " +
                         std::to_string(maxPeers) + ".");
        names.resize(maxPeers);
    }
    for (const std::string& name : names) {
        if (name.find(':') != std::string::npos) {
            notes_.push_back(leftOut(name,
                                     "names a port or an IPv6 address: the game speaks IPv4, "
                                     "and its ports follow from the socket",
                                     netPeersVariable));
        } else if (const auto ip = parseIpText(name)) {
            // Threads started earlier in this loop may already be adding their results, so the
            // constructor needs the lock too. A literal address is stored like a finished lookup,
            // and takeFound treats both alike.
            const std::lock_guard lock(pending_->mutex);
            pending_->done.push_back({name, {{*ip}, {}}});
        } else {
            // The thread holds its own copies of the shared pointer, the function and the name,
            // and never touches `this`, so PeerNames can be destroyed while a lookup runs. The
            // slow lookup comes before the lock, so it holds up neither takeFound nor other
            // lookups.
            std::thread([pending = pending_, lookUp, name] {
                PeerLookup lookup = lookUp(name);
                const std::lock_guard lock(pending->mutex);
                pending->done.emplace_back(name, std::move(lookup));
            }).detach();
        }
    }
}

std::vector<std::uint32_t> PeerNames::takeFound() {
    std::vector<std::pair<std::string, PeerLookup>> done;
    {
        const std::lock_guard lock(pending_->mutex);
        // Takes the whole batch under the lock and works on it afterwards. addresses_ and notes_
        // are touched only on the caller's thread and need no lock.
        done = std::exchange(pending_->done, {});
    }
    std::vector<std::uint32_t> out;
    for (const auto& [name, lookup] : done) found(name, lookup, out);
    return out;
}

void PeerNames::found(const std::string& name, const PeerLookup& lookup,
                      std::vector<std::uint32_t>& out) {
    if (lookup.addresses.empty()) {
        notes_.push_back(leftOut(name, "cannot be found: " + lookup.error, netPeersVariable));
        return;
    }
    std::string at;
    for (const std::uint32_t ip : lookup.addresses) {
        at += (at.empty() ? "" : ", ") + ipText(ip);
        // Two names may lead to one address: both notes list it, but it is handed out once.
        if (addOnce(addresses_, ip)) out.push_back(ip);
    }
    if (!parseIpText(name))
        notes_.push_back("IPXSETUP: asking the peer " + shown(name) + " at " + at + ".");
}

}  // namespace adapters
