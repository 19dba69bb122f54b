// The choices of the configuration screen for the next game, the level names,
// the movie list and the game's settings as shown: the session's data for one run.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace session {

// The link a game is sent over from the configuration screen (CTRL-T toggles it).
enum class LinkMode { network, modem };
// The link's name in the screen's texts: "QuickNet" or "QuickModem".
std::string_view linkName(LinkMode mode);

struct GameOptions {
    // The choices are whole numbers: the screen sets nothing else. A typed socket
    // is read as a single-precision real, as designed, and may carry a fraction.
    int playerCount = 1;
    int episode = 1;        // 1 to 3
    int startLevel = 1;     // 1 to 9
    int skill = 4;          // 1 to 5
    int monsterOption = 0;  // 0 none, 1 respawn monsters, 2 no monsters
    int playType = 1;       // 1 co-operative, 2 deathmatch
    float networkSocket = 0;
    LinkMode linkMode = LinkMode::network;
    std::string quickNetPassword;
};

// Display names of the 27 levels: [episode - 1][level - 1].
using LevelNameTable = std::array<std::array<std::string_view, 9>, 3>;
const LevelNameTable& levelNameTable();
// The name of a level, by episode 1 to 3 and level 1 to 9.
std::string_view levelName(int episode, int level);

inline constexpr int maxMovies = 100;

// Demo files of the current directory, names without extension, in listing order.
struct MovieList {
    std::vector<std::string> movieNames;  // position p is index p - 1
    // Demo files left out because the game's command line cannot carry their names.
    int unplayableCount = 0;
    int movieCount() const { return static_cast<int>(movieNames.size()); }
};

// The eleven settings of the game's DEFAULT.CFG as the viewer shows them.
struct GameSettingsView {
    std::array<std::string, 11> texts;
};

}  // namespace session
