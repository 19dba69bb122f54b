// The switches of a game command line as FragDeck writes them for DOOM, IPXSETUP
// and SERSETUP, and their translation into the engine's own switches. Pure
// functions: DOS words in, engine words out.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace adapters {

// The switches one game program received, in DOS spelling (any case). Numbers stay
// as the texts FragDeck wrote ("1", "-5", ".5"), so every machine reads them alike.
struct DosSwitches {
    bool devparm = false;
    std::optional<std::string> warpEpisode;
    std::optional<std::string> warpLevel;
    std::optional<std::string> skill;
    bool respawn = false;
    bool noMonsters = false;
    bool deathmatch = false;
    std::vector<std::string> files;  // -FILE
    std::optional<std::string> record;
    std::optional<std::string> playDemo;
    std::optional<std::string> comPort;  // -COM n (SERSETUP)
    std::optional<std::string> nodes;    // -NODES n (IPXSETUP)
    std::optional<std::string> port;     // -PORT or -SOCKET (IPXSETUP)
    std::vector<std::string> others;     // anything else, passed on unchanged
};

// Reads the words after the program name. A number may be glued to its switch
// ("-PORT-5", as the number text of a negative value comes out).
DosSwitches parseDosSwitches(const std::vector<std::string>& words);

// A number text as the nearest whole number;
// nothing for a text that is no number.
std::optional<long long> wholeNumber(std::string_view text);

enum class MapNumbering { episodes, maps };

// How names on the command line meet the files of the game directory.
struct GameFiles {
    // The real name of an existing file named case-insensitively, or nothing.
    std::function<std::optional<std::string>(std::string_view name)> find;
};

// The engine's switches for the game the DOS switches describe: the same game on
// any machine. Add-on and demo names become the real file names on disk; -WARP e m
// becomes MAP (e-1)*9+m for an IWAD numbered by maps; -COM, -NODES, -PORT are the
// drivers' business and are left out.
std::vector<std::string> engineGameArgs(const DosSwitches& switches, MapNumbering numbering,
                                        const GameFiles& files);

}  // namespace adapters
