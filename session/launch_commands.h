// The game's command lines and the session log record: the exact text of every
// command FragDeck hands to GameHop, and of the record each launch appends to
// DOOM.LOG. Pure functions of the choices; nothing here touches a file.
#pragma once

#include <string>
#include <string_view>

#include "content/wad_list.h"
#include "session/game_options.h"

namespace session {

// "DOOM -DEVPARM -WARP e l -SKILL s"
std::string buildSingleCommand(const GameOptions& options);
// "IPXSETUP -DEVPARM -NODES n -PORT p -WARP e l -SKILL s"
std::string buildNetworkCommand(const GameOptions& options);
// "SERSETUP -DEVPARM -WARP e l -SKILL s"
std::string buildSerialCommand(const GameOptions& options);
// The network form for more than one player, otherwise the single form, then " -RECORD " and the
// name.
std::string buildRecordCommand(const GameOptions& options, std::string_view demoName);
// "DOOM -DEVPARM -PLAYDEMO " and the name.
std::string buildPlaybackCommand(std::string_view demoName);

// " -RESPAWN" for monster option 1, " -NOMONSTERS" for 2.
std::string appendMonsterOption(std::string_view command, const GameOptions& options);
// " -DEATHMATCH" for play type 2, whatever the player count.
std::string appendDeathmatch(std::string_view command, const GameOptions& options);
// " -FILE" and every marked name in position order; nothing when none is marked.
std::string appendPwadFiles(std::string_view command, const content::WadList& wads);
// " -COM " and the port number without its sign blank.
std::string appendComPort(std::string_view command, int comPortNumber);

// One DOOM.LOG record, every line ended by CR LF. `command` is the launch
// command before the PWAD files; `userName` the NAME value (empty when unset).
std::string sessionLogRecord(const GameOptions& options, std::string_view command,
                             std::string_view date, std::string_view time,
                             std::string_view userName);

}  // namespace session
