// The QuickModem answering side's receive buffer and the parameters it takes
// from a caller: whatever arrives over the line, in pieces of any size.
#include "fuzz_support.h"
#include "multiplayer/command_forms.h"
#include "multiplayer/modem_replies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace multiplayer;
    ReceiveBuffer buffer;
    std::size_t i = 0;
    while (i < size) {
        // A length byte gives pieces of 1 to 64 bytes: 65 % 64 is 1, so 65 announces 2 bytes. The
        // count is cut to what is left, which is 0 when the length byte comes last.
        const std::size_t piece = 1 + data[i] % 64;
        ++i;
        const std::size_t take = std::min(piece, size - std::min(i, size));
        buffer.append(fuzz::text(data + i, take));
        i += take;
        fuzz::require(buffer.text().size() <= ReceiveBuffer::limit, "the buffer is bounded");
        for (std::string_view message :
             {std::string_view("RING"), std::string_view("CONNECT"), identificationLine}) {
            // The last byte used decides: odd consumes the message, even leaves it in the buffer
            // for later rounds. At least the length byte has been read, so i - 1 is in range.
            if (buffer.contains(message) && (data[i - 1] & 1)) buffer.consumeThrough(message);
        }
        if (const auto parameters = receivedParameters(buffer)) {
            fuzz::require(parameters->find('\0') == std::string::npos,
                          "the parameters end at their byte 0");
            if (const auto checked = checkedParameters(*parameters)) {
                fuzz::require(isSerialGameParameters(*checked), "only the serial form passes");
                fuzz::require(isGameCommand(*checked), "what passes is a game command");
            }
        }
    }
    // The reply is dropped; this call only has to return without crashing.
    initReply(fuzz::text(data, size));
    return 0;
}
