// The list-input reader behind FRAGDECK.DAT, QUICKNET.DAT and PWADFILE.NDX.
#include <string>
#include <vector>

#include "content/pwad_index.h"
#include "fuzz_support.h"
#include "multiplayer/quicknet_packet.h"
#include "platform/list_input.h"
#include "settings/launcher_settings.h"

namespace {

// Whether the reader gives back what the writer wrote: fields without quotes or
// line ends, written as one quoted record.
void roundTrip(std::string_view bytes) {
    std::vector<std::string> fields(1);
    for (char c : bytes) {
        if (c == '\x01') {
            fields.emplace_back();
        } else if (c != '"' && c != '\r' && c != '\n') {
            fields.back() += c;
        }
    }
    if (fields.size() < 2) return;
    // A third field is the game key, which a written packet has only when it is not empty.
    const multiplayer::QuickNetPacket packet{fields[0], fields[1],
                                             fields.size() > 2 ? fields[2] : ""};
    const auto back = multiplayer::parseQuickNetPacket(multiplayer::formatQuickNetPacket(packet));
    fuzz::require(back == packet, "a written packet reads back as written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::text(data, size);

    fuzz::readsOrFails([&] {
        platform::ListInput in{std::string(bytes)};
        // Every field consumes input, so a record of n bytes holds at most n + 1 fields.
        std::size_t fields = 0;
        while (!in.atEnd()) {
            in.field();
            fuzz::require(++fields <= bytes.size() + 1, "every field consumes input");
        }
    });
    fuzz::readsOrFails([&] {
        settings::LauncherSettings s;
        settings::parseSettings(bytes, s);
    });
    fuzz::readsOrFails([&] { multiplayer::parseQuickNetPacket(bytes); });
    fuzz::readsOrFails([&] { content::parsePwadIndex(std::string(bytes)); });
    roundTrip(bytes);
    return 0;
}
