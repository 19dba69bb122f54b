// The modem list: known modems with their init strings, kept in MODEM.DAT in the
// current directory and shown nine to a page on the main menu. This module owns
// the file's format and the list's operations; picking hands the chosen entry
// back, and the caller makes it the current modem of the settings.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_files.h"
#include "textui/ui.h"

namespace multiplayer {

inline constexpr std::string_view modemFileName = "MODEM.DAT";
inline constexpr int maxModems = 200;
inline constexpr int modemsPerPage = 9;
// Position p of the shown page stands on row firstModemRow + p - 1.
inline constexpr int firstModemRow = 35;

struct ModemEntry {
    std::string name;
    std::string initString;
    bool operator==(const ModemEntry&) const = default;
};

struct ModemList {
    std::vector<ModemEntry> entries;  // at most maxModems, both fields upper case
    // Entries of the file past the 200th: never shown, but written back by an edit.
    std::vector<ModemEntry> beyondLimit;
    int modemPage = 1;
    int modemPageOffset = 0;
    int modemCount() const { return static_cast<int>(entries.size()); }
    int modemPageCount() const { return (modemCount() + modemsPerPage - 1) / modemsPerPage; }
};

// MODEM.DAT's lines for the entries: name, then init string, each with CR LF.
std::string formatModemFile(const std::vector<ModemEntry>& entries);
// The entries of MODEM.DAT, upper case, the first 200 in `entries`; failure 62 for
// a file without entries or with a name line lacking its init line.
ModemList parseModemFile(std::string_view content);

// Creates MODEM.DAT from the current modem when missing, loads it, starts on page 1.
ModemList loadModemList(const platform::DosFiles& files, std::string_view currentModemName,
                        std::string_view modemInitString);

// Positions 1 to 9 of the current page on rows 35 to 43, white on blue.
void drawModemList(textui::Ui& ui, const ModemList& list);
// Turn the page when there is one to turn to; otherwise nothing changes.
void nextModemPage(textui::Ui& ui, ModemList& list);
void previousModemPage(textui::Ui& ui, ModemList& list);

// The entry at a position of the shown page; an empty entry for a blank position.
ModemEntry pickModem(const ModemList& list, int position);

// Asks for a new name and init string for the entry at a position, rewrites
// MODEM.DAT with every copy of that entry replaced, and restarts the program.
[[noreturn]] void editModem(textui::Ui& ui, const ModemList& list, int position,
                            const platform::DosFiles& files);
// Asks for a name and init string, adds them at the end of MODEM.DAT (replacing
// the file whole) and restarts.
[[noreturn]] void addModem(textui::Ui& ui, const platform::DosFiles& files);

}  // namespace multiplayer
