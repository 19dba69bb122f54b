// The special keys of the PC keyboard as the programs know them: one table of
// scan code (the second byte after the zero byte), key and name, shared by the
// key decoder and the text layer.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class Key {
    left,
    right,
    insert,
    del,
    tab,
    down,
    up,
    home,
    pageDown,
    pageUp,
    end,
    f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
};

struct KeyInfo {
    char scanCode;
    Key key;
    std::string_view name;  // the key name the screens compare ("f1", "up", "pd", ...)
};

// clang-format off
inline constexpr std::array<KeyInfo, 21> keyTable{{
    {75, Key::left, "left"},     {77, Key::right, "right"},  {82, Key::insert, "insert"},
    {83, Key::del, "delete"},    {9, Key::tab, "tab"},       {80, Key::down, "down"},
    {72, Key::up, "up"},         {71, Key::home, "home"},    {81, Key::pageDown, "pd"},
    {73, Key::pageUp, "pu"},     {79, Key::end, "end"},      {59, Key::f1, "f1"},
    {60, Key::f2, "f2"},         {61, Key::f3, "f3"},        {62, Key::f4, "f4"},
    {63, Key::f5, "f5"},         {64, Key::f6, "f6"},        {65, Key::f7, "f7"},
    {66, Key::f8, "f8"},         {67, Key::f9, "f9"},        {68, Key::f10, "f10"},
}};
// clang-format on

constexpr const KeyInfo* findKey(char scanCode) {
    for (const KeyInfo& k : keyTable) {
        if (k.scanCode == scanCode) return &k;
    }
    return nullptr;
}

constexpr const KeyInfo& keyInfo(Key key) {
    return keyTable[static_cast<std::size_t>(key)];
}

static_assert(
    [] {
        for (std::size_t i = 0; i < keyTable.size(); ++i) {
            if (static_cast<std::size_t>(keyTable[i].key) != i) return false;
        }
        return true;
    }(),
    "the key table is in the order of the keys");

// Scan codes of the special keys (second byte after the zero byte).
namespace scan {
inline constexpr char f1 = keyInfo(Key::f1).scanCode, f2 = keyInfo(Key::f2).scanCode,
                      f3 = keyInfo(Key::f3).scanCode, f4 = keyInfo(Key::f4).scanCode,
                      f5 = keyInfo(Key::f5).scanCode, f6 = keyInfo(Key::f6).scanCode,
                      f7 = keyInfo(Key::f7).scanCode, f8 = keyInfo(Key::f8).scanCode,
                      f9 = keyInfo(Key::f9).scanCode, f10 = keyInfo(Key::f10).scanCode,
                      up = keyInfo(Key::up).scanCode, down = keyInfo(Key::down).scanCode,
                      left = keyInfo(Key::left).scanCode, right = keyInfo(Key::right).scanCode,
                      home = keyInfo(Key::home).scanCode, end = keyInfo(Key::end).scanCode,
                      pageUp = keyInfo(Key::pageUp).scanCode,
                      pageDown = keyInfo(Key::pageDown).scanCode,
                      insert = keyInfo(Key::insert).scanCode, del = keyInfo(Key::del).scanCode;
}  // namespace scan

// The two-byte DOS form of a special key.
inline std::string specialKey(char scanCode) {
    return std::string{'\0', scanCode};
}

// The key of a key in its DOS form; none for ordinary keys and codes outside the table.
inline std::optional<Key> specialKeyOf(std::string_view dosKey) {
    if (dosKey.size() != 2 || dosKey[0] != '\0') return std::nullopt;
    if (const KeyInfo* k = findKey(dosKey[1])) return k->key;
    return std::nullopt;
}

}  // namespace platform
