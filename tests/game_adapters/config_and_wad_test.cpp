// The engine's configuration as DEFAULT.CFG for FragDeck's viewer, and the tiny map PWAD.
#include <gtest/gtest.h>

#include "game_adapters/config_conversion.h"
#include "game_adapters/map_wad.h"
#include "session/game_settings.h"

namespace {

// The sample mixes plain decimal settings with the awkward cases: a key the DOS form spells
// otherwise (show_messages), a hexadecimal port, a quoted text, an empty line, a line of blanks
// and a key without a value.
constexpr const char* engineConfig =
    "mouse_sensitivity             7\n"
    "sfx_volume                    11\n"
    "music_volume                  3\n"
    "show_messages                 0\n"
    "use_mouse                     1\n"
    "use_joystick                  0\n"
    "snd_channels                  8\n"
    "snd_musicdevice               3\n"
    "snd_sfxdevice                 3\n"
    "snd_sbport                    0x220\n"
    "snd_sbirq                     5\n"
    "snd_sbdma                     1\n"
    "chatmacro0                    \"No\"\n"
    "\n"
    "   \n"
    "lonelykey\n";

TEST(ConfigConversion, EngineSettingsInTheDosForm) {
    const std::string dos = adapters::dosConfigFromEngine(engineConfig);
    // The 22 characters are the key's 17, two TABs, the digit, CR and LF, so this also pins the
    // setting to the very start of the text.
    EXPECT_EQ(dos.substr(0, 22), "mouse_sensitivity\t\t7\r\n");
    EXPECT_NE(dos.find("showmessages\t\t0\r\n"), std::string::npos);
    // The DOS form carries the port in decimal: 0x220 is 2 * 256 + 2 * 16 = 544.
    EXPECT_NE(dos.find("snd_sbport\t\t544\r\n"), std::string::npos);
    EXPECT_NE(dos.find("chatmacro0\t\t\"No\"\r\n"), std::string::npos);
    EXPECT_EQ(dos.find("lonelykey"), std::string::npos);
    EXPECT_EQ(dos.find(" "), std::string::npos);  // TABs only between key and value
    EXPECT_EQ(dos.find("\r\n\r\n"), std::string::npos);
}

TEST(ConfigConversion, FragDecksViewerShowsTheEnginesSettings) {
    session::GameSettingsView view;
    session::applyGameSettings(adapters::dosConfigFromEngine(engineConfig), view);
    // The two device settings of 3 give the first two texts; then come IRQ 5, DMA 1, 8 channels,
    // volumes 11 and 3 and sensitivity 7. use_mouse 1 reads Yes; joystick and messages, both 0,
    // read No.
    const std::vector<std::string> want{
        "Sound Blaster", "Sound Blaster", "5", "1", "8", "11", "3", "7", "Yes", "No", "No"};
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(view.texts[i], want[i]) << i;
}

TEST(ConfigConversion, DosSettingsCarryIntoTheEngineAndBack) {
    const std::string dos = "sfx_volume\t\t8\r\nshowmessages\t\t1\r\nchatmacro1\t\t\"Go!\"\r\n\x1a";
    const std::string engine = adapters::engineConfigFromDos(dos);
    EXPECT_NE(engine.find("show_messages                 1\n"), std::string::npos);
    EXPECT_EQ(engine.find('\r'), std::string::npos);
    // The way back restores key spelling, TABs and CR LF, but not the end-of-file character 0x1A,
    // so that last byte is cut from the expected text.
    EXPECT_EQ(adapters::dosConfigFromEngine(engine), dos.substr(0, dos.size() - 1));
}

TEST(ConfigConversion, SettingsAnEngineDroppedAreKept) {
    // crispy-doom's jump key, unknown to chocolate-doom, which saved without it.
    const std::string given = "sfx_volume 8\nkey_jump 47\nmouse_sensitivity_y 5\n";
    const std::string saved = "sfx_volume                    3\nvanilla_demo_limit 1";
    // The saved text ends without a newline, so one must go in before the kept lines, or key_jump
    // would run into vanilla_demo_limit's value. sfx_volume stays 3, not the given 8.
    EXPECT_EQ(adapters::keepDroppedSettings(given, saved),
              std::string(saved) + "\nkey_jump 47\nmouse_sensitivity_y 5\n");
    // What the engine saved wins; nothing is doubled.
    EXPECT_EQ(adapters::keepDroppedSettings(saved, saved), saved);
    EXPECT_EQ(adapters::keepDroppedSettings("", given), given);
}

// Puts four bytes together, lowest first; the caller makes sure that at + 4 lies within the
// string. Without the cast to unsigned char, a byte of 0x80 or more could be sign-extended and set
// the higher bits too.
std::uint32_t le32(const std::string& s, std::size_t at) {
    std::uint32_t n = 0;
    for (std::size_t i = 0; i < 4; ++i)
        n |= std::uint32_t(static_cast<unsigned char>(s[at + i])) << (8 * i);
    return n;
}

TEST(TinyMapWad, AWholeLevelInOrder) {
    const std::string wad = adapters::tinyMapWad("E2M4");
    const auto dir = adapters::wadDirectoryOf(wad);
    ASSERT_TRUE(dir);
    ASSERT_EQ(dir->count, 11u);
    // The directory closes the file: 11 entries of 16 bytes, with nothing after them.
    ASSERT_EQ(dir->offset + dir->count * 16, wad.size());
    // The engine reads a level as its marker and the ten lumps after it, in this order.
    const std::vector<std::pair<std::string, std::uint32_t>> want{{"E2M4", 0},
                                                                  {"THINGS", 80},
                                                                  {"LINEDEFS", 56},
                                                                  {"SIDEDEFS", 120},
                                                                  {"VERTEXES", 16},
                                                                  {"SEGS", 48},
                                                                  {"SSECTORS", 4},
                                                                  {"NODES", 0},
                                                                  {"SECTORS", 26},
                                                                  {"REJECT", 1},
                                                                  {"BLOCKMAP", 8 + 25 * 2 + 12}};
    // Lumps follow the 12-byte header without gaps. The empty marker and THINGS both start at 12,
    // LINEDEFS at 12 + 80 = 92, SIDEDEFS at 92 + 56 = 148.
    std::uint32_t expectedOffset = 12;
    for (std::size_t i = 0; i < want.size(); ++i) {
        const std::size_t entry = dir->offset + i * 16;
        std::string name = wad.substr(entry + 8, 8);
        // Short names are padded with NULs; one of eight letters, such as LINEDEFS, has no NUL and
        // keeps its full length.
        name.resize(name.find('\0') == std::string::npos ? 8 : name.find('\0'));
        EXPECT_EQ(name, want[i].first);
        EXPECT_EQ(le32(wad, entry + 4), want[i].second) << name;
        EXPECT_EQ(le32(wad, entry), expectedOffset) << name;
        expectedOffset += want[i].second;
    }
    // The numbering is read from the directory's bytes alone, so the text handed over starts at
    // its offset.
    EXPECT_EQ(adapters::mapNumberingOf(wad.substr(dir->offset)), adapters::MapNumbering::episodes);
    const std::string map01 = adapters::tinyMapWad("MAP01");
    EXPECT_EQ(adapters::mapNumberingOf(map01.substr(adapters::wadDirectoryOf(map01)->offset)),
              adapters::MapNumbering::maps);
    EXPECT_FALSE(adapters::wadDirectoryOf("JUNK\0\0\0\0\0\0\0\0"));
    // The right identification is not enough: four bytes are no whole header.
    EXPECT_FALSE(adapters::wadDirectoryOf("PWAD"));
}

}  // namespace
