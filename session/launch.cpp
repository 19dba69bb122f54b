#include "session/launch.h"

#include <stdexcept>

#include "content/pwad_picker.h"
#include "multiplayer/quicknet_packet.h"
#include "session/launch_commands.h"

namespace session {

void writeSessionLog(Session& state) {
    if (!state.settings.sessionLogAvailable()) return;
    // Date and time are read once each, so the record names one moment.
    const std::string date = state.services.clock.date();
    const std::string time = state.services.clock.time();
    state.services.files.appendText(
        state.settings.sessionLogPath,
        sessionLogRecord(state.options, state.launchCommand, date, time, state.userName));
}

bool commonDirectoryReady(Session& state) {
    if (state.settings.commonDirectoryAvailable()) return true;
    textui::Ui& ui = state.ui;
    ui.color(15, 4);
    ui.centerText("The common directory is not available: set it with F5 on the main menu", 49);
    ui.color(15, 1);
    return false;
}

void launchGame(Session& state) {
    // The QuickNet send stores its network command just before it launches; any
    // other left-over command (a demo's, a modem game's) is rebuilt.
    if (!state.launchCommand.starts_with("IPX")) {
        const GameOptions& o = state.options;
        std::string command = o.playerCount == 1 ? buildSingleCommand(o) : buildNetworkCommand(o);
        command = appendMonsterOption(command, o);
        state.launchCommand = appendDeathmatch(command, o);
    }
    platform::Console& console = state.services.console;
    console.selectRows(25);
    console.cls();
    console.color(15, 0);
    writeSessionLog(state);
    content::dropMarksOfGoneFiles(state.services.files, state.wads);
    state.launchCommand = appendPwadFiles(state.launchCommand, state.wads);
    // Stays on the screen while GameHop loads.
    console.printLine(state.launchCommand);
    handOverToGameHop(state, state.options.quickNetPassword, "gamehop");
}

void handOverToGameHop(Session& state, std::string_view password,
                       std::string_view programSpelling) {
    multiplayer::writeQuickNetPacket(state.services.files, state.settings.quickNetPath,
                                     {state.launchCommand, std::string(password)});
    state.services.processes.chainTo(programSpelling);
    throw std::logic_error("chainTo returned");
}

}  // namespace session
