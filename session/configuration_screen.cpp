#include "session/configuration_screen.h"

#include <array>
#include <string>

#include "content/pwad_picker.h"
#include "multiplayer/quicknet.h"
#include "platform/failure.h"
#include "session/game_settings.h"
#include "session/launch.h"
#include "session/modem_game.h"
#include "session/movies.h"
#include "session/option_list.h"
#include "textui/ui.h"

namespace session {

namespace {

namespace keys = textui::keys;

// The first item and the mark row of each one-choice group: the mark of a value v
// stands on row v + markBase.
struct Group {
    int firstItem, lastItem;
};
constexpr std::array<Group, 6> choiceGroups{
    {{2, 5}, {7, 9}, {11, 19}, {21, 25}, {27, 28}, {30, 31}}};

// What a click on a cell does: act at once, or move the cursor and leave a key.
enum class ClickAction { none, exitConfirmation, launch, gameSetup, key, item };
struct ClickZone {
    int top, bottom, left, right;
    ClickAction action;
};
// In the order the zones are tested; rows 21 and 25 come before the level list.
constexpr std::array<ClickZone, 11> clickZones{{
    {9, 9, 3, 12, ClickAction::exitConfirmation},
    {9, 9, 17, 30, ClickAction::launch},
    {11, 14, 2, 10, ClickAction::item},
    {16, 18, 2, 26, ClickAction::item},
    {21, 21, 50, 63, ClickAction::gameSetup},
    {25, 25, 40, 74, ClickAction::key},  // CTRL-T
    {20, 28, 2, 27, ClickAction::item},
    {30, 34, 2, 25, ClickAction::item},
    {36, 37, 2, 21, ClickAction::item},
    {39, 40, 2, 17, ClickAction::item},
    {43, 43, 10, 17, ClickAction::item},  // the socket field
}};

class ConfigurationScreen {
public:
    explicit ConfigurationScreen(Session& run) : run_(run), ui_(run.ui), options_(run.options) {}

    [[noreturn]] void open() {
        ui_.console().selectRows(50);
        drawFrame(true);
        readGameSettings(run_);
        fromRandomSocket();
    }

    [[noreturn]] void resume() {
        // The failure handler left a cleared 25-row screen: everything drawn
        // before the settings were read comes back, the password as it stands.
        ui_.console().selectRows(50);
        drawFrame(false);
        fromRandomSocket();
    }

private:
    // Everything up to the reading of the game's settings.
    void drawFrame(bool resetPassword) {
        ui_.drawBackdrop();

        ui_.drawBox({.top = 9, .left = 2, .bottom = 47, .right = 35}, "", textui::colors::normal);
        ui_.drawBox({.top = 9, .left = 40, .bottom = 21, .right = 79}, "DOOM Configuration",
                    textui::colors::normal);
        ui_.drawBox({.top = 36, .left = 40, .bottom = 44, .right = 76}, "Movies",
                    textui::colors::normal);
        ui_.drawBox({.top = 25, .left = 40, .bottom = 32, .right = 79}, "Options",
                    textui::colors::normal);

        ui_.color(textui::colors::normal);
        ui_.printAt(36, 40, "[F1] Record a Movie");
        ui_.printAt(37, 40, "[F2] Playback a Movie");
        if (resetPassword) options_.quickNetPassword = multiplayer::noQuickNetPassword;
        ui_.color(textui::colors::field);
        ui_.blanksAt(36, 67, 9);
        ui_.blanksAt(37, 67, 9);

        ui_.color(textui::colors::normal);
        ui_.printAt(44, 6, "[CTRL-P]  QuickNet Password");
        ui_.color(textui::colors::field);
        ui_.blanksAt(43, 10, 8);
        ui_.printAt(45, 10, multiplayer::quickNetPasswordField(options_.quickNetPassword));
        ui_.color(textui::colors::normal);
        ui_.printAt(47, 11, "[SPACE] Selects");
        ui_.printAt(9, 3, "[ESC] Quit    [F10] Run DOOM");
        ui_.printAt(27, 40, "[F3] Sudden Death Single Player");

        const bool network = options_.linkMode != "Modem";
        ui_.color(textui::colors::highlight);
        ui_.printAt(28, 40,
                    network ? "[F4] Send Sudden Death QuickNet Info"
                            : "[F4] Send Sudden Death QuickModem Info");
        ui_.color(textui::colors::normal);
        ui_.printAt(29, 40, "[F5] Random Network Socket");
        ui_.printAt(30, 40, "[F6] Random Episode/Level Select");
        ui_.color(textui::colors::highlight);
        ui_.printAt(31, 40, network ? "[F8] Send QuickNet Info" : "[F8] Send QuickModem Info");
        ui_.printAt(25, 40, "[CTRL-T] Toggle QuickModem/QuickNet");
        ui_.color(textui::colors::normal);
        ui_.printAt(26, 40, "[CTRL-W] Select WAD/PWAD(s) to play");
    }

