// The datagrams of the network election as they travel: one line of text,
//
//   FRAGDECK-NET 2 SERVING port=20001 token=<16 hex> seq=7 name=MASTER players=3
//       phase=gathering joined=<token>:MASTER,<token>:ALICE at=10.0.0.1,127.0.0.1
//       mac=<64 hex>
//
// the kind, then fields of the form key=value. Fields this version does not know
// are passed over (so later versions can add some), but covered by the MAC like
// the rest. With a game key the last field is mac=, an HMAC-SHA-256 under the key
// of everything before " mac="; without one there is no mac field. A player's
// JOIN says what it would play (game_identity.h: engine=, version=, iwad=,
// files=), and a server that calls its game off for a difference says it (why=).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game_adapters/game_identity.h"

namespace adapters {

// The game's secret, shared by the players of one game only: 128 bits.
using GameKey = std::array<unsigned char, 16>;
// 32 lowercase hex digits, as the hand-over gives it; nothing for any other text.
std::optional<GameKey> parseGameKey(std::string_view text);

// The tokens of the elections, here and on the serial line: random numbers other
// than 0, written as exactly 16 hex digits.
std::uint64_t randomToken();
std::string tokenText(std::uint64_t token);
std::optional<std::uint64_t> parseTokenText(std::string_view text);

enum class NetMessageKind { query, claim, serving, join };

// What a server says of its game.
enum class GamePhase {
    gathering,  // waiting for players; the engines are not started
    ready,      // the engine's server answers: start the engines and connect
    playing,    // the engines play
    full,       // the game has its players and the addressee is not one of them
    over,       // the server gave up or its game ended
    moved,      // the server gave way to another: ask again
};

// What a joining player says of itself.
enum class PlayerState { waiting, playing, left };

struct RosterEntry {
    std::uint64_t token = 0;
    std::string name;
    bool operator==(const RosterEntry&) const = default;
};

struct NetMessage {
    NetMessageKind kind = NetMessageKind::query;
    std::uint16_t gamePort = 0;
    std::uint64_t token = 0;  // the sender's: random, never 0, new for every run
    std::uint64_t seq = 0;    // the sender's count of its messages, so none is taken twice
    std::string name;         // the sender's player name (playerNameFrom), or empty
    // SERVING
    int players = 0;  // the players the game needs
    GamePhase phase = GamePhase::gathering;
    std::vector<RosterEntry> joined;  // the server first
    std::vector<std::uint32_t> at;    // the server's own addresses
    std::string why;                  // phase over: what differs between the players' games
    // JOIN
    std::uint64_t server = 0;  // the token of the server joined
    PlayerState state = PlayerState::waiting;
    GameIdentity game;  // what the player would play
    bool operator==(const NetMessage&) const = default;
};

// The largest datagram of the election. Messages stay inside one Ethernet frame
// but for a JOIN whose game loads more than a dozen add-on files, whose digests
// then travel in a datagram the network carries in fragments.
inline constexpr std::size_t maxNetMessageSize = 8192;
inline constexpr std::size_t maxPlayerName = 16;
inline constexpr std::size_t maxServerAddresses = 16;

// A player name as it may travel and be shown: upper case, letters, digits and
// "-_." only (anything else becomes "_"), at most 16 characters.
std::string playerNameFrom(std::string_view name);

// The key=value fields of a message, one blank between them: each key at most
// once, every value non-empty printable ASCII without blanks. Keys not asked for
// are passed over.
class MessageFields {
public:
    static std::optional<MessageFields> read(std::string_view text,
                                             std::initializer_list<std::string_view> keys);
    std::optional<std::string_view> operator[](std::string_view key) const;

private:
    std::vector<std::pair<std::string_view, std::optional<std::string_view>>> known_;
};

// The datagram of a message, with its MAC when there is a key.
std::string encodeNetMessage(const NetMessage& message, const std::optional<GameKey>& key);

// A message's text with its MAC under the key appended.
std::string withMac(std::string text, const GameKey& key);

// Whatever arrives on the election ports: a message only when it has exactly the
// form, the MAC under the key (and none without a key), the game port given, and
// a token other than 0. Anything else is a stranger's.
std::optional<NetMessage> readNetMessage(std::string_view datagram,
                                         const std::optional<GameKey>& key, std::uint16_t gamePort);

}  // namespace adapters
