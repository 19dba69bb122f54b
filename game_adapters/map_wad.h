// WAD files as the adapters need them: whether an IWAD numbers its levels by
// episode (E1M1) or by map (MAP01), and a tiny playable map in a PWAD of its own
// for demos and tests. Pure functions over bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "game_adapters/dos_switches.h"

namespace adapters {

// The directory of a WAD: where it starts and how many entries it has, from the
// 12-byte header; nothing for a file that is no WAD.
struct WadDirectory {
    std::size_t offset = 0;
    std::size_t count = 0;
};
std::optional<WadDirectory> wadDirectoryOf(std::string_view header);

// How the levels of a WAD are named, from its directory entries (16 bytes each):
// by map when it has MAP01 and no E1M1.
MapNumbering mapNumberingOf(std::string_view directory);

// A PWAD with one small square room as the level `mapName` (E1M1, MAP01 ...):
// four player starts, four deathmatch starts, textures every IWAD has. One convex
// sector needs no BSP nodes, so the map is complete as the engine loads it.
std::string tinyMapWad(std::string_view mapName);

}  // namespace adapters
