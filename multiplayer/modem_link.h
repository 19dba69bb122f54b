// The modem link: the plain initialisation of the current modem (main menu
// F10) and both sides of a QuickModem game, the answering one (main menu F4)
// and the calling one (configuration screen F8 and F4 with the link mode
// "Modem"). It owns every text sent to the modem, the replies recognised, the
// messages of both screens and their pauses, and the exchange between the two
// FragDecks: the identification line, then the game parameters ended by byte 0.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/services.h"
#include "settings/launcher_settings.h"
#include "textui/ui.h"

namespace multiplayer {

// What the modem link uses of one run.
struct ModemLink {
    textui::Ui& ui;
    platform::Services& services;
    const settings::LauncherSettings& settings;
};

// How long the modem may take to answer the init string before it counts as
// not working: for the line reads, and (in polling passes of about 5 ms) for
// the calling side, which polls.
inline constexpr std::chrono::seconds initReplyLimit{5};
inline constexpr int initReplyPasses = 1000;

// Sends the init string and shows "Modem Initialized properly" or "Modem
// Initialization error" at row 27, column 45; the line is closed again.
void initialiseCurrentModem(const ModemLink& link);

// How the session adds a machine's own port to a serial command (" -COM 2").
using AppendComPort = std::string (*)(std::string_view command, int comPortNumber);

// Initialises the modem, has it answer the first ring and waits for a caller's
// game parameters; hands them over to GameHop with this machine's port. Ends by
// the hand-over or a restart.
[[noreturn]] void answerQuickModemCall(const ModemLink& link, AppendComPort appendComPort);

// Initialises the modem, dials, and once connected sends the identification
// and `serialCommand`, then hands `ownCommand` (the same with this machine's
// port) over to GameHop. Ends by the hand-over or a restart.
[[noreturn]] void dialQuickModemGame(const ModemLink& link, std::string_view serialCommand,
                                     std::string_view ownCommand);

}  // namespace multiplayer
