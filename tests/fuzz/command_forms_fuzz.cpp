// The check that guards GameHop, the QuickNet waiting side and the QuickModem
// answering side. Whatever it accepts must be a line FragDeck's own builders give
// for some choice of options, with every number in its range.
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "multiplayer/command_forms.h"
#include "session/launch_commands.h"

namespace {

using Words = std::vector<std::string>;

Words words(std::string_view line) {
    Words out;
    std::istringstream in{std::string(line)};
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The options an accepted line stands for, rebuilt through the builders.
std::string rebuilt(const Words& w) {
    using namespace session;
    if (w.size() == 4 && w[2] == "-PLAYDEMO") return buildPlaybackCommand(w[3]);

    GameOptions o;
    std::size_t i = 2;
    const std::string& program = w[0];
    if (program == "IPXSETUP") {
        o.playerCount = std::stof(w.at(3));
        // A negative socket follows its switch without a blank ("-PORT-5").
        if (w.at(4) == "-PORT") {
            o.networkSocket = std::stof(w.at(5));
            i = 6;
        } else {
            o.networkSocket = std::stof(w[4].substr(5));
            i = 5;
        }
    } else if (program == "SERSETUP") {
        o.playerCount = 2;
    }
    o.episode = std::stof(w.at(i + 1));
    o.startLevel = std::stof(w.at(i + 2));
    o.skill = std::stof(w.at(i + 4));
    fuzz::require(o.episode >= 1 && o.episode <= 3 && o.startLevel >= 1 && o.startLevel <= 9 &&
                      o.skill >= 1 && o.skill <= 5,
                  "warp and skill numbers in range");
    fuzz::require(program != "IPXSETUP" || (o.playerCount >= 1 && o.playerCount <= 4),
                  "a network game has 1 to 4 nodes");
    i += 5;

    std::string record;
    if (i < w.size() && w[i] == "-RECORD") {
        record = w.at(i + 1);
        i += 2;
    }
    if (i < w.size() && w[i] == "-RESPAWN") o.monsterOption = 1, ++i;
    if (i < w.size() && w[i] == "-NOMONSTERS") o.monsterOption = 2, ++i;
    if (!record.empty()) return appendMonsterOption(buildRecordCommand(o, record), o);
    if (i < w.size() && w[i] == "-DEATHMATCH") o.playType = 2, ++i;

    std::string line = program == "DOOM"       ? buildSingleCommand(o)
                       : program == "IPXSETUP" ? buildNetworkCommand(o)
                                               : buildSerialCommand(o);
    line = appendDeathmatch(appendMonsterOption(line, o), o);
    if (i < w.size() && w[i] == "-COM") return appendComPort(line, std::atoi(w.at(i + 1).c_str()));
    if (i < w.size() && w[i] == "-FILE") {
        content::WadList wads;
        for (++i; i < w.size(); ++i) {
            if (wads.wadCount == content::maxWads)
                return "(more add-on files than the picker holds)";
            wads.wadNames[static_cast<std::size_t>(wads.wadCount)] = w[i];
            wads.wadMarked[static_cast<std::size_t>(wads.wadCount)] = true;
            ++wads.wadCount;
        }
        line = appendPwadFiles(line, wads);
    }
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line = fuzz::text(data, size);
    if (!multiplayer::isGameCommand(line)) return 0;
    const Words w = words(line);
    fuzz::require(!w.empty(), "an accepted line has words");
    for (const std::string& word : w) {
        for (char c : word) {
            fuzz::require(static_cast<unsigned char>(c) > ' ' && c != '"' && c != ';' && c != '$' &&
                              c != '`' && c != '|' && c != '&' && c != '<' && c != '>' &&
                              c != '/' && c != '\\',
                          "no control byte, quote, slash or shell metacharacter");
        }
    }
    fuzz::require(rebuilt(w) == line, "an accepted line is what the builders give");
    return 0;
}
