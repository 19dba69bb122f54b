#include "app/main_menu.h"

#include <array>
#include <optional>
#include <utility>

#include "app/fragdeck.h"
#include "multiplayer/modem_link.h"
#include "multiplayer/quicknet.h"
#include "platform/text.h"
#include "session/configuration_screen.h"
#include "session/launch_commands.h"

namespace app {

namespace {

using Kind = MenuAction::Kind;
using platform::Key;
namespace colors = textui::colors;

// A setting's value stands from column 45 of its line, in a 34-column field.
constexpr int valueColumn = 45;
constexpr int valueWidth = 34;
// The current modem's line, centred over the settings in 70 cleared columns.
constexpr int currentModemRow = 20, currentModemColumn = 5, currentModemWidth = 70;
// The page line of the modem list.
constexpr int pageLineRow = 33, pageLineColumn = 65;

constexpr std::array<textui::Panel, 3> panels{{
    {{.top = 9, .left = 10, .bottom = 16, .right = 70}, "Main Menu"},
    {{.top = 20, .left = 3, .bottom = 27, .right = 79}, "Configuration"},
    {{.top = 31, .left = 3, .bottom = 46, .right = 79}, "Modem Configuration"},
}};

// A line of the menu with the special key that acts on it and the cells a
// click on it takes (none for a line that takes no click).
struct MenuLine {
    int row, col;
    std::string_view text;
    std::optional<Key> key;
    MenuAction action;
    int clickLeft = 0, clickRight = -1;
};
constexpr std::array<MenuLine, 10> menuLines{{
    {10, 25, "[F1]  Setup DOOM for Play", Key::f1, {Kind::configure}, 25, 56},
    {12, 25, "[F3]  Wait for QuickNet Packet", Key::f3, {Kind::quickNet}, 25, 56},
    {13, 25, "[F4]  Wait for QuickModem Packet", Key::f4, {Kind::quickModem}, 25, 56},
    {15, 25, "[ESC] Quit FragDeck", std::nullopt, {Kind::quit}},
    // The settings, in the order of settings::settingFields.
    {21, 15, "[F5]  Common Directory", Key::f5, {Kind::editSetting, 1}, 15, 78},
    {22, 15, "[F6]  Modem Init String", Key::f6, {Kind::editSetting, 2}, 15, 78},
    {23, 15, "[F7]  Modem Hangup String", Key::f7, {Kind::editSetting, 3}, 15, 78},
    {24, 15, "[F8]  COM Port Device Name", Key::f8, {Kind::editSetting, 4}, 15, 78},
    {25, 15, "[F9]  Dialer Command", Key::f9, {Kind::editSetting, 5}, 15, 78},
    {27, 14, "[F10]  Init Current Modem", Key::f10, {Kind::initModem}, 14, 38},
}};
constexpr int settingCount = 5;

// The modem list's keys, named by the two centred lines above the list.
struct ListKey {
    Key key;
    MenuAction action;
    int clickRow = 0, clickLeft = 0, clickRight = -1;
};
constexpr std::array<ListKey, 3> listKeys{{
    {Key::insert, {Kind::addModem}},
    {Key::pageDown, {Kind::nextPage}, 32, 17, 27},
    {Key::pageUp, {Kind::previousPage}, 32, 40, 48},
}};
constexpr std::array<std::pair<int, std::string_view>, 2> listKeyLines{{
    {31, "[INS] Add a Modem   [#] Initialize Selected Modem   [Shift-#] Edit Modem"},
    {32, "[Page Down] Next page  [Page Up] Previous page"},
}};
// A click on a position of the list, in these columns, picks it.
constexpr int modemClickLeft = 6, modemClickRight = 76;

// The row of a setting's line (field 1 to 5).
constexpr int settingRow(int field) {
    for (const MenuLine& line : menuLines) {
        if (line.action == MenuAction{Kind::editSetting, field}) return line.row;
    }
    return 0;
}

// Values come from hand-editable files; DOS let a long one wrap onto the next
// row and through the frames, so each stops at the end of its 34-column field,
// which is also all that the next edit clears.
void printValue(textui::Ui& ui, int row, std::string_view value) {
    ui.printAt(row, valueColumn, textui::clipped(value, valueWidth));
}

// M1 to M6: everything that is drawn once per start.
void drawMenuFrame(RunState& run) {
    textui::Ui& ui = run.ui;
    ui.drawBackdrop();
    ui.draw(panels);
    ui.color(colors::normal);
    for (const MenuLine& line : menuLines) ui.printAt(line.row, line.col, line.text);
    for (const auto& [row, text] : listKeyLines) ui.centerText(text, row);

    multiplayer::drawModemList(ui, run.modems);
}

// M7 and M8: the settings values and the current modem.
void drawSettings(RunState& run) {
    textui::Ui& ui = run.ui;
    settings::LauncherSettings& s = run.settings;
    const auto fields = settings::settingFields(s);
    ui.color(colors::field);
    for (int field = 1; field <= settingCount; ++field)
        ui.blanksAt(settingRow(field), valueColumn, valueWidth);
    for (int field = 1; field <= settingCount; ++field)
        printValue(ui, settingRow(field), *fields[static_cast<std::size_t>(field - 1)]);

    ui.color(colors::highlight);
    ui.blanksAt(currentModemRow, currentModemColumn, currentModemWidth);
    // A hand-edited modem name can be too long to centre (DOS failed with 5) or
    // run over the frame; the line keeps to the 70 cleared columns.
    const std::string line = "Current Modem : " + s.currentModemName;
    ui.centerText(textui::clipped(line, currentModemWidth), currentModemRow);
    s.comPortNumber = settings::comPortNumberOf(s.comPortDevice);
    ui.color(colors::normal);
}

multiplayer::ModemLink modemLink(RunState& run) {
    return {run.ui, run.services, run.settings};
}

// M9: the page line, drawn before every key wait.
void drawPageLine(RunState& run) {
    const multiplayer::ModemList& m = run.modems;
    run.ui.color(colors::normal);
    run.ui.printAt(pageLineRow, pageLineColumn,
                   "Page" + platform::numberText(m.modemPage) + " of" +
                       platform::numberText(m.modemPageCount()) + "  ");
}

}  // namespace

MenuAction clickAction(int row, int col) {
    const auto across = [col](int first, int last) { return col >= first && col <= last; };
    for (const MenuLine& line : menuLines) {
        if (row == line.row && across(line.clickLeft, line.clickRight)) return line.action;
    }
    for (const ListKey& k : listKeys) {
        if (row == k.clickRow && across(k.clickLeft, k.clickRight)) return k.action;
    }
    const int position = row - multiplayer::firstModemRow + 1;
    if (position >= 1 && position <= multiplayer::modemsPerPage &&
        across(modemClickLeft, modemClickRight))
        return {Kind::pickModem, position};
    return {};
}

MenuAction keyAction(std::string_view lastKey, std::optional<platform::Key> special) {
    constexpr std::string_view shiftedDigits = "!@#$%^&*(";
    if (lastKey == textui::keys::escape) return {Kind::quit};
    if (special) {
        for (const MenuLine& line : menuLines) {
            if (line.key == special) return line.action;
        }
        for (const ListKey& k : listKeys) {
            if (k.key == *special) return k.action;
        }
        return {};
    }
    if (lastKey.size() != 1) return {};
    const char single = lastKey[0];
    if (const auto at = shiftedDigits.find(single); at != std::string_view::npos) {
        return {Kind::editModem, static_cast<int>(at) + 1};
    }
    if (single >= '1' && single <= '9') return {Kind::pickModem, single - '0'};
    return {};
}

void editSetting(RunState& run, int field) {
    textui::Ui& ui = run.ui;
    const int row = settingRow(field);
    std::string& value =
        *settings::settingFields(run.settings)[static_cast<std::size_t>(field - 1)];
    ui.color(textui::colors::field);
    ui.blanksAt(row, valueColumn, valueWidth);
    ui.inputBox(row, valueColumn, valueWidth, false, textui::colors::field);
    if (!ui.inputResult.empty()) value = platform::upperCase(ui.inputResult);
    printValue(ui, row, value);
    // Saved even when nothing changed, as the player expects after an edit.
    settings::saveSettings(run.settings, run.services.files);
}

// The main menu's key wait: the page line again, then the next key or click.
// The small changes made on the menu itself come back here, without a redraw.
MenuAction menuKeyWait(RunState& run) {
    drawPageLine(run);
    run.ui.readKey(textui::colors::normal);
    // A click outside every zone is ignored: it never repeats the key read before it.
    return run.ui.mouseClicked ? clickAction(run.ui.mouseRow, run.ui.mouseCol)
                               : keyAction(run.ui.lastKey, run.ui.lastSpecial);
}

void runMainMenu(RunState& run) {
    drawMenuFrame(run);
    bool settingsChanged = true;
    for (;;) {
        if (settingsChanged) drawSettings(run);
        settingsChanged = false;
        const MenuAction action = menuKeyWait(run);
        switch (action.kind) {
            case Kind::none:
                break;
            case Kind::quit:
                shutDown(run);
            case Kind::editModem:
                multiplayer::editModem(run.ui, run.modems, action.number, run.services.files);
            case Kind::configure:
                session::openConfigurationScreen(run.session);
            case Kind::previousPage:
                multiplayer::previousModemPage(run.ui, run.modems);
                break;
            case Kind::nextPage:
                multiplayer::nextModemPage(run.ui, run.modems);
                break;
            case Kind::quickModem:
                multiplayer::answerQuickModemCall(modemLink(run), session::appendComPort);
            case Kind::quickNet:
                multiplayer::waitForQuickNetGame(run.ui, run.services, run.settings, run.userName);
            case Kind::addModem:
                multiplayer::addModem(run.ui, run.services.files);
            case Kind::pickModem: {
                const multiplayer::ModemEntry picked =
                    multiplayer::pickModem(run.modems, action.number);
                settings::selectModem(run.settings, picked.name, picked.initString,
                                      run.services.files);
                // The pick only sets and saves the current modem; F10 talks to it.
                settingsChanged = true;
                break;
            }
            case Kind::initModem:
                multiplayer::initialiseCurrentModem(modemLink(run));
                break;
            case Kind::editSetting:
                editSetting(run, action.number);
                break;
        }
    }
}

}  // namespace app
