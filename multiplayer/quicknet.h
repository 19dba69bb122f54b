// QuickNet: a network game published through the common directory. The master
// sets a password and publishes the network command as QUICKNET.DAT; the other
// players wait on their main menus, pick the file up, check it, ask for the
// password and hand the same command to their own GameHop.
//
// The common directory is writable by every player on the network, so what the
// waiting side reads there is checked before anything is run or written back.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/dos_files.h"
#include "platform/services.h"
#include "settings/launcher_settings.h"
#include "textui/ui.h"

namespace multiplayer {

// The password field's value when the master set none.
inline constexpr std::string_view noQuickNetPassword = "-NONE-";

// The waiting screen searches the directory, usually on a network drive, on
// the spinner's beat (textui/pacing.h), so the screen wakes no more often for
// it: under 20 searches a second, and a new packet is seen within one beat and
// a pass. A packet still incomplete after the patience is damaged.
inline constexpr std::chrono::milliseconds damagedPacketPatience{3000};

// The two user names greeted on the waiting screen, and their lines.
struct Greeting {
    std::string_view tag, line;
};
inline constexpr Greeting greetings[]{
    {"FRAG", "The FRAG master is in the house!"},
    {"GIBS", "Save some gibs for the rest of us!"},
};

// The password field at row 45, column 10: "-NONE-" as it stands, else one "*" a character.
std::string quickNetPasswordField(std::string_view password);
// Where the configuration screen shows that field and CTRL-P takes the entry.
inline constexpr textui::Field quickNetPasswordPlace{45, 10, 7};
// Whether a packet's password makes the waiting players type it ("-NONE-" and empty do not).
bool asksForPassword(std::string_view password);

// CTRL-P on the configuration screen: masked entry of up to seven characters;
// whatever key ends it, the password becomes what was typed (empty included).
void setQuickNetPassword(textui::Ui& ui, std::string& quickNetPassword);

// The master's first write: the network command, without the add-on files,
// with the password and the game's key. The launch that follows writes the
// packet again with them.
void publishQuickNetGame(const platform::DosFiles& files, std::string_view quickNetPath,
                         std::string_view networkCommand, std::string_view password,
                         std::string_view gameKey);

// The main menu's F3: waits for a packet, checks it, asks for its password and
// hands it to GameHop unchanged. Never returns: ESC restarts, a refused packet
// restarts after a key, ESC at the password ends the program.
[[noreturn]] void waitForQuickNetGame(textui::Ui& ui, platform::Services& services,
                                      const settings::LauncherSettings& settings,
                                      std::string_view userName);

}  // namespace multiplayer
