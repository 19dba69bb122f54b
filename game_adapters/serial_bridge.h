// The serial game's link, pure: the engine's UDP datagrams carried whole over a
// byte stream (a null-modem cable, a modem call), and the small handshake by which
// two machines that run the same SERSETUP line agree which of them serves. Bytes
// in, frames and messages out; the line and the sockets are sersetup_adapter.cpp's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game_adapters/game_identity.h"

namespace adapters {

// A frame on the line: FLAG, the body, FLAG. The body is a kind byte, the payload
// and a CRC-32 (little-endian) of kind and payload. FLAG and ESCAPE inside the
// body, XON and XOFF (which a modem with software flow control would eat), and
// CR and LF go as ESCAPE followed by the byte XOR 0x20. Every flag starts a new
// frame, so the decoder finds its feet after garbage at once; a frame whose check
// fails is dropped, and the engine resends what was lost. A frame starts with a
// flag, never with '+', so a pause in the game never makes a modem's "+++"
// escape; it holds no line end, so a modem in command mode never takes one for a
// command, and the modem's result codes, which end with CR, are never in a frame.
inline constexpr char frameFlag = 0x7e;
inline constexpr char frameEscape = 0x7d;

// Which machine serves the game, as the handshake settles it.
enum class SerialRole { server, client };

// The kind of a frame: a handshake message, or one of the engine's datagrams
// marked with the side that sent it, so that a frame the line brings back (a
// modem in command mode echoes) is never taken for the other side's.
enum class FrameKind : std::uint8_t { control = 2, fromServer = 3, fromClient = 4 };
FrameKind datagramFrom(SerialRole sender);

// The largest datagram carried: the engine's own packets stay below 1500 bytes.
inline constexpr std::size_t maxFramePayload = 2048;

struct Frame {
    FrameKind kind = FrameKind::control;
    std::string payload;
    bool operator==(const Frame&) const = default;
};

// The bytes of one frame; the payload must not exceed maxFramePayload.
std::string encodeFrame(FrameKind kind, std::string_view payload);

class FrameDecoder {
public:
    // Bytes as they arrived, in any pieces: the frames they complete, in order.
    std::vector<Frame> feed(std::string_view bytes);
    // Frames dropped so far: damaged, too long, of an unknown kind, or garbage.
    std::size_t dropped() const { return dropped_; }

private:
    void endFrame(std::vector<Frame>& out);

    std::string body_;
    bool escaped_ = false;
    bool tooLong_ = false;
    std::size_t dropped_ = 0;
};

// Finds the modem's result code NO CARRIER (the call has ended) in what the
// line brings, in any pieces. A frame holds no CR, so no payload can fake it.
class CarrierWatch {
public:
    // True from the piece that completes the result code on.
    bool feed(std::string_view bytes);

private:
    std::string tail_;
    bool lost_ = false;
};

// The handshake's messages, in control frames: "FRAGDECK-SER 1 HELLO <token> <heard>"
// (heard: the other side's token as last received, 0 for none yet),
// "FRAGDECK-SER 1 READY <token>" (the server's engine is listening) and
// "FRAGDECK-SER 1 ALIVE <token>" (sent once the roles are settled whenever the
// line has been quiet a while, so silence means a dead line) and
// "FRAGDECK-SER 1 BYE <token>" (this side's game is over and it hangs up next,
// so the call's end is no dead line) and "FRAGDECK-SER 1 GAME <token> name=...
// engine=... version=... iwad=... files=..." (what this side would play,
// game_identity.h; name= only when the player has one). Tokens are 16 hex digits.
enum class LineMessageKind { hello, ready, alive, bye, game };

struct LineMessage {
    LineMessageKind kind = LineMessageKind::hello;
    std::uint64_t token = 0;
    std::uint64_t heard = 0;  // hello only
    std::string name = {};    // game only: the player's name (playerNameFrom), or empty
    GameIdentity game = {};   // game only
    bool operator==(const LineMessage&) const = default;
};

std::string encodeLineMessage(const LineMessage& message);
// Whatever came over the line: only a payload exactly of those forms counts.
std::optional<LineMessage> parseLineMessage(std::string_view payload);

// Each side sends hello() until it has a role; the role is settled once the other
// side's hello shows that it has this side's token, and the lower token serves.
// Equal tokens (or a line that echoes) are drawn again. The server's READY settles
// the client's role too, in case its hellos were lost. Both sides also send what
// they would play (game()); the bridge starts only once each has the other's and
// they are the same.
class Handshake {
public:
    // `draw` gives a random token (never 0).
    explicit Handshake(std::function<std::uint64_t()> draw);

    LineMessage hello() const { return {LineMessageKind::hello, token_, heard()}; }
    // The other side's token as heard so far, or 0.
    std::uint64_t heard() const { return theirs_.value_or(0); }
    LineMessage ready() const { return {LineMessageKind::ready, token_, 0}; }
    LineMessage alive() const { return {LineMessageKind::alive, token_, 0}; }
    LineMessage bye() const { return {LineMessageKind::bye, token_, 0}; }
    LineMessage game() const { return {LineMessageKind::game, token_, 0, name_, game_}; }
    // What this side would play, and the player's name, for game().
    void offerGame(std::string name, GameIdentity game);
    void receive(const LineMessage& message);
    // Once the roles are settled: whether a message came from the other side
    // (its token), not from this one echoed.
    bool fromOtherSide(const LineMessage& message) const {
        return role_ && theirs_ && message.token == *theirs_;
    }

    std::uint64_t token() const { return token_; }
    std::optional<SerialRole> role() const { return role_; }
    // The client's: the server's engine is listening.
    bool serverReady() const { return serverReady_; }
    // Once the roles are settled: whether the other side has said what it plays,
    // and what differs, in one line that names the client first and takes the
    // server's game for the reference (`fileNames`: this side's add-on files).
    bool gamesKnown() const;
    std::optional<std::string> difference(const std::vector<std::string>& fileNames) const;

private:
    std::function<std::uint64_t()> draw_;
    std::uint64_t token_;
    std::optional<std::uint64_t> theirs_;
    std::optional<SerialRole> role_;
    bool serverReady_ = false;
    std::string name_;
    GameIdentity game_;
    std::optional<LineMessage> theirGame_;
};

}  // namespace adapters
