// Test support for the add-on content: small WAD files built in memory, and the
// level scan exactly as it is defined, record by record: for each candidate a
// new pass from the first byte, 80-byte records searched one at a time, at most
// 5000 records per candidate. That one is slow on purpose; the tests and the
// benchmark hold the real scanner against it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace content::testwad {

inline void putInt32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A valid PWAD: "PWAD", lump count, directory offset, the lumps' data, then the
// directory of 16-byte entries (offset, size, name padded with zeros to 8 bytes).
// Each map gets its marker lump and a THINGS lump of `thingsBytes` bytes.
inline std::string makeWad(const std::vector<std::string>& maps, std::size_t thingsBytes = 40) {
    std::string data;
    struct Lump {
        std::uint32_t offset, size;
        std::string name;
    };
    std::vector<Lump> lumps;
    for (const std::string& map : maps) {
        lumps.push_back({12, 0, map});
        lumps.push_back({static_cast<std::uint32_t>(12 + data.size()),
                         static_cast<std::uint32_t>(thingsBytes), "THINGS"});
        for (std::size_t i = 0; i < thingsBytes; ++i)
            data.push_back(static_cast<char>(i * 7 % 251));
    }
    std::string wad = "PWAD";
    putInt32(wad, static_cast<std::uint32_t>(lumps.size()));
    putInt32(wad, static_cast<std::uint32_t>(12 + data.size()));
    wad += data;
    for (const Lump& lump : lumps) {
        putInt32(wad, lump.offset);
        putInt32(wad, lump.size);
        std::string name = lump.name;
        name.resize(8, '\0');
        wad += name;
    }
    return wad;
}

}  // namespace content::testwad

namespace content::reference {

// `readRecord(n)` gives the bytes of record n (from 1): 80, fewer at the end of
// the file, none past it.
template <typename ReadRecord>
std::optional<std::string> scanRecords(ReadRecord&& readRecord) {
    for (char episode = '1'; episode <= '3'; ++episode) {
        for (char map = '1'; map <= '9'; ++map) {
            const std::string candidate{'E', episode, 'M', map};
            for (std::size_t record = 1;; ++record) {
                if (record > 5000) return "FULL";
                const std::string bytes = readRecord(record);
                if (bytes.find(candidate) != std::string::npos) return candidate;
                if (bytes.size() < 80) break;  // end of file: next candidate
            }
        }
    }
    return std::nullopt;
}

// Over a whole file held in memory (all of it, not just its first 400,000 bytes).
inline std::optional<std::string> scanBytes(std::string_view file) {
    return scanRecords([file](std::size_t record) {
        const std::size_t start = (record - 1) * 80;
        return start >= file.size() ? std::string() : std::string(file.substr(start, 80));
    });
}

// Over a file on disk, opened afresh for every candidate and read 80 bytes at a time.
inline std::optional<std::string> scanFile(const std::string& path) {
    for (char episode = '1'; episode <= '3'; ++episode) {
        for (char map = '1'; map <= '9'; ++map) {
            const std::string candidate{'E', episode, 'M', map};
            std::ifstream in(path, std::ios::binary);
            std::string bytes(80, '\0');
            for (std::size_t record = 1;; ++record) {
                if (record > 5000) return "FULL";
                in.seekg(static_cast<std::streamoff>((record - 1) * 80));
                in.read(bytes.data(), 80);
                const auto got = static_cast<std::size_t>(in.gcount());
                in.clear();
                if (std::string_view(bytes.data(), got).find(candidate) != std::string_view::npos) {
                    return candidate;
                }
                if (got < 80) break;
            }
        }
    }
    return std::nullopt;
}

}  // namespace content::reference
