// Multiplayer coordination. This subsystem owns the QuickNet packet file (here),
// the hand-over of every game to GameHop (hand_over.h), the check of command
// lines that arrive from outside (command_forms.h), the modem list
// (modem_list.h) and the modem link with the QuickModem exchange (modem_link.h,
// its pure pieces in modem_replies.h).
//
// The QuickNet packet file QUICKNET.DAT in the common directory: the record that
// passes a game from a QuickNet master to the machines that wait for it, and
// that a GameHop started by hand reads (hand_over.h hands a game to GameHop).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_files.h"
#include "platform/random_bytes.h"

namespace multiplayer {

struct QuickNetPacket {
    std::string commandLine;
    std::string password;
    // The game key of a network game that other players join from the packet;
    // empty for every other game (single play, modem games, demos).
    std::string gameKey{};
    bool operator==(const QuickNetPacket&) const = default;
};

// A game key: 128 random bits as 32 lowercase hex digits. Every player's
// IPXSETUP gets it, so that only the players of this game take part in the
// election of its server.
inline constexpr std::size_t gameKeyBytes = 16;
std::string makeGameKey(platform::RandomBytes& random);
bool isGameKey(std::string_view text);

// The file's one line: the fields quoted, commas between, CR LF. The key is a
// third field, after the two that every reader of the packet takes; a packet
// without a key has the two alone.
std::string formatQuickNetPacket(const QuickNetPacket& packet);
// Two fields with list-input rules, and a third on the same line as the key;
// failure 62 when fewer than two.
QuickNetPacket parseQuickNetPacket(std::string_view content);

// A packet is one short line: the longest command FragDeck builds, with 99 add-on
// names, is well under this. A longer file is damaged, and is never read whole.
inline constexpr std::size_t maxPacketBytes = 64 * 1024;

// What the one reader of QUICKNET.DAT found.
enum class PacketState {
    complete,      // two fields on a line that has its line end
    unended,       // two fields, but no line end yet: perhaps still being written
    fewerThanTwo,  // fewer than two fields (an empty file, or half of one)
    tooLong,       // longer than maxPacketBytes
};
struct PacketReading {
    PacketState state = PacketState::fewerThanTwo;
    QuickNetPacket packet;  // meaningful for complete and unended
};

// The state and fields of a packet file's content (at most maxPacketBytes + 1 of it).
PacketReading inspectQuickNetPacket(std::string_view content);

// Why a packet read from the common directory, where anyone on the network can
// write, is not run, in words for "Refused: ..." of at most `width` characters;
// none when it may be. Only the QuickNet send's network command passes, with
// add-on files this machine has, and a game key of our form if any.
std::optional<std::string> refusalOf(const platform::DosFiles& files, const QuickNetPacket& packet,
                                     std::size_t width);

// Creates or replaces the file at `quickNetPath` (atomically) with the packet.
void writeQuickNetPacket(const platform::DosFiles& files, std::string_view quickNetPath,
                         const QuickNetPacket& packet);
// Reads the packet at `quickNetPath`, at most maxPacketBytes + 1 of it; failure 53
// when the file is missing.
PacketReading readQuickNetPacket(const platform::DosFiles& files, std::string_view quickNetPath);

// Removes the packet of a game that is not going to start, if it can; a packet
// that cannot be removed is deleted by the next start of any FragDeck.
void withdrawQuickNetPacket(const platform::DosFiles& files, std::string_view quickNetPath);

}  // namespace multiplayer
