/*
 * Gathers the callee's reply across reads until a line feed, then compares the whole line with the
 * two signals.
 */
#include "virtual_modem/call_signal.h"

#include <algorithm>

namespace vmodem {

CallReply CallReplyReader::feed(std::string_view bytes, std::string& data) {
    const std::size_t longest = std::max(answerSignal.size(), busySignal.size());
    const std::size_t end = bytes.find('\n');
    const std::size_t take = end == std::string_view::npos ? bytes.size() : end + 1;
    line_.append(bytes.substr(0, take));
    if (end == std::string_view::npos) {
        // The longest signal has 15 bytes, its line feed included, so 15 bytes without one cannot
        // match.
        return line_.size() < longest ? CallReply::pending : CallReply::invalid;
    }
    if (line_ == answerSignal) {
        data.assign(bytes.substr(take));
        return CallReply::answered;
    }
    return line_ == busySignal ? CallReply::busy : CallReply::invalid;
}

}  // namespace vmodem
