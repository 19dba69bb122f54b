// The state of one run of FragDeck. A restart throws it away and builds a new
// one; nothing survives but files. The run owns what several subsystems share
// and hands each screen the part it uses.
#pragma once

#include <string>
#include <vector>

#include "content/wad_list.h"
#include "multiplayer/modem_list.h"
#include "platform/services.h"
#include "session/session.h"
#include "settings/launcher_settings.h"
#include "textui/ui.h"

namespace app {

struct RunState {
    RunState(platform::Services& services, std::vector<std::string> tributeNames)
        : services(services),
          ui(services.console, services.clock, services.env, std::move(tributeNames)) {}
    RunState(const RunState&) = delete;
    RunState& operator=(const RunState&) = delete;

    platform::Services& services;
    settings::LauncherSettings settings;
    textui::Ui ui;
    content::WadList wads;
    std::string userName;  // NAME, upper case
    multiplayer::ModemList modems;
    session::Session session{services, settings, ui, wads, userName};
};

}  // namespace app
