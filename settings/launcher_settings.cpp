/*
 * Turns the settings record into one quoted line and back, and derives the port number and the
 * packet path from it. Loading begins with the defaults, writes them out when there is no file,
 * and then reads the file in either case, so a first start and a later one take the same route.
 * Saving writes the line before it refreshes the derived values.
 */
#include "settings/launcher_settings.h"

#include "platform/list_input.h"

namespace settings {

// parseSettings fills the fields in this order, so it must match the order formatSettings writes;
// two swapped entries would trade their values without an error.
std::array<std::string*, 6> settingFields(LauncherSettings& s) {
    return {&s.commonDirectory, &s.modemInitString, &s.modemHangupString,
            &s.comPortDevice,   &s.dialerCommand,   &s.currentModemName};
}

std::string formatSettings(const LauncherSettings& s) {
    // While the marker stands in memory, the directory that was loaded is what we keep.
    const std::string& dir =
        s.commonDirectoryAvailable() ? s.commonDirectory : s.loadedCommonDirectory;
    return platform::quotedRecord({dir, s.modemInitString, s.modemHangupString, s.comPortDevice,
                                   s.dialerCommand, s.currentModemName});
}

void parseSettings(std::string_view content, LauncherSettings& s) {
    platform::ListInput in{std::string(content)};
    // Reading into a copy keeps s as it was if field() throws part way through.
    LauncherSettings read = s;
    for (std::string* field : settingFields(read)) *field = in.field();
    s = std::move(read);
    s.loadedCommonDirectory = s.commonDirectory;
}

LauncherSettings loadSettings(const platform::DosFiles& files) {
    LauncherSettings s;
    s.loadedCommonDirectory = s.commonDirectory;
    if (!files.exists(settingsFileName)) files.replaceText(settingsFileName, formatSettings(s));
    parseSettings(files.readText(settingsFileName), s);
    s.comPortNumber = comPortNumberOf(s.comPortDevice);
    s.quickNetPath = quickNetPathOf(s.commonDirectory);
    return s;
}

void saveSettings(LauncherSettings& s, const platform::DosFiles& files) {
    files.replaceText(settingsFileName, formatSettings(s));
    s.quickNetPath = quickNetPathOf(s.commonDirectory);
    // DOS refreshed the number only when the menu redrew its values, so a device
    // changed with F8 reached F1's serial command with the old port's number.
    s.comPortNumber = comPortNumberOf(s.comPortDevice);
}

void selectModem(LauncherSettings& s, std::string_view name, std::string_view initString,
                 const platform::DosFiles& files) {
    s.currentModemName = name;
    s.modemInitString = initString;
    saveSettings(s, files);
}

int comPortNumberOf(std::string_view device) {
    // Just one digit counts: "COM12:" gives 1, and a name under four characters gives 0.
    if (device.size() < 4 || device[3] < '0' || device[3] > '9') return 0;
    return device[3] - '0';
}

std::string quickNetPathOf(std::string_view dir) {
    return std::string(dir) + "QUICKNET.DAT";
}
std::string sessionLogPathOf(std::string_view dir) {
    return std::string(dir) + "DOOM.LOG";
}

}  // namespace settings
