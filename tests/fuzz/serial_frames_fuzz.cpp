// The serial link's frame decoder and handshake messages, which read whatever the
// line brings: bytes in any pieces never crash it, never give a frame longer than
// the largest, and every frame it gives comes through encoding and decoding again;
// no frame ever looks like the modem's NO CARRIER. The messages the frames carry
// go to a handshake, and what it says differs between the games is plain text.
#include "fuzz_support.h"
#include "game_adapters/serial_bridge.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::text(data, size);
    adapters::FrameDecoder whole, pieces;
    const auto frames = whole.feed(bytes);
    std::size_t inPieces = 0;
    // The first byte picks the size of the pieces.
    const std::size_t step = size > 0 ? 1 + data[0] % 7 : 1;
    for (std::size_t at = 0; at < size; at += step)
        inPieces += pieces.feed(bytes.substr(at, step)).size();
    fuzz::require(inPieces == frames.size(), "pieces decode as the whole");
    // Tokens drawn in turn, the first low enough to settle with most others.
    std::uint64_t draws = 0;
    adapters::Handshake handshake([&draws] { return 0x10 + draws++; });
    adapters::GameIdentity mine;
    mine.fileDigests = {std::string(64, 'b')};
    handshake.offerGame("FUZZ", mine);
    for (const adapters::Frame& f : frames) {
        fuzz::require(f.payload.size() <= adapters::maxFramePayload, "no frame beyond the largest");
        adapters::FrameDecoder again;
        const auto back = again.feed(adapters::encodeFrame(f.kind, f.payload));
        fuzz::require(back.size() == 1 && back[0] == f, "a frame survives its encoding");
        if (const auto m = adapters::parseLineMessage(f.payload)) {
            fuzz::require(adapters::parseLineMessage(adapters::encodeLineMessage(*m)) == m,
                          "a message survives its encoding");
            handshake.receive(*m);
            if (const auto why = handshake.difference({"HANGAR2.WAD"}))
                for (const char c : *why)
                    fuzz::require(c >= ' ' && c <= '~', "a difference a terminal acts on");
        }
    }
    // The input as a payload comes through whole.
    const std::string_view payload = bytes.substr(0, adapters::maxFramePayload);
    adapters::FrameDecoder carried;
    const auto one = carried.feed(adapters::encodeFrame(adapters::FrameKind::fromClient, payload));
    fuzz::require(one.size() == 1 && one[0].payload == payload, "a datagram comes through whole");
    adapters::CarrierWatch watch;
    fuzz::require(!watch.feed(adapters::encodeFrame(adapters::FrameKind::fromClient, payload)),
                  "no frame reads as the modem's NO CARRIER");
    return 0;
}
