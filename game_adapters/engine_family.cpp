/*
 * Finds an engine's row in the table by name, and joins the table's names for a message.
 */
#include "game_adapters/engine_family.h"

#include "platform/dos_files.h"

namespace adapters {

const EngineFamily* engineFamilyNamed(std::string_view name) {
    for (const EngineFamily& family : engineFamilies) {
        if (platform::equalsIgnoringCase(name, family.name)) return &family;
    }
    return nullptr;
}

std::string knownEngineNames() {
    std::string names;
    for (std::size_t i = 0; i < engineFamilies.size(); ++i) {
        // With two engines, i = 1 is already the last, so " or " goes in and no comma.
        if (i > 0) names += i + 1 == engineFamilies.size() ? " or " : ", ";
        names += engineFamilies[i].name;
    }
    return names;
}

}  // namespace adapters
