// The check that guards GameHop, the QuickNet waiting side and the QuickModem
// answering side, held to two properties.
//
// The input as a line: whatever the check accepts carries no byte a shell or a
// terminal would act on.
//
// The input as choices: a game set up as the screens could set it up, or with
// some choice outside what they offer, built by FragDeck's own builders, then
// perhaps changed in a way no builder writes. The check must accept the line
// exactly when every choice lies within what the screens offer and nothing was
// changed. The verdict comes from the choices alone, never from the line.
#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "multiplayer/command_forms.h"
#include "platform/text.h"
#include "session/launch_commands.h"

namespace {

using session::GameOptions;

bool noByteActsOnAShell(std::string_view line) {
    for (const char c : line) {
        if (c == ' ') continue;
        const auto byte = static_cast<unsigned char>(c);
        if (byte < ' ' || byte >= 127 ||
            std::string_view("\"';$`|&<>/\\*?()").find(c) != std::string_view::npos)
            return false;
    }
    return true;
}

// The names the check lets through, as the game's files are named: letters,
// digits, ".", "_", "-" and "~", never first ".", "-" or "~", 255 at the most.
bool plainName(std::string_view name) {
    const auto letterOrDigit = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    };
    if (name.empty() || name.size() > 255 || !(letterOrDigit(name[0]) || name[0] == '_'))
        return false;
    for (const char c : name) {
        if (!letterOrDigit(c) && std::string_view("._-~").find(c) == std::string_view::npos)
            return false;
    }
    return true;
}

bool addOnName(std::string_view name) {
    if (name.size() < 5) return false;
    std::string extension(name.substr(name.size() - 4));
    for (char& c : extension) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    return plainName(name) && extension == ".WAD";
}

// A name as a player or a directory might give it. Never a blank: a blank would
// make one name two words, and the line another game's.
std::string drawName(FuzzedDataProvider& in, bool addOn) {
    std::string name;
    switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0:  // plain characters, perhaps a bad first one
            name = in.ConsumeRandomLengthString(12);
            for (char& c : name) {
                constexpr std::string_view plain = "ABCXYZabz019._-~";
                c = plain[static_cast<unsigned char>(c) % plain.size()];
            }
            break;
        case 1:  // any bytes at all
            name = in.ConsumeRandomLengthString(16);
            break;
        case 2:  // about as long as a file name may be
            name = std::string(static_cast<std::size_t>(in.ConsumeIntegralInRange(250, 260)), 'N');
            break;
        default:
            name = "DEMO" + std::to_string(in.ConsumeIntegralInRange(0, 99));
    }
    std::erase(name, ' ');
    if (addOn && in.ConsumeBool()) name += in.PickValueInArray({".WAD", ".wad", ".EXE", ".WAD."});
    return name;
}

enum class Form { launch, network, serialSent, serialWithPort, recording, playback };

// The add-on files marked in the picker; past the 99 it holds, the names are
// added to the line by hand, as no builder can.
struct AddOns {
    content::WadList wads;
    std::vector<std::string> beyondThePicker;
    bool valid = true;
};

AddOns drawAddOns(FuzzedDataProvider& in) {
    AddOns a;
    const bool many = in.ConsumeIntegralInRange(0, 7) == 0;
    const int count = many ? in.ConsumeIntegralInRange(95, 105) : in.ConsumeIntegralInRange(0, 3);
    int position = 0;
    for (int i = 1; i <= count; ++i) {
        const std::string name = many ? "F" + std::to_string(i) + ".WAD" : drawName(in, true);
        a.valid = a.valid && addOnName(name);
        if (position == content::maxWads) {
            a.beyondThePicker.push_back(name);
            continue;
        }
        // A file listed but not marked goes nowhere.
        if (!many && in.ConsumeBool() && position + 1 < content::maxWads)
            a.wads.wadNames[static_cast<std::size_t>(position++)] = "UNMARKED.WAD";
        a.wads.wadNames[static_cast<std::size_t>(position)] = name;
        a.wads.wadMarked[static_cast<std::size_t>(position++)] = true;
    }
    a.wads.wadCount = position;
    a.valid = a.valid && count <= content::maxWads;
    return a;
}

// A number of the line written otherwise than numberText writes it: a leading
// zero (" 01", " 0.5", "-05") or a needless fraction digit (" 1.0", " 1.50").
std::string misspelt(const std::string& number, bool leadingZero) {
    if (leadingZero) return number.substr(0, 1) + "0" + number.substr(1);
    return number + (number.find('.') == std::string::npos ? ".0" : "0");
}

