/*
 * Passes a game command and its key from one program to the next through the environment, with a
 * packet file written beside it. The sender fills the variables when it chains, the receiver
 * removes them on reading, and the key is then set again only for an IPXSETUP command.
 */
#include "multiplayer/hand_over.h"

#include "platform/failure.h"

namespace multiplayer {

std::optional<HandedGame> takeHandedGame(platform::Environment& env) {
    std::optional<std::string> command = env.take(handedCommandVariable);
    // Taken before the command is checked, so the key leaves the environment even when no command
    // came with it.
    std::optional<std::string> key = env.take(handedKeyVariable);
    // A key from the environment GameHop was started with is no key of this game.
    env.take(gameKeyVariable);
    if (!command || command->empty()) return std::nullopt;
    HandedGame handed{std::move(*command), {}};
    // A malformed key is dropped and the game goes on with an empty one.
    if (key && isGameKey(*key)) handed.gameKey = std::move(*key);
    return handed;
}

platform::EnvironmentValues gameEnvironment(std::string_view commandLine,
                                            std::string_view gameKey) {
    if (!commandLine.starts_with("IPXSETUP ") || !isGameKey(gameKey)) return {};
    return {{std::string(gameKeyVariable), std::string(gameKey)}};
}

void handOverToGameHop(const platform::DosFiles& files, platform::Processes& processes,
                       std::string_view quickNetPath, const QuickNetPacket& packet,
                       std::string_view programSpelling, OnChainFailure onFailure) {
    writeQuickNetPacket(files, quickNetPath, packet);
    platform::EnvironmentValues handed{{std::string(handedCommandVariable), packet.commandLine}};
    if (!packet.gameKey.empty()) handed.emplace_back(handedKeyVariable, packet.gameKey);
    try {
        // Success does not come back here, so the packet has to be written beforehand.
        processes.chainTo(programSpelling, handed);
    } catch (const platform::Failure&) {
        if (onFailure == OnChainFailure::removePacket) withdrawQuickNetPacket(files, quickNetPath);
        throw;
    }
}

}  // namespace multiplayer
