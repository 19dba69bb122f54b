#include "game_adapters/net_election.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "game_adapters/dos_switches.h"

namespace adapters {

namespace {

constexpr std::string_view magic = "FRAGDECK-NET 1 ";
constexpr int firstGamePort = 20000;
constexpr int portCount = 6000;

std::string_view kindName(NetMessageKind kind) {
    switch (kind) {
        case NetMessageKind::query:
            return "QUERY";
        case NetMessageKind::claim:
            return "CLAIM";
        case NetMessageKind::serving:
            return "SERVING";
    }
    return "";
}

// Reads an unsigned number of exactly the text given, in the base given.
template <typename T>
std::optional<T> exactNumber(std::string_view text, int base) {
    T value{};
    if (text.empty() || text[0] == '+' || text[0] == '-') return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::uint64_t randomToken() {
    std::random_device device;
    std::uint64_t token = 0;
    while (token == 0) token = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    return token;
}

std::string tokenText(std::uint64_t token) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(token));
    return text;
}

std::optional<std::uint64_t> parseTokenText(std::string_view text) {
    if (text.size() != 16) return std::nullopt;
    return exactNumber<std::uint64_t>(text, 16);
}

NetPorts netPortsFor(std::string_view socketText) {
    long long socket = wholeNumber(socketText).value_or(0);
    if (socket < 0) socket = -socket;
    const auto game = static_cast<std::uint16_t>(firstGamePort + socket % portCount);
    return {game, static_cast<std::uint16_t>(game + portCount)};
}

std::string encodeNetMessage(const NetMessage& m) {
    std::string text =
        std::string(magic) + std::string(kindName(m.kind)) + " " + std::to_string(m.gamePort);
    if (m.kind != NetMessageKind::query) text += " " + tokenText(m.token);
    return text;
}

std::optional<NetMessage> parseNetMessage(std::string_view datagram) {
    if (datagram.size() > 64 || !datagram.starts_with(magic)) return std::nullopt;
    datagram.remove_prefix(magic.size());
    NetMessage m;
    const auto space = datagram.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const std::string_view kind = datagram.substr(0, space);
    if (kind == "QUERY") {
        m.kind = NetMessageKind::query;
    } else if (kind == "CLAIM") {
        m.kind = NetMessageKind::claim;
    } else if (kind == "SERVING") {
        m.kind = NetMessageKind::serving;
    } else {
        return std::nullopt;
    }
    datagram.remove_prefix(space + 1);
    const auto portEnd = datagram.find(' ');
    const auto port = exactNumber<std::uint16_t>(datagram.substr(0, portEnd), 10);
    if (!port || *port == 0) return std::nullopt;
    m.gamePort = *port;
    if (m.kind == NetMessageKind::query) {
        if (portEnd != std::string_view::npos) return std::nullopt;
        return m;
    }
    if (portEnd == std::string_view::npos) return std::nullopt;
    const auto value = parseTokenText(datagram.substr(portEnd + 1));
    if (!value) return std::nullopt;
    m.token = *value;
    return m;
}

}  // namespace adapters
