#include "multiplayer/quicknet_packet.h"

#include <stdexcept>

#include "platform/failure.h"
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

PacketReading inspectQuickNetPacket(std::string_view content) {
    if (content.size() > maxPacketBytes) return {PacketState::tooLong, {}};
    PacketReading reading;
    try {
        reading.packet = parseQuickNetPacket(content);
    } catch (const platform::Failure& failure) {
        if (failure.number != platform::inputPastEndOfFile) throw;
        return {PacketState::fewerThanTwo, {}};
    }
    // Every writer of the packet ends its line; a file without the end may still
    // be growing on another machine.
    reading.state = content.ends_with('\n') ? PacketState::complete : PacketState::unended;
    return reading;
}

void writeQuickNetPacket(const platform::DosFiles& files, std::string_view quickNetPath,
                         const QuickNetPacket& packet) {
    // The file is a message to other machines as well as the hand-over: it is
    // replaced whole, so a reader on another machine never sees half a record.
    files.replaceText(quickNetPath, formatQuickNetPacket(packet));
}

PacketReading readQuickNetPacket(const platform::DosFiles& files, std::string_view quickNetPath) {
    // Anyone on the network can put a file there; one byte past the limit tells
    // a damaged packet without reading the rest.
    return inspectQuickNetPacket(files.readPrefix(quickNetPath, maxPacketBytes + 1));
}

void withdrawQuickNetPacket(const platform::DosFiles& files, std::string_view quickNetPath) {
    try {
        if (files.exists(quickNetPath)) files.remove(quickNetPath);
    } catch (const platform::Failure&) {
        // The failure being handled is the caller's.
    }
}

void handOverToGameHop(const platform::DosFiles& files, platform::Processes& processes,
                       std::string_view quickNetPath, const QuickNetPacket& packet,
                       std::string_view programSpelling, OnChainFailure onFailure) {
    writeQuickNetPacket(files, quickNetPath, packet);
    try {
        processes.chainTo(programSpelling);
    } catch (const platform::Failure&) {
        if (onFailure == OnChainFailure::removePacket) withdrawQuickNetPacket(files, quickNetPath);
        throw;
    }
    throw std::logic_error("chainTo returned");
}

}  // namespace multiplayer
