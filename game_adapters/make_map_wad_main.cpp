// Writes a PWAD with one tiny playable level: make_map_wad FILE MAP (E1M1, MAP01 ...).
#include <fstream>
#include <iostream>
#include <string_view>

#include "game_adapters/map_wad.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " FILE MAP\n";
        return 2;
    }
    const std::string wad = adapters::tinyMapWad(argv[2]);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    if (!out.write(wad.data(), static_cast<std::streamsize>(wad.size())) || !out.flush()) {
        std::cerr << argv[0] << ": cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
