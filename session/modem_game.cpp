/*
 * Chains the serial, monster and deathmatch builders, stores the result in the session, and dials
 * with it plus a copy carrying the COM port.
 */
#include "session/modem_game.h"

#include "multiplayer/modem_link.h"
#include "session/launch_commands.h"

namespace session {

void sendQuickModemGame(Session& run) {
    const GameOptions& o = run.options;
    run.launchCommand = appendDeathmatch(appendMonsterOption(buildSerialCommand(o), o), o);
    multiplayer::dialQuickModemGame({run.ui, run.services, run.settings}, run.launchCommand,
                                    appendComPort(run.launchCommand, run.settings.comPortNumber));
}

}  // namespace session
