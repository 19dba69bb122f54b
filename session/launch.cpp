#include "session/launch.h"

#include <utility>

#include "content/pwad_picker.h"
#include "multiplayer/hand_over.h"
#include "multiplayer/quicknet.h"
#include "multiplayer/quicknet_packet.h"
#include "platform/failure.h"
#include "session/launch_commands.h"

namespace session {

bool writeSessionLog(Session& state) {
    if (!state.settings.sessionLogAvailable()) return true;
    // Date and time are read once each, so the record names one moment.
    const std::string date = state.services.clock.date();
    const std::string time = state.services.clock.time();
    return state.services.files.appendText(
        state.settings.sessionLogPath,
        sessionLogRecord(state.options, state.launchCommand, date, time, state.userName));
}

bool commonDirectoryReady(Session& state) {
    if (state.settings.commonDirectoryAvailable()) return true;
    textui::Ui& ui = state.ui;
    ui.color(textui::colors::alert);
    ui.centerText("The common directory is not available: set it with F5 on the main menu", 49);
    ui.color(textui::colors::normal);
    return false;
}

namespace {

// The network or single form with the monster option and deathmatch, no PWAD files.
std::string gameCommand(const GameOptions& o, bool network) {
    const std::string command = network ? buildNetworkCommand(o) : buildSingleCommand(o);
    return appendDeathmatch(appendMonsterOption(command, o), o);
}

[[noreturn]] void launchPrepared(Session& state) {
    // The QuickNet send stores its network command just before it launches; any
    // other left-over command (a demo's, a modem game's) is rebuilt. Every
    // hand-over uses the command up, so a kept one is always the send's own.
    if (!state.launchCommand.starts_with("IPX")) {
        const bool network = state.options.playerCount != 1;
        state.launchCommand = gameCommand(state.options, network);
        // Waiting players pick a network launch up from its packet as they pick up a send.
        state.gameKey = network ? multiplayer::makeGameKey(state.services.randomBytes) : "";
    }
    platform::Console& console = state.services.console;
    console.selectRows(25);
    console.cls();
    console.color(15, 0);
    if (!writeSessionLog(state)) console.printLine(settings::sessionLogSkipped);
    content::dropMarksOfGoneFiles(state.services.files, state.wads);
    state.launchCommand = appendPwadFiles(state.launchCommand, state.wads);
    // Stays on the screen while GameHop loads.
    console.printLine(state.launchCommand);
    handOverLaunchCommand(state, state.options.quickNetPassword, "gamehop",
                          std::exchange(state.gameKey, {}));
}

}  // namespace

void launchGame(Session& state) {
    try {
        launchPrepared(state);
    } catch (...) {
        // A launch that failed on its way leaves no command (and no key) for the next one.
        state.launchCommand.clear();
        state.gameKey.clear();
        throw;
    }
}

void sendQuickNetGame(Session& state) {
    const std::string command = gameCommand(state.options, true);
    // One key for both writes of the packet, and for this machine's own game.
    state.gameKey = multiplayer::makeGameKey(state.services.randomBytes);
    multiplayer::publishQuickNetGame(state.services.files, state.settings.quickNetPath, command,
                                     state.options.quickNetPassword, state.gameKey);
    state.launchCommand = command;
    try {
        launchGame(state);
    } catch (const platform::Failure&) {
        // Waiting players must not start a game the master never starts.
        multiplayer::withdrawQuickNetPacket(state.services.files, state.settings.quickNetPath);
        throw;
    }
}

void handOverLaunchCommand(Session& state, std::string_view password,
                           std::string_view programSpelling, std::string_view gameKey) {
    multiplayer::handOverToGameHop(
        state.services.files, state.services.processes, state.settings.quickNetPath,
        {std::exchange(state.launchCommand, {}), std::string(password), std::string(gameKey)},
        programSpelling);
}

}  // namespace session
