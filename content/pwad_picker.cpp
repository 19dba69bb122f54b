#include "content/pwad_picker.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "content/pwad_index.h"
#include "content/pwad_scanner.h"
#include "platform/failure.h"
#include "platform/processes.h"
#include "platform/text.h"

namespace content {

namespace {

using textui::CenteredLine;

namespace colors = textui::colors;

// A line centred on its row.
// A run of blanks.
struct Blanks {
    int row, col, count;
};

// The PWAD Info window, top to bottom. Centred texts stay inside it (columns 5
// to 75), however long a name is.
constexpr std::size_t windowTextMax = 70;
// The count of files found.
constexpr int filesFoundRow = 15;
// "Validating ...", blanked afterwards over at least 38 centred columns.
constexpr int validatingRow = 16;
constexpr std::size_t validatingBlanks = 38;
// The file's name in a field from column 36 that starts 16 wide and may grow
// up to the counter at column 60 and no further; the counter at its widest
// (" 99 of  99"), so a shorter one leaves no digit behind.
constexpr textui::PlacedText nameLabel{17, 20, colors::normal, "PWAD Filename"};
constexpr int nameRow = 17, nameCol = 36;
constexpr std::size_t firstNameField = 16;
constexpr int countCol = 60;
constexpr std::size_t nameFieldMax = countCol - nameCol;
constexpr std::size_t counterWidth = 10;
// The index's level and description from column 36, ending before the frame at 76.
constexpr int levelRow = 18, descriptionRow = 19, infoCol = 36;
constexpr std::size_t infoFieldWidth = 40;
// A validation's result (or failure) over the description, a result after 64
// centred blanks; then the entry of the new description.
constexpr int resultRow = descriptionRow;
constexpr std::size_t resultBlanks = 64;
constexpr textui::PlacedText descriptionLabel{20, 10, colors::normal, "Enter Description"};
constexpr int descriptionEntryRow = 20, descriptionEntryCol = 28, descriptionEntryWidth = 39;
// What a finished validation clears: the level and description rows, and the entry's row.
constexpr std::array<Blanks, 3> validationArea{{
    {levelRow, 20, 55},
    {descriptionRow, 20, 55},
    {descriptionEntryRow, descriptionLabel.col, 64},
}};
constexpr std::array<CenteredLine, 2> helpLines{{
    {21, "[F1] Validate current file   [UP] & [DOWN] Scroll Files"},
    {22, "[SPACE] Mark file for use    [ESC] Close Window"},
}};
// Under the help lines, when the listing left files out: how many, and why.
constexpr int notShownRow = 23;
std::string notShownLine(int count) {
    return platform::numberText(count) + (count == 1 ? " file" : " files") +
           " not shown: names the game cannot take";
}

// A line of fixed text around a file name, within the window: a long name is
// shortened in its middle, so the text around it and the name's end stay.
std::string aroundName(std::string_view before, std::string_view name, std::string_view after) {
    const std::size_t room = windowTextMax - before.size() - after.size();
    return std::string(before) + textui::shortenedName(name, room) + std::string(after);
}

std::string failureMessage(std::string_view name) {
    return aroundName("COULD NOT VALIDATE ", name, "");
}

void centerBlanks(textui::Ui& ui, std::size_t count, int row) {
    ui.centerText(std::string(count, ' '), row);
}

}  // namespace

bool isSafeWadName(std::string_view name) {
    return platform::isSafeCommandWord(name);
}

int listWadFiles(const platform::DosFiles& files, WadList& wads) {
    // DOS kept a mark with its position, so a file added since moved it onto
    // another file, and a deleted file's mark stayed. A mark stays with the name
    // it was put on, and goes with its file.
    std::set<std::string, std::less<>> marked;
    for (int i = 0; i < std::min(wads.wadCount, maxWads); ++i) {
        const auto slot = static_cast<std::size_t>(i);
        if (wads.wadMarked[slot]) marked.insert(wads.wadNames[slot]);
    }
    // DOS listed through "DIR *.WAD /B /ON>BAREWAD"; we read the directory itself,
    // in the same order, and leave no listing file behind.
    platform::FileSelection listed =
        files.listFirst(".WAD", static_cast<std::size_t>(maxWads), isSafeWadName);
    int count = 0;
    for (std::string& name : listed.names) {
        const auto slot = static_cast<std::size_t>(count++);
        wads.wadMarked[slot] = marked.contains(name);
        wads.wadNames[slot] = std::move(name);
    }
    for (int i = count; i < maxWads; ++i) {
        wads.wadNames[static_cast<std::size_t>(i)].clear();
        wads.wadMarked[static_cast<std::size_t>(i)] = false;
    }
    wads.wadCount = count;
    return listed.refused;
}

void dropMarksOfGoneFiles(const platform::DosFiles& files, WadList& wads) {
    // Before the picker has been opened there is nothing marked to check.
    if (wads.wadCount > 0) listWadFiles(files, wads);
}

bool validatePwad(textui::Ui& ui, const platform::DosFiles& files, const WadList& wads,
                  int position) {
    const std::string& name = wads.wadNames.at(static_cast<std::size_t>(position - 1));
    ui.color(colors::normal);
    // DOS opened PWADFILE.NDX for appending before the scan and so left an empty
    // file behind a failed one; we write it only to add a finished record.
    const std::string validating = aroundName("Validating PWAD File - ", name, "");
    ui.centerText(validating, validatingRow);

    std::optional<std::string> level;
    try {
        level = scanPwadLevel(files, name);
    } catch (const platform::Failure&) {
        // DOS ended the program here (a file it may not read, one deleted since
        // the listing) and every mark was lost; a file that cannot be read is
        // simply not validated.
    }
    // The result goes over an older record's description on the same row, which
    // reaches past the 64 centred blanks.
    ui.blanksAt(descriptionRow, infoCol, static_cast<int>(infoFieldWidth));
    if (!level) {
        // Nothing is known, so nothing is recorded; the message stays for the player.
        ui.centerText(failureMessage(name), resultRow);
        centerBlanks(ui, std::max(validatingBlanks, validating.size()), validatingRow);
        return false;
    }

    centerBlanks(ui, resultBlanks, resultRow);
    const std::string result = aroundName("", name, " is level " + *level);
    ui.centerText(result, resultRow);
    ui.draw(std::span(&descriptionLabel, 1));
    // ESC ends the entry too and what was typed counts all the same.
    ui.inputBox(descriptionEntryRow, descriptionEntryCol, descriptionEntryWidth, false,
                colors::normal);
    appendPwadIndexEntry(files, {name, *level, ui.inputResult});

    ui.color(colors::normal);
    for (const Blanks& b : validationArea) ui.blanksAt(b.row, b.col, b.count);
    // A result line wider than 40 columns starts left of column 20 (a host name
    // can be longer than a DOS one); its own width wipes it.
    centerBlanks(ui, result.size(), resultRow);
    centerBlanks(ui, std::max(validatingBlanks, validating.size()), validatingRow);
    return true;
}

void openPwadPicker(textui::Ui& ui, const platform::DosFiles& files, WadList& wads) {
    ui.openWindow(textui::pwadInfoWindow);
    ui.color(colors::normal);
    ui.draw(helpLines);

    // The directory as it is now, read once for the list and the index; then
    // it is the player's again, who may add a file before the next opening.
    std::optional<platform::DosFiles::Pass> pass(std::in_place, files);
    const int notShown = listWadFiles(files, wads);
    ui.centerText(platform::numberText(wads.wadCount) + " WAD/PWAD files found", filesFoundRow);
    if (notShown > 0) ui.centerText(notShownLine(notShown), notShownRow);

    ui.draw(std::span(&nameLabel, 1));
    int pickerPosition = 1;
    std::size_t nameField = firstNameField;
    ui.color(colors::field);
    ui.blanksAt(nameRow, nameCol, static_cast<int>(nameField));
    ui.color(colors::normal);

    const PwadIndex index = loadPwadIndex(files);
    pass.reset();
    // A failed validation's message stands until the next key.
    bool keepMessage = false;
    std::size_t standingMessage = 0;

    for (;;) {
        if (pickerPosition > wads.wadCount) pickerPosition = wads.wadCount;
        if (pickerPosition < 1) pickerPosition = 1;
        const bool haveFile = wads.wadCount > 0;
        const auto slot = static_cast<std::size_t>(pickerPosition - 1);
        const std::string& name = wads.wadNames[slot];
        const bool marked = haveFile && wads.wadMarked[slot];

        if (keepMessage) {
            keepMessage = false;
        } else {
            if (standingMessage > 0) centerBlanks(ui, standingMessage, resultRow);
            standingMessage = 0;
            ui.blanksAt(levelRow, infoCol, static_cast<int>(infoFieldWidth));
            ui.blanksAt(descriptionRow, infoCol, static_cast<int>(infoFieldWidth));
            if (const PwadIndexEntry* entry =
                    haveFile ? findPwadIndexEntry(index, name) : nullptr) {
                // Hand-edited records can be longer than the fields; DOS ran them
                // through the frame and onto the rows below the window.
                const std::string levelLine =
                    "Level: " + entry->level + (marked ? " (Selected to Play)" : "");
                ui.printAt(levelRow, infoCol, textui::clipped(levelLine, infoFieldWidth));
                ui.printAt(descriptionRow, infoCol,
                           textui::clipped(entry->description, infoFieldWidth));
            }
        }

        // An empty directory shows " 0 of  0" rather than a pickerPosition that has no file.
        std::string counter = platform::numberText(haveFile ? pickerPosition : 0) + " of " +
                              platform::numberText(wads.wadCount);
        counter.resize(std::max(counter.size(), counterWidth), ' ');
        ui.printAt(nameRow, countCol, counter);

        // The trailing blanks wipe a longer name shown before; the field grows
        // with the names but stops short of the counter.
        std::string shown = textui::shortenedName(name, nameFieldMax) + std::string(8, ' ');
        nameField = std::min(std::max(nameField, shown.size()), nameFieldMax);
        shown.resize(nameField, ' ');
        ui.color(marked ? colors::marked : colors::field);
        ui.printAt(nameRow, nameCol, shown);
        ui.color(colors::normal);

        ui.readKey(colors::normal);
        if (ui.lastSpecial == platform::Key::down) {
            ++pickerPosition;
        } else if (ui.lastSpecial == platform::Key::up) {
            --pickerPosition;
        } else if (ui.lastKey == textui::keys::space) {
            if (haveFile) wads.wadMarked[slot] = !wads.wadMarked[slot];
        } else if (ui.lastSpecial == platform::Key::f1) {
            if (haveFile && !validatePwad(ui, files, wads, pickerPosition)) {
                keepMessage = true;
                standingMessage = failureMessage(name).size();
            }
        } else if (ui.lastKey == textui::keys::escape) {
            ui.closeWindow(textui::pwadInfoWindow.number);
            ui.lastKey.clear();
            return;
        }
    }
}

}  // namespace content
