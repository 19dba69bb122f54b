// Add-on content: the add-on (.WAD) files of the current directory as the PWAD
// picker last listed them, and which of them the next game loads.
#pragma once

#include <array>
#include <string>

namespace content {

inline constexpr int maxWads = 99;

struct WadList {
    // Positions 1 to 99 are indexes 0 to 98.
    std::array<std::string, maxWads> wadNames;
    // The mark of the file at each position: it follows its file's name when the
    // listing is read again (listWadFiles); all clear at the start of a run.
    std::array<bool, maxWads> wadMarked{};
    // How many names the last opening of the picker listed; 0 until it has been opened.
    int wadCount = 0;
};

}  // namespace content
