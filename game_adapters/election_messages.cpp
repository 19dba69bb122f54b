/*
 * Writes election messages as single lines of text and reads them back, refusing whatever does not
 * fit the form. encodeNetMessage builds the line and withMac signs it; readNetMessage goes the
 * other way, checking size and prefix, then the MAC, and only then letting readBody parse the
 * fields. MessageFields splits the key=value text into views, and small strict parsers turn those
 * into numbers, tokens, names and enumerators. One failed field makes the whole message nothing,
 * so callers never see a half-filled one.
 */
#include "game_adapters/election_messages.h"

#include <sodium.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <random>
#include <utility>

#include "game_adapters/udp_socket.h"

namespace adapters {

namespace {

constexpr std::string_view magic = "FRAGDECK-NET 2 ";
constexpr std::string_view macField = " mac=";
// Two hex digits for each of the 32 bytes of an HMAC-SHA-256, so 64 characters.
constexpr std::size_t macHexSize = 2 * crypto_auth_hmacsha256_BYTES;
constexpr int maxPlayers = 8;

using Mac = std::array<unsigned char, crypto_auth_hmacsha256_BYTES>;

Mac macOf(std::string_view text, const GameKey& key) {
    // A static local runs sodium_init once, on the first call, even when several threads arrive
    // together.
    static const bool ready = sodium_init() >= 0;
    (void)ready;  // HMAC needs no more than the library loaded
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, key.data(), key.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(text.data()),
                                  text.size());
    Mac mac;
    crypto_auth_hmacsha256_final(&state, mac.data());
    return mac;
}

// The bytes of exactly 2n lowercase hex digits.
template <std::size_t n>
std::optional<std::array<unsigned char, n>> hexBytes(std::string_view text) {
    if (text.size() != 2 * n || !isLowerHex(text)) return std::nullopt;
    std::array<unsigned char, n> out{};
    std::size_t length = 0;
    // The length is compared as well, so the array is returned only when all n bytes were filled.
    if (sodium_hex2bin(out.data(), n, text.data(), text.size(), nullptr, &length, nullptr) != 0 ||
        length != n)
        return std::nullopt;
    return out;
}

std::optional<std::uint64_t> decimal(std::string_view text) {
    std::uint64_t value = 0;
    // Nineteen digits always fit into 64 bits, so no accepted text can overflow. Leading zeros are
    // refused, which leaves each number one spelling: "0" and "7" pass, "07" does not.
    if (text.empty() || text.size() > 19 || (text.size() > 1 && text[0] == '0'))
        return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::uint64_t> nonZeroToken(std::string_view text) {
    // The lower-case test is needed here because parseTokenText alone also takes A to F. Zero is
    // refused since it marks a token that was never set.
    const auto token = isLowerHex(text) ? parseTokenText(text) : std::nullopt;
    return token && *token != 0 ? token : std::nullopt;
}

bool isNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
}

bool isName(std::string_view text) {
    return !text.empty() && text.size() <= maxPlayerName &&
           std::all_of(text.begin(), text.end(), isNameChar);
}

// The position in these tables is the enumerator's value, for writing as well as reading. A new
// enumerator must be added at the same place in both the enum and its table.
constexpr std::array<std::string_view, 4> kindNames{"QUERY", "CLAIM", "SERVING", "JOIN"};
constexpr std::array<std::string_view, 6> phaseNames{"gathering", "ready", "playing",
                                                     "full",      "over",  "moved"};
constexpr std::array<std::string_view, 3> stateNames{"waiting", "playing", "left"};

template <typename E, std::size_t n>
std::optional<E> named(const std::array<std::string_view, n>& names, std::string_view word) {
    const auto it = std::find(names.begin(), names.end(), word);
    if (it == names.end()) return std::nullopt;
    return static_cast<E>(it - names.begin());
}

// Reads "<token>:<name>". The name may be empty, as a player without one is written with nothing
// after the colon; the colon itself may not be left out.
std::optional<RosterEntry> rosterEntry(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto token = nonZeroToken(text.substr(0, colon));
    const std::string_view name = text.substr(colon + 1);
    if (!token || !(name.empty() || isName(name))) return std::nullopt;
    return RosterEntry{*token, std::string(name)};
}

std::optional<NetMessage> readBody(std::string_view body, std::uint16_t gamePort) {
    const auto space = body.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const auto kind = named<NetMessageKind>(kindNames, body.substr(0, space));
    if (!kind) return std::nullopt;
    body.remove_prefix(space + 1);
    // Every key the reader uses has to be listed, or its lookup comes back empty. Listing mac as
    // well makes a repeated mac field fail as a duplicate.
    const auto read = MessageFields::read(
        body, {"port", "token", "seq", "name", "players", "phase", "joined", "at", "why", "server",
               "state", "engine", "version", "iwad", "files", "mac"});
    if (!read) return std::nullopt;
    const MessageFields& fields = *read;
    NetMessage m;
    m.kind = *kind;
    const auto port = decimal(fields["port"].value_or(""));
    const auto token = nonZeroToken(fields["token"].value_or(""));
    const auto seq = decimal(fields["seq"].value_or(""));
    // The port is compared at full 64-bit width, so 85537 is not mistaken for 20001. A missing
    // field was read as "", which decimal and nonZeroToken refuse, making port, token and seq
    // compulsory.
    if (!port || *port != gamePort || !token || !seq) return std::nullopt;
    m.gamePort = gamePort;
    m.token = *token;
    m.seq = *seq;
    // The name may be left out, but one that is present must have the form playerNameFrom
    // produces.
    if (const auto name = fields["name"]) {
        if (!isName(*name)) return std::nullopt;
        m.name = *name;
    }
    // Only SERVING and JOIN have fields of their own. QUERY and CLAIM are complete at this point,
    // and such fields in them are ignored.
    if (m.kind == NetMessageKind::serving) {
        const auto players = decimal(fields["players"].value_or(""));
        const auto phase = named<GamePhase>(phaseNames, fields["phase"].value_or(""));
        auto joined = listOf<RosterEntry>(fields["joined"].value_or(""), maxPlayers, rosterEntry);
        auto at = listOf<std::uint32_t>(fields["at"].value_or(""), maxServerAddresses, parseIpText);
        // The range is tested before the cast to int below, so a huge count cannot turn into a
        // small or negative one.
        if (!players || *players < 1 || *players > maxPlayers || !phase || !joined || !at)
            return std::nullopt;
        m.players = static_cast<int>(*players);
        m.phase = *phase;
        m.joined = std::move(*joined);
        m.at = std::move(*at);
        if (const auto why = fields["why"]) {
            auto line = whyFromField(*why);
            if (!line) return std::nullopt;
            m.why = std::move(*line);
        }
    } else if (m.kind == NetMessageKind::join) {
        const auto server = nonZeroToken(fields["server"].value_or(""));
        const auto state = named<PlayerState>(stateNames, fields["state"].value_or(""));
        auto game = identityFrom([&](std::string_view key) { return fields[key]; });
        if (!server || !state || !game) return std::nullopt;
        m.server = *server;
        m.state = *state;
        m.game = std::move(*game);
    }
    return m;
}

}  // namespace

