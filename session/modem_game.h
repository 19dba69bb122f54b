// The calling side of a QuickModem game as the configuration screen starts it
// (F8, or F4 after a random episode and level, with the link mode modem).
#pragma once

#include "session/session.h"

namespace session {

// Sets `launchCommand` to the serial command of the current choices (no PWAD
// files, no session-log record) and dials with it; the machine's own port goes
// only into the command it hands over.
[[noreturn]] void sendQuickModemGame(Session& run);

}  // namespace session
