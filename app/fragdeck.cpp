#include "app/fragdeck.h"

#include "app/main_menu.h"
#include "app/startup.h"
#include "multiplayer/hand_over.h"
#include "platform/failure.h"
#include "platform/text.h"
#include "session/configuration_screen.h"

namespace app {

namespace {

enum class Stage { start, reEntryPoint, configurationScreen };

// One run, from step 1 until a restart or the end. DOS jumped from its failure
// trap to a fixed label; we catch every failure here and go on where the handler
// says. A failure after that comes back here and is handled again.
[[noreturn]] void runOnce(RunState& run) {
    Stage stage = Stage::start;
    for (;;) {
        try {
            switch (stage) {
                case Stage::start:
                    startUp(run);
                    startFromReEntry(run);
                    runMainMenu(run);
                case Stage::reEntryPoint:
                    startFromReEntry(run);
                    runMainMenu(run);
                case Stage::configurationScreen:
                    session::resumeConfigurationScreen(run.session);
            }
        } catch (const platform::Failure& failure) {
            stage = handleFailure(run, failure.number) == ContinueAt::reEntryPoint
                        ? Stage::reEntryPoint
                        : Stage::configurationScreen;
        }
    }
}

// Ends the program with lines already on the normal screen.
[[noreturn]] void endWithFailure() {
    throw platform::ExitSignal{1};
}

}  // namespace

std::vector<std::string> tributeNames() {
    return {"John Carmack", "John Romero",    "Adrian Carmack", "Kevin Cloud",
            "Jay Wilbur",   "Sandy Petersen", "American McGee", "Dave Taylor"};
}

int runFragDeck(platform::Services& services) {
    // A game handed to GameHop is GameHop's alone: SETUP and the rest never see it.
    multiplayer::takeHandedGame(services.env);
    for (;;) {
        try {
            // A restart discards everything held in memory; only files carry over.
            RunState run(services, tributeNames());
            run.session.confirmExit = [&run] { confirmExit(run); };
            runOnce(run);
        } catch (const platform::RestartSignal&) {
            continue;
        } catch (const platform::ExitSignal& exit) {
            return exit.status;
        }
    }
}

ContinueAt handleFailure(RunState& run, int number) {
    platform::Console& console = run.services.console;
    textui::Ui& ui = run.ui;
    // The 25-row screen is the terminal's own: what is printed now stays visible.
    console.selectRows(25);
    console.cls();
    const std::string n = platform::numberText(number);
    switch (number) {
        case platform::deviceTimeout:
            ui.color(textui::colors::field);
            console.cls();
            ui.centerText("Modem Timeout. Please make sure your modem is turned on!", 12);
            endWithFailure();
        case platform::badFileName:
        case platform::deviceUnavailable: {
            settings::LauncherSettings& s = run.settings;
            // The marker stands in memory only; a save writes back the directory it replaced.
            if (s.commonDirectoryAvailable()) s.loadedCommonDirectory = s.commonDirectory;
            s.commonDirectory = settings::notAvailable;
            return ContinueAt::reEntryPoint;
        }
        case platform::fileNotFound:
            return ContinueAt::configurationScreen;
        case platform::inputPastEndOfFile:
            console.printLine("Input past end of file. Either your MODEM.DAT or FRAGDECK.DAT");
            console.printLine("files have been corrupted. Please delete them and rerun FRAGDECK.");
            endWithFailure();
        default:
            console.printLine("An error has occured - Error#" + n);
            console.printLine("1) Make sure FRAGDECK.EXE is in your DOOM directory");
            console.printLine("2) Delete the FRAGDECK.DAT file and re-run FragDeck");
            console.printLine("Error #" + n);
            endWithFailure();
    }
}

void confirmExit(RunState& run) {
    textui::Ui& ui = run.ui;
    ui.openWindow(textui::confirmationWindow);
    ui.centerText("Do you wish to exit ? (Y/N)", 12);
    for (;;) {
        ui.readKey(textui::colors::normal);
        if (ui.mouseClicked) continue;
        const std::string key = platform::upperCase(ui.lastKey);
        if (key == "Y") shutDown(run);
        if (key == "N") platform::restartProgram();
    }
}

void shutDown(RunState& run) {
    platform::Console& console = run.services.console;
    console.selectRows(25);
    run.ui.color(textui::colors::field);
    console.cls();
    console.printLine(std::string(textui::displayName) + " shut down on " +
                      run.services.clock.date() + " at " + run.services.clock.time());
    throw platform::ExitSignal{0};
}

}  // namespace app
