// The reader of the game's DEFAULT.CFG.
#include "fuzz_support.h"
#include "session/game_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    session::GameSettingsView view;
    fuzz::readsOrFails([&] { session::applyGameSettings(fuzz::text(data, size), view); });
    return 0;
}
