// The launch of a game: the session log record in DOOM.LOG, the final command
// line, and the hand-over of that line to GameHop through QUICKNET.DAT.
#pragma once

#include <string_view>

#include "session/session.h"

namespace session {

// Appends one record to DOOM.LOG at `sessionLogPath`; nothing while the common
// directory is marked "(Not Available)" or the run started without a log path.
// False when DOOM.LOG is no plain file and the record was skipped.
bool writeSessionLog(Session& state);

// Whether a game can be handed over: QUICKNET.DAT lives in the common directory.
// While it is "(Not Available)" this says so on row 49 and gives false, and the
// screen goes on (DOS failed the hand-over and went back to the main menu
// without a word).
bool commonDirectoryReady(Session& state);

// Builds the command (keeping one the QuickNet send left, which begins "IPX",
// with its game key; a network game built here gets a key of its own), shows
// it on the 25-row screen, logs the session, adds the marked PWAD files and
// hands over to GameHop with the QuickNet password.
[[noreturn]] void launchGame(Session& state);

// The QuickNet send (F8, and F4 after its random pick, while the link mode is
// network): publishes the network command without the PWAD files, then launches.
[[noreturn]] void sendQuickNetGame(Session& state);

// Hands `launchCommand` with the password and the game key (none unless given)
// to GameHop (the spelling of its name is the caller's). The command is used up
// by the attempt: after a failed chain the next launch builds its own.
[[noreturn]] void handOverLaunchCommand(Session& state, std::string_view password,
                                        std::string_view programSpelling,
                                        std::string_view gameKey = {});

}  // namespace session
