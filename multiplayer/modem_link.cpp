#include "multiplayer/modem_link.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "multiplayer/modem_replies.h"
#include "multiplayer/quicknet_packet.h"
#include "platform/failure.h"

namespace multiplayer {

namespace {

using Line = std::unique_ptr<platform::SerialLine>;

constexpr std::string_view initialised = "Modem Initialized properly";
constexpr std::string_view initialisationError = "Modem Initialization error";

// The place of the main menu's modem messages: row 27 from column 45, 30 characters.
void clearMenuMessage(textui::Ui& ui) {
    ui.blanksAt(27, 45, 30);
}

void showMenuMessage(textui::Ui& ui, std::string_view text) {
    ui.color(textui::colors::highlight);
    ui.printAt(27, 45, text.substr(0, 30));
}

std::string cannotOpen(const ModemLink& link) {
    return link.settings.comPortDevice + " cannot be opened";
}

// Reads reply lines to the init string, each into the buffer, until one says OK
// or ERROR. A modem that says neither within the time limit has not initialised:
// DOS waited for ever here.
bool initReplyOk(platform::SerialLine& line, ReceiveBuffer& buffer) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + initReplyLimit;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        const auto reply = line.readLine(left);
        if (!reply) return false;
        buffer.assign(*reply);
        if (const InitReply r = initReply(*reply); r != InitReply::other) return r == InitReply::ok;
    }
}

// Until the hand-over moves into this subsystem: the packet with an empty
// password, then GameHop, spelt as the modem paths spell it.
[[noreturn]] void handOverModemGame(const ModemLink& link, std::string_view command) {
    writeQuickNetPacket(link.services.files, link.settings.quickNetPath,
                        {std::string(command), ""});
    link.services.processes.chainTo("GAMEHOP");
    throw std::logic_error("chainTo returned");
}

// The passes of a QuickModem screen. The status line, the tribute line and the
// spinner keep the design's counts of polling passes, but a wait sleeps on the
// line and the keyboard until one of them is due instead of spinning.
class WaitingScreen {
public:
    WaitingScreen(textui::Ui& ui, platform::SerialLine& line) : ui_(ui), line_(line) {}

    // The first step of a pass: the status line, then the passes the last wait took.
    void drawPass() {
        ui_.color(textui::colors::normal);
        ui_.drawStatusLine();
        for (int i = 0; i < lastWait_; ++i) {
            ui_.advanceTribute();
            if (++spinnerTick_ > 10) {
                ui_.advanceSpinner();
                ui_.color(textui::colors::alert);
                ui_.printAt(12, 62, ui_.spinnerFrame());
                ui_.color(textui::colors::normal);
                spinnerTick_ = 0;
            }
        }
    }

    // The last step: the key that came, if any, after a wait of at most the
    // passes until the next spinner or tribute step. True for ESC.
    bool escapePressed() {
        const int due = std::max(1, std::min(11 - spinnerTick_, 1001 - ui_.tributeTick));
        const auto polled = ui_.console().wait(line_, due);
        lastWait_ = polled.passes;
        passes_ += polled.passes;
        return polled.event && polled.event->kind == platform::InputEvent::Kind::key &&
               polled.event->key == textui::keys::escape;
    }

    int passes() const { return passes_; }

private:
    textui::Ui& ui_;
    platform::SerialLine& line_;
    int spinnerTick_ = 0;
    int lastWait_ = 1;  // the first pass counts itself
    int passes_ = 0;
};

// Hangs the modem up. Once a call is up the modem passes everything on to the
// other machine, so the hang-up string alone (all DOS sent) would only reach
// the other side: the escape brings the modem back to its commands first.
void hangUp(const ModemLink& link, platform::SerialLine& line, bool connected) {
    if (connected) line.sendEscape();
    line.send(link.settings.modemHangupString);
}

// ESC on a waiting screen: hang up, close the line, start again.
[[noreturn]] void abandonCall(const ModemLink& link, Line& line, bool connected) {
    hangUp(link, *line, connected);
    line.reset();
    platform::restartProgram();
}

// Parameters that are not FragDeck's serial game: nothing is run, the call ends.
[[noreturn]] void refuseParameters(const ModemLink& link, Line& line) {
    textui::Ui& ui = link.ui;
    ui.color(textui::colors::alert);
    for (int row = 11; row <= 13; ++row) ui.blanksAt(row, 13, 53);
    ui.centerText("Refused: not the parameters of a FragDeck game", 12);
    ui.centerText("Press a key to restart FragDeck", 13);
    hangUp(link, *line, true);
    line.reset();
    link.services.console.flushInput();
    ui.readKey(textui::colors::normal);
    platform::restartProgram();
}

// The caller's messages stand centred on row 12 over `width` blanks.
void showDialMessage(textui::Ui& ui, int width, std::string_view text) {
    ui.centerText(std::string(static_cast<std::size_t>(width), ' '), 12);
    ui.centerText(text, 12);
}

// The calling side after "CONNECT": wait for the other side to be ready, then
// the identification and the parameters; the call stays up for the game.
[[noreturn]] void sendGame(const ModemLink& link, platform::SerialLine& line,
                           std::string_view serialCommand, std::string_view ownCommand) {
    textui::Ui& ui = link.ui;
    platform::Console& console = link.services.console;
    showDialMessage(ui, 47, "Connected! Waiting to send FragDeck Info");
    console.pause(9);
    ui.color(textui::colors::alert);
    showDialMessage(ui, 47, "Sending FragDeck Identification");
    line.send(identificationLine);
    console.pause(1);
    showDialMessage(ui, 47, "Sending game play parameters");
    std::string parameters(serialCommand);
    parameters += '\0';
    line.send(parameters);
    handOverModemGame(link, ownCommand);
}

}  // namespace