// The result holds views into the text, so the text must outlive it.
std::optional<MessageFields> MessageFields::read(std::string_view text,
                                                 std::initializer_list<std::string_view> keys) {
    MessageFields fields;
    // Each requested key starts without a value, which is how a second occurrence is noticed
    // later.
    for (const std::string_view key : keys) fields.known_.emplace_back(key, std::nullopt);
    while (true) {
        const auto end = text.find(' ');
        const std::string_view field = text.substr(0, end);
        const auto equals = field.find('=');
        // A field needs a key and an equals sign. Two blanks in a row, a blank at the end or an
        // empty text yield an empty field and fail here.
        if (equals == 0 || equals == std::string_view::npos) return std::nullopt;
        const std::string_view key = field.substr(0, equals), value = field.substr(equals + 1);
        // Values are checked before the key is looked up, so an unknown field must be well formed
        // too. Bytes above 127 fail whether char is signed or not.
        if (value.empty() ||
            !std::all_of(value.begin(), value.end(), [](char c) { return c > ' ' && c < 127; }))
            return std::nullopt;
        for (auto& [k, v] : fields.known_) {
            if (k != key) continue;
            if (v) return std::nullopt;
            v = value;
        }
        if (end == std::string_view::npos) return fields;
        text.remove_prefix(end + 1);
    }
}

// Nothing comes back both for a field the message lacks and for a key that read was not asked
// about.
std::optional<std::string_view> MessageFields::operator[](std::string_view key) const {
    for (const auto& [k, v] : known_)
        if (k == key) return v;
    return std::nullopt;
}

std::uint64_t randomToken() {
    std::random_device device;
    // Two 32-bit draws fill the upper and lower half; the loop draws again in the rare case that
    // both are 0.
    std::uint64_t token = 0;
    while (token == 0) token = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    return token;
}

std::string tokenText(std::uint64_t token) {
    // Sixteen digits and the terminator. Small values are padded with zeros, 255 becoming
    // 00000000000000ff, because parseTokenText insists on exactly 16 characters.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(token));
    return text;
}

