/*
 * Works out which engine and files this machine would use for a network game, writes that as
 * message text and checks such text when it arrives. playedGame fills a GameIdentity by asking the
 * engine program for its version and hashing the IWAD and add-on files. identityFields and
 * identityFrom carry it between machines, and gameDifference words the first mismatch, which
 * whyField and whyFromField carry in turn. Writers force names and versions into permitted
 * characters and lengths; readers refuse what falls outside the same limits. A version that cannot
 * be had becomes "unknown" and an unreadable file noDigest.
 */
#include "game_adapters/game_identity.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>

#include "platform/dos_files.h"

namespace fs = std::filesystem;

namespace adapters {

namespace {

constexpr std::size_t digestHexSize = 2 * crypto_hash_sha256_BYTES;
constexpr std::size_t maxWordSize = 32;
constexpr std::size_t maxIwadNameSize = 64;
constexpr std::size_t maxWhySize = 240;
constexpr std::chrono::milliseconds versionTimeLimit{3000};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c);
}
// Engine names as the table of engines gives them.
bool isEngineChar(char c) {
    return (c >= 'a' && c <= 'z') || isDigit(c) || c == '.' || c == '_' || c == '-';
}
// Versions and file names: what a safe command word holds.
bool isWordChar(char c) {
    return isLetterOrDigit(c) || c == '.' || c == '_' || c == '-' || c == '~';
}
// The lines of gameDifference, made of names, words and these.
bool isWhyChar(char c) {
    return isWordChar(c) || c == ' ' || c == ':' || c == ',' || c == '\'';
}

template <typename Allowed>
bool isWordOf(std::string_view text, std::size_t most, Allowed allowed) {
    return !text.empty() && text.size() <= most && std::all_of(text.begin(), text.end(), allowed);
}

// A text from outside made into a word of `allowed` characters ('_' for the others).
template <typename Allowed>
std::string wordFrom(std::string_view text, std::size_t most, Allowed allowed) {
    // Works byte by byte, so a two-byte UTF-8 letter becomes "__". Empty text stays empty, which
    // isWordOf would refuse.
    std::string out;
    for (const char c : text.substr(0, most)) out += allowed(c) ? c : '_';
    return out;
}

bool isDigest(std::string_view text) {
    return text == noDigest || (text.size() == digestHexSize && isLowerHex(text));
}

// What a program writes to its standard output for `argument`, within the time
// limit: at most 4 KiB. It runs in a process group of its own, killed at the end.
std::string answerOf(const fs::path& program, const char* argument) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        // An engine that asks for input gets end-of-file instead of waiting, and its error output
        // stays off the terminal. The dup2 copies survive the exec, while the O_CLOEXEC originals
        // do not.
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
        const std::string path = program.string();
        ::execl(path.c_str(), path.c_str(), argument, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    std::string out;
    // A failed fork gives -1 and skips to the empty answer. Parent and child both call setpgid, so
    // the group exists before the kill below whichever of them runs first; the kill comes before
    // waitpid so that the wait cannot hang on a running program.
    if (pid > 0) {
        ::setpgid(pid, pid);
        const auto end = std::chrono::steady_clock::now() + versionTimeLimit;
        std::array<char, 1024> buffer;
        // The first line is all it takes.
        while (out.size() < 4096 && out.find('\n') == std::string::npos) {
            // Worked out afresh on each pass, so the limit covers the whole answer: an engine
            // dripping single bytes is still cut off after three seconds.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd p{pipeEnds[0], POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            const ssize_t n = ::read(pipeEnds[0], buffer.data(), buffer.size());
            if (n <= 0) break;
            out.append(buffer.data(), static_cast<std::size_t>(n));
        }
        // Whatever it started goes too: a script's engine must not stay behind.
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    ::close(pipeEnds[0]);
    return out;
}

}  // namespace

bool isLowerHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string fileDigest(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string(noDigest);
    if (sodium_init() < 0) {
        ::close(fd);
        return std::string(noDigest);
    }
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    std::array<unsigned char, 1 << 16> buffer;
    // Declared outside the loop because its last value tells how reading ended: 0 is the end of
    // the file, -1 an error. A file that fails halfway gives noDigest, not the digest of its first
    // part.
    ssize_t n;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
        crypto_hash_sha256_update(&state, buffer.data(), static_cast<unsigned long long>(n));
    ::close(fd);
    if (n < 0) return std::string(noDigest);
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest;
    crypto_hash_sha256_final(&state, digest.data());
    char hex[digestHexSize + 1];
    sodium_bin2hex(hex, sizeof hex, digest.data(), digest.size());
    return hex;
}

std::string parseEngineVersion(std::string_view answer) {
    std::string_view line = answer.substr(0, answer.find('\n'));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t'))
        line.remove_suffix(1);
    // The version is the last word of the first line, and must start with a digit: "Chocolate Doom
    // 3.0.0\r" gives "3.0.0". A line of one word, even "3.0.0", has no blank and gives "unknown".
    const auto blank = line.find_last_of(" \t");
    if (blank == std::string_view::npos) return "unknown";
    const std::string_view last = line.substr(blank + 1);
    if (last.empty() || !isDigit(last.front())) return "unknown";
    return wordFrom(last, maxWordSize, isWordChar);
}

std::string engineVersion(const fs::path& engine) {
    return parseEngineVersion(answerOf(engine, "--version"));
}

