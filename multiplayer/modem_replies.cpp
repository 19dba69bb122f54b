/*
 * Turns raw modem text into replies and parameters, with no input or output of its own. Bytes
 * gather in a bounded buffer, recognised messages are consumed line by line, and parameters are
 * cut at byte 0, then checked separately.
 */
#include "multiplayer/modem_replies.h"

#include "multiplayer/command_forms.h"

namespace multiplayer {

namespace {

bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

bool isBlankOrLineEnd(char c) {
    return c == ' ' || isLineEnd(c);
}

}  // namespace

InitReply initReply(std::string_view line) {
    if (line.find("ERROR") != std::string_view::npos) return InitReply::error;
    if (line.find("OK") != std::string_view::npos) return InitReply::ok;
    return InitReply::other;
}

void ReceiveBuffer::assign(std::string_view text) {
    text_.clear();
    append(text);
}

void ReceiveBuffer::append(std::string_view bytes) {
    // A piece this large fills the buffer alone, so the erase below never has to drop more than is
    // held.
    if (bytes.size() >= limit) {
        text_.assign(bytes.substr(bytes.size() - limit));
        return;
    }
    // With 4000 bytes held and 200 new, the oldest 104 go.
    if (text_.size() + bytes.size() > limit) text_.erase(0, text_.size() + bytes.size() - limit);
    text_.append(bytes);
}

// For "CONNECT", "CONNECT 2400\r\nRING" leaves "RING"; text not found changes nothing.
void ReceiveBuffer::consumeThrough(std::string_view text) {
    const std::size_t at = text_.find(text);
    if (at == std::string::npos) return;
    std::size_t end = at + text.size();
    while (end < text_.size() && !isLineEnd(text_[end])) ++end;
    // The rest of an unfinished line arrives later as new text.
    if (end == text_.size()) {
        text_.clear();
        return;
    }
    while (end < text_.size() && isLineEnd(text_[end])) ++end;
    text_.erase(0, end);
}

std::optional<std::string> receivedParameters(const ReceiveBuffer& buffer) {
    // A leading byte 0 gives an empty string, not none; the buffer keeps its bytes.
    const std::size_t end = buffer.text().find('\0');
    if (end == std::string::npos) return std::nullopt;
    return buffer.text().substr(0, end);
}

std::optional<std::string> checkedParameters(std::string_view parameters) {
    // Line ends go as well as blanks: the identification's carriage return can
    // arrive after its text was emptied from the buffer, in front of the parameters.
    while (!parameters.empty() && isBlankOrLineEnd(parameters.front())) parameters.remove_prefix(1);
    while (!parameters.empty() && isBlankOrLineEnd(parameters.back())) parameters.remove_suffix(1);
    // Tested after trimming, so the text checked is exactly the text returned.
    if (!isSerialGameParameters(parameters)) return std::nullopt;
    return std::string(parameters);
}

}  // namespace multiplayer