    // From the new random socket on; the failure handler's re-entry joins here.
    [[noreturn]] void fromRandomSocket() {
        pickRandomSocket();
        showSocket();
        showGameSettings(run_);
        for (int k = 1; k <= optionCount; ++k) drawItem(k, false);
        ui_.color(textui::colors::normal);
        for (const Group& g : choiceGroups) {
            for (int k = g.firstItem; k <= g.lastItem; ++k) ui_.printAt(rowOfItem(k), 2, "( )");
        }
        optionCursor_ = 2;
        drawLevelNames();
        refreshOptionMarks();
        // A click that opened the screen (on the main menu) or that led to the
        // failure we resume from is not a click on this screen.
        ui_.mouseClicked = false;
        configurationLoop();
    }

    [[noreturn]] void configurationLoop() {
        for (;;) {
            const bool clicked = ui_.mouseClicked;
            if (clicked) {
                // One press is one event here: it is used up before it acts, so an
                // action that fails and comes back here does not act again. The
                // pass goes on with the key the zone left, as DOS did when the
                // held button made readKey return at once.
                ui_.mouseClicked = false;
                const int previous = optionCursor_;
                actOnClick();
                drawItem(previous, false);
            }
            optionCursor_ = settleCursor(list_, optionCursor_, ui_.keyName);
            drawItem(optionCursor_, true);
            if (!clicked) ui_.readKey(textui::colors::normal);
            ui_.color(textui::colors::normal);
            dispatch();
        }
    }

    void actOnClick() {
        const int row = ui_.mouseRow, col = ui_.mouseCol;
        for (const ClickZone& z : clickZones) {
            if (row < z.top || row > z.bottom || col < z.left || col > z.right) continue;
            switch (z.action) {
                case ClickAction::exitConfirmation:
                    run_.confirmExit();
                    return;
                case ClickAction::launch:
                    if (commonDirectoryReady(run_)) launchGame(run_);
                    return;
                case ClickAction::gameSetup:
                    runGameSetup(run_);
                case ClickAction::key:
                    ui_.lastKey = keys::ctrlT;
                    return;
                case ClickAction::item:
                    optionCursor_ = row == 43 ? socketItem : row - 9;
                    ui_.lastKey = keys::space;
                    return;
                case ClickAction::none:
                    return;
            }
        }
    }

    // The key tests of one pass, in their fixed order. An action that comes back
    // lets the later tests run: a special key that ended the socket entry is
    // acted on by them (F10 launches with the typed socket).
    void dispatch() {
        if (ui_.lastKey == keys::ctrlT) toggleLinkMode();
        if (ui_.keyName == "down") {
            drawItem(optionCursor_, false);
            ++optionCursor_;
        }
        if (ui_.keyName == "up") {
            drawItem(optionCursor_, false);
            --optionCursor_;
        }
        if (ui_.lastKey == keys::ctrlP)
            multiplayer::setQuickNetPassword(ui_, options_.quickNetPassword);
        if (ui_.lastKey == keys::space) select();
        if (ui_.keyName == "f6") {
            ui_.color(textui::colors::normal);
            for (int row = 16; row <= 28; ++row) {
                if (row != 19) ui_.printAt(row, 2, "( )");
            }
            pickRandomEpisodeLevel();
            refreshOptionMarks();
            return;  // the screen goes on with a new pass
        }
        if (ui_.keyName == "f4" && commonDirectoryReady(run_)) {
            // Only episode and level change; the send follows at once.
            pickRandomEpisodeLevel();
            sendOverLink();
        }
        if (ui_.keyName == "f3" && commonDirectoryReady(run_)) {
            // Only episode, level and player count change; the launch follows at once.
            pickRandomEpisodeLevel();
            options_.playerCount = 1;
            launchGame(run_);
        }
        if (ui_.keyName == "f2") {
            playbackMovie(run_);
            refreshOptionMarks();
            return;
        }
        if (ui_.lastKey == keys::ctrlW) {
            content::openPwadPicker(ui_, run_.services.files, run_.wads);
            // The later tests see no key once the picker has closed.
            ui_.lastKey.clear();
            ui_.keyName.clear();
        }
        if (ui_.keyName == "f10" && commonDirectoryReady(run_)) launchGame(run_);
        if (ui_.keyName == "f5") {
            pickRandomSocket();
            showSocket();
        }
        if (ui_.keyName == "f8" && commonDirectoryReady(run_)) sendOverLink();
        if (ui_.keyName == "f1") {
            recordMovie(run_);
            refreshOptionMarks();
            return;
        }
        if (ui_.keyName == "f9") runGameSetup(run_);
        if (ui_.lastKey == keys::escape) run_.confirmExit();
    }

    // F8, and F4 after its random pick: the send over the chosen link.
    void sendOverLink() {
        if (options_.linkMode == "Modem") sendQuickModemGame(run_);
        sendQuickNetGame(run_);
    }

