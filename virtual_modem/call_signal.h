// What two virtual modems say to each other over TCP before the data flows. The
// caller sends nothing until it is answered; the answering modem sends one line,
// answerSignal when it picks up (data follows at once) or busySignal when it is
// in a call already (it closes then). A line closed before either, or anything
// else, is a failed call. Pure.
#pragma once

#include <string>
#include <string_view>

namespace vmodem {

inline constexpr std::string_view answerSignal = "VMODEM CONNECT\n";
inline constexpr std::string_view busySignal = "VMODEM BUSY\n";

enum class CallReply { pending, answered, busy, invalid };

class CallReplyReader {
public:
    // Bytes from the callee. After answered, `data` holds the bytes that came
    // behind the signal, which belong to the connection.
    CallReply feed(std::string_view bytes, std::string& data);

private:
    std::string line_;
};

}  // namespace vmodem
