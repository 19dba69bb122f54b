/*
 * Turns a link mode or an episode and level into display text, held in constant storage so callers
 * may keep the views.
 */
#include "session/game_options.h"

namespace session {

std::string_view linkName(LinkMode mode) {
    switch (mode) {
        case LinkMode::network:
            return "QuickNet";
        case LinkMode::modem:
            return "QuickModem";
    }
    // Reached only by a value outside the enumerators; the name is then empty.
    return {};
}

const LevelNameTable& levelNameTable() {
    // Static, because the function returns a reference to it.
    static constexpr LevelNameTable table{{
        {"Hangar", "Nuclear Plant", "Toxin Refinery", "Command Control", "Phobos Lab",
         "Central Processing", "Computer Station", "Phobos Anomoly", "Military Base (Secret)"},
        {"Deimos Anomoly", "Containment Area", "Refinery", "Deimos Lab", "Command Centre",
         "Halls of the Damned", "Spawning Vats", "Tower of Babel", "Fortress of Mystery (Secret)"},
        {"Hell Keep", "Slough of Despair", "Pandemonium", "House of Pain", "Unholy Cathedral",
         "Mt. Erebus", "Limbo", "Dis", "Warrens (Secret)"},
    }};
    return table;
}

// Episode 2, level 9 reads [1][8], "Fortress of Mystery (Secret)". Episode 0 wraps to a huge
// index, so at() throws std::out_of_range.
std::string_view levelName(int episode, int level) {
    return levelNameTable()
        .at(static_cast<std::size_t>(episode - 1))
        .at(static_cast<std::size_t>(level - 1));
}

}  // namespace session
