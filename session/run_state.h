// The state of one run of FragDeck. A restart throws it away and builds a new
// one; nothing survives but files.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/launcher_settings.h"
#include "content/wad_list.h"
#include "multiplayer/modem_list.h"
#include "platform/services.h"
#include "session/game_options.h"
#include "textui/ui.h"

namespace session {

struct RunState {
    RunState(platform::Services& services, std::vector<std::string> tributeNames)
        : services(services),
          ui(services.console, services.clock, services.env, std::move(tributeNames)) {}

    platform::Services& services;
    app::LauncherSettings settings;
    textui::Ui ui;
    GameOptions options;
    content::WadList wads;
    MovieList movies;
    int movieCursor = 0;
    GameSettingsView gameSettings;
    std::string launchCommand;
    std::string userName;  // NAME, upper case
    multiplayer::ModemList modems;

    // The exit question belongs to the program's exit handling; the screens below call it here.
    std::function<void()> confirmExit;
};

}  // namespace session
