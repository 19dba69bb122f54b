#include "multiplayer/command_forms.h"

#include "platform/dos_files.h"
#include "platform/processes.h"

namespace multiplayer {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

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

    // A number as numberText writes it: a blank or "-", then digits with an
    // optional fraction, or a fraction alone (" 1", "-5", " .5", " 1.25").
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
        rest_.remove_prefix(i);
        return true;
    }

    // One digit from `low` to `high` after its sign blank, as numberText writes a small whole
    // number.
    bool digitFrom(char low, char high) {
        if (rest_.size() < 2 || rest_[0] != ' ' || rest_[1] < low || rest_[1] > high) return false;
        rest_.remove_prefix(2);
        return true;
    }

    bool digits() {
        const std::size_t n = countDigits(0);
        rest_.remove_prefix(n);
        return n > 0;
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
    if (r.literal("DOOM -DEVPARM")) {
        program = Program::doom;
    } else if (r.literal("IPXSETUP -DEVPARM -NODES")) {
        program = Program::ipxSetup;
        if (!r.number() || !r.literal(" -PORT") || !r.number()) return false;
    } else if (r.literal("SERSETUP -DEVPARM")) {
        program = Program::serSetup;
    } else {
        return false;
    }
    if (!r.literal(" -WARP") || !r.number() || !r.number() || !r.literal(" -SKILL") || !r.number())
        return false;

    // Demo recording: the name, then the monster option only.
    if (program != Program::serSetup && r.literal(" -RECORD ")) {
        if (!r.name(false)) return false;
        monsterOption(r);
        return r.atEnd();
    }

    monsterOption(r);
    r.literal(" -DEATHMATCH");
    if (program == Program::serSetup) {
        // The caller's line as sent has no port yet; each side adds its own.
        if (r.literal(" -COM ") && !r.digits()) return false;
        return r.atEnd();
    }
    if (r.literal(" -FILE")) {
        do {
            if (!r.literal(" ") || !r.name(true)) return false;
        } while (!r.atEnd());
    }
    return r.atEnd();
}

}  // namespace multiplayer
