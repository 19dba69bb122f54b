// The hand-over of a game from FragDeck to GameHop. FragDeck writes the packet
// to QUICKNET.DAT for the other players (and for a GameHop started by hand) and
// hands the command, with the game key if any, to the GameHop it chains to in
// that program's environment: a file in the common directory could be swapped
// by another player between the write and GameHop's read, the environment of
// one process cannot. GameHop gives the key to IPXSETUP alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "multiplayer/quicknet_packet.h"
#include "platform/dos_files.h"
#include "platform/environment.h"
#include "platform/processes.h"

namespace multiplayer {

// Where the values travel: FragDeck to GameHop, and GameHop to IPXSETUP.
inline constexpr std::string_view handedCommandVariable = "FRAGDECK_HANDED_COMMAND";
inline constexpr std::string_view handedKeyVariable = "FRAGDECK_HANDED_KEY";
inline constexpr std::string_view gameKeyVariable = "FRAGDECK_GAME_KEY";

// What a FragDeck handed to the GameHop it chained to: the command it built or
// checked, and the game key (empty when the game has none).
struct HandedGame {
    std::string commandLine;
    std::string gameKey;
    bool operator==(const HandedGame&) const = default;
};

// Takes the handed game, and any game key, out of this program's environment,
// so that nothing it runs or chains to gets them; none when no command was
// handed. Each program calls it first thing.
std::optional<HandedGame> takeHandedGame(platform::Environment& env);

// What the game's program gets in its environment: the key for IPXSETUP's
// election, nothing for any other program or without a key.
platform::EnvironmentValues gameEnvironment(std::string_view commandLine, std::string_view gameKey);

// What a failed chain leaves in the common directory.
enum class OnChainFailure {
    removePacket,  // our own game: no waiting player may pick up a game that never starts
    keepPacket,    // a QuickNet master's packet, still good for the other players
};

// Writes the packet to QUICKNET.DAT at `quickNetPath` and chains to GameHop (the
// spelling of its name is the caller's), handing it the packet's command and
// key. Never returns; a chain that fails (GameHop missing, failure 53) is passed
// on after the packet is dealt with.
[[noreturn]] void handOverToGameHop(const platform::DosFiles& files, platform::Processes& processes,
                                    std::string_view quickNetPath, const QuickNetPacket& packet,
                                    std::string_view programSpelling,
                                    OnChainFailure onFailure = OnChainFailure::removePacket);

}  // namespace multiplayer
