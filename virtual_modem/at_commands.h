// The AT command set of the virtual modem: the settings a command line changes,
// what it asks the modem to do, and the result codes as a real modem frames them.
// Pure: a command line and the current settings in, new settings and actions out.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vmodem {

// S registers with a meaning here; the others up to registerCount are kept and
// answered but change nothing.
enum Register : int {
    autoAnswerRings = 0,  // S0: answer after this many rings, 0 = never
    ringCount = 1,        // S1: rings of the current call
    escapeCharacter = 2,  // S2: the escape character, above 127 = no escape
    carrierWait = 7,      // S7: seconds a call may take to be answered
    guardTime = 12,       // S12: escape guard time in 1/50 s, 0 = no escape
};
inline constexpr int registerCount = 32;

using Registers = std::array<std::uint8_t, registerCount>;
Registers defaultRegisters();

struct ModemSettings {
    bool echo = true;     // E1: characters typed in command mode come back
    bool verbose = true;  // V1: result codes as words, V0 as numbers
    bool quiet = false;   // Q1: no result codes at all
    Registers registers = defaultRegisters();
    bool operator==(const ModemSettings&) const = default;
};

enum class ResultCode { ok, connect, ring, noCarrier, error, busy, noAnswer };

enum class ActionKind {
    reset,   // Z: hang up (the settings are already back to their defaults)
    hangUp,  // H, H0
    answer,  // A
    dial,    // D: argument holds the dial string, without T/P and blanks
    online,  // O: back to the connection after the escape
    report,  // I, Sn?: argument holds one line of information text
};

struct Action {
    ActionKind kind;
    std::string argument;
    bool operator==(const Action&) const = default;
};

// What a command line does. On an error nothing of the line takes effect: the
// settings are the old ones and there are no actions. A line that does not start
// with "AT" is not a command and gets no reply (isCommand false).
struct Interpretation {
    bool isCommand = false;
    bool error = false;
    ModemSettings settings;
    std::vector<Action> actions;
};

Interpretation interpretCommandLine(std::string_view line, const ModemSettings& current);

// A result code framed as the settings ask: CR LF around words, a number and CR
// for V0, nothing for Q1. CONNECT carries the line speed.
std::string formatResult(ResultCode code, const ModemSettings& settings, int speed);

// A line of information text (ATI, ATSn?), framed like a verbal result code.
std::string formatInformation(std::string_view text);

}  // namespace vmodem
