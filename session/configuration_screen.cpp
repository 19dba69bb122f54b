#include "session/configuration_screen.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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
namespace colors = textui::colors;
using platform::Key;
using textui::Box;

// The cells of an option item on its row: "( )" from column 2 with the mark
// inside it, the text from column 6; a heading's rule from column 2 and its
// text from column 5.
constexpr int bracketColumn = 2, markColumn = 3, textColumn = 6;
constexpr int headingTextColumn = 5;
// The level names replace the level items' texts, 29 columns wide.
constexpr int levelNameWidth = 29;

// The one-choice groups: the choice each sets and the columns from 2 to which a
// click on one of its rows chooses its item.
struct ChoiceGroup {
    Group group;
    int GameOptions::*choice;
    int clickRight;
};
constexpr std::array<ChoiceGroup, 6> choiceGroups{{
    {Group::players, &GameOptions::playerCount, 10},
    {Group::episode, &GameOptions::episode, 26},
    {Group::level, &GameOptions::startLevel, 27},
    {Group::skill, &GameOptions::skill, 25},
    {Group::monsters, &GameOptions::monsterOption, 21},
    {Group::playType, &GameOptions::playType, 17},
}};

constexpr const ChoiceGroup* choiceGroupOf(Group group) {
    for (const ChoiceGroup& g : choiceGroups) {
        if (g.group == group) return &g;
    }
    return nullptr;
}

// The entry fields: the socket (typed on the item's field, five characters),
// the password and the two movie fields.
using textui::Field;
constexpr Field socketField{43, 10, 8};
constexpr int socketEntryWidth = 5;
constexpr Field passwordField = multiplayer::quickNetPasswordPlace;
constexpr std::array<Field, 2> movieFields{{{recordFieldRow, movieFieldColumn, movieFieldWidth},
                                            {playbackFieldRow, movieFieldColumn, movieFieldWidth}}};

constexpr std::array<textui::Panel, 4> panels{{
    {{.top = 9, .left = 2, .bottom = 47, .right = 35}, ""},
    {{.top = 9, .left = 40, .bottom = 21, .right = 79}, "DOOM Configuration"},
    {{.top = 36, .left = 40, .bottom = 44, .right = 76}, "Movies"},
    {{.top = 25, .left = 40, .bottom = 32, .right = 79}, "Options"},
}};

constexpr std::array<textui::PlacedText, 10> texts{{
    {9, 3, colors::normal, "[ESC] Quit    [F10] Run DOOM"},
    {25, 40, colors::highlight, "[CTRL-T] Toggle QuickModem/QuickNet"},
    {26, 40, colors::normal, "[CTRL-W] Select WAD/PWAD(s) to play"},
    {27, 40, colors::normal, "[F3] Sudden Death Single Player"},
    {29, 40, colors::normal, "[F5] Random Network Socket"},
    {30, 40, colors::normal, "[F6] Random Episode/Level Select"},
    {36, 40, colors::normal, "[F1] Record a Movie"},
    {37, 40, colors::normal, "[F2] Playback a Movie"},
    {44, 6, colors::normal, "[CTRL-P]  QuickNet Password"},
    {47, 11, colors::normal, "[SPACE] Selects"},
}};

// The two keys that send over the link name it; they stand in yellow.
constexpr int f4Row = 28, f8Row = 31, linkKeysColumn = 40;
std::string f4Text(LinkMode mode) {
    return "[F4] Send Sudden Death " + std::string(linkName(mode)) + " Info";
}
std::string f8Text(LinkMode mode) {
    return "[F8] Send " + std::string(linkName(mode)) + " Info";
}

