#include "app/main_menu.h"

#include <array>

#include "app/fragdeck.h"
#include "multiplayer/modem_link.h"
#include "multiplayer/quicknet.h"
#include "platform/text.h"
#include "session/configuration_screen.h"
#include "session/launch_commands.h"

namespace app {

namespace {

using Kind = MenuAction::Kind;

constexpr int valueColumn = 45;
constexpr int valueWidth = 34;

struct MenuLine {
    int row, col;
    std::string_view text;
};

constexpr std::array<MenuLine, 10> menuLines{{
    {10, 25, "[F1]  Setup DOOM for Play"},
    {12, 25, "[F3]  Wait for QuickNet Packet"},
    {13, 25, "[F4]  Wait for QuickModem Packet"},
    {15, 25, "[ESC] Quit FragDeck"},
    {21, 15, "[F5]  Common Directory"},
    {22, 15, "[F6]  Modem Init String"},
    {23, 15, "[F7]  Modem Hangup String"},
    {24, 15, "[F8]  COM Port Device Name"},
    {25, 15, "[F9]  Dialer Command"},
    {27, 14, "[F10]  Init Current Modem"},
}};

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

    ui.drawBox({.top = 9, .left = 10, .bottom = 16, .right = 70}, "Main Menu",
               textui::colors::normal);
    ui.drawBox({.top = 20, .left = 3, .bottom = 27, .right = 79}, "Configuration",
               textui::colors::normal);
    ui.drawBox({.top = 31, .left = 3, .bottom = 46, .right = 79}, "Modem Configuration",
               textui::colors::normal);
    for (const MenuLine& line : menuLines) ui.printAt(line.row, line.col, line.text);
    ui.centerText("[INS] Add a Modem   [#] Initialize Selected Modem   [Shift-#] Edit Modem", 31);
    ui.centerText("[Page Down] Next page  [Page Up] Previous page", 32);

    multiplayer::drawModemList(ui, run.modems);
}

// M7 and M8: the settings values and the current modem.
void drawSettings(RunState& run) {
    textui::Ui& ui = run.ui;
    settings::LauncherSettings& s = run.settings;
    ui.color(textui::colors::field);
    for (int row = 21; row <= 25; ++row) ui.blanksAt(row, valueColumn, valueWidth);
    printValue(ui, 21, s.commonDirectory);
    printValue(ui, 22, s.modemInitString);
    printValue(ui, 23, s.modemHangupString);
    printValue(ui, 24, s.comPortDevice);
    printValue(ui, 25, s.dialerCommand);

    ui.color(textui::colors::highlight);
    ui.blanksAt(20, 5, 70);
    // A hand-edited modem name can be too long to centre (DOS failed with 5) or
    // run over the frame; the line keeps to the 70 cleared columns.
    const std::string line = "Current Modem : " + s.currentModemName;
    ui.centerText(textui::clipped(line, 70), 20);
    s.comPortNumber = settings::comPortNumberOf(s.comPortDevice);
    ui.color(textui::colors::normal);
}

multiplayer::ModemLink modemLink(RunState& run) {
    return {run.ui, run.services, run.settings};
}

// M9: the page line, drawn before every key wait.
void drawPageLine(RunState& run) {
    const multiplayer::ModemList& m = run.modems;
    run.ui.color(textui::colors::normal);
    run.ui.printAt(33, 65,
                   "Page" + platform::numberText(m.modemPage) + " of" +
                       platform::numberText(m.modemPageCount()) + "  ");
}

}  // namespace

MenuAction clickAction(int row, int col) {
    const auto across = [col](int first, int last) { return col >= first && col <= last; };
    if (row == 10 && across(25, 56)) return {Kind::configure};
    if (row == 12 && across(25, 56)) return {Kind::quickNet};
    if (row == 13 && across(25, 56)) return {Kind::quickModem};
    if (row >= 21 && row <= 25 && across(15, 78)) return {Kind::editSetting, row - 20};
    if (row == 27 && across(14, 38)) return {Kind::initModem};
    if (row == 32 && across(17, 27)) return {Kind::nextPage};
    if (row == 32 && across(40, 48)) return {Kind::previousPage};
    if (row >= 35 && row <= 43 && across(6, 76)) return {Kind::pickModem, row - 34};
    return {};
}

MenuAction keyAction(std::string_view lastKey, std::string_view keyName) {
    constexpr std::string_view shiftedDigits = "!@#$%^&*(";
    const char single = lastKey.size() == 1 ? lastKey[0] : '\0';
    if (lastKey == textui::keys::escape) return {Kind::quit};
    if (single != '\0') {
        if (const auto at = shiftedDigits.find(single); at != std::string_view::npos) {
            return {Kind::editModem, static_cast<int>(at) + 1};
        }
    }
    if (keyName == "f1") return {Kind::configure};
    if (keyName == "pu") return {Kind::previousPage};
    if (keyName == "pd") return {Kind::nextPage};
    if (keyName == "f4") return {Kind::quickModem};
    if (keyName == "f3") return {Kind::quickNet};
    if (keyName == "insert") return {Kind::addModem};
    if (single >= '1' && single <= '9') return {Kind::pickModem, single - '0'};
    if (keyName == "f10") return {Kind::initModem};
    constexpr std::array<std::string_view, 5> settingKeys{"f5", "f6", "f7", "f8", "f9"};
    for (std::size_t i = 0; i < settingKeys.size(); ++i) {
        if (keyName == settingKeys[i]) return {Kind::editSetting, static_cast<int>(i) + 1};
    }
    return {};
}

void editSetting(RunState& run, int field) {
    textui::Ui& ui = run.ui;
    const int row = 20 + field;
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
                               : keyAction(run.ui.lastKey, run.ui.keyName);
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
                // "[#] Initialize Selected Modem": the picked modem is initialised at once.
                multiplayer::initialiseCurrentModem(modemLink(run));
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
