#include "game_adapters/engine_query.h"

namespace adapters {

namespace {

// Packet types are 16 bits, big-endian: 13 the query, 14 its answer.
constexpr char queryType = 13;
constexpr char answerType = 14;
// The answer: type, the version text ended by NUL, then the server's state (0
// waiting for the launch), the players connected and the most it takes, one byte each.
constexpr unsigned char waitingForLaunch = 0;

}  // namespace

std::string engineQuery() {
    return std::string{'\0', queryType};
}

std::optional<EngineServerState> parseEngineAnswer(std::string_view d) {
    if (d.size() < 2 || d[0] != '\0' || d[1] != answerType) return std::nullopt;
    const auto end = d.find('\0', 2);
    if (end == std::string_view::npos || d.size() < end + 4) return std::nullopt;
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(d[at]); };
    return EngineServerState{byte(end + 2), byte(end + 3), byte(end + 1) != waitingForLaunch};
}

}  // namespace adapters
