// The modem list: known modems with their init strings, kept in MODEM.DAT in the
// current directory and shown nine to a page on the main menu.
#pragma once

#include <string>
#include <vector>

namespace multiplayer {

inline constexpr std::string_view modemFileName = "MODEM.DAT";
inline constexpr int maxModems = 200;

struct ModemEntry {
    std::string name;
    std::string initString;
    bool operator==(const ModemEntry&) const = default;
};

struct ModemList {
    std::vector<ModemEntry> entries;  // at most maxModems, both fields upper case
    int modemPage = 1;
    int modemPageOffset = 0;
    int modemCount() const { return static_cast<int>(entries.size()); }
    int modemPageCount() const { return (modemCount() + 8) / 9; }
};

}  // namespace multiplayer
