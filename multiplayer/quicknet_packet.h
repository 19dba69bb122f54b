// Multiplayer coordination. This subsystem owns the QuickNet packet file (here),
// the check of command lines that arrive from outside (command_forms.h), the
// modem list (modem_list.h) and the modem link with the QuickModem exchange
// (modem_link.h, its pure pieces in modem_replies.h).
//
// The QuickNet packet file QUICKNET.DAT in the common directory: the one record
// that passes a game from FragDeck to GameHop, and from a QuickNet master to the
// machines that wait for it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/dos_files.h"
#include "platform/processes.h"

namespace multiplayer {

struct QuickNetPacket {
    std::string commandLine;
    std::string password;
    bool operator==(const QuickNetPacket&) const = default;
};

// The file's one line: both fields quoted, a comma between, CR LF.
std::string formatQuickNetPacket(const QuickNetPacket& packet);
// Two fields with list-input rules; failure 62 when fewer.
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

// Creates or replaces the file at `quickNetPath` (atomically) with the packet.
void writeQuickNetPacket(const platform::DosFiles& files, std::string_view quickNetPath,
                         const QuickNetPacket& packet);
// Reads the packet at `quickNetPath`, at most maxPacketBytes + 1 of it; failure 53
// when the file is missing.
PacketReading readQuickNetPacket(const platform::DosFiles& files, std::string_view quickNetPath);

// Removes the packet of a game that is not going to start, if it can; a packet
// that cannot be removed is deleted by the next start of any FragDeck.
void withdrawQuickNetPacket(const platform::DosFiles& files, std::string_view quickNetPath);

// What a failed chain leaves in the common directory.
enum class OnChainFailure {
    removePacket,  // our own game: no waiting player may pick up a game that never starts
    keepPacket,    // a QuickNet master's packet, still good for the other players
};

// Writes the packet to QUICKNET.DAT at `quickNetPath` and chains to GameHop (the
// spelling of its name is the caller's). Never returns; a chain that fails
// (GameHop missing, failure 53) is passed on after the packet is dealt with.
[[noreturn]] void handOverToGameHop(const platform::DosFiles& files, platform::Processes& processes,
                                    std::string_view quickNetPath, const QuickNetPacket& packet,
                                    std::string_view programSpelling,
                                    OnChainFailure onFailure = OnChainFailure::removePacket);

}  // namespace multiplayer
