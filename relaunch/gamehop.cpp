#include "relaunch/gamehop.h"

#include <optional>
#include <string>

#include "multiplayer/command_forms.h"
#include "multiplayer/hand_over.h"
#include "multiplayer/quicknet_packet.h"
#include "platform/failure.h"
#include "platform/processes.h"
#include "platform/text.h"
#include "settings/launcher_settings.h"
#include "textui/pacing.h"
#include "textui/ui.h"

namespace relaunch {

namespace {

using platform::Failure;

// GameHop writes on the plain 25-row screen, white on black. Its prompt stands
// on the last row from column 1, the spinner one blank after it.
constexpr int screenRows = 25;
constexpr textui::ColorPair screenColors = textui::colors::plain;
constexpr int promptRow = screenRows, promptCol = 1;
constexpr std::string_view continuePrompt = "Press any key to continue";
constexpr textui::Spinner::Place spinnerPlace{promptRow, 27};

void useScreenColors(platform::Console& console) {
    console.color(screenColors.fg, screenColors.bg);
}

// Names the step a failure happened in, for the report.
template <typename F>
auto during(std::string_view step, F&& f) {
    try {
        return f();
    } catch (const Failure& failure) {
        throw Failure(failure.number, std::string(step) + " (" + failure.where + ")");
    }
}

// Whether a wait for any key is over: a key, or the end of the input, after which
// no key can come (GameHop started from a script, or the terminal gone). A click
// is no key.
bool anyKey(const std::optional<platform::InputEvent>& event) {
    return event && event->kind != platform::InputEvent::Kind::click;
}

// Waits for a key, keeping the screen drawn.
void waitForKey(platform::Console& console) {
    // Nothing changes on the screen meanwhile: one wait a minute is enough.
    for (;;) {
        if (anyKey(console.wait(console.passesFor(std::chrono::minutes(1))).event)) return;
    }
}

// A command line that did not pass its check is shown, not run.
void refuse(platform::Console& console, std::string_view why, std::string_view commandLine) {
    constexpr std::size_t shown = 160;
    console.printLine("Refused: " + std::string(why));
    console.printLine("so GameHop did not run it:");
    std::string text = textui::withoutControlBytes(commandLine.substr(0, shown));
    if (commandLine.size() > shown) text += "...";
    console.printLine(text);
}

void reportFailure(platform::Console& console, const Failure& failure) {
    useScreenColors(console);
    if (console.screen().cursorCol() > 1) console.printLine();
    console.printLine();
    const std::string what = std::string(platform::failureText(failure.number)) + " (error" +
                             platform::numberText(failure.number) + ")";
    const std::string where = "GameHop stopped while " + failure.where + ".";
    console.printLine(what);
    console.printLine(where);
    console.print("Press any key to return to the command prompt.");
    waitForKey(console);
    // The report stays on the normal screen after GameHop has gone, as it did on DOS.
    console.printLine();
}

[[noreturn]] void chainBack(platform::Services& services, std::string_view spelling) {
    // FragDeck's first lines go below the prompt, not over it.
    services.console.endPlainLine();
    try {
        services.processes.chainTo(spelling);
    } catch (const Failure& failure) {
        throw Failure(failure.number, "starting FRAGDECK (" + failure.where + ")");
    }
}

// The command to run, and its key: the one the FragDeck that chained here
// handed over, else what QUICKNET.DAT holds if it passes the check a waiting
// player makes (a GameHop started by hand reads a file anyone could have
// written). None when there is nothing to run; the screen says why.
std::optional<multiplayer::HandedGame> gameToRun(
    platform::Services& services, const std::optional<multiplayer::HandedGame>& handed,
    const std::string& quickNetPath) {
    platform::Console& console = services.console;
    if (handed) {
        console.printLine();
        if (multiplayer::isGameCommand(handed->commandLine)) return *handed;
        refuse(console, "not one of the game's commands", handed->commandLine);
        return std::nullopt;
    }
    multiplayer::PacketReading reading{multiplayer::PacketState::complete, {}};
    // A directory search that fails finds nothing: GameHop bounces back and
    // FragDeck's start reports the unusable common directory.
    if (services.files.isFound(quickNetPath)) {
        reading = during("reading " + quickNetPath, [&] {
            return multiplayer::readQuickNetPacket(services.files, quickNetPath);
        });
    }
    if (reading.state == multiplayer::PacketState::fewerThanTwo) {
        throw Failure(platform::inputPastEndOfFile, "reading " + quickNetPath);
    }
    const multiplayer::QuickNetPacket& packet = reading.packet;
    const bool tooLong = reading.state == multiplayer::PacketState::tooLong;

    if (packet.commandLine.empty() && !tooLong) {
        console.printLine();
        console.printLine(
            "This program was not started from FragDeck!!! We'll fix that in a jiffy...");
        console.pause(2);
        chainBack(services, "fragdeck");
    }

    console.printLine();
    if (tooLong) {
        console.printLine("QUICKNET.DAT is longer than any packet FragDeck writes: it is damaged,");
        console.printLine("so GameHop did not run it.");
        return std::nullopt;
    }
    constexpr std::size_t reasonWidth = 80 - std::string_view("Refused: ").size();
    if (const auto why = multiplayer::refusalOf(services.files, packet, reasonWidth)) {
        refuse(console, *why, packet.commandLine);
        return std::nullopt;
    }
    return multiplayer::HandedGame{packet.commandLine, packet.gameKey};
}

}  // namespace

int runGameHop(platform::Services& services) {
    platform::Console& console = services.console;
    // First thing: neither the game nor the FragDeck after it sees what was handed.
    const std::optional<multiplayer::HandedGame> handed = multiplayer::takeHandedGame(services.env);
    try {
        console.selectRows(screenRows);
        console.cls();
        useScreenColors(console);
        console.printLine(bannerLine);
        console.printLine(creditLine);
        console.printLine();

        settings::LauncherSettings settings;
        during("reading FRAGDECK.DAT", [&] {
            settings::parseSettings(services.files.readText(settings::settingsFileName), settings);
        });
        const std::string quickNetPath = settings::quickNetPathOf(settings.commonDirectory);

        if (const std::optional<multiplayer::HandedGame> game =
                gameToRun(services, handed, quickNetPath)) {
            console.printLine("Now loading DOOM...");
            // Its exit status is not ours to judge; a program not found is reported by run.
            if (services.processes.run(
                    game->commandLine,
                    multiplayer::gameEnvironment(game->commandLine, game->gameKey)) == -1) {
                // Beneath "Bad command or file name": what was missing, and where.
                const std::string program = platform::splitCommandLine(game->commandLine)[0];
                console.printLine("GameHop looked for " + program + " in the game directory (" +
                                  textui::withoutControlBytes(services.files.currentDirectory()) +
                                  ") and on the PATH.");
            }
            // What the game printed stays on the normal screen, where the prompt
            // follows it on a line of its own: DOS's one screen showed both, and a
            // repainted screen of ours would hide why a game ended.
            console.printLine();
        }

        useScreenColors(console);
        console.locate(promptRow, promptCol);
        console.print(continuePrompt);
        // Each frame is printed once, when it turns: on the normal screen each
        // print is output. The passes up to the next turn go by in one wait.
        int frameIndex = 1;
        textui::Spinner spinner(console, spinnerPlace, screenColors, passesPerFrame, frameIndex);
        spinner.draw();
        for (;;) {
            const auto [event, passes] = console.wait(spinner.passesToTurn());
            if (anyKey(event)) break;
            for (int n = 0; n < passes; ++n) spinner.countPass();
        }
        chainBack(services, "FRAGDECK");
    } catch (const Failure& failure) {
        reportFailure(console, failure);
        return 1;
    }
}

}  // namespace relaunch
