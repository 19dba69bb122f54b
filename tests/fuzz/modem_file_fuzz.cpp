// The MODEM.DAT loader.
#include "fuzz_support.h"
#include "multiplayer/modem_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::text(data, size);
    fuzz::readsOrFails([&] {
        const multiplayer::ModemList list = multiplayer::parseModemFile(bytes);
        // A broken property aborts rather than throws, so readsOrFails cannot mistake it for a
        // refused file.
        fuzz::require(list.modemCount() <= multiplayer::maxModems, "the list holds at most 200");
        fuzz::require(list.modemCount() > 0, "a loaded list is never empty");
        // What an edit writes back reads back the same.
        std::vector<multiplayer::ModemEntry> all = list.entries;
        // Entries past the limit go last, as they were read, so the second parse splits at the
        // same place: 203 modems give 200 and 3 both times.
        all.insert(all.end(), list.beyondLimit.begin(), list.beyondLimit.end());
        const multiplayer::ModemList again =
            multiplayer::parseModemFile(multiplayer::formatModemFile(all));
        fuzz::require(again.entries == list.entries && again.beyondLimit == list.beyondLimit,
                      "a written modem list reads back as written");
    });
    return 0;
}
