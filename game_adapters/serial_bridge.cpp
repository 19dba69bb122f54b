/*
 * Turns payloads into flagged, escaped and checked frames and back, and runs the handshake that
 * settles which end of the line serves. Bytes go through FrameDecoder::feed, which hands out whole
 * frames; a control payload goes on to parseLineMessage, and the result to Handshake::receive.
 * Tokens tie the handshake together: they tell the other side from an echo, and the lower one
 * serves. Decoder, carrier watch and handshake keep state between calls, so each needs its input
 * in the order it arrived.
 */
#include "game_adapters/serial_bridge.h"

#include <zlib.h>

#include <utility>

#include "game_adapters/net_election.h"

namespace adapters {

namespace {

constexpr char xon = 0x11;
constexpr char xoff = 0x13;
constexpr std::size_t checkSize = 4;
constexpr std::string_view magic = "FRAGDECK-SER 1 ";

bool needsEscape(char c) {
    return c == frameFlag || c == frameEscape || c == xon || c == xoff || c == '\r' || c == '\n';
}

constexpr std::string_view noCarrier = "NO CARRIER\r";

// Each message: its word and how many tokens follow it.
struct MessageForm {
    LineMessageKind kind;
    std::string_view word;
    std::size_t tokens;
};
constexpr MessageForm messageForms[] = {{LineMessageKind::hello, "HELLO", 2},
                                        {LineMessageKind::ready, "READY", 1},
                                        {LineMessageKind::alive, "ALIVE", 1},
                                        {LineMessageKind::bye, "BYE", 1},
                                        {LineMessageKind::game, "GAME", 1}};

const MessageForm& formOf(LineMessageKind kind) {
    for (const MessageForm& f : messageForms)
        if (f.kind == kind) return f;
    // Reached only by a kind without a row in the table, so a new LineMessageKind needs its row
    // there or it goes out as HELLO.
    return messageForms[0];
}

std::uint32_t checkOf(std::string_view bytes) {
    return static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

}  // namespace

FrameKind datagramFrom(SerialRole sender) {
    return sender == SerialRole::server ? FrameKind::fromServer : FrameKind::fromClient;
}

std::string encodeFrame(FrameKind kind, std::string_view payload) {
    std::string body(1, static_cast<char>(kind));
    body.append(payload);
    const std::uint32_t check = checkOf(body);
    // Lowest byte first, as endFrame reads it back. The check joins the body before escaping
    // because its bytes can be flags or control characters too.
    for (int shift = 0; shift < 32; shift += 8) body.push_back(static_cast<char>(check >> shift));
    std::string frame(1, frameFlag);
    // The worst case: every body byte escaped to two, plus the two flags.
    frame.reserve(body.size() * 2 + 2);
    for (const char c : body) {
        if (needsEscape(c)) {
            frame.push_back(frameEscape);
            // The XOR leads out of the escaped set, so no result needs escaping again: 0x7e
            // becomes 0x5e, 0x11 becomes 0x31, CR (0x0d) becomes 0x2d.
            frame.push_back(static_cast<char>(c ^ 0x20));
        } else {
            frame.push_back(c);
        }
    }
    frame.push_back(frameFlag);
    return frame;
}

std::vector<Frame> FrameDecoder::feed(std::string_view bytes) {
    std::vector<Frame> out;
    for (char c : bytes) {
        // Tested before the escape state, so a flag ends the frame even right after an escape
        // byte; endFrame then drops that frame as cut short.
        if (c == frameFlag) {
            endFrame(out);
            continue;
        }
        if (c == frameEscape) {
            escaped_ = true;
            continue;
        }
        // The state is a member because a piece may end between the escape and its byte.
        if (escaped_) {
            c = static_cast<char>(c ^ 0x20);
            escaped_ = false;
        }
        // The body is held no longer than the largest frame: beyond that it is
        // garbage, dropped at the next flag.
        if (body_.size() < 1 + maxFramePayload + checkSize) {
            body_.push_back(c);
        } else {
            tooLong_ = true;
        }
    }
    return out;
}

void FrameDecoder::endFrame(std::vector<Frame>& out) {
    const bool wasEscaped = std::exchange(escaped_, false);
    if (body_.empty() && !tooLong_ && !wasEscaped) return;  // two flags in a row
    const std::string body = std::exchange(body_, {});
    // The shortest body is 5 bytes: the kind, an empty payload and the 4 bytes of the check. This
    // also keeps the subtraction below from wrapping and content[0] within bounds.
    if (std::exchange(tooLong_, false) || wasEscaped || body.size() < 1 + checkSize) {
        ++dropped_;
        return;
    }
    const std::string_view content(body.data(), body.size() - checkSize);
    std::uint32_t check = 0;
    // Through unsigned char, since a negative char would spread its sign over the higher bytes.
    // Bytes 78 56 34 12 give 0x12345678.
    for (std::size_t i = 0; i < checkSize; ++i)
        check |= static_cast<std::uint32_t>(static_cast<unsigned char>(body[content.size() + i]))
                 << (8 * i);
    const auto kind = static_cast<FrameKind>(static_cast<unsigned char>(content[0]));
    if (check != checkOf(content) || (kind != FrameKind::control && kind != FrameKind::fromServer &&
                                      kind != FrameKind::fromClient)) {
        ++dropped_;
        return;
    }
    out.push_back({kind, std::string(content.substr(1))});
}

bool CarrierWatch::feed(std::string_view bytes) {
    if (lost_) return true;
    tail_.append(bytes);
    lost_ = tail_.find(noCarrier) != std::string::npos;
    // Keeps the last 10 bytes, one less than the 11 of the result code, so a code split between
    // pieces is still found: "NO CARR" stays and "IER" with its CR completes it. The search must
    // come before this cut.
    if (tail_.size() >= noCarrier.size()) tail_.erase(0, tail_.size() - (noCarrier.size() - 1));
    return lost_;
}

std::string encodeLineMessage(const LineMessage& m) {
    const MessageForm& form = formOf(m.kind);
    std::string text = std::string(magic) + std::string(form.word) + " " + tokenText(m.token);
    if (form.tokens == 2) text += " " + tokenText(m.heard);
    if (m.kind == LineMessageKind::game)
        text += (m.name.empty() ? "" : " name=" + m.name) + " " + identityFields(m.game);
    return text;
}

std::optional<LineMessage> parseLineMessage(std::string_view payload) {
    if (!payload.starts_with(magic)) return std::nullopt;
    payload.remove_prefix(magic.size());
    const MessageForm* form = nullptr;
    for (const MessageForm& f : messageForms)
        if (payload.starts_with(f.word) && payload.substr(f.word.size()).starts_with(' '))
            form = &f;
    if (!form) return std::nullopt;
    payload.remove_prefix(form->word.size() + 1);
    LineMessage m;
    m.kind = form->kind;
    const std::size_t tokens = form->tokens;
    if (m.kind == LineMessageKind::game) {
        // The token, then the fields of what the other side plays.
        if (payload.size() < 18 || payload[16] != ' ') return std::nullopt;
        const auto fields =
            MessageFields::read(payload.substr(17), {"name", "engine", "version", "iwad", "files"});
        const auto game =
            fields ? identityFrom([&](std::string_view k) { return (*fields)[k]; }) : std::nullopt;
        if (!game) return std::nullopt;
        if (const auto name = (*fields)["name"]) {
            // Takes only a name that playerNameFrom leaves unchanged; any other makes the whole
            // message invalid.
            if (playerNameFrom(*name) != *name) return std::nullopt;
            m.name = *name;
        }
        m.game = *game;
        // Cut to the token alone, so GAME passes the same length check as the other one-token
        // messages.
        payload = payload.substr(0, 16);
    }
    // Tokens of 16 digits, one blank between them and nothing after.
    if (payload.size() != tokens * 17 - 1) return std::nullopt;
    const auto token = parseTokenText(payload.substr(0, 16));
    // A token of 0 is refused because 0 in `heard` means none yet.
    if (!token || *token == 0) return std::nullopt;
    m.token = *token;
    if (tokens == 2) {
        const auto heard = payload[16] == ' ' ? parseTokenText(payload.substr(17)) : std::nullopt;
        if (!heard) return std::nullopt;
        m.heard = *heard;
    }
    return m;
}

// token_ is drawn from the member, not the moved-from parameter, so draw_ must stay declared
// before token_.
Handshake::Handshake(std::function<std::uint64_t()> draw)
    : draw_(std::move(draw)), token_(draw_()) {}

void Handshake::offerGame(std::string name, GameIdentity game) {
    name_ = std::move(name);
    game_ = std::move(game);
}

bool Handshake::gamesKnown() const {
    // Checked against the settled token each time: a GAME kept before the roles were settled may
    // carry a token the other side has since replaced, and then counts as unknown until a new one
    // comes.
    return theirGame_ && fromOtherSide(*theirGame_);
}

std::optional<std::string> Handshake::difference(const std::vector<std::string>& fileNames) const {
    if (!gamesKnown()) return std::nullopt;
    // gamesKnown is true only with a role set, so this must follow the return above.
    const bool serving = *role_ == SerialRole::server;
    const auto named = [](const std::string& name, const char* otherwise) {
        return name.empty() ? std::string(otherwise) : name;
    };
    const std::string client = named(serving ? theirGame_->name : name_, "the joining machine");
    const std::string server = named(serving ? name_ : theirGame_->name, "the serving machine");
    return serving ? gameDifference(theirGame_->game, client, game_, server, fileNames)
                   : gameDifference(game_, client, theirGame_->game, server, fileNames);
}

void Handshake::receive(const LineMessage& m) {
    if (m.kind == LineMessageKind::game) {
        // The other side's, not this side's echoed; once settled, only the token it settled with.
        if (m.token != token_ && (!role_ || (theirs_ && m.token == *theirs_))) theirGame_ = m;
        return;
    }
    // Signs of life and the farewell are no steps of the handshake.
    if (m.kind == LineMessageKind::alive || m.kind == LineMessageKind::bye) return;
    if (m.kind == LineMessageKind::ready) {
        // Only a server that heard this side sends it, and it holds the lower token.
        if (m.token < token_ && (!role_ || *role_ == SerialRole::client)) {
            theirs_ = m.token;
            role_ = SerialRole::client;
            serverReady_ = true;
        }
        return;
    }
    if (role_) return;  // settled: the token stays as the other side knows it
    if (m.token == token_) {
        // A tie, or this side's own hello echoed: both draw again.
        token_ = draw_();
        // Forgotten so that the next hello reports 0 until the other side's new token arrives.
        theirs_.reset();
        return;
    }
    theirs_ = m.token;
    // With tokens 5 and 9: side 5 hears "9, heard 0" and only notes the 9. Its next hello says "5,
    // heard 9", which makes side 9 the client; that side's "9, heard 5" makes side 5 the server.
    if (m.heard == token_) role_ = token_ < m.token ? SerialRole::server : SerialRole::client;
}

}  // namespace adapters
