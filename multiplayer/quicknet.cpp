#include "multiplayer/quicknet.h"

#include <algorithm>
#include <array>
#include <optional>

#include "multiplayer/hand_over.h"
#include "multiplayer/quicknet_packet.h"
#include "platform/failure.h"

namespace multiplayer {

namespace {

using textui::CenteredLine;

using std::chrono::milliseconds;
namespace colors = textui::colors;

// The waiting window: two lines centred on rows 12 and 13 across its inside
// (columns 13 to 65), the spinner at the end of the first.
constexpr textui::Box waitInside = textui::quickNetWaitWindow.inside;
constexpr int firstLineRow = 12, secondLineRow = 13;
constexpr int windowLeft = waitInside.left, windowWidth = waitInside.right - waitInside.left + 1;
constexpr std::array<CenteredLine, 2> waitingLines{{
    {firstLineRow, "Waiting for QuickNet master to configure"},
    {secondLineRow, "[ESC] to Abort"},
}};
// The packet seen: the first line cleared over 43 centred columns, then the
// call to arms, and a greeting on the second for the names that have one.
constexpr int readyBlanks = 43;
constexpr CenteredLine readyLine{firstLineRow, "GET READY FOR DEATH!!!"};
constexpr int greetingRow = secondLineRow;
// A refused packet: why on the first line, what now on the second.
constexpr int refusalRow = firstLineRow;
constexpr CenteredLine refusalHint{secondLineRow,
                                   "Nothing was run. Press a key to restart FragDeck"};

// The password prompt below the window: its panel and lines, the masked entry
// of eight characters over ten blanks, and the line a wrong password gets.
constexpr textui::Panel passwordPanel{{.top = 20, .left = 10, .bottom = 24, .right = 70},
                                      "QuickNet Password Entry"};
constexpr std::array<CenteredLine, 2> passwordLines{{
    {21, "This QuickNet game is password protected!"},
    {22, "Please enter the password to continue"},
}};
constexpr int entryRow = 23, entryCol = 35, entryWidth = 8, entryBlanks = 10;
constexpr CenteredLine wrongPasswordLine{24, "Incorrect Password! Try Again!"};

// The configuration screen's password field: seven characters at row 45, column 10.
constexpr int passwordFieldRow = quickNetPasswordPlace.row,
              passwordFieldCol = quickNetPasswordPlace.col,
              passwordFieldWidth = quickNetPasswordPlace.width;

class QuickNetWait {
public:
    QuickNetWait(textui::Ui& ui, platform::Services& services,
                 const settings::LauncherSettings& settings, std::string_view userName)
        : ui_(ui),
          sv_(services),
          path_(settings.quickNetPath),
          settings_(settings),
          userName_(userName) {}

    [[noreturn]] void run() {
        ui_.openWindow(textui::quickNetWaitWindow);
        for (;;) {
            // The screen's own spinner count starts anew with each wait for a packet.
            textui::WaitingBeat beat(ui_);
            showWaiting(beat);
            pollUntilSeen(beat);
            getReady();
            // The waiting machines read at different moments, 1 to 5 s after
            // they saw the file. A key only ends the pause: it is no answer to
            // the password prompt that may follow.
            sv_.console.pause(static_cast<int>(sv_.clock.random() * 5) + 1);
            sv_.console.flushInput();
            // A packet removed again (a start elsewhere deleted it) is waited for anew.
            if (const std::optional<QuickNetPacket> packet = takePacket(beat.beatLength()))
                handOver(*packet);
        }
    }

private:
    // Both lines blanked across the window, which leaves the colour alert.
    void clearLines() {
        ui_.color(colors::alert);
        for (int row = firstLineRow; row <= secondLineRow; ++row)
            ui_.blanksAt(row, windowLeft, windowWidth);
    }

    void showWaiting(textui::WaitingBeat& beat) {
        clearLines();
        ui_.draw(waitingLines);
        beat.drawSpinner();
    }

    // The polling passes, in their fixed order: search, key, status line, counts.
    void pollUntilSeen(textui::WaitingBeat& beat) {
        textui::PassClock passes(sv_.console, sv_.clock);
        const milliseconds searchInterval = beat.beatLength();
        const milliseconds passLength = sv_.console.passLength();
        milliseconds lastSearch = sv_.clock.steadyTime() - searchInterval;
        for (;;) {
            bool seen = false;
            const milliseconds now = sv_.clock.steadyTime();
            // On the spinner's beat: a wait may end a little before its time, and
            // a beat missed by a millisecond would double the delay to the next
            // search, so one within a pass of its time counts (at most 20 a second).
            if (now - lastSearch + passLength > searchInterval) {
                lastSearch = now;
                seen = sv_.files.search(path_) != platform::EntryKind::none;
            }
            // Sleep until the next change on the screen or a key. A pass that found
            // the file only looks for a key on its way out.
            const auto event = sv_.console.wait(seen ? 1 : beat.passesDue()).event;
            if (event && event->kind == platform::InputEvent::Kind::key &&
                event->key == textui::keys::escape)
                platform::restartProgram();
            beat.show(passes.newPasses());
            if (seen) return;
        }
    }

    void getReady() {
        ui_.color(colors::alert);
        ui_.centerText(std::string(readyBlanks, ' '), readyLine.row);
        ui_.draw(readyLine);
        for (const Greeting& g : greetings) {
            if (userName_ == g.tag) ui_.centerText(g.line, greetingRow);
        }
    }

