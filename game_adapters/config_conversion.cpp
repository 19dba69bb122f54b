#include "game_adapters/config_conversion.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <set>
#include <utility>

#include "platform/dos_files.h"
#include "platform/list_input.h"

namespace adapters {

namespace {

struct KeyPair {
    std::string_view engine;
    std::string_view dos;
};
// The keys spelled differently; every other key is the same in both files.
constexpr std::array<KeyPair, 1> renamedKeys{{{"show_messages", "showmessages"}}};

enum class Side { engine, dos };

std::string keyFor(std::string_view key, Side to) {
    for (const KeyPair& k : renamedKeys) {
        if (platform::equalsIgnoringCase(key, to == Side::dos ? k.engine : k.dos))
            return std::string(to == Side::dos ? k.dos : k.engine);
    }
    return std::string(key);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// A settings line: the key up to the first blank or TAB, the value after the run
// of them, trimmed. Lines without both are no setting.
std::optional<std::pair<std::string_view, std::string_view>> settingOf(std::string_view line) {
    std::size_t k = 0;
    while (k < line.size() && !isBlank(line[k])) ++k;
    std::size_t v = k;
    while (v < line.size() && isBlank(line[v])) ++v;
    std::size_t end = line.size();
    while (end > v && isBlank(line[end - 1])) --end;
    if (k == 0 || v == k || v == end) return std::nullopt;
    return std::make_pair(line.substr(0, k), line.substr(v, end - v));
}

// DOS wrote every number in decimal (snd_sbport 544, not 0x220).
std::string decimalValue(std::string_view value) {
    if (value.size() < 3 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) {
        return std::string(value);
    }
    const std::string digits(value.substr(2));
    char* end = nullptr;
    const unsigned long n = std::strtoul(digits.c_str(), &end, 16);
    return *end == '\0' ? std::to_string(n) : std::string(value);
}

template <typename Line>
std::string convert(std::string_view text, Line line) {
    // DOS text files may end in CTRL-Z.
    if (const auto eof = text.find('\x1a'); eof != std::string_view::npos)
        text = text.substr(0, eof);
    std::string out;
    for (const std::string& l : platform::textLines(text)) {
        if (const auto setting = settingOf(l)) out += line(setting->first, setting->second);
    }
    return out;
}

}  // namespace

std::string keepDroppedSettings(std::string_view before, std::string_view after) {
    std::set<std::string, std::less<>> saved;
    for (const std::string& line : platform::textLines(after)) {
        if (const auto setting = settingOf(line)) saved.emplace(setting->first);
    }
    std::string kept(after);
    for (const std::string& line : platform::textLines(before)) {
        const auto setting = settingOf(line);
        if (!setting || !saved.emplace(setting->first).second) continue;
        if (!kept.empty() && kept.back() != '\n') kept += '\n';
        kept += line + "\n";
    }
    return kept;
}

std::string dosConfigFromEngine(std::string_view engineConfig) {
    return convert(engineConfig, [](std::string_view key, std::string_view value) {
        return keyFor(key, Side::dos) + "\t\t" + decimalValue(value) + "\r\n";
    });
}

std::string engineConfigFromDos(std::string_view dosConfig) {
    return convert(dosConfig, [](std::string_view key, std::string_view value) {
        std::string line = keyFor(key, Side::engine);
        // The engine pads keys to a column of 30; any blanks would do.
        line.resize(std::max<std::size_t>(line.size() + 1, 30), ' ');
        return line + std::string(value) + "\n";
    });
}

}  // namespace adapters
