// The game's settings in two spellings: the engine's configuration file (key,
// blanks, value, LF) and the DOS game's DEFAULT.CFG (key, two TABs, value, CR LF)
// that FragDeck's configuration screen shows. Pure conversions both ways.
#pragma once

#include <string>
#include <string_view>

namespace adapters {

// The engine's main configuration, kept in the game directory and shared by every
// engine (each keeps its extras file apart, engine_family.h).
inline constexpr std::string_view engineConfigName = "ENGINE.CFG";
inline constexpr std::string_view dosConfigName = "DEFAULT.CFG";
// What the extras file starts with when the adapters create it: no end screen
// that waits for a key (GameHop waits for one already).
inline constexpr std::string_view firstExtraConfig = "show_endoom 0\n";

// DEFAULT.CFG from the engine's configuration: every setting, in the file's order,
// keys as the DOS game wrote them (show_messages is showmessages), hexadecimal
// numbers in decimal.
std::string dosConfigFromEngine(std::string_view engineConfig);

// The engine's configuration from a DEFAULT.CFG, to start the engine with the
// settings a DOS game directory already has.
std::string engineConfigFromDos(std::string_view dosConfig);

// The configuration an engine saved (`after`), with the settings of `before` that
// it left out added at its end. An engine writes every setting it knows and drops
// the others: those are another engine's own (crispy-doom's jump and mouse-look
// keys), kept so that a game on one engine loses nothing of the other's.
std::string keepDroppedSettings(std::string_view before, std::string_view after);

}  // namespace adapters