void initialiseCurrentModem(const ModemLink& link) {
    textui::Ui& ui = link.ui;
    clearMenuMessage(ui);
    platform::OpenedLine opened = link.services.serial.open(link.settings.comPortDevice);
    if (!opened.line) {
        showMenuMessage(ui, cannotOpen(link));
    } else {
        opened.line->send(link.settings.modemInitString);
        ReceiveBuffer replies;
        showMenuMessage(ui, initReplyOk(*opened.line, replies) ? initialised : initialisationError);
        opened.line.reset();
    }
    ui.color(textui::colors::normal);
}

void answerQuickModemCall(const ModemLink& link, AppendComPort appendComPort) {
    textui::Ui& ui = link.ui;
    platform::Console& console = link.services.console;
    const settings::LauncherSettings& s = link.settings;

    clearMenuMessage(ui);
    platform::OpenedLine opened = link.services.serial.open(s.comPortDevice);
    if (!opened.line) {
        showMenuMessage(ui, cannotOpen(link));
        console.pause(2);
        platform::restartProgram();
    }
    Line line = std::move(opened.line);
    line->send(s.modemInitString);
    ReceiveBuffer buffer;
    if (!initReplyOk(*line, buffer)) {
        showMenuMessage(ui, initialisationError);
        console.pause(2);
        platform::restartProgram();
    }
    showMenuMessage(ui, initialised);
    console.pause(1);
    line->send("ATS0=1");  // answer on the first ring
    clearMenuMessage(ui);
    ui.printAt(27, 45, "Waiting for call");

    ui.openWindow(textui::quickModemWaitWindow);
    ui.color(textui::colors::alert);
    ui.centerText("Waiting for QuickModem Packet", 12);
    ui.centerText("[ESC] to Abort", 13);

    WaitingScreen screen(ui, *line);
    bool connected = false;
    const auto show = [&](std::string_view text, std::string_view recognised) {
        ui.centerText(std::string(32, ' '), 12);
        ui.centerText(text, 12);
        buffer.consumeThrough(recognised);
    };
    for (;;) {
        screen.drawPass();
        ui.color(textui::colors::alert);
        buffer.append(line->readAvailable());
        // Each test sees the buffer as the tests before it left it.
        if (buffer.contains("CONNECT")) {
            show("Established connection", "CONNECT");
            connected = true;
        }
        if (buffer.contains("RING")) show("Ring detected", "RING");
        if (buffer.contains(identificationLine))
            show("Recieved FragDeck Identification", identificationLine);
        if (const auto received = receivedParameters(buffer)) {
            // Whoever dialled in chose these bytes: only FragDeck's serial game form is run.
            const auto parameters = checkedParameters(*received);
            if (!parameters) refuseParameters(link, line);
            const std::string command = appendComPort(*parameters, s.comPortNumber);
            ui.centerText("GOT PARAMETERS!!!", 11);
            // The line stays connected: nothing goes to the modem before the chain.
            handOverModemGame(link, command);
        }
        if (screen.escapePressed()) abandonCall(link, line, connected);
    }
}

void dialQuickModemGame(const ModemLink& link, std::string_view serialCommand,
                        std::string_view ownCommand) {
    textui::Ui& ui = link.ui;
    platform::Console& console = link.services.console;
    const settings::LauncherSettings& s = link.settings;

    ui.openWindow(textui::quickModemWaitWindow);
    ui.color(textui::colors::alert);
    platform::OpenedLine opened = link.services.serial.open(s.comPortDevice);
    if (!opened.line) {
        ui.centerText(cannotOpen(link), 12);
        ui.centerText(std::string_view(opened.error).substr(0, 53), 13);
        console.pause(4);
        platform::restartProgram();
    }
    Line line = std::move(opened.line);
    line->send(s.modemInitString);
    console.pause(2);

    ReceiveBuffer buffer;
    WaitingScreen screen(ui, *line);
    bool answered = false;  // the modem has said OK to something
    for (;;) {
        screen.drawPass();
        ui.color(textui::colors::alert);
        buffer.append(line->readAvailable());
        // DOS polled for ever for the first reply; a modem that never answers
        // the init string gets the error after the time limit.
        if (buffer.contains("ERROR") || (!answered && screen.passes() > initReplyPasses)) {
            showDialMessage(ui, 37, initialisationError);
            console.pause(4);
            line.reset();
            platform::restartProgram();
        }
        if (buffer.contains("ATD")) {
            showDialMessage(ui, 37, "Dialing DOOM Ruvazuvu");
            buffer.consumeThrough("ATD");
        }
        if (buffer.contains("OK")) {
            showDialMessage(ui, 37, initialised);
            ui.centerText("Press [ESC] to abort connection attempt", 13);
            console.pause(1);
            buffer.consumeThrough("OK");
            line->send(s.dialerCommand);
            answered = true;
        }
        if (buffer.contains("BUSY")) {
            showDialMessage(ui, 47, "Sorry. The line is busy!");
            console.pause(4);
            line.reset();
            platform::restartProgram();
        }
        if (buffer.contains("CONNECT")) sendGame(link, *line, serialCommand, ownCommand);
        // Keys are read only until "CONNECT", while the modem still takes commands.
        if (screen.escapePressed()) abandonCall(link, line, false);
    }
}

}  // namespace multiplayer
