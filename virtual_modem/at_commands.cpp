#include "virtual_modem/at_commands.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace vmodem {

Registers defaultRegisters() {
    Registers r{};
    r[autoAnswerRings] = 0;
    r[escapeCharacter] = '+';
    r[3] = '\r';
    r[4] = '\n';
    r[5] = '\b';
    r[6] = 2;
    r[carrierWait] = 50;
    r[8] = 2;
    r[9] = 6;
    r[10] = 14;
    r[11] = 95;
    r[guardTime] = 50;
    return r;
}

namespace {

inline constexpr std::string_view identification = "FragDeck virtual modem";

char upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Walks the text after "AT"; blanks between commands are ignored, as modems do.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool atEnd() {
        skipBlanks();
        return pos_ >= text_.size();
    }
    char next() {
        skipBlanks();
        return upper(text_[pos_++]);
    }
    bool take(char c) {
        skipBlanks();
        if (pos_ < text_.size() && upper(text_[pos_]) == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    // A decimal number, or nothing when no digit follows; capped well above any
    // value a command accepts so that long digit runs stay errors.
    std::optional<int> number() {
        skipBlanks();
        if (pos_ >= text_.size() || !isDigit(text_[pos_])) return std::nullopt;
        int value = 0;
        while (pos_ < text_.size() && isDigit(text_[pos_])) {
            value = std::min(value * 10 + (text_[pos_] - '0'), 100000);
            ++pos_;
        }
        return value;
    }
    std::string_view rest() {
        std::string_view r = text_.substr(pos_);
        pos_ = text_.size();
        return r;
    }

private:
    void skipBlanks() {
        while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    }
    std::string_view text_;
    std::size_t pos_ = 0;
};

// "T" or "P" chooses tone or pulse dialling and ";" asks to stay in command mode;
// neither means anything on a TCP line. Blanks and the usual separators of phone
// numbers are dropped so that "555-1234" finds "5551234".
std::string dialString(std::string_view rest) {
    std::string out;
    for (char c : rest) {
        if (c == ' ' || c == '-' || c == '(' || c == ')' || c == ';') continue;
        out.push_back(c);
    }
    if (!out.empty() && (upper(out[0]) == 'T' || upper(out[0]) == 'P')) out.erase(0, 1);
    return out;
}

std::string registerText(int value) {
    std::string digits = std::to_string(value);
    return std::string(3 - digits.size(), '0') + digits;
}

// Applies one command to the settings; false for a command this modem does not
// know or a value out of range. Sets stop after a command that ends the line.
bool applyCommand(Reader& in, ModemSettings& s, std::vector<Action>& actions, bool& stop) {
    const char command = in.next();
    auto flag = [&](bool& target) {
        const int value = in.number().value_or(0);
        if (value > 1) return false;
        target = value == 1;
        return true;
    };
    switch (command) {
        case 'E':
            return flag(s.echo);
        case 'V':
            return flag(s.verbose);
        case 'Q':
            return flag(s.quiet);
        case 'H':
            if (in.number().value_or(0) != 0) return false;
            actions.push_back({ActionKind::hangUp, {}});
            return true;
        case 'Z':
            if (in.number().value_or(0) > 1) return false;
            s = ModemSettings{};
            actions.push_back({ActionKind::reset, {}});
            return true;
        case 'A':
            actions.push_back({ActionKind::answer, {}});
            stop = true;
            return true;
        case 'O':
            if (in.number().value_or(0) > 1) return false;
            actions.push_back({ActionKind::online, {}});
            stop = true;
            return true;
        case 'D': {
            std::string number = dialString(in.rest());
            if (number.empty()) return false;
            actions.push_back({ActionKind::dial, std::move(number)});
            stop = true;
            return true;
        }
        case 'I':
            in.number();
            actions.push_back({ActionKind::report, std::string(identification)});
            return true;
        case 'X':  // result code set, speaker: accepted, nothing to do on TCP
        case 'L':
        case 'M':
            return in.number().value_or(0) <= 9;
        case 'S': {
            const std::optional<int> index = in.number();
            if (!index || *index >= registerCount) return false;
            if (in.take('?')) {
                actions.push_back({ActionKind::report, registerText(s.registers[*index])});
                return true;
            }
            if (!in.take('=')) return false;
            const std::optional<int> value = in.number();
            if (!value || *value > 255) return false;
            s.registers[*index] = static_cast<std::uint8_t>(*value);
            return true;
        }
        case '&': {
            // Flow control, DTR, DCD and the like: accepted, no effect on TCP.
            // &F restores the factory settings without hanging up.
            if (in.atEnd()) return false;
            const char setting = in.next();
            if (setting < 'A' || setting > 'Z') return false;
            in.number();
            if (setting == 'F') s = ModemSettings{};
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

Interpretation interpretCommandLine(std::string_view line, const ModemSettings& current) {
    Interpretation result;
    result.settings = current;
    std::size_t start = 0;
    while (start < line.size() && static_cast<unsigned char>(line[start]) <= ' ') ++start;
    if (line.size() - start < 2 || upper(line[start]) != 'A' || upper(line[start + 1]) != 'T') {
        return result;
    }
    result.isCommand = true;

    Reader in(line.substr(start + 2));
    bool stop = false;
    while (!stop && !in.atEnd()) {
        if (!applyCommand(in, result.settings, result.actions, stop)) {
            result.error = true;
            result.settings = current;
            result.actions.clear();
            return result;
        }
    }
    return result;
}

namespace {

struct ResultTexts {
    std::string_view words;
    int number;
};

ResultTexts resultTexts(ResultCode code) {
    switch (code) {
        case ResultCode::ok:
            return {"OK", 0};
        case ResultCode::connect:
            return {"CONNECT", 1};
        case ResultCode::ring:
            return {"RING", 2};
        case ResultCode::noCarrier:
            return {"NO CARRIER", 3};
        case ResultCode::error:
            return {"ERROR", 4};
        case ResultCode::busy:
            return {"BUSY", 7};
        case ResultCode::noAnswer:
            return {"NO ANSWER", 8};
    }
    return {"ERROR", 4};
}

// The extended numeric codes of CONNECT at a speed, as Hayes modems give them.
int connectNumber(int speed) {
    switch (speed) {
        case 1200:
            return 5;
        case 2400:
            return 10;
        case 4800:
            return 11;
        case 9600:
            return 12;
        case 7200:
            return 13;
        case 12000:
            return 14;
        case 14400:
            return 15;
        case 19200:
            return 16;
        default:
            return 1;
    }
}

}  // namespace

std::string formatResult(ResultCode code, const ModemSettings& settings, int speed) {
    if (settings.quiet) return {};
    const ResultTexts texts = resultTexts(code);
    if (!settings.verbose) {
        const int number = code == ResultCode::connect ? connectNumber(speed) : texts.number;
        return std::to_string(number) + "\r";
    }
    std::string words(texts.words);
    if (code == ResultCode::connect) words += " " + std::to_string(speed);
    return "\r\n" + words + "\r\n";
}

std::string formatInformation(std::string_view text) {
    return "\r\n" + std::string(text) + "\r\n";
}

}  // namespace vmodem
