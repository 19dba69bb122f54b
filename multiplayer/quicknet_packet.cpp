#include "multiplayer/quicknet_packet.h"

#include <array>
#include <cstdint>

#include "multiplayer/command_forms.h"
#include "platform/failure.h"
#include "platform/list_input.h"

namespace multiplayer {

namespace {
constexpr std::string_view hexDigits = "0123456789abcdef";
}  // namespace

std::string makeGameKey(platform::RandomBytes& random) {
    std::array<std::uint8_t, gameKeyBytes> bytes{};
    random.fill(bytes);
    std::string key;
    for (const std::uint8_t b : bytes) {
        key += hexDigits[b >> 4];
        key += hexDigits[b & 0xf];
    }
    return key;
}

bool isGameKey(std::string_view text) {
    return text.size() == 2 * gameKeyBytes &&
           text.find_first_not_of(hexDigits) == std::string_view::npos;
}

std::string formatQuickNetPacket(const QuickNetPacket& packet) {
    if (packet.gameKey.empty())
        return platform::quotedRecord({packet.commandLine, packet.password});
    return platform::quotedRecord({packet.commandLine, packet.password, packet.gameKey});
}

QuickNetPacket parseQuickNetPacket(std::string_view content) {
    platform::ListInput in{std::string(content)};
    QuickNetPacket packet;
    packet.commandLine = in.field();
    packet.password = in.field();
    // A field on a later line is another record's, which no writer of ours makes.
    if (in.fieldFollows()) packet.gameKey = in.field();
    return packet;
}

std::optional<std::string> refusalOf(const platform::DosFiles& files, const QuickNetPacket& packet,
                                     std::size_t width) {
    if (!isQuickNetCommand(packet.commandLine)) return "not one of the game's network commands";
    for (const std::string& name : addOnFileNames(packet.commandLine)) {
        if (files.exists(name)) continue;
        const std::string named = "add-on file " + name + " not found here";
        return named.size() <= width ? named : "an add-on file is not in the game directory";
    }
    if (!packet.gameKey.empty() && !isGameKey(packet.gameKey)) return "the game key is damaged";
    return std::nullopt;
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
        files.removeIfPresent(quickNetPath);
    } catch (const platform::Failure&) {
        // The failure being handled is the caller's.
    }
}

}  // namespace multiplayer
