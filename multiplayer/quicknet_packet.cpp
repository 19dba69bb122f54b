#include "multiplayer/quicknet_packet.h"

#include "platform/list_input.h"

namespace multiplayer {

std::string formatQuickNetPacket(const QuickNetPacket& packet) {
    return platform::quotedRecord({packet.commandLine, packet.password});
}

QuickNetPacket parseQuickNetPacket(std::string_view content) {
    platform::ListInput in{std::string(content)};
    QuickNetPacket packet;
    packet.commandLine = in.field();
    packet.password = in.field();
    return packet;
}

void writeQuickNetPacket(const platform::DosFiles& files, std::string_view quickNetPath,
                         const QuickNetPacket& packet) {
    // The file is a message to other machines as well as the hand-over: it is
    // replaced whole, so a reader on another machine never sees half a record.
    files.replaceText(quickNetPath, formatQuickNetPacket(packet));
}

QuickNetPacket readQuickNetPacket(const platform::DosFiles& files, std::string_view quickNetPath) {
    return parseQuickNetPacket(files.readText(quickNetPath));
}

}  // namespace multiplayer
