#include "multiplayer/modem_list.h"

#include "platform/failure.h"
#include "platform/file_edits.h"
#include "platform/list_input.h"
#include "platform/text.h"

namespace multiplayer {

namespace {

// The prompts stand on row 33, above the list, from column 5 (a new prompt
// first blanks 73 columns), each with its entry further along the row.
constexpr int promptRow = 33, promptCol = 5, promptBlanks = 73;
struct Prompt {
    std::string_view text;
    int entryCol, entryWidth;
};
constexpr Prompt editNamePrompt{"Enter New Modem Name", 30, 30};
constexpr Prompt editInitPrompt{"Enter New Modem Init String", 35, 39};
constexpr Prompt addNamePrompt{"Enter Modem Name", 30, 30};
constexpr Prompt addInitPrompt{"Enter Modem Init String", 30, 39};
// Adding blanks the name's entry, over 40 columns, before the init string's prompt.
constexpr int addNameBlanks = 40;

// A position's row of the list: "(p)" from column 6, the name in 30 columns
// from 10, the init string in 35 from 42; a turned page blanks 73 columns from 6.
constexpr int positionCol = 6, nameCol = 10, nameWidth = 30, initCol = 42, initWidth = 35;
constexpr int listBlanks = 73;

ModemEntry upperCased(const ModemEntry& e) {
    return {platform::upperCase(e.name), platform::upperCase(e.initString)};
}

void drawPosition(textui::Ui& ui, const ModemList& list, int position) {
    const int row = firstModemRow + position - 1;
    ui.printAt(row, positionCol, "(" + std::to_string(position) + ")");
    const int index = position + list.modemPageOffset;
    if (index > list.modemCount()) return;
    const ModemEntry& e = list.entries[static_cast<std::size_t>(index - 1)];
    // Hand-edited values may be longer than the columns; only the screen cuts them.
    ui.printAt(row, nameCol, textui::clipped(e.name, nameWidth));
    ui.printAt(row, initCol, textui::clipped(e.initString, initWidth));
}

void blankList(textui::Ui& ui) {
    ui.color(textui::colors::normal);
    for (int row = firstModemRow; row < firstModemRow + modemsPerPage; ++row)
        ui.blanksAt(row, positionCol, listBlanks);
}

void clearPrompt(textui::Ui& ui) {
    ui.blanksAt(promptRow, promptCol, promptBlanks);
}

// One entry of a prompt pair; an empty answer cancels the whole operation.
std::string ask(textui::Ui& ui, const Prompt& prompt) {
    ui.printAt(promptRow, promptCol, prompt.text);
    ui.inputBox(promptRow, prompt.entryCol, prompt.entryWidth, false, textui::colors::normal);
    if (ui.inputResult.empty()) platform::restartProgram();
    return ui.inputResult;
}

}  // namespace

std::string formatModemFile(const std::vector<ModemEntry>& entries) {
    std::string out;
    for (const ModemEntry& e : entries) out += e.name + "\r\n" + e.initString + "\r\n";
    return out;
}

ModemList parseModemFile(std::string_view content) {
    const std::vector<std::string> lines = platform::textLines(content);
    // DOS read the lines in pairs and ran past the end on a missing one.
    if (lines.empty() || lines.size() % 2 != 0) {
        throw platform::Failure(platform::inputPastEndOfFile, std::string(modemFileName));
    }
    ModemList list;
    for (std::size_t i = 0; i < lines.size(); i += 2) {
        const ModemEntry e = upperCased({lines[i], lines[i + 1]});
        (list.modemCount() < maxModems ? list.entries : list.beyondLimit).push_back(e);
    }
    return list;
}

ModemList loadModemList(const platform::DosFiles& files, std::string_view currentModemName,
                        std::string_view modemInitString) {
    if (!files.exists(modemFileName)) {
        files.replaceText(modemFileName, formatModemFile({{platform::upperCase(currentModemName),
                                                           std::string(modemInitString)}}));
    }
    return parseModemFile(files.readText(modemFileName));
}

void drawModemList(textui::Ui& ui, const ModemList& list) {
    ui.color(textui::colors::normal);
    for (int p = 1; p <= modemsPerPage; ++p) drawPosition(ui, list, p);
}

void nextModemPage(textui::Ui& ui, ModemList& list) {
    if (list.modemPage + 1 > list.modemPageCount()) return;
    ++list.modemPage;
    list.modemPageOffset += modemsPerPage;
    blankList(ui);
    drawModemList(ui, list);
}

void previousModemPage(textui::Ui& ui, ModemList& list) {
    if (list.modemPage - 1 < 1) {
        list.modemPage = 1;
        list.modemPageOffset = 0;
        return;
    }
    --list.modemPage;
    list.modemPageOffset -= modemsPerPage;
    blankList(ui);
    drawModemList(ui, list);
}

ModemEntry pickModem(const ModemList& list, int position) {
    const int index = position + list.modemPageOffset;
    if (position < 1 || index > list.modemCount()) return {};
    return list.entries[static_cast<std::size_t>(index - 1)];
}

void editModem(textui::Ui& ui, const ModemList& list, int position,
               const platform::DosFiles& files) {
    drawModemList(ui, list);
    ui.color(textui::colors::editing);
    drawPosition(ui, list, position);
    ui.color(textui::colors::normal);
    const int index = position + list.modemPageOffset;
    // DOS compared a blank position as an empty pair and so could rewrite genuinely
    // empty entries of the file; a blank position here matches nothing.
    std::optional<ModemEntry> old;
    if (index <= list.modemCount()) old = list.entries[static_cast<std::size_t>(index - 1)];

    clearPrompt(ui);
    const std::string name = ask(ui, editNamePrompt);
    clearPrompt(ui);
    const std::string initString = ask(ui, editInitPrompt);

    std::vector<ModemEntry> all = list.entries;
    all.insert(all.end(), list.beyondLimit.begin(), list.beyondLimit.end());
    for (ModemEntry& e : all) {
        if (old && e == *old) e = {name, initString};
    }
    files.replaceText(modemFileName, formatModemFile(all));
    platform::restartProgram();
}

void addModem(textui::Ui& ui, const platform::DosFiles& files) {
    const std::string name = ask(ui, addNamePrompt);
    clearPrompt(ui);
    ui.blanksAt(promptRow, addNamePrompt.entryCol, addNameBlanks);
    const std::string initString = ask(ui, addInitPrompt);

    // The whole file is replaced: a failed write leaves the list as it was.
    platform::addLines(files, modemFileName, formatModemFile({{name, initString}}));
    platform::restartProgram();
}

}  // namespace multiplayer