// Replaces the number that follows `before` in the line; false when `before` is not there.
bool misspell(std::string& line, const std::string& before, const std::string& number,
              bool leadingZero) {
    const std::size_t at = line.find(before + number);
    if (at == std::string::npos) return false;
    line.replace(at + before.size(), number.size(), misspelt(number, leadingZero));
    return true;
}

void checkBuiltLine(FuzzedDataProvider& in) {
    const auto form = static_cast<Form>(in.ConsumeIntegralInRange(0, 5));
    GameOptions o;
    o.playerCount = in.ConsumeIntegralInRange(-1, 6);
    o.episode = in.ConsumeIntegralInRange(-1, 4);
    o.startLevel = in.ConsumeIntegralInRange(-1, 10);
    o.skill = in.ConsumeIntegralInRange(-1, 6);
    o.monsterOption = in.ConsumeIntegralInRange(-1, 3);
    o.playType = in.ConsumeIntegralInRange(-1, 3);
    // Any single-precision value, as a typed socket read as a real may give.
    o.networkSocket = std::bit_cast<float>(in.ConsumeIntegral<std::uint32_t>());
    const int comPort = in.ConsumeIntegralInRange(-1, 12);
    const std::string demoName = drawName(in, false);
    AddOns addOns = drawAddOns(in);

    const bool warpAndSkill = o.episode >= 1 && o.episode <= 3 && o.startLevel >= 1 &&
                              o.startLevel <= 9 && o.skill >= 1 && o.skill <= 5;
    const bool nodes = o.playerCount >= 1 && o.playerCount <= 4;
    std::string line;
    bool valid = false;
    switch (form) {
        case Form::launch:
        case Form::network:
            line = form == Form::launch ? session::buildSingleCommand(o)
                                        : session::buildNetworkCommand(o);
            line = session::appendPwadFiles(
                session::appendDeathmatch(session::appendMonsterOption(line, o), o), addOns.wads);
            for (const std::string& name : addOns.beyondThePicker) line += " " + name;
            valid = warpAndSkill && addOns.valid && (form == Form::launch || nodes);
            break;
        case Form::serialSent:
        case Form::serialWithPort:
            line = session::appendDeathmatch(
                session::appendMonsterOption(session::buildSerialCommand(o), o), o);
            if (form == Form::serialWithPort) line = session::appendComPort(line, comPort);
            // The port is the one digit of the device name.
            valid = warpAndSkill && (form == Form::serialSent || (comPort >= 0 && comPort <= 9));
            break;
        case Form::recording:
            line = session::appendMonsterOption(session::buildRecordCommand(o, demoName), o);
            valid = warpAndSkill && plainName(demoName) && (o.playerCount <= 1 || nodes);
            break;
        case Form::playback:
            line = session::buildPlaybackCommand(demoName);
            valid = plainName(demoName);
            break;
    }

    // Then perhaps a change no builder makes.
    bool changed = true;
    switch (in.ConsumeIntegralInRange(0, 7)) {
        case 0: {
            const bool leadingZero = in.ConsumeBool();
            const std::string socket = platform::numberText(o.networkSocket);
            changed = misspell(line, " -PORT", socket, leadingZero) ||
                      misspell(line, " -SKILL", platform::numberText(o.skill), leadingZero);
            break;
        }
        case 1:
            changed = misspell(line, " -WARP", platform::numberText(o.episode), in.ConsumeBool());
            break;
        case 2:
            changed =
                misspell(line, " -NODES", platform::numberText(o.playerCount), in.ConsumeBool());
            break;
        case 3:
            line += in.PickValueInArray<std::string_view>(
                {" ", "; reboot", " && reboot", " | mail x", " >OUT", "\r\n", " -CONFIG X",
                 std::string_view("\0 -RESPAWN", 10)});
            break;
        case 4:
            line.insert(line.find(' '), " ");
            break;
        default:
            changed = false;
    }
    const bool expected = valid && !changed;

    fuzz::require(multiplayer::isGameCommand(line) == expected,
                  "the check accepts exactly the lines the builders give for choices in range");
    fuzz::require(multiplayer::isQuickNetCommand(line) == (expected && form == Form::network),
                  "a waiting player takes exactly the network lines");
    fuzz::require(
        multiplayer::isSerialGameParameters(line) == (expected && form == Form::serialSent),
        "the answering side takes exactly the serial lines without a port");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line = fuzz::text(data, size);
    if (multiplayer::isGameCommand(line))
        fuzz::require(noByteActsOnAShell(line), "no control byte, quote, slash or metacharacter");

    FuzzedDataProvider in(data, size);
    checkBuiltLine(in);
    return 0;
}
