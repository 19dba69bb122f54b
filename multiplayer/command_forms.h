// The game's own command forms: the only command lines our programs run.
// QUICKNET.DAT lies in a directory every player on the network can write, and a
// modem game receives its command from the other machine, so a command line from
// either place is checked against the forms FragDeck builds before anything runs it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace multiplayer {

// True only for a command line FragDeck itself builds: DOOM, IPXSETUP or SERSETUP
// with FragDeck's switches in FragDeck's order, numbers as numberText writes them and
// within what the screen can choose (episode 1-3, level 1-9, skill 1-5, 1-4 nodes: the QuickNet
// send takes the players as chosen), and add-on and demo names that are plain file names.
bool isGameCommand(std::string_view commandLine);

// True only for the command a QuickNet send builds: the network form (IPXSETUP)
// with its monster option, deathmatch and add-on files; no demo recording.
bool isQuickNetCommand(std::string_view commandLine);

// The add-on file names after " -FILE" of a game command, in their order.
std::vector<std::string> addOnFileNames(std::string_view commandLine);

// True only for the game parameters a calling FragDeck sends over the modem:
// "SERSETUP -DEVPARM -WARP e l -SKILL s" with episode 1 to 3, level 1 to 9 and
// skill 1 to 5, then optionally " -RESPAWN" or " -NOMONSTERS", then optionally
// " -DEATHMATCH"; no port option, which each machine adds for itself.
bool isSerialGameParameters(std::string_view parameters);

// Whether a name can travel safely in a game command line (platform::isSafeCommandWord);
// `withExtension` asks for an add-on file name ending ".WAD".
bool isSafeCommandName(std::string_view name, bool withExtension);

}  // namespace multiplayer
