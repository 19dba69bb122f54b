// The option list of the configuration screen: its 33 items (a text that begins
// with "-" heads a group) with the group and choice of each, the cursor's heading
// skip and wrap, and the reading and showing of the typed network socket.
// Private to the configuration screen.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/keys.h"

namespace session {

inline constexpr int optionCount = 33;
inline constexpr int socketItem = 33;

// The groups of the list: a heading, the six one-choice groups, and the socket entry.
enum class Group { heading, players, episode, level, skill, monsters, playType, socket };

struct OptionItem {
    std::string_view text;  // a text that begins with "-" heads a group
    Group group;
    int value;  // the choice the item stands for, 1 for the first of its group
};

// The 33 items in list order: item k is index k - 1 and stands on row k + 9.
// clang-format off
inline constexpr std::array<OptionItem, optionCount> optionItems{{
    {"-Number of Players", Group::heading, 0},
    {"One", Group::players, 1},            {"Two", Group::players, 2},
    {"Three", Group::players, 3},          {"Four", Group::players, 4},
    {"-DOOM Episode", Group::heading, 0},
    {"Knee Deep in the Dead", Group::episode, 1},
    {"The Shores of Hell", Group::episode, 2},
    {"Inferno", Group::episode, 3},
    {"-Starting Level", Group::heading, 0},
    {"One", Group::level, 1},              {"Two", Group::level, 2},
    {"Three", Group::level, 3},            {"Four", Group::level, 4},
    {"Five", Group::level, 5},             {"Six", Group::level, 6},
    {"Seven", Group::level, 7},            {"Eight", Group::level, 8},
    {"Secret", Group::level, 9},
    {"-Skill Level", Group::heading, 0},
    {"I'm too young to die", Group::skill, 1},
    {"Hey! Not too rough", Group::skill, 2},
    {"Hurt me Plenty", Group::skill, 3},
    {"Ultra-Violence!", Group::skill, 4},
    {"NIGHTMARE!!!", Group::skill, 5},
    {"-Other Options", Group::heading, 0},
    {"Respawn Monsters", Group::monsters, 1},
    {"No Monsters", Group::monsters, 2},
    {"-Type of Network Play", Group::heading, 0},
    {"Co-Operative", Group::playType, 1},
    {"DEATHMATCH", Group::playType, 2},
    {"-Network Socket", Group::heading, 0},
    {"Enter new socket (Default=0)", Group::socket, 1},
}};
// clang-format on

constexpr const OptionItem& optionItem(int k) {
    return optionItems[static_cast<std::size_t>(k - 1)];
}

// The items of a group, first to last.
struct GroupItems {
    std::array<int, optionCount> items{};
    std::size_t count = 0;
    constexpr const int* begin() const { return items.data(); }
    constexpr const int* end() const { return items.data() + count; }
};
constexpr GroupItems itemsOf(Group group) {
    GroupItems found;
    for (int k = 1; k <= optionCount; ++k) {
        if (optionItem(k).group == group) found.items[found.count++] = k;
    }
    return found;
}

// The item that stands for a choice of a group; 0 when none does.
constexpr int itemOf(Group group, int value) {
    for (const int k : itemsOf(group)) {
        if (optionItem(k).value == value) return k;
    }
    return 0;
}

static_assert(optionItem(socketItem).group == Group::socket);

struct OptionList {
    std::array<std::string, optionCount> texts;  // item k is index k - 1

    // The texts as the program's data holds them, before any level names are drawn.
    static OptionList standard();
    std::string& item(int k) { return texts[static_cast<std::size_t>(k - 1)]; }
    const std::string& item(int k) const { return texts[static_cast<std::size_t>(k - 1)]; }
    // A number outside 1 to 33 is no heading.
    bool isHeading(int k) const { return k >= 1 && k <= optionCount && item(k).starts_with('-'); }
};

// Item k stands on screen row k + 9.
constexpr int rowOfItem(int k) {
    return k + 9;
}

// The cursor at the start of a pass: a heading reached by the last "down" or "up"
// is stepped over in the same direction, then 0 wraps to 33 and anything above
// 33 to 2.
int settleCursor(const OptionList& list, int cursor, std::optional<platform::Key> key);

// The numeric value of a typed socket: leading blanks skipped, then as much of a
// number as the text holds (12X gives 12); no number, or one too large for a
// single-precision real, gives 0.
float socketValue(std::string_view text);
// The socket field: rounded to a whole number, right-aligned in six columns.
std::string socketFieldText(float socket);

}  // namespace session
