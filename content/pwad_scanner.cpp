#include "content/pwad_scanner.h"

#include <array>
#include <cstring>

namespace content {

std::optional<std::string> scanPwadLevel(std::string_view bytes) {
    // A file of 400,000 bytes or more fills record 5000, so the first candidate's
    // pass reaches record 5001 and the scan ends there: E1M1 or FULL.
    const bool reachesLimit = bytes.size() >= scanByteLimit;
    if (reachesLimit) bytes = bytes.substr(0, scanByteLimit);

    // One pass notes every level name that lies wholly inside one record; the
    // candidate order then picks the result, as 27 separate passes would.
    std::array<bool, 27> found{};
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    for (const char* p = begin; end - p >= 4;) {
        p = static_cast<const char*>(std::memchr(p, 'E', static_cast<std::size_t>(end - p - 3)));
        if (!p) break;
        const auto offset = static_cast<std::size_t>(p - begin);
        if (offset % scanRecordSize <= scanRecordSize - 4 && p[1] >= '1' && p[1] <= '3' &&
            p[2] == 'M' && p[3] >= '1' && p[3] <= '9') {
            const int candidate = (p[1] - '1') * 9 + (p[3] - '1');
            found[static_cast<std::size_t>(candidate)] = true;
            if (candidate == 0) break;  // E1M1 comes first; nothing can beat it
        }
        ++p;
    }

    if (reachesLimit)
        return found[0] ? std::optional<std::string>("E1M1") : std::optional<std::string>("FULL");
    for (int episode = 1; episode <= 3; ++episode) {
        for (int map = 1; map <= 9; ++map) {
            if (found[static_cast<std::size_t>((episode - 1) * 9 + (map - 1))]) {
                return std::string{'E', static_cast<char>('0' + episode), 'M',
                                   static_cast<char>('0' + map)};
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> scanPwadLevel(const platform::DosFiles& files,
                                         std::string_view fileName) {
    // The add-on files are the player's own, in the game directory: a symlink to a
    // WAD kept elsewhere is as good as the file.
    return scanPwadLevel(files.readPrefix(fileName, scanByteLimit, platform::Links::follow));
}

}  // namespace content
