/*
 * Reads the header and directory of a WAD and builds a small PWAD in memory. The reading side
 * finds the directory from the 12-byte header, then looks through its 16-byte entries for level
 * names. The writing side fills one byte buffer for each map lump from the constant tables of
 * corners, angles and things, then joins header, lump data and directory. All numbers are
 * little-endian, and the lumps refer to each other by index, so the tables and the loops over them
 * must stay in step.
 */
#include "game_adapters/map_wad.h"

#include <array>
#include <cstdint>
#include <vector>

namespace adapters {

namespace {

// The caller makes sure that four bytes follow `at`. The cast through unsigned char matters: a
// byte of 0x80 or more could otherwise be sign-extended and set all the higher bits.
std::uint32_t le32(std::string_view bytes, std::size_t at) {
    std::uint32_t n = 0;
    for (std::size_t i = 0; i < 4; ++i)
        n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return n;
}

std::string lumpName(std::string_view entry) {
    // An entry holds offset, size and an eight-byte name. A shorter name ends at its first zero
    // byte; one of eight letters has none and is kept whole.
    std::string name(entry.substr(8, 8));
    if (const auto zero = name.find('\0'); zero != std::string::npos) name.resize(zero);
    return name;
}

// Little-endian writers, as the WAD format stores its numbers.
class Bytes {
public:
    // Keeps the low 16 bits, so -8 is written as F8 FF.
    Bytes& u16(int n) {
        text_.push_back(static_cast<char>(n & 0xff));
        text_.push_back(static_cast<char>((n >> 8) & 0xff));
        return *this;
    }
    Bytes& u32(std::size_t n) {
        for (int i = 0; i < 4; ++i) text_.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
        return *this;
    }
    // A name padded with zero bytes to eight.
    Bytes& name8(std::string_view name) {
        std::string padded(name.substr(0, 8));
        padded.resize(8, '\0');
        text_ += padded;
        return *this;
    }
    Bytes& raw(std::string_view bytes) {
        text_ += bytes;
        return *this;
    }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

constexpr int roomSize = 512;
struct Point {
    int x, y;
};
// Clockwise, so the right-hand (front) side of every wall faces into the room.
constexpr std::array<Point, 4> corners{
    {{0, 0}, {0, roomSize}, {roomSize, roomSize}, {roomSize, 0}}};
// The angle of each wall from one corner to the next (binary angle, high 16 bits).
constexpr std::array<int, 4> wallAngles{0x4000, 0x0000, 0xC000, 0x8000};

struct Thing {
    int x, y, angle, type;
};
// Player starts 1 to 4 for co-operative play, and the four deathmatch starts (type 11)
// a deathmatch game needs.
constexpr std::array<Thing, 8> things{{{96, 96, 45, 1},
                                       {416, 96, 135, 2},
                                       {96, 416, 315, 3},
                                       {416, 416, 225, 4},
                                       {160, 256, 0, 11},
                                       {352, 256, 180, 11},
                                       {256, 160, 90, 11},
                                       {256, 352, 270, 11}}};

struct Lump {
    std::string_view name;
    std::string data;
};

}  // namespace

// The header stores the count before the offset, the reverse of the order in WadDirectory.
std::optional<WadDirectory> wadDirectoryOf(std::string_view header) {
    if (header.size() < 12) return std::nullopt;
    const std::string_view magic = header.substr(0, 4);
    if (magic != "IWAD" && magic != "PWAD") return std::nullopt;
    return WadDirectory{le32(header, 8), le32(header, 4)};
}

MapNumbering mapNumberingOf(std::string_view directory) {
    bool maps = false;
    // E1M1 settles the answer at once, while MAP01 counts only after the whole directory has been
    // seen without it. Trailing bytes short of a full entry are ignored: 40 bytes are read as two
    // entries.
    for (std::size_t at = 0; at + 16 <= directory.size(); at += 16) {
        const std::string name = lumpName(directory.substr(at, 16));
        if (name == "E1M1") return MapNumbering::episodes;
        if (name == "MAP01") maps = true;
    }
    return maps ? MapNumbering::maps : MapNumbering::episodes;
}

std::string tinyMapWad(std::string_view mapName) {
    Bytes thingBytes, lineBytes, sideBytes, vertexBytes, segBytes, sectorBytes;
    for (const Thing& t : things) thingBytes.u16(t.x).u16(t.y).u16(t.angle).u16(t.type).u16(7);
    // One pass makes wall i with its side, its seg and its starting corner, all under index i. The
    // modulo closes the room: wall 3 runs from corner 3 back to corner 0.
    for (int i = 0; i < 4; ++i) {
        // Impassable, one-sided, front side i.
        lineBytes.u16(i).u16((i + 1) % 4).u16(1).u16(0).u16(0).u16(i).u16(0xFFFF);
        sideBytes.u16(0).u16(0).name8("-").name8("-").name8("STARTAN3").u16(0);
        vertexBytes.u16(corners[static_cast<std::size_t>(i)].x)
            .u16(corners[static_cast<std::size_t>(i)].y);
        segBytes.u16(i)
            .u16((i + 1) % 4)
            .u16(wallAngles[static_cast<std::size_t>(i)])
            .u16(i)
            .u16(0)
            .u16(0);
    }
    sectorBytes.u16(0).u16(128).name8("FLOOR4_8").name8("CEIL3_5").u16(192).u16(0).u16(0);
    Bytes subsector;
    // The only subsector takes four segs, beginning with seg 0.
    subsector.u16(4).u16(0);

    // The blockmap: 128-unit blocks over the room with a margin; every block
    // shares one list of all four walls, which collision checks test exactly.
    const int originX = -8, originY = -8;
    // 528 / 128 gives 4 whole blocks, and the added one covers the remaining 16 units. That makes
    // 5 by 5 = 25 blocks, with the shared list at word 4 + 25 = 29.
    const int columns = (roomSize + 16) / 128 + 1, rows = columns;
    const int blocks = columns * rows;
    const int listOffset = 4 + blocks;  // in 16-bit words
    Bytes blockmap;
    blockmap.u16(originX & 0xFFFF).u16(originY & 0xFFFF).u16(columns).u16(rows);
    for (int b = 0; b < blocks; ++b) blockmap.u16(listOffset);
    blockmap.u16(0).u16(0).u16(1).u16(2).u16(3).u16(0xFFFF);

    // The engine finds a map's lumps by their position after the level's name, so this order is
    // fixed. REJECT needs one bit for each pair of sectors, here a single bit in one byte; zero
    // means that sight is not ruled out.
    const std::vector<Lump> lumps{
        {mapName, {}},
        {"THINGS", thingBytes.text()},
        {"LINEDEFS", lineBytes.text()},
        {"SIDEDEFS", sideBytes.text()},
        {"VERTEXES", vertexBytes.text()},
        {"SEGS", segBytes.text()},
        {"SSECTORS", subsector.text()},
        {"NODES", {}},
        {"SECTORS", sectorBytes.text()},
        {"REJECT", std::string(1, '\0')},
        {"BLOCKMAP", blockmap.text()},
    };
    std::size_t dataSize = 0;
    for (const Lump& l : lumps) dataSize += l.data.size();
    Bytes wad;
    // The directory follows the data. The eleven lumps hold 421 bytes, so it starts at 12 + 421 =
    // 433.
    wad.raw("PWAD").u32(lumps.size()).u32(12 + dataSize);
    for (const Lump& l : lumps) wad.raw(l.data);
    // Repeats the order of the data loop above, so the running offset matches where each lump was
    // written. An empty lump shares its offset with the next one.
    std::size_t offset = 12;
    for (const Lump& l : lumps) {
        wad.u32(offset).u32(l.data.size()).name8(l.name);
        offset += l.data.size();
    }
    return wad.text();
}

}  // namespace adapters
