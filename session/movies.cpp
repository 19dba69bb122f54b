#include "session/movies.h"

#include <algorithm>
#include <string>

#include "platform/processes.h"
#include "platform/text.h"
#include "session/launch.h"
#include "session/launch_commands.h"
#include "textui/ui.h"

namespace session {

namespace {

constexpr int warningRow = 41, warningCol = 40;
// The prompt and warning lines are 36 columns wide; ESC blanks exactly that much.
constexpr int promptWidth = 36;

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
    ui.color(textui::colors::warning);
    ui.printAt(warningRow, warningCol, line);
    ui.color(textui::colors::normal);
}

void blankRecordingField(textui::Ui& ui) {
    ui.color(textui::colors::field);
    ui.blanksAt(36, 67, 9);
    ui.color(textui::colors::normal);
}

}  // namespace

bool isSafeMovieName(std::string_view name) {
    // The box takes eight characters; "~" is left out because the warning does
    // not name it, and a name typed here must be one the warning allows.
    return name.size() <= maxTypedMovieName && platform::isSafeCommandWord(name) &&
           name.find('~') == std::string_view::npos;
}

void playbackMovie(Session& run) {
    textui::Ui& ui = run.ui;
    const MovieList& movies = run.movies;
    for (;;) {
        ui.color(textui::colors::normal);
        ui.printAt(40, 40, "[Up] and [Down] Select Files");
        ui.printAt(41, 40, "        [Enter] Views Movie");
        ui.printAt(42, 40, "          [ESC] Return to options");
        run.movieCursor = std::min(std::max(run.movieCursor, 1), movies.movieCount());
        ui.printAt(38, 60,
                   platform::numberText(run.movieCursor) + " of" +
                       platform::numberText(movies.movieCount()) + " files ");
        const std::string name =
            run.movieCursor > 0 ? movies.movieNames[static_cast<std::size_t>(run.movieCursor - 1)]
                                : std::string();
        ui.color(textui::colors::field);
        // The whole 9-column field is blanked (DOS blanked 8, enough for DOS names),
        // since a name from this file system may be longer; it is cut at the frame.
        ui.blanksAt(37, 67, 9);
        ui.printAt(37, 67, textui::clipped(name, 9));
        ui.color(textui::colors::normal);

        ui.readKey(textui::colors::normal);
        if (ui.keyName == "down") {
            ++run.movieCursor;
        } else if (ui.keyName == "up") {
            --run.movieCursor;
        } else if (ui.lastKey == textui::keys::escape) {
            for (int row = 40; row <= 42; ++row) ui.blanksAt(row, 40, 35);
            return;
        } else if (ui.lastKey == textui::keys::enter) {
            // DOS started the game with an empty demo name on an empty list; there
            // is nothing to play, so Enter waits for another key. The listing keeps
            // only names that travel in a command line; a list filled otherwise is
            // held to the same rule.
            if (run.movieCursor == 0 || !platform::isSafeCommandWord(name) ||
                !commonDirectoryReady(run))
                continue;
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
    ui.printAt(40, 40, "Enter filename to save movie as");
    ui.printAt(41, 40, "(DO NOT INCLUDE AN EXTENSION)");
    for (;;) {
        ui.inputBox(36, 67, maxTypedMovieName, false, textui::colors::field);
        ui.color(textui::colors::normal);
        if (ui.escapePressed) {
            ui.blanksAt(40, 40, promptWidth);
            ui.blanksAt(41, 40, promptWidth);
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
