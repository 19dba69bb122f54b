#include "game_adapters/serial_settings.h"

#include <algorithm>

#include "game_adapters/dos_switches.h"
#include "game_adapters/game_adapters.h"
#include "platform/dos_files.h"
#include "platform/failure.h"
#include "platform/list_input.h"

namespace adapters {

std::chrono::seconds serialWaitTime(const platform::Environment& env) {
    return waitTime(env, serialWaitVariable);
}

std::string modemHangupString(const platform::Environment& env,
                              const std::filesystem::path& gameDirectory) {
    // FragDeck writes this default when it creates the file.
    constexpr std::string_view fallback = "ATZH0";
    try {
        const platform::DosFiles files(env, gameDirectory.string());
        platform::ListInput fields(files.readText("FRAGDECK.DAT"));
        fields.field();  // the common directory
        fields.field();  // the init string
        return fields.field();
    } catch (const platform::Failure&) {
        return std::string(fallback);  // missing, unreadable or cut short
    }
}

}  // namespace adapters