    void select() {
        const int k = optionCursor_;
        auto choose = [&](int firstRow, int lastRow, float& field, int value, int markBase) {
            for (int row = firstRow; row <= lastRow; ++row) ui_.printAt(row, 3, " ");
            field = static_cast<float>(value);
            mark(value + markBase);
        };
        if (k >= 2 && k <= 5) choose(11, 14, options_.playerCount, k - 1, 10);
        if (k >= 7 && k <= 9) {
            choose(16, 18, options_.episode, k - 6, 15);
            drawLevelNames();
        }
        if (k >= 11 && k <= 19) choose(20, 28, options_.startLevel, k - 10, 19);
        if (k >= 21 && k <= 25) choose(30, 34, options_.skill, k - 20, 29);
        if (k >= 27 && k <= 28) choose(36, 37, options_.monsterOption, k - 26, 35);
        if (k >= 30 && k <= 31) choose(39, 40, options_.playType, k - 29, 38);
        if (k == socketItem) enterNetworkSocket();
    }

    void enterNetworkSocket() {
        ui_.color(textui::colors::field);
        ui_.blanksAt(43, 10, 6);
        ui_.inputBox(43, 10, 5, true, textui::colors::field);
        // Every ending of the box, ESC included, takes what was typed.
        options_.networkSocket = socketValue(ui_.inputResult);
        showSocket();
        ui_.color(textui::colors::normal);
    }

    void pickRandomSocket() {
        options_.networkSocket =
            static_cast<float>(static_cast<int>(run_.services.clock.random() * 65000 + 1));
    }

    // A random pick never chooses level 8 or the secret level.
    void pickRandomEpisodeLevel() {
        options_.episode =
            static_cast<float>(static_cast<int>(run_.services.clock.random() * 3 + 1));
        options_.startLevel =
            static_cast<float>(static_cast<int>(run_.services.clock.random() * 7 + 1));
    }

    void toggleLinkMode() {
        ui_.color(textui::colors::highlight);
        if (options_.linkMode == "Network") {
            options_.linkMode = "Modem";
            ui_.printAt(28, 40, "[F4] Send Sudden Death QuickModem Info");
            ui_.printAt(31, 40, "[F8] Send QuickModem Info");
        } else {
            options_.linkMode = "Network";
            // The two blanks cover the ends of the longer QuickModem texts.
            ui_.printAt(28, 40, "[F4] Send Sudden Death QuickNet Info  ");
            ui_.printAt(31, 40, "[F8] Send QuickNet Info  ");
        }
        ui_.color(textui::colors::normal);
    }

    // Marks already on screen stay; a caller that changes a choice erases first.
    void refreshOptionMarks() {
        ui_.color(textui::colors::normal);
        mark(static_cast<int>(options_.playerCount) + 10);
        mark(static_cast<int>(options_.episode) + 15);
        mark(static_cast<int>(options_.startLevel) + 19);
        mark(static_cast<int>(options_.skill) + 29);
        if (options_.monsterOption > 0) mark(static_cast<int>(options_.monsterOption) + 35);
        mark(static_cast<int>(options_.playType) + 38);
        drawLevelNames();
        showSocket();
        ui_.color(textui::colors::normal);
    }

    void mark(int row) { ui_.printAt(row, 3, std::string(1, textui::glyph::mark)); }

    // Rows 20 to 28 show the level names of the current episode, which also
    // replace the level items of the option list.
    void drawLevelNames() {
        ui_.color(textui::colors::normal);
        const auto& names = levelNameTable()[static_cast<std::size_t>(options_.episode) - 1];
        for (int row = 20; row <= 28; ++row) {
            ui_.blanksAt(row, 6, 29);
            const std::string_view name = names[static_cast<std::size_t>(row - 20)];
            ui_.printAt(row, 6, name);
            list_.item(row - 9) = name;
        }
    }

    void showSocket() {
        ui_.color(textui::colors::field);
        ui_.printAt(43, 10, socketFieldText(options_.networkSocket));
        ui_.color(textui::colors::normal);
    }

    void drawItem(int k, bool highlighted) {
        const int row = rowOfItem(k);
        const std::string& text = list_.item(k);
        if (list_.isHeading(k)) {
            ui_.color(textui::colors::normal);
            ui_.printAt(row, 2, std::string(3, textui::glyph::horizontal));
            ui_.color(textui::colors::heading);
            ui_.printAt(row, 5, std::string_view(text).substr(1));
        } else {
            ui_.color(highlighted ? textui::colors::cursor : textui::colors::normal);
            ui_.printAt(row, 6, text);
        }
        ui_.color(textui::colors::normal);
    }

    Session& run_;
    textui::Ui& ui_;
    GameOptions& options_;
    OptionList list_ = OptionList::standard();
    int optionCursor_ = 2;
};

}  // namespace

void openConfigurationScreen(Session& run) {
    ConfigurationScreen(run).open();
}

void resumeConfigurationScreen(Session& run) {
    ConfigurationScreen(run).resume();
}

}  // namespace session