// The key tests of one pass of the loop, in their fixed order: a key names its
// action by its character (`key`) or as a special key.
enum class KeyAction {
    toggleLink,
    cursorDown,
    cursorUp,
    password,
    select,
    randomPick,
    randomSend,
    suddenDeath,
    playback,
    pwadPicker,
    launch,
    randomSocket,
    send,
    record,
    gameSetup,
    exit,
};
struct KeyTest {
    std::string_view key;
    std::optional<Key> special;
    KeyAction action;
};
constexpr std::array<KeyTest, 16> keyTests{{
    {keys::ctrlT, {}, KeyAction::toggleLink},
    {{}, Key::down, KeyAction::cursorDown},
    {{}, Key::up, KeyAction::cursorUp},
    {keys::ctrlP, {}, KeyAction::password},
    {keys::space, {}, KeyAction::select},
    {{}, Key::f6, KeyAction::randomPick},
    {{}, Key::f4, KeyAction::randomSend},
    {{}, Key::f3, KeyAction::suddenDeath},
    {{}, Key::f2, KeyAction::playback},
    {keys::ctrlW, {}, KeyAction::pwadPicker},
    {{}, Key::f10, KeyAction::launch},
    {{}, Key::f5, KeyAction::randomSocket},
    {{}, Key::f8, KeyAction::send},
    {{}, Key::f1, KeyAction::record},
    {{}, Key::f9, KeyAction::gameSetup},
    {keys::escape, {}, KeyAction::exit},
}};

// A click on a key's text does what the key does, at once. The zones do not
// overlap, nor do they overlap the items' rows.
struct ClickZone {
    Box cells;
    KeyAction action;
};
constexpr std::array<ClickZone, 4> clickZones{{
    {{.top = 9, .left = 3, .bottom = 9, .right = 12}, KeyAction::exit},
    {{.top = 9, .left = 17, .bottom = 9, .right = 30}, KeyAction::launch},
    {{.top = 21, .left = 50, .bottom = 21, .right = 63}, KeyAction::gameSetup},
    {{.top = 25, .left = 40, .bottom = 25, .right = 74}, KeyAction::toggleLink},
}};

constexpr const ClickZone* zoneAt(int row, int col) {
    for (const ClickZone& z : clickZones) {
        if (z.cells.contains(row, col)) return &z;
    }
    return nullptr;
}

// The item a click chooses: one of a one-choice group, on its row from column 2
// to the group's last clickable column, or the socket entry on its field; 0 for none.
constexpr int itemAt(int row, int col) {
    if (row == socketField.row && col >= socketField.col &&
        col < socketField.col + socketField.width)
        return socketItem;
    for (int k = 1; k <= optionCount; ++k) {
        const ChoiceGroup* g = choiceGroupOf(optionItem(k).group);
        if (g != nullptr && row == rowOfItem(k) && col >= bracketColumn && col <= g->clickRight)
            return k;
    }
    return 0;
}

}  // namespace

void clearNotice(textui::Ui& ui) {
    ui.color(colors::normal);
    ui.printAt(noticeRow, 1, std::string(80, textui::glyph::shade));
}

