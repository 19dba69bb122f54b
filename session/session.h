// Game session set-up: the configuration screen, every command line and the
// session log, demos, and the viewer of the game's settings.
//
// What these screens use of one run: the services, the settings, the text layer,
// the add-on list and the user's name, which the run owns, and the session's own
// choices, which live here for the run.
#pragma once

#include <functional>
#include <string>

#include "content/wad_list.h"
#include "platform/services.h"
#include "session/game_options.h"
#include "settings/launcher_settings.h"
#include "textui/ui.h"

namespace session {

struct Session {
    Session(platform::Services& services, settings::LauncherSettings& settings, textui::Ui& ui,
            content::WadList& wads, const std::string& userName)
        : services(services), settings(settings), ui(ui), wads(wads), userName(userName) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    platform::Services& services;
    settings::LauncherSettings& settings;
    textui::Ui& ui;
    content::WadList& wads;
    const std::string& userName;  // NAME, upper case

    GameOptions options;
    MovieList movies;
    int movieCursor = 0;
    GameSettingsView gameSettings;
    std::string launchCommand;
    // The game key of the QuickNet send's packet, until the launch hands it over.
    std::string gameKey;

    // The exit question belongs to the program's exit handling; the screens call it here.
    std::function<void()> confirmExit;
};

}  // namespace session