std::optional<std::uint64_t> parseTokenText(std::string_view text) {
    std::uint64_t value = 0;
    if (text.size() != 16 || text[0] == '+' || text[0] == '-') return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // from_chars knows no "0x" prefix and stops at the first character that is no hex digit, so
    // the end must be reached as well.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<GameKey> parseGameKey(std::string_view text) {
    return hexBytes<std::tuple_size_v<GameKey>>(text);
}

// Works byte by byte after cutting to maxPlayerName: "Ann B" becomes "ANN_B", and a letter of
// several UTF-8 bytes becomes several underscores. An empty name stays empty.
std::string playerNameFrom(std::string_view name) {
    std::string out;
    for (const char c : name.substr(0, maxPlayerName)) {
        const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        out += isNameChar(upper) ? upper : '_';
    }
    return out;
}

std::string encodeNetMessage(const NetMessage& m, const std::optional<GameKey>& key) {
    std::string text = std::string(magic) + std::string(kindNames[static_cast<int>(m.kind)]) +
                       " port=" + std::to_string(m.gamePort) + " token=" + tokenText(m.token) +
                       " seq=" + std::to_string(m.seq);
    // An empty name or reason is left out altogether, because MessageFields::read refuses a field
    // without a value. For the same reason a SERVING message needs at least one entry in joined
    // and one in at.
    if (!m.name.empty()) text += " name=" + m.name;
    if (m.kind == NetMessageKind::serving) {
        text += " players=" + std::to_string(m.players) +
                " phase=" + std::string(phaseNames[static_cast<int>(m.phase)]) + " joined=";
        for (std::size_t i = 0; i < m.joined.size(); ++i)
            text += (i ? "," : "") + tokenText(m.joined[i].token) + ":" + m.joined[i].name;
        text += " at=";
        for (std::size_t i = 0; i < m.at.size(); ++i) text += (i ? "," : "") + ipText(m.at[i]);
        if (!m.why.empty()) text += " why=" + whyField(m.why);
    } else if (m.kind == NetMessageKind::join) {
        text += " server=" + tokenText(m.server) +
                " state=" + std::string(stateNames[static_cast<int>(m.state)]) + " " +
                identityFields(m.game);
    }
    // Signing comes last, since the MAC covers all the text before it; a field added afterwards
    // would make the reader refuse the message.
    return key ? withMac(std::move(text), *key) : text;
}

std::string withMac(std::string text, const GameKey& key) {
    const Mac mac = macOf(text, key);
    // The extra character is for the terminating zero that sodium_bin2hex writes.
    char hex[macHexSize + 1];
    sodium_bin2hex(hex, sizeof hex, mac.data(), mac.size());
    return text + std::string(macField) + hex;
}

std::optional<NetMessage> readNetMessage(std::string_view datagram,
                                         const std::optional<GameKey>& key,
                                         std::uint16_t gamePort) {
    if (datagram.size() > maxNetMessageSize || !datagram.starts_with(magic)) return std::nullopt;
    std::string_view signedPart = datagram;
    // The MAC field is found by counting back from the end, as its size is fixed: 5 characters of
    // " mac=" and 64 digits. In a datagram of 200 bytes it must start at 131. The length test
    // before the subtraction keeps it from wrapping around.
    if (key) {
        // The MAC is checked before anything else of the message is believed.
        if (datagram.size() < macField.size() + macHexSize) return std::nullopt;
        const std::size_t at = datagram.size() - macHexSize - macField.size();
        if (datagram.substr(at, macField.size()) != macField) return std::nullopt;
        const auto mac =
            hexBytes<crypto_auth_hmacsha256_BYTES>(datagram.substr(at + macField.size()));
        signedPart = datagram.substr(0, at);
        // The MAC is calculated over everything before the field, the "FRAGDECK-NET 2 " prefix
        // included, just as withMac did. crypto_verify_32 compares in constant time, so the timing
        // does not show how many bytes agreed.
        if (!mac || crypto_verify_32(mac->data(), macOf(signedPart, *key).data()) != 0)
            return std::nullopt;
    }
    // From here on both cases take the same path. Without a key nothing was cut off, so a signed
    // message still carries its mac field and is refused below.
    signedPart.remove_prefix(magic.size());
    auto m = readBody(signedPart, gamePort);
    // A mac field left in the body is another game's, or one signed twice.
    if (m && signedPart.find(macField) != std::string_view::npos) return std::nullopt;
    return m;
}

}  // namespace adapters
