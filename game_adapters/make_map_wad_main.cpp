// Writes a PWAD with one tiny playable level: make_map_wad FILE MAP (E1M1, MAP01 ...).
#include <fstream>
#include <iostream>
#include <string_view>

#include "game_adapters/map_wad.h"
#include "platform/program_options.h"

namespace {

constexpr platform::ProgramUsage usage{
    "make_map_wad", "fragdeck-gamedir", "6",
    R"(Usage: make_map_wad FILE MAP     e.g. make_map_wad HANGAR2.WAD E1M1
Writes FILE, an add-on file (PWAD) with one tiny playable level that replaces
MAP (ExMy or MAPxx). fragdeck-gamedir lays out its sample add-on files with it.
)"};

}  // namespace

// Exit status 0 means written, 1 a file that could not be written, 2 a wrong number of arguments;
// a command line answered by the platform code returns that code's status.
int main(int argc, char** argv) {
    if (const auto answered =
            platform::answerCommandLine(argc, argv, platform::Arguments::own, usage)) {
        return *answered;
    }
    if (argc != 3) {
        std::cerr << usage.text;
        return 2;
    }
    const std::string wad = adapters::tinyMapWad(argv[2]);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    // A failed open makes the write fail as well, so one test covers both. The flush brings out
    // errors of buffered data while they can still be reported.
    if (!out.write(wad.data(), static_cast<std::streamsize>(wad.size())) || !out.flush()) {
        std::cerr << argv[0] << ": cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
