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
    // Single-precision reals as designed; the screen sets whole numbers, a typed socket need not
    // be.
    float playerCount = 1;
    float episode = 1;
    float startLevel = 1;
    float skill = 4;
    float monsterOption = 0;  // 0 none, 1 respawn monsters, 2 no monsters
    float playType = 1;       // 1 co-operative, 2 deathmatch
    float networkSocket = 0;
    LinkMode linkMode = LinkMode::network;
    std::string quickNetPassword;
};

// Display names of the 27 levels: [episode - 1][level - 1].
using LevelNameTable = std::array<std::array<std::string_view, 9>, 3>;
const LevelNameTable& levelNameTable();

inline constexpr int maxMovies = 100;

// Demo files of the current directory, names without extension, in listing order.
struct MovieList {
    std::vector<std::string> movieNames;  // position p is index p - 1
    int movieCount() const { return static_cast<int>(movieNames.size()); }
};

// The eleven settings of the game's DEFAULT.CFG as the viewer shows them.
struct GameSettingsView {
    std::array<std::string, 11> texts;
};

}  // namespace session
