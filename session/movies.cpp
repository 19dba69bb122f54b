#include "session/movies.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/processes.h"
#include "platform/text.h"
#include "session/configuration_screen.h"
#include "session/launch.h"
#include "session/launch_commands.h"
#include "textui/ui.h"

namespace session {

namespace {

namespace colors = textui::colors;

// Below the panel's two fields (rows 36 and 37): the list's counter ("3 of 10
// files"), then the help and prompt lines from row 40, column 40, the warning
// over the second prompt line.
constexpr int counterRow = 38, counterCol = 60;
constexpr int promptRow = 40, promptCol = 40;
constexpr int warningRow = promptRow + 1, warningCol = promptCol;
// The prompt and warning lines are 36 columns wide; ESC blanks exactly that much.
constexpr int promptWidth = 36;
// The help lines of the list are 35 columns wide.
constexpr int helpWidth = 35;
// Under the help lines, when the listing left demos out: how many, and why.
constexpr int notShownRow = promptRow + 4;
constexpr std::string_view notShownReason = " not shown: names DOOM can't take";
// Up to 99 the line fits the panel whole; a longer count is cut at its edge.
static_assert(std::string_view(" 99").size() + notShownReason.size() <=
              static_cast<std::size_t>(promptWidth));

constexpr std::array<textui::PlacedText, 3> playbackHelp{{
    {promptRow, promptCol, colors::normal, "[Up] and [Down] Select Files"},
    {promptRow + 1, promptCol, colors::normal, "        [Enter] Views Movie"},
    {promptRow + 2, promptCol, colors::normal, "          [ESC] Return to options"},
}};
constexpr std::array<textui::PlacedText, 2> recordPrompt{{
    {promptRow, promptCol, colors::normal, "Enter filename to save movie as"},
    {promptRow + 1, promptCol, colors::normal, "(DO NOT INCLUDE AN EXTENSION)"},
}};

constexpr std::string_view extensionWarning = "I SAID DON'T INCLUDE AN EXTENSION!!!";
constexpr std::string_view emptyNameWarning = "TYPE A NAME FOR THE MOVIE!!!";
constexpr std::string_view nameCharsWarning = "ONLY LETTERS, DIGITS, . - AND _!!!";
// A longer warning would be cut at the panel's frame and outlive the ESC blanking.
static_assert(std::max({extensionWarning.size(), emptyNameWarning.size(),
                        nameCharsWarning.size()}) <= static_cast<std::size_t>(promptWidth));

// Shown blinking over the second prompt line, padded so a shorter warning fully
// covers a longer one.
void warn(textui::Ui& ui, std::string_view text) {
    std::string line(text);
    line.resize(promptWidth, ' ');
    ui.color(colors::warning);
    ui.printAt(warningRow, warningCol, line);
    ui.color(colors::normal);
}

void blankRecordingField(textui::Ui& ui) {
    ui.color(colors::field);
    ui.blanksAt(recordFieldRow, movieFieldColumn, movieFieldWidth);
    ui.color(colors::normal);
}

}  // namespace

bool isSafeMovieName(std::string_view name) {
    // The box takes eight characters; "~" is left out because the warning does
    // not name it, and a name typed here must be one the warning allows.
    return name.size() <= maxTypedMovieName && isPlayableMovieName(name) &&
           name.find('~') == std::string_view::npos;
}

bool isPlayableMovieName(std::string_view name) {
    return platform::isSafeCommandWord(name);
}

void playbackMovie(Session& run) {
    textui::Ui& ui = run.ui;
    const MovieList& movies = run.movies;
    if (movies.unplayableCount > 0) {
        ui.color(colors::normal);
        const std::string line =
            platform::numberText(movies.unplayableCount) + std::string(notShownReason);
        ui.printAt(notShownRow, promptCol, textui::clipped(line, promptWidth));
    }
    for (;;) {
        ui.draw(playbackHelp);
        run.movieCursor = std::min(std::max(run.movieCursor, 1), movies.movieCount());
        ui.printAt(counterRow, counterCol,
                   platform::numberText(run.movieCursor) + " of" +
                       platform::numberText(movies.movieCount()) + " files ");
        const std::string name =
            run.movieCursor > 0 ? movies.movieNames[static_cast<std::size_t>(run.movieCursor - 1)]
                                : std::string();
        ui.color(colors::field);
        // The whole 9-column field is blanked (DOS blanked 8, enough for DOS names),
        // since a name from this file system may be longer; it is cut at the frame.
        ui.blanksAt(playbackFieldRow, movieFieldColumn, movieFieldWidth);
        ui.printAt(playbackFieldRow, movieFieldColumn, textui::clipped(name, movieFieldWidth));
        ui.color(colors::normal);

        ui.readKey(colors::normal);
        const bool down = ui.lastSpecial == platform::Key::down;
        const bool up = ui.lastSpecial == platform::Key::up;
        const bool escape = ui.lastKey == textui::keys::escape;
        // DOS started the game with an empty demo name on an empty list; there is
        // nothing to play, so Enter waits for another key. The listing keeps only
        // names that travel in a command line; a list filled otherwise is held to
        // the same rule.
        const bool enter = ui.lastKey == textui::keys::enter && isPlayableMovieName(name);
        if (down || up || escape || enter) clearNotice(ui);
        if (down) {
            ++run.movieCursor;
        } else if (up) {
            --run.movieCursor;
        } else if (escape) {
            for (const textui::PlacedText& line : playbackHelp)
                ui.blanksAt(line.row, line.col, helpWidth);
            ui.blanksAt(notShownRow, promptCol, promptWidth);
            return;
        } else if (enter) {
            if (!commonDirectoryReady(run)) continue;
            run.services.console.cls();
            run.launchCommand = buildPlaybackCommand(name);
            handOverLaunchCommand(run, run.options.quickNetPassword, "gamehop");
        }
    }
}

void recordMovie(Session& run) {
    textui::Ui& ui = run.ui;
    blankRecordingField(ui);
    ui.escapePressed = false;
    ui.draw(recordPrompt);
    for (;;) {
        ui.inputBox(recordFieldRow, movieFieldColumn, maxTypedMovieName, false, colors::field);
        // Every ending of the box acts: it records, warns or returns.
        clearNotice(ui);
        ui.color(colors::normal);
        if (ui.escapePressed) {
            for (const textui::PlacedText& line : recordPrompt)
                ui.blanksAt(line.row, line.col, promptWidth);
            return;
        }
        const std::string name = ui.inputResult;
        if (name.ends_with(".LMP")) {
            warn(ui, extensionWarning);
        } else if (name.empty()) {
            // DOS recorded under an empty name, which the game cannot save.
            warn(ui, emptyNameWarning);
        } else if (!isSafeMovieName(name)) {
            // The name travels in a command line; only plain characters may.
            warn(ui, nameCharsWarning);
        } else if (commonDirectoryReady(run)) {
            run.launchCommand =
                appendMonsterOption(buildRecordCommand(run.options, name), run.options);
            run.services.console.selectRows(25);
            run.services.console.cls();
            handOverLaunchCommand(run, run.options.quickNetPassword, "GameHop");
        }
        blankRecordingField(ui);
    }
}

}  // namespace session