namespace {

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
        ui_.draw(panels);
        ui_.draw(texts);
        drawLinkKeys(false);
        if (resetPassword) options_.quickNetPassword = multiplayer::noQuickNetPassword;
        ui_.color(colors::field);
        for (const Field& f : movieFields) ui_.blanksAt(f.row, f.col, f.width);
        ui_.blanksAt(socketField.row, socketField.col, socketField.width);
        ui_.printAt(passwordField.row, passwordField.col,
                    multiplayer::quickNetPasswordField(options_.quickNetPassword));
        ui_.color(colors::normal);
    }

    // The F4 and F8 texts of the link mode; `cover` pads them to the longer
    // texts of the other mode, which may stand there.
    void drawLinkKeys(bool cover) {
        const LinkMode other =
            options_.linkMode == LinkMode::network ? LinkMode::modem : LinkMode::network;
        const auto padded = [&](std::string text, const std::string& otherText) {
            if (cover && otherText.size() > text.size()) text.resize(otherText.size(), ' ');
            return text;
        };
        ui_.color(colors::highlight);
        ui_.printAt(f4Row, linkKeysColumn, padded(f4Text(options_.linkMode), f4Text(other)));
        ui_.printAt(f8Row, linkKeysColumn, padded(f8Text(options_.linkMode), f8Text(other)));
        ui_.color(colors::normal);
    }

    // From the new random socket on; the failure handler's re-entry joins here.
    [[noreturn]] void fromRandomSocket() {
        pickRandomSocket();
        showSocket();
        showGameSettings(run_);
        for (int k = 1; k <= optionCount; ++k) drawItem(k, false);
        for (const ChoiceGroup& g : choiceGroups) drawBrackets(g.group);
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
            optionCursor_ = settleCursor(list_, optionCursor_, ui_.lastSpecial);
            drawItem(optionCursor_, true);
            if (!clicked) ui_.readKey(colors::normal);
            ui_.color(colors::normal);
            dispatch();
        }
    }

    // A click on an item moves the cursor there and leaves SPACE, which chooses it
    // (and clears the notice, as any key that acts does).
    void chooseByClick(int k) {
        optionCursor_ = k;
        ui_.lastKey = keys::space;
    }

    void actOnClick() {
        const int row = ui_.mouseRow, col = ui_.mouseCol;
        if (const int k = itemAt(row, col); k != 0) return chooseByClick(k);
        if (const ClickZone* z = zoneAt(row, col)) {
            clearNotice(ui_);
            act(z->action);
        }
    }

    // Whether the last read ended on a special key. Read anew by every test: a
    // special key that ends the socket entry counts for the tests after it.
    bool pressed(Key key) const { return ui_.lastSpecial == key; }
    bool matches(const KeyTest& t) const {
        return t.special ? pressed(*t.special) : ui_.lastKey == t.key;
    }

    // The key tests of one pass, in their fixed order. An action that comes back
    // lets the later tests run: a special key that ended the socket entry is
    // acted on by them (F10 launches with the typed socket). The first key that
    // acts clears the common directory's notice.
    void dispatch() {
        bool cleared = false;
        for (const KeyTest& t : keyTests) {
            if (!matches(t)) continue;
            if (!std::exchange(cleared, true)) clearNotice(ui_);
            if (!act(t.action)) return;
        }
    }

    // One key's action; false when the screen goes on with a new pass at once.
    bool act(KeyAction action) {
        switch (action) {
            case KeyAction::toggleLink:
                toggleLinkMode();
                break;
            case KeyAction::cursorDown:
                drawItem(optionCursor_, false);
                ++optionCursor_;
                break;
            case KeyAction::cursorUp:
                drawItem(optionCursor_, false);
                --optionCursor_;
                break;
            case KeyAction::password:
                multiplayer::setQuickNetPassword(ui_, options_.quickNetPassword);
                break;
            case KeyAction::select:
                select();
                break;
            case KeyAction::randomPick:
                // Only episode and level change, so only their marks are erased.
                drawBrackets(Group::episode);
                drawBrackets(Group::level);
                pickRandomEpisodeLevel();
                refreshOptionMarks();
                return false;
            case KeyAction::randomSend:
                if (commonDirectoryReady(run_)) {
                    // Only episode and level change; the send follows at once.
                    pickRandomEpisodeLevel();
                    sendOverLink();
                }
                break;
            case KeyAction::suddenDeath:
                if (commonDirectoryReady(run_)) {
                    // Only episode, level and player count change; the launch follows at once.
                    pickRandomEpisodeLevel();
                    options_.playerCount = 1;
                    launchGame(run_);
                }
                break;
            case KeyAction::playback:
                playbackMovie(run_);
                refreshOptionMarks();
                return false;
            case KeyAction::pwadPicker:
                content::openPwadPicker(ui_, run_.services.files, run_.wads);
                // The later tests see no key once the picker has closed.
                ui_.forgetKey();
                break;
            case KeyAction::launch:
                if (commonDirectoryReady(run_)) launchGame(run_);
                break;
            case KeyAction::randomSocket:
                pickRandomSocket();
                showSocket();
                break;
            case KeyAction::send:
                if (commonDirectoryReady(run_)) sendOverLink();
                break;
            case KeyAction::record:
                recordMovie(run_);
                refreshOptionMarks();
                return false;
            case KeyAction::gameSetup:
                runGameSetup(run_);
            case KeyAction::exit:
                run_.confirmExit();
                break;
        }
        return true;
    }

    // F8, and F4 after its random pick: the send over the chosen link.
    void sendOverLink() {
        if (options_.linkMode == LinkMode::modem) sendQuickModemGame(run_);
        sendQuickNetGame(run_);
    }

    void select() {
        const OptionItem& item = optionItem(optionCursor_);
        if (item.group == Group::socket) return enterNetworkSocket();
        const ChoiceGroup* g = choiceGroupOf(item.group);
        if (g == nullptr) return;  // a heading
        for (const int k : itemsOf(item.group)) ui_.printAt(rowOfItem(k), markColumn, " ");
        options_.*g->choice = item.value;
        mark(item.group, item.value);
        if (item.group == Group::episode) drawLevelNames();
    }

    void enterNetworkSocket() {
        ui_.color(colors::field);
        ui_.blanksAt(socketField.row, socketField.col, socketEntryWidth + 1);
        ui_.inputBox(socketField.row, socketField.col, socketEntryWidth, true, colors::field);
        // Every ending of the box, ESC included, takes what was typed.
        options_.networkSocket = socketValue(ui_.inputResult);
        showSocket();
        ui_.color(colors::normal);
    }

    void pickRandomSocket() {
        options_.networkSocket =
            static_cast<float>(static_cast<int>(run_.services.clock.random() * 65000 + 1));
    }

    // A random pick never chooses level 8 or the secret level.
    void pickRandomEpisodeLevel() {
        options_.episode = static_cast<int>(run_.services.clock.random() * 3 + 1);
        options_.startLevel = static_cast<int>(run_.services.clock.random() * 7 + 1);
    }

    void toggleLinkMode() {
        options_.linkMode =
            options_.linkMode == LinkMode::network ? LinkMode::modem : LinkMode::network;
        drawLinkKeys(true);
    }

    // Marks already on screen stay; a caller that changes a choice erases first.
    void refreshOptionMarks() {
        ui_.color(colors::normal);
        for (const ChoiceGroup& g : choiceGroups) mark(g.group, options_.*g.choice);
        drawLevelNames();
        showSocket();
        ui_.color(colors::normal);
    }

    // "( )" before every item of a group, which erases its mark.
    void drawBrackets(Group group) {
        ui_.color(colors::normal);
        for (const int k : itemsOf(group)) ui_.printAt(rowOfItem(k), bracketColumn, "( )");
    }

    // The mark of a choice; a choice no item stands for (no monster option) has none.
    void mark(Group group, int value) {
        if (const int k = itemOf(group, value); k != 0)
            ui_.printAt(rowOfItem(k), markColumn, std::string(1, textui::glyph::mark));
    }

    // The level items show the level names of the current episode, which also
    // replace their texts in the option list.
    void drawLevelNames() {
        ui_.color(colors::normal);
        for (const int k : itemsOf(Group::level)) {
            ui_.blanksAt(rowOfItem(k), textColumn, levelNameWidth);
            const std::string_view name = levelName(options_.episode, optionItem(k).value);
            ui_.printAt(rowOfItem(k), textColumn, name);
            list_.item(k) = name;
        }
    }

    void showSocket() {
        ui_.color(colors::field);
        ui_.printAt(socketField.row, socketField.col, socketFieldText(options_.networkSocket));
        ui_.color(colors::normal);
    }

    void drawItem(int k, bool highlighted) {
        const int row = rowOfItem(k);
        const std::string& text = list_.item(k);
        if (list_.isHeading(k)) {
            ui_.color(colors::normal);
            ui_.printAt(row, bracketColumn, std::string(3, textui::glyph::horizontal));
            ui_.color(colors::heading);
            ui_.printAt(row, headingTextColumn, std::string_view(text).substr(1));
        } else {
            ui_.color(highlighted ? colors::cursor : colors::normal);
            ui_.printAt(row, textColumn, text);
        }
        ui_.color(colors::normal);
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