    // Passes that only keep the status line alive (keys are dropped).
    void idleFor(milliseconds length) {
        const milliseconds until = sv_.clock.steadyTime() + length;
        while (sv_.clock.steadyTime() < until) {
            sv_.console.wait(textui::waitingSpinnerPasses);
            ui_.color(colors::normal);
            ui_.drawStatusLine();
        }
    }

    // The packet read whole, or nothing when it has gone again. A file that is
    // not yet whole is read again every `retryInterval` for a while; one that
    // never becomes whole, or that is no plain file or too long for a packet, is
    // refused.
    std::optional<QuickNetPacket> takePacket(milliseconds retryInterval) {
        const milliseconds giveUp = sv_.clock.steadyTime() + damagedPacketPatience;
        for (;;) {
            switch (sv_.files.search(path_)) {
                case platform::EntryKind::none:
                    return std::nullopt;
                case platform::EntryKind::otherKind:
                    refuse("Refused: QUICKNET.DAT is not a plain file");
                case platform::EntryKind::file:
                    break;
            }
            PacketReading reading;
            try {
                reading = readQuickNetPacket(sv_.files, path_);
            } catch (const platform::Failure& failure) {
                if (failure.number == platform::fileNotFound) return std::nullopt;
                throw;
            }
            if (reading.state == PacketState::complete) return reading.packet;
            if (reading.state == PacketState::tooLong)
                refuse("Refused: QUICKNET.DAT is too long to be a packet");
            if (sv_.clock.steadyTime() >= giveUp) refuse("Refused: QUICKNET.DAT is damaged");
            idleFor(retryInterval);
        }
    }

    // Only the game's network command, with add-on files this machine has.
    void check(const QuickNetPacket& packet) {
        constexpr std::string_view refused = "Refused: ";
        if (const auto why = refusalOf(sv_.files, packet,
                                       static_cast<std::size_t>(windowWidth) - refused.size()))
            refuse(std::string(refused) + *why);
    }

    [[noreturn]] void refuse(std::string_view why) {
        clearLines();
        ui_.centerText(why, refusalRow);
        ui_.draw(refusalHint);
        do {
            ui_.readKey(colors::normal);
        } while (ui_.mouseClicked);
        platform::restartProgram();
    }

    [[noreturn]] void handOver(const QuickNetPacket& packet) {
        check(packet);
        const bool logged = !settings_.sessionLogAvailable() ||
                            sv_.files.appendText(settings_.sessionLogPath,
                                                 std::string(userName_) + " joined play at " +
                                                     sv_.clock.time() + "\r\n");
        if (asksForPassword(packet.password)) askPassword(packet.password);
        sv_.console.selectRows(25);
        ui_.color(colors::plain);
        sv_.console.cls();
        if (!logged) sv_.console.printLine(settings::sessionLogSkipped);
        // Written back as read, key and all; GameHop gets the command that was checked.
        // A failed chain leaves the master's packet for the others.
        handOverToGameHop(sv_.files, sv_.processes, path_, packet, "GAMEHOP",
                          OnChainFailure::keepPacket);
    }

    void askPassword(const std::string& password) {
        ui_.drawBox(passwordPanel.box, passwordPanel.title, colors::normal);
        ui_.draw(passwordLines);
        for (;;) {
            ui_.blanksAt(entryRow, entryCol, entryBlanks);
            // Only an ESC of this attempt aborts; a special key that ended the
            // last attempt must not end this one at its first key.
            ui_.escapePressed = false;
            ui_.forgetSpecialKey();
            ui_.inputBox(entryRow, entryCol, entryWidth, true, colors::normal, true);
            if (ui_.escapePressed) {
                ui_.color(colors::plain);
                sv_.console.selectRows(25);
                sv_.console.cls();
                sv_.console.printLine("Password entry aborted... Bye, Bye " +
                                      std::string(userName_));
                throw platform::ExitSignal{0};
            }
            if (ui_.inputResult == password) return;
            ui_.draw(wrongPasswordLine);
        }
    }

    textui::Ui& ui_;
    platform::Services& sv_;
    const std::string& path_;
    const settings::LauncherSettings& settings_;
    std::string_view userName_;
};

}  // namespace

std::string quickNetPasswordField(std::string_view password) {
    return password == noQuickNetPassword ? std::string(password)
                                          : std::string(password.size(), '*');
}

bool asksForPassword(std::string_view password) {
    return !password.empty() && password != noQuickNetPassword;
}

void setQuickNetPassword(textui::Ui& ui, std::string& quickNetPassword) {
    ui.color(colors::field);
    ui.blanksAt(passwordFieldRow, passwordFieldCol, passwordFieldWidth);
    ui.inputBox(passwordFieldRow, passwordFieldCol, passwordFieldWidth, false, colors::field, true);
    quickNetPassword = ui.inputResult;
    ui.color(colors::field);
    ui.printAt(passwordFieldRow, passwordFieldCol, quickNetPasswordField(quickNetPassword));
    ui.color(colors::normal);
}

void publishQuickNetGame(const platform::DosFiles& files, std::string_view quickNetPath,
                         std::string_view networkCommand, std::string_view password,
                         std::string_view gameKey) {
    writeQuickNetPacket(files, quickNetPath,
                        {std::string(networkCommand), std::string(password), std::string(gameKey)});
}

void waitForQuickNetGame(textui::Ui& ui, platform::Services& services,
                         const settings::LauncherSettings& settings, std::string_view userName) {
    QuickNetWait(ui, services, settings, userName).run();
}

}  // namespace multiplayer
