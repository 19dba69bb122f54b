// Multiplayer coordination. This subsystem owns the QuickNet packet file (here),
// the check of command lines that arrive from outside (command_forms.h), the
// modem list (modem_list.h) and the modem link with the QuickModem exchange
// (modem_link.h, its pure pieces in modem_replies.h).
//
// The QuickNet packet file QUICKNET.DAT in the common directory: the one record
// that passes a game from FragDeck to GameHop, and from a QuickNet master to the
// machines that wait for it.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos_files.h"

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

// Creates or replaces the file at `quickNetPath` (atomically) with the packet.
void writeQuickNetPacket(const platform::DosFiles& files, std::string_view quickNetPath,
                         const QuickNetPacket& packet);
// Reads the packet at `quickNetPath`.
QuickNetPacket readQuickNetPacket(const platform::DosFiles& files, std::string_view quickNetPath);

}  // namespace multiplayer
