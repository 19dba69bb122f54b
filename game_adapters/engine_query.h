// The engine's own question to a server (chocolate-doom's query packet, as its
// server browser sends it) and the answer: whether the engine's server is up,
// how many players have connected, and whether the game has begun. Pure: the
// datagram out, the datagram in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace adapters {

struct EngineServerState {
    int players = 0;  // connected, the server's own player among them
    int maxPlayers = 0;
    bool started = false;  // launched or playing
};

std::string engineQuery();
// Nothing for anything but an answer to the query.
std::optional<EngineServerState> parseEngineAnswer(std::string_view datagram);

}  // namespace adapters
