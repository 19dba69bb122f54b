#include "multiplayer/command_forms.h"

#include <cstdlib>
#include <string>

#include "platform/dos_files.h"
#include "platform/processes.h"
#include "platform/text.h"

namespace multiplayer {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

constexpr std::size_t longestNumberText = 53;

// Reads a command line from the front; every step either consumes what it
// expects or leaves the text as it was.
class Reader {
public:
    explicit Reader(std::string_view text) : rest_(text) {}

    bool atEnd() const { return rest_.empty(); }

    bool literal(std::string_view piece) {
        if (!rest_.starts_with(piece)) return false;
        rest_.remove_prefix(piece.size());
        return true;
    }

    // A whole number as numberText writes it (" 1") within [low, high].
    bool whole(int low, int high, int* read = nullptr) {
        if (rest_.size() < 2 || rest_[0] != ' ') return false;
        const std::size_t n = countDigits(1);
        if (n == 0 || n > 5 || (n > 1 && rest_[1] == '0')) return false;
        int value = 0;
        for (std::size_t i = 1; i <= n; ++i) value = value * 10 + (rest_[i] - '0');
        if (value < low || value > high) return false;
        rest_.remove_prefix(1 + n);
        if (read) *read = value;
        return true;
    }

    // A number exactly as numberText writes it: a blank or "-", then digits with
    // an optional fraction, or a fraction alone (" 1", "-5", " .5", " 1.25"), in its
    // one shortest form, so " 01" or " 1.50" is nothing FragDeck wrote.
    bool number() {
        if (rest_.empty() || (rest_[0] != ' ' && rest_[0] != '-')) return false;
        std::size_t i = 1;
        const std::size_t whole = countDigits(i);
        i += whole;
        if (i < rest_.size() && rest_[i] == '.') {
            const std::size_t fraction = countDigits(i + 1);
            if (fraction == 0) return false;
            i += 1 + fraction;
        } else if (whole == 0) {
            return false;
        }
        const std::string text(rest_.substr(0, i));
        // The longest number numberText writes for a single-precision real is the
        // smallest one (1.4E-45, which a typed socket "1E-45" gives): its sign
        // place, the point, 44 zeros and seven digits. A longer text is none of ours.
        if (text.size() > longestNumberText) return false;
        const float value = std::strtof(text.c_str() + 1, nullptr) * (text[0] == '-' ? -1 : 1);
        if (text[0] == '-' && value == 0) return false;
        if (platform::numberText(value) != text) return false;
        rest_.remove_prefix(i);
        return true;
    }

    bool digit() {
        if (rest_.empty() || !isDigit(rest_[0])) return false;
        rest_.remove_prefix(1);
        return true;
    }

    // One digit from `low` to `high` after its sign blank, as numberText writes a small whole
    // number.
    bool digitFrom(char low, char high) {
        if (rest_.size() < 2 || rest_[0] != ' ' || rest_[1] < low || rest_[1] > high) return false;
        rest_.remove_prefix(2);
        return true;
    }

    // A name up to the next blank or the end.
    bool name(bool withExtension) {
        const std::size_t end = rest_.find(' ');
        const std::string_view word = rest_.substr(0, end);
        if (!isSafeCommandName(word, withExtension)) return false;
        rest_.remove_prefix(word.size());
        return true;
    }

private:
    std::size_t countDigits(std::size_t from) const {
        std::size_t n = 0;
        while (from + n < rest_.size() && isDigit(rest_[from + n])) ++n;
        return n;
    }

    std::string_view rest_;
};

void monsterOption(Reader& r) {
    if (!r.literal(" -RESPAWN")) r.literal(" -NOMONSTERS");
}

}  // namespace

bool isSafeCommandName(std::string_view name, bool withExtension) {
    // Add-on files are the game's .WAD files as the picker lists them; further
    // dots before the extension are harmless without slashes.
    if (withExtension) {
        const std::size_t dot = name.rfind('.');
        if (dot == std::string_view::npos || dot == 0 ||
            !platform::equalsIgnoringCase(name.substr(dot + 1), "WAD"))
            return false;
    }
    return platform::isSafeCommandWord(name);
}

bool isSerialGameParameters(std::string_view parameters) {
    Reader r(parameters);
    if (!r.literal("SERSETUP -DEVPARM -WARP") || !r.digitFrom('1', '3') || !r.digitFrom('1', '9') ||
        !r.literal(" -SKILL") || !r.digitFrom('1', '5'))
        return false;
    monsterOption(r);
    r.literal(" -DEATHMATCH");
    return r.atEnd();
}

bool isGameCommand(std::string_view commandLine) {
    Reader r(commandLine);
    if (r.literal("DOOM -DEVPARM -PLAYDEMO ")) return r.name(false) && r.atEnd();

    enum class Program { doom, ipxSetup, serSetup } program;
    int nodes = 1;
    if (r.literal("DOOM -DEVPARM")) {
        program = Program::doom;
    } else if (r.literal("IPXSETUP -DEVPARM -NODES")) {
        program = Program::ipxSetup;
        // A socket is typed in at most five characters, so any number may stand there.
        if (!r.whole(1, 4, &nodes) || !r.literal(" -PORT") || !r.number()) return false;
    } else if (r.literal("SERSETUP -DEVPARM")) {
        program = Program::serSetup;
    } else {
        return false;
    }
    if (!r.literal(" -WARP") || !r.whole(1, 3) || !r.whole(1, 9) || !r.literal(" -SKILL") ||
        !r.whole(1, 5))
        return false;

    // Demo recording: the name, then the monster option only. A recording of one
    // player is the single-player form.
    if (program != Program::serSetup && r.literal(" -RECORD ")) {
        if (program == Program::ipxSetup && nodes < 2) return false;
        if (!r.name(false)) return false;
        monsterOption(r);
        return r.atEnd();
    }

    monsterOption(r);
    r.literal(" -DEATHMATCH");
    if (program == Program::serSetup) {
        // The caller's line as sent has no port yet; each side adds its own.
        // The port is the one digit of the device name ("COM2:"), 0 for any other character.
        if (r.literal(" -COM ") && !r.digit()) return false;
        return r.atEnd();
    }
    if (r.literal(" -FILE")) {
        // The picker lists at most 99 files, so no more can be marked.
        int files = 0;
        do {
            if (++files > 99 || !r.literal(" ") || !r.name(true)) return false;
        } while (!r.atEnd());
    }
    return r.atEnd();
}

bool isQuickNetCommand(std::string_view commandLine) {
    return commandLine.starts_with("IPXSETUP ") && isGameCommand(commandLine) &&
           commandLine.find(" -RECORD ") == std::string_view::npos;
}

std::vector<std::string> addOnFileNames(std::string_view commandLine) {
    constexpr std::string_view fileSwitch = " -FILE ";
    const std::size_t at = commandLine.find(fileSwitch);
    if (at == std::string_view::npos) return {};
    return platform::splitCommandLine(commandLine.substr(at + fileSwitch.size()));
}

}  // namespace multiplayer