PlayedGame playedGame(const std::vector<std::string>& engineCommand, const DosSwitches& switches,
                      const GameDirectory& game) {
    PlayedGame played;
    GameIdentity& id = played.identity;
    // Digests by resolved path, so a file named twice, or reached through a link, is hashed once.
    std::map<fs::path, std::string> digests;
    const auto digestOf = [&](const fs::path& file) {
        std::error_code ec;
        const fs::path key = fs::weakly_canonical(file, ec);
        const auto known = digests.find(key);
        if (known != digests.end()) return known->second;
        return digests[key] = fileDigest(file);
    };
    id.engine = wordFrom(game.engineFamily().name, maxWordSize, isEngineChar);
    if (!engineCommand.empty()) id.version = engineVersion(engineCommand.front());
    const auto iwad = std::find(engineCommand.begin(), engineCommand.end(), "-iwad");
    // Without -iwad, or with nothing after it, the IWAD fields keep their defaults, "unknown" and
    // noDigest.
    if (iwad != engineCommand.end() && iwad + 1 != engineCommand.end()) {
        const fs::path path(*(iwad + 1));
        id.iwadName = wordFrom(path.filename().string(), maxIwadNameSize, isWordChar);
        id.iwadDigest = digestOf(path);
    }
    // Every name adds one entry to both lists, so index i means the same file in each;
    // gameDifference relies on that. A name findFile does not know is tried as it stands, and
    // gives noDigest if it cannot be opened.
    for (const std::string& name : switches.files) {
        played.fileNames.push_back(name);
        id.fileDigests.push_back(digestOf(game.path() / game.findFile(name).value_or(name)));
    }
    return played;
}

std::string identityFields(const GameIdentity& id) {
    std::string text = "engine=" + id.engine + " version=" + id.version + " iwad=" + id.iwadName +
                       ":" + id.iwadDigest;
    // Two unreadable files give " files=none,none"; without files nothing is added, since
    // identityFrom refuses an empty list.
    for (std::size_t i = 0; i < id.fileDigests.size(); ++i)
        text += (i == 0 ? " files=" : ",") + id.fileDigests[i];
    return text;
}

std::optional<GameIdentity> identityFrom(
    const std::function<std::optional<std::string_view>(std::string_view)>& field) {
    GameIdentity id;
    const auto engine = field("engine"), version = field("version"), iwad = field("iwad");
    if (!engine || !version || !iwad || !isWordOf(*engine, maxWordSize, isEngineChar) ||
        !isWordOf(*version, maxWordSize, isWordChar))
        return std::nullopt;
    // Splits "DOOM2.WAD:none" into name and digest. A second colon would land in the name, where
    // isWordChar refuses it.
    const auto colon = iwad->rfind(':');
    if (colon == std::string_view::npos ||
        !isWordOf(iwad->substr(0, colon), maxIwadNameSize, isWordChar) ||
        !isDigest(iwad->substr(colon + 1)))
        return std::nullopt;
    id.engine = *engine;
    id.version = *version;
    id.iwadName = iwad->substr(0, colon);
    id.iwadDigest = iwad->substr(colon + 1);
    // A missing field means no add-on files, but one that is present must hold 1 to maxAddOnFiles
    // good digests, or the whole identity is refused.
    if (const auto files = field("files")) {
        auto digests = listOf<std::string>(*files, maxAddOnFiles, [](std::string_view one) {
            return isDigest(one) ? std::optional<std::string>(one) : std::nullopt;
        });
        if (!digests) return std::nullopt;
        id.fileDigests = std::move(*digests);
    }
    return id;
}

std::optional<std::string> gameDifference(const GameIdentity& player, std::string_view playerName,
                                          const GameIdentity& reference,
                                          std::string_view referenceName,
                                          const std::vector<std::string>& fileNames) {
    const std::string who(playerName), ref(referenceName);
    if (player.engine != reference.engine || player.version != reference.version)
        return who + " runs " + player.engine + " " + player.version + ", " + ref + " runs " +
               reference.engine + " " + reference.version;
    if (player.iwadDigest != reference.iwadDigest) {
        // Only the digests decide; the names just shape the sentence. With equal names it ends
        // "differs from MASTER's", otherwise "differs from MASTER's DOOM2.WAD".
        const bool sameName = platform::equalsIgnoringCase(player.iwadName, reference.iwadName);
        return who + ": " + player.iwadName + " differs from " + ref + "'s" +
               (sameName ? "" : " " + reference.iwadName);
    }
    const auto count = [](std::size_t n) {
        return std::to_string(n) + (n == 1 ? " add-on file" : " add-on files");
    };
    if (player.fileDigests.size() != reference.fileDigests.size())
        return who + " loads " + count(player.fileDigests.size()) + ", " + ref + " loads " +
               count(reference.fileDigests.size());
    // The counts are equal here, so one index serves both lists. Order matters: the same files
    // loaded in another order count as a difference.
    for (std::size_t i = 0; i < player.fileDigests.size(); ++i) {
        if (player.fileDigests[i] == reference.fileDigests[i]) continue;
        // Falls back to a number counted from 1 when no name is known: index 1 becomes "add-on
        // file 2".
        const std::string name =
            i < fileNames.size() ? fileNames[i] : "add-on file " + std::to_string(i + 1);
        return who + ": " + name + " differs from " + ref + "'s";
    }
    return std::nullopt;
}

std::string whyField(std::string_view line) {
    // isWhyChar has no '+', so a '+' in the line becomes '_' first, and each '+' in the result
    // stands for a blank: "BOB: A.WAD" travels as "BOB:+A.WAD".
    std::string out = wordFrom(line, maxWhySize, isWhyChar);
    std::replace(out.begin(), out.end(), ' ', '+');
    return out;
}

std::optional<std::string> whyFromField(std::string_view field) {
    std::string line(field);
    std::replace(line.begin(), line.end(), '+', ' ');
    if (!isWordOf(line, maxWhySize, isWhyChar)) return std::nullopt;
    return line;
}

}  // namespace adapters
