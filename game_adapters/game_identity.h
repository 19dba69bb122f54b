// What a machine would play in a game with others: the engine's name and
// version and the SHA-256 digests of the IWAD and of each add-on file of the
// command. The network election and the serial handshake carry it, so that
// machines that would play different games (and fall out of step, or fail in the
// engine with no word of why) are told so before any engine starts. This file
// reads it from the machine, writes and reads it as message fields, and says in
// one line what differs between two machines.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game_adapters/dos_switches.h"
#include "game_adapters/game_directory.h"

namespace adapters {

// A digest as it travels: 64 lowercase hex digits, or this for a file that
// cannot be read.
inline constexpr std::string_view noDigest = "none";

struct GameIdentity {
    std::string engine = "unknown";    // "chocolate-doom"
    std::string version = "unknown";   // "3.0.0"
    std::string iwadName = "unknown";  // the IWAD's file name on that machine
    std::string iwadDigest = std::string(noDigest);
    // The add-on files in the order of the command. Only their digests travel:
    // every machine of a game runs the same command line, so the names are known.
    std::vector<std::string> fileDigests;
    bool operator==(const GameIdentity&) const = default;
};

// Pieces of the message fields that the election and the identity both read.
// Whether the text holds lowercase hexadecimal digits only.
bool isLowerHex(std::string_view text);
// Comma-separated items, each read by `item`; nothing when one fails or the list
// is empty or longer than `most`.
template <typename T, typename F>
std::optional<std::vector<T>> listOf(std::string_view text, std::size_t most, F&& item) {
    std::vector<T> out;
    while (true) {
        const auto comma = text.find(',');
        const auto one = item(text.substr(0, comma));
        if (!one || out.size() == most) return std::nullopt;
        out.push_back(*one);
        if (comma == std::string_view::npos) return out;
        text.remove_prefix(comma + 1);
    }
}

// A network game carries at most this many add-on files, the most FragDeck marks.
inline constexpr std::size_t maxAddOnFiles = 99;

// This machine's game, and the add-on files as its command line names them.
struct PlayedGame {
    GameIdentity identity;
    std::vector<std::string> fileNames;
};

// The game an engine command would play (the engine's program first, then -iwad
// and the IWAD's path) with the add-on files of the switches, found in the game
// directory as the engine gets them: the engine named by the directory's choice
// (engine_family.h), the version its program gives. Each file is read once.
PlayedGame playedGame(const std::vector<std::string>& engineCommand, const DosSwitches& switches,
                      const GameDirectory& game);

// The SHA-256 of a file's bytes, read in pieces; noDigest when it cannot be read.
std::string fileDigest(const std::filesystem::path& file);

// The version of the engine program, from what it answers to --version
// ("Chocolate Doom 3.0.0": 3.0.0). Asked once, for a few seconds at most; an
// engine that says nothing of the kind has the version "unknown".
std::string engineVersion(const std::filesystem::path& engine);
std::string parseEngineVersion(std::string_view answer);

// The identity as message fields, "engine=... version=... iwad=NAME:DIGEST
// files=DIGEST,...", and back from a message's fields (nothing unless each is
// exactly of its form). The files field is left out when there are none.
std::string identityFields(const GameIdentity& identity);
std::optional<GameIdentity> identityFrom(
    const std::function<std::optional<std::string_view>(std::string_view key)>& field);

// What differs between a player's game and the reference's (the server's), in
// one line: "ALICE: HANGAR2.WAD differs from MASTER's", "BOB runs crispy-doom
// 5.12.0, MASTER runs chocolate-doom 3.0.0". The engine first, then the IWAD,
// then the add-on files (named from `fileNames`, this machine's). Nothing when
// both would play the same game.
std::optional<std::string> gameDifference(const GameIdentity& player, std::string_view playerName,
                                          const GameIdentity& reference,
                                          std::string_view referenceName,
                                          const std::vector<std::string>& fileNames);

// Such a line as one message field and back: blanks travel as '+', and only the
// characters the line is made of are read back, so nothing of it can act on a
// terminal.
std::string whyField(std::string_view line);
std::optional<std::string> whyFromField(std::string_view field);

}  // namespace adapters
