// The network game without addresses: every machine gets the same IPXSETUP line,
// exactly one becomes the engine's server and the others connect to it.
//
// The rule. The socket number of the line gives two UDP ports, the same on every
// machine: the game port the server listens on and an election port. A machine
// first asks for a server of that game (on loopback and by LAN broadcast) for about
// a second. A SERVING answer makes it a client of the machine that sent it. With no
// answer it claims the game by binding the election port (one claimant per
// machine) and announces its claim with a random token for a settling time;
// between claimants on different machines the lower token wins and the other goes
// back to asking. A claimant that settles unopposed starts the engine's server
// and answers every later question with SERVING until its game ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace adapters {

struct NetPorts {
    std::uint16_t game = 0;
    std::uint16_t election = 0;
};

// The ports for a socket number as FragDeck wrote it: game ports 20000 to 25999,
// election ports 6000 above, both below the system's range for outgoing ports.
// The nearest whole number, without its sign, picks one of the 6000; a text that is
// no number counts as 0.
NetPorts netPortsFor(std::string_view socketText);

enum class NetMessageKind { query, claim, serving };

struct NetMessage {
    NetMessageKind kind = NetMessageKind::query;
    std::uint16_t gamePort = 0;
    std::uint64_t token = 0;  // the sender's (none in a query)
};

// One datagram of the election: "FRAGDECK-NET 1 QUERY 20001", "... CLAIM 20001 <16
// hex digits>", "... SERVING 20001 <16 hex digits>".
std::string encodeNetMessage(const NetMessage& message);
// Whatever arrives from the LAN: only a datagram exactly of those forms counts.
std::optional<NetMessage> parseNetMessage(std::string_view datagram);

// The tokens of the elections, here and on the serial line: random numbers other
// than 0, written as exactly 16 hex digits.
std::uint64_t randomToken();
std::string tokenText(std::uint64_t token);
std::optional<std::uint64_t> parseTokenText(std::string_view text);

// Between two claimants the lower token serves.
inline bool claimYieldsTo(std::uint64_t mine, std::uint64_t theirs) {
    return theirs < mine;
}

}  // namespace adapters
