/*
 * Reads a DOS command line into a DosSwitches record and writes that record out again as engine
 * arguments. parseDosSwitches walks the words once, matching each against the switch table and
 * letting the switch take the values that follow it; unmatched words are collected in others.
 * Values stay texts throughout, and engineGameArgs calls wholeNumber only where a map number has
 * to be calculated. File and demo names are looked up through the caller's GameFiles, so nothing
 * here touches the disk itself.
 */
#include "game_adapters/dos_switches.h"

#include <array>
#include <cmath>
#include <cstdlib>

#include "platform/dos_files.h"

namespace adapters {

namespace {

enum class Switch {
    devparm,
    warp,
    skill,
    respawn,
    noMonsters,
    deathmatch,
    file,
    record,
    playDemo,
    com,
    nodes,
    port
};

struct SwitchName {
    std::string_view name;
    Switch which;
    int numbers;  // how many words follow (-FILE: a list)
};

// Longer names first where one is a prefix of another when a number is glued on.
constexpr std::array<SwitchName, 13> switchNames{{
    {"-DEVPARM", Switch::devparm, 0},
    {"-WARP", Switch::warp, 2},
    {"-SKILL", Switch::skill, 1},
    {"-RESPAWN", Switch::respawn, 0},
    {"-NOMONSTERS", Switch::noMonsters, 0},
    {"-DEATHMATCH", Switch::deathmatch, 0},
    {"-FILE", Switch::file, -1},
    {"-RECORD", Switch::record, 1},
    {"-PLAYDEMO", Switch::playDemo, 1},
    {"-COM", Switch::com, 1},
    {"-NODES", Switch::nodes, 1},
    {"-PORT", Switch::port, 1},
    {"-SOCKET", Switch::port, 1},
}};

// Looks at the first character only, which is enough to tell a glued number or negative value from
// a switch name; "5x" passes too.
bool looksLikeNumber(std::string_view text) {
    if (text.empty()) return false;
    const char c = text[0];
    return c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9');
}

// The switch a word names, and the number glued to it when there is one.
std::optional<std::pair<const SwitchName*, std::string>> switchOf(std::string_view word) {
    // The comparison is by prefix, ignoring case. What is left after the name must be empty or,
    // for a switch that takes a fixed number of words, start like a number: "-port-5" gives -PORT
    // with "-5", while "-DEVPARM1" matches nothing and ends up in others.
    for (const SwitchName& s : switchNames) {
        if (word.size() < s.name.size() ||
            !platform::equalsIgnoringCase(word.substr(0, s.name.size()), s.name))
            continue;
        const std::string_view rest = word.substr(s.name.size());
        if (rest.empty()) return std::make_pair(&s, std::string());
        if (s.numbers > 0 && looksLikeNumber(rest)) return std::make_pair(&s, std::string(rest));
    }
    return std::nullopt;
}

// The size test comes first because the subtraction would wrap around for a text shorter than the
// tail.
bool endsWithIgnoringCase(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() &&
           platform::equalsIgnoringCase(text.substr(text.size() - tail.size()), tail);
}

}  // namespace

DosSwitches parseDosSwitches(const std::vector<std::string>& words) {
    DosSwitches s;
    std::size_t i = 0;
    // The next word as a value of the switch before it; a switch never is one.
    const auto value = [&](std::string glued) -> std::optional<std::string> {
        // A glued number wins and leaves the next word unread. Otherwise the next word is taken
        // unless it starts with '-' and no number follows: "-5" and "-.5" are values, "-SKILL" and
        // a lone "-" are not. An empty word counts as a value. When nothing fits, i stays put and
        // the main loop reads that word as a switch.
        if (!glued.empty()) return glued;
        if (i < words.size() && (words[i].empty() || words[i][0] != '-' ||
                                 (words[i].size() > 1 && looksLikeNumber(words[i].substr(1)))))
            return words[i++];
        return std::nullopt;
    };
    while (i < words.size()) {
        const std::string& word = words[i++];
        const auto named = switchOf(word);
        if (!named) {
            s.others.push_back(word);
            continue;
        }
        std::string glued = named->second;
        switch (named->first->which) {
            case Switch::devparm:
                s.devparm = true;
                break;
            case Switch::respawn:
                s.respawn = true;
                break;
            case Switch::noMonsters:
                s.noMonsters = true;
                break;
            case Switch::deathmatch:
                s.deathmatch = true;
                break;
            case Switch::warp:
                s.warpEpisode = value(std::move(glued));
                // The level is looked for only after an episode was found. "-WARP 2 3" and "-WARP2
                // 3" both give episode "2" and level "3"; "-WARP 7 -DEVPARM" gives "7" and no
                // level.
                if (s.warpEpisode) s.warpLevel = value({});
                break;
            case Switch::skill:
                s.skill = value(std::move(glued));
                break;
            case Switch::record:
                s.record = value({});
                break;
            case Switch::playDemo:
                s.playDemo = value({});
                break;
            case Switch::com:
                s.comPort = value(std::move(glued));
                break;
            case Switch::nodes:
                s.nodes = value(std::move(glued));
                break;
            case Switch::port:
                s.port = value(std::move(glued));
                break;
            case Switch::file:
                // The list ends at the first empty word or word starting with '-', which the main
                // loop then handles. A second -FILE adds to the list instead of replacing it.
                while (i < words.size() && !words[i].empty() && words[i][0] != '-')
                    s.files.push_back(words[i++]);
                break;
        }
    }
    return s;
}

std::optional<long long> wholeNumber(std::string_view text) {
    // strtod needs a terminated string, which a string_view does not promise.
    const std::string copy(text);
    const char* begin = copy.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    // The whole text must be used up, so "12a" and "" give nothing, as do "inf" and "nan". The
    // bound of 1e15 keeps llround in range and leaves room for the map calculation in
    // engineGameArgs.
    if (end == begin || *end != '\0' || !std::isfinite(value) || std::fabs(value) > 1e15)
        return std::nullopt;
    // Halves round away from zero: ".5" gives 1 and "-.5" gives -1.
    return std::llround(value);
}

std::vector<std::string> engineGameArgs(const DosSwitches& s, MapNumbering numbering,
                                        const GameFiles& files) {
    std::vector<std::string> args;
    if (s.devparm) args.emplace_back("-devparm");
    if (s.warpEpisode) {
        args.emplace_back("-warp");
        // Missing or unreadable numbers become 0, which fails the test for at least 1 below. The
        // texts then go to the engine as they were, so "-WARP 7" on an IWAD numbered by maps stays
        // a single 7.
        const long long episode = wholeNumber(*s.warpEpisode).value_or(0);
        const long long level = wholeNumber(s.warpLevel.value_or("")).value_or(0);
        if (numbering == MapNumbering::maps && episode >= 1 && level >= 1) {
            // DOOM II has no episodes: E2M3 is the twelfth map.
            args.push_back(std::to_string((episode - 1) * 9 + level));
        } else {
            args.push_back(*s.warpEpisode);
            if (s.warpLevel) args.push_back(*s.warpLevel);
        }
    }
    if (s.skill) args.insert(args.end(), {"-skill", *s.skill});
    if (s.respawn) args.emplace_back("-respawn");
    if (s.noMonsters) args.emplace_back("-nomonsters");
    if (s.deathmatch) args.emplace_back("-deathmatch");
    if (!s.files.empty()) {
        args.emplace_back("-file");
        // A name that matches no file is still passed on, leaving the engine to deal with it.
        for (const std::string& name : s.files) args.push_back(files.find(name).value_or(name));
    }
    if (s.record) args.insert(args.end(), {"-record", *s.record});
    if (s.playDemo) {
        // The engine adds a lower-case ".lmp" to a name without it, which misses
        // DEMO1.LMP on a Linux disk: it gets the real name. A demo that is no file
        // keeps its name, so the engine plays the IWAD's lump of that name as DOS did.
        const std::string& name = *s.playDemo;
        // The extension is added for the lookup only. "demo1" is searched as "demo1.LMP" and may
        // come back as DEMO1.LMP; if nothing is found, the engine gets "demo1" as typed.
        const std::string withExtension = endsWithIgnoringCase(name, ".LMP") ? name : name + ".LMP";
        args.push_back("-playdemo");
        args.push_back(files.find(withExtension).value_or(name));
    }
    args.insert(args.end(), s.others.begin(), s.others.end());
    return args;
}

}  // namespace adapters
