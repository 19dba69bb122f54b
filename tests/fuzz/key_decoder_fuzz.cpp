// The terminal key and mouse decoder: bytes a terminal (or whatever stands on
// the other end of it) sends, split over reads at times the input chooses.
#include <deque>
#include <vector>

#include "fuzz_support.h"
#include "platform/key_decoder.h"

namespace {

// The keys of bytes that all arrive within the ESC delay, in reads of `step`
// bytes (0: one read), settled once the delay is over.
std::vector<platform::InputEvent> withinTheDelay(std::string_view bytes, std::size_t step) {
    using Time = platform::KeyDecoder::Time;
    platform::KeyDecoder decoder(std::chrono::milliseconds(25));
    std::deque<platform::InputEvent> out;
    if (step == 0) step = bytes.size();
    for (std::size_t i = 0; i < bytes.size(); i += step)
        decoder.feed(bytes.substr(i, step), Time(0), out);
    decoder.expire(Time(25), out);
    return {out.begin(), out.end()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // How bytes are split over reads that come within the delay changes nothing.
    const std::string_view bytes = fuzz::text(data, size);
    fuzz::require(withinTheDelay(bytes, 0) == withinTheDelay(bytes, 1),
                  "the keys do not depend on how the reads split the bytes");

    using Time = platform::KeyDecoder::Time;
    platform::KeyDecoder decoder(std::chrono::milliseconds(25));
    std::deque<platform::InputEvent> out;
    Time now{0};
    // Each chunk: one byte of length (1-16), one of delay in ms, then the bytes.
    std::size_t i = 0;
    while (i < size) {
        const std::size_t length = 1 + data[i] % 16;
        const int delay = i + 1 < size ? data[i + 1] : 0;
        i += 2;
        const std::size_t take = std::min(length, size > i ? size - i : 0);
        now += Time(delay);
        decoder.expire(now, out);
        decoder.feed(fuzz::text(data + std::min(i, size), take), now, out);
        i += take;
    }
    if (const auto due = decoder.due()) decoder.expire(*due, out);
    fuzz::require(!decoder.due().has_value(), "nothing stays held past its delay");
    for (const platform::InputEvent& e : out) {
        if (e.kind == platform::InputEvent::Kind::click) {
            fuzz::require(e.row >= 1 && e.row <= 49 && e.col >= 1 && e.col <= 80,
                          "a click lies on rows 1 to 49 of the grid");
        } else {
            // A key is one ordinary byte or a zero byte and its scan code.
            fuzz::require(e.key.size() == 1 || (e.key.size() == 2 && e.key[0] == '\0'),
                          "a key is in its DOS form");
            fuzz::require(e.key.size() != 1 || e.key[0] != '\0', "byte 0 is never a key");
        }
    }
    return 0;
}
