#include "game_adapters/lan_search.h"

#include <algorithm>
#include <utility>

namespace adapters {

namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// A name from the environment as it may be shown on the terminal.
std::string shown(std::string_view name) {
    std::string out;
    for (const char c : name.substr(0, 32)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_' || c == '@';
        out += plain ? c : '?';
    }
    return out;
}

void addOnce(std::vector<std::uint32_t>& list, std::uint32_t ip) {
    if (std::find(list.begin(), list.end(), ip) == list.end()) list.push_back(ip);
}

}  // namespace

LanSearch::LanSearch(std::optional<std::string_view> wanted) {
    if (!wanted || trimmed(*wanted).empty()) return;
    names_.emplace();
    std::string_view rest = *wanted;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string_view name = trimmed(rest.substr(0, comma));
        if (!name.empty()) names_->emplace_back(name);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
}

bool LanSearch::chosen(const NetInterface& n) const {
    if (!names_) return n.up;
    return std::find(names_->begin(), names_->end(), n.name) != names_->end();
}

void LanSearch::note(const std::string& name, const std::string& why) {
    if (told_.insert(name).second)
        notes_.push_back("IPXSETUP: " + shown(name) + " " + why + " (" +
                         std::string(netInterfacesVariable) + "); the search leaves it out.");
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
    for (const NetInterface& n : interfaces)
        if (n.up && n.address && !n.loopback && chosen(n)) addOnce(out, *n.address);
    addOnce(out, loopbackIp);
    for (const NetInterface& n : interfaces)
        if (n.up && n.address) addOnce(out, *n.address);
    if (out.size() > most) out.resize(most);
    return out;
}

}  // namespace adapters
