// The pure pieces of the modem link: which reply an initialisation line
// carries, the receive buffer of the QuickModem screens, and the game
// parameters an answering machine takes out of it and checks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace multiplayer {

// The identification line a calling FragDeck sends first.
inline constexpr std::string_view identificationLine = "--!FRDKINIT!--";

// What one reply line to the init string says: "ERROR" wins over "OK".
enum class InitReply { other, ok, error };
InitReply initReply(std::string_view line);

// What arrived from the line and has not been acted on yet. Bounded: a peer
// that sends without end cannot make it grow; past the bound the newest bytes stay.
class ReceiveBuffer {
public:
    static constexpr std::size_t limit = 4096;

    void assign(std::string_view text);
    void append(std::string_view bytes);
    bool contains(std::string_view text) const { return text_.find(text) != std::string::npos; }
    // Empties the buffer after a recognised message: all up to the end of the
    // line that holds `text` goes, with the line ends after it, or everything
    // while that line has not ended. What arrived after that line stays, so a
    // message that came in the same piece is still seen.
    void consumeThrough(std::string_view text);
    void clear() { text_.clear(); }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// The game parameters once their byte 0 has arrived: everything in front of the
// first byte 0; none before.
std::optional<std::string> receivedParameters(const ReceiveBuffer& buffer);

// The parameters with blanks and line ends trimmed from both ends, when they are
// the serial game form FragDeck sends (command_forms.h); none for anything else.
std::optional<std::string> checkedParameters(std::string_view parameters);

}  // namespace multiplayer
