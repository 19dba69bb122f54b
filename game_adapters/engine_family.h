// The engines the adapters play on. They share one command-line family and one
// main settings file (ENGINE.CFG); what differs between them is this table, one
// row each. Each keeps its own extras file, so switching engines loses nothing.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace adapters {

struct EngineFamily {
    // The engine's program, and its name in ADAPTER.CFG and FRAGDECK_ENGINE.
    std::string_view name;
    // The Debian package that installs it, named when it is missing.
    std::string_view package;
    // Its setup program, under the names it has upstream and in Debian (first found).
    std::array<std::string_view, 2> setupPrograms;
    // Where the programs are looked for after the PATH.
    std::string_view installedIn;
    // The file in the game directory that keeps the engine's extras file.
    std::string_view extraConfigFile;
};

inline constexpr std::array<EngineFamily, 2> engineFamilies{{
    {"chocolate-doom",
     "chocolate-doom",
     {"chocolate-doom-setup", "chocolate-setup"},
     "/usr/games",
     "ENGINEX.CFG"},
    {"crispy-doom",
     "crispy-doom",
     {"crispy-doom-setup", "crispy-setup"},
     "/usr/games",
     "CRISPY.CFG"},
}};

// The engine played when nobody chose one.
inline constexpr const EngineFamily& defaultEngineFamily = engineFamilies[0];

// The engine of that name (any case), or nothing.
const EngineFamily* engineFamilyNamed(std::string_view name);

// "chocolate-doom or crispy-doom", for the message about an engine nobody knows.
std::string knownEngineNames();

}  // namespace adapters
