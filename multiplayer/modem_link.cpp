#include "multiplayer/modem_link.h"

#include <algorithm>
#include <array>
#include <memory>

#include "multiplayer/hand_over.h"
#include "multiplayer/modem_replies.h"
#include "platform/failure.h"

namespace multiplayer {

namespace {

using textui::CenteredLine;

using Line = std::unique_ptr<platform::SerialLine>;
namespace colors = textui::colors;

constexpr std::string_view initialised = "Modem Initialized properly";
constexpr std::string_view initialisationError = "Modem Initialization error";

// The QuickModem window: lines centred on rows 11 to 13 across its inside
// (columns 13 to 65), the spinner at the end of row 12.
constexpr textui::Box waitInside = textui::quickModemWaitWindow.inside;
constexpr int windowLeft = waitInside.left, windowWidth = waitInside.right - waitInside.left + 1;
constexpr int messageRow = 12, hintRow = 13;

// The answering side's lines, each reply over the 32 columns of the one before.
constexpr int replyBlanks = 32;
constexpr std::array<CenteredLine, 2> answeringLines{{
    {messageRow, "Waiting for QuickModem Packet"},
    {hintRow, "[ESC] to Abort"},
}};
constexpr CenteredLine gotParametersLine{11, "GOT PARAMETERS!!!"};
constexpr CenteredLine connectionLine{messageRow, "Established connection", replyBlanks};
constexpr CenteredLine ringLine{messageRow, "Ring detected", replyBlanks};
constexpr CenteredLine identifiedLine{messageRow, "Recieved FragDeck Identification", replyBlanks};
// Parameters refused: the whole inside blanked, then these.
constexpr std::array<CenteredLine, 2> refusalLines{{
    {messageRow, "Refused: not the parameters of a FragDeck game"},
    {hintRow, "Press a key to restart FragDeck"},
}};

// The calling side's lines: the modem's replies over 37 columns, the call's
// progress over 47.
constexpr int dialBlanks = 37, callBlanks = 47;
constexpr CenteredLine dialErrorLine{messageRow, initialisationError, dialBlanks};
constexpr CenteredLine dialingLine{messageRow, "Dialing DOOM Ruvazuvu", dialBlanks};
constexpr CenteredLine dialReadyLine{messageRow, initialised, dialBlanks};
constexpr CenteredLine abortHintLine{hintRow, "Press [ESC] to abort connection attempt"};
constexpr CenteredLine busyLine{messageRow, "Sorry. The line is busy!", callBlanks};
constexpr CenteredLine connectedLine{messageRow, "Connected! Waiting to send FragDeck Info",
                                     callBlanks};
constexpr CenteredLine identifyingLine{messageRow, "Sending FragDeck Identification", callBlanks};
constexpr CenteredLine sendingLine{messageRow, "Sending game play parameters", callBlanks};

// The main menu's modem messages: row 27 from column 45, 30 characters.
constexpr int menuMessageRow = 27, menuMessageCol = 45, menuMessageWidth = 30;
constexpr std::string_view waitingForCall = "Waiting for call";

void clearMenuMessage(textui::Ui& ui) {
    ui.blanksAt(menuMessageRow, menuMessageCol, menuMessageWidth);
}

void showMenuMessage(textui::Ui& ui, std::string_view text) {
    ui.color(colors::highlight);
    ui.printAt(menuMessageRow, menuMessageCol, text.substr(0, menuMessageWidth));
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

// The passes of a QuickModem screen, counted as the console reports them: a
// wait sleeps on the line and the keyboard until the next change of the beat
// instead of spinning.
class WaitingScreen {
public:
    WaitingScreen(textui::Ui& ui, platform::SerialLine& line) : ui_(ui), line_(line), beat_(ui) {}

    // The first step of a pass: the status line, then the passes the last wait took.
    void drawPass() { beat_.show(lastWait_); }

    // The last step: the key that came, if any, after a wait of at most the
    // passes until the beat's next change. True for ESC.
    bool escapePressed() {
        const auto polled = ui_.console().wait(line_, beat_.passesDue());
        lastWait_ = polled.passes;
        passes_ += polled.passes;
        return polled.event && polled.event->kind == platform::InputEvent::Kind::key &&
               polled.event->key == textui::keys::escape;
    }

    int passes() const { return passes_; }

private:
    textui::Ui& ui_;
    platform::SerialLine& line_;
    textui::WaitingBeat beat_;
    int lastWait_ = 1;  // the first pass counts itself
    int passes_ = 0;
};

// Hangs the modem up. Once a call is up the modem passes everything on to the
// other machine, so the hang-up string alone (all DOS sent) would only reach
// the other side: the line's hang-up escapes to the modem's commands first.
void hangUp(const ModemLink& link, platform::SerialLine& line, bool connected) {
    line.hangUp(link.settings.modemHangupString, connected);
}

// The call stays up for the game's serial driver. A modem game has an empty
// password and no game key.
[[noreturn]] void handOverModemGame(const ModemLink& link, std::string command) {
    handOverToGameHop(link.services.files, link.services.processes, link.settings.quickNetPath,
                      {std::move(command), "", ""}, "GAMEHOP");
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
    ui.color(colors::alert);
    for (int row = waitInside.top; row <= waitInside.bottom; ++row)
        ui.blanksAt(row, windowLeft, windowWidth);
    ui.draw(refusalLines);
    hangUp(link, *line, true);
    line.reset();
    link.services.console.flushInput();
    ui.readKey(colors::normal);
    platform::restartProgram();
}

// The calling side after "CONNECT": wait for the other side to be ready, then
// the identification and the parameters; the call stays up for the game.
[[noreturn]] void sendGame(const ModemLink& link, platform::SerialLine& line,
                           std::string_view serialCommand, std::string_view ownCommand) {
    textui::Ui& ui = link.ui;
    platform::Console& console = link.services.console;
    ui.draw(connectedLine);
    console.pause(9);
    ui.color(colors::alert);
    ui.draw(identifyingLine);
    line.send(identificationLine);
    console.pause(1);
    ui.draw(sendingLine);
    std::string parameters(serialCommand);
    parameters += '\0';
    line.send(parameters);
    handOverModemGame(link, std::string(ownCommand));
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
    ui.color(colors::normal);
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
    ui.printAt(menuMessageRow, menuMessageCol, waitingForCall);

    ui.openWindow(textui::quickModemWaitWindow);
    ui.color(colors::alert);
    ui.draw(answeringLines);

    WaitingScreen screen(ui, *line);
    bool connected = false;
    const auto show = [&](const CenteredLine& reply, std::string_view recognised) {
        ui.draw(reply);
        buffer.consumeThrough(recognised);
    };
    for (;;) {
        screen.drawPass();
        ui.color(colors::alert);
        buffer.append(line->readAvailable());
        // Each test sees the buffer as the tests before it left it.
        if (buffer.contains("CONNECT")) {
            show(connectionLine, "CONNECT");
            connected = true;
        }
        if (buffer.contains("RING")) show(ringLine, "RING");
        if (buffer.contains(identificationLine)) show(identifiedLine, identificationLine);
        if (const auto received = receivedParameters(buffer)) {
            // Whoever dialled in chose these bytes: only FragDeck's serial game form is run.
            const auto parameters = checkedParameters(*received);
            if (!parameters) refuseParameters(link, line);
            const std::string command = appendComPort(*parameters, s.comPortNumber);
            ui.draw(gotParametersLine);
            // Nothing goes to the modem before the chain.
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
    ui.color(colors::alert);
    platform::OpenedLine opened = link.services.serial.open(s.comPortDevice);
    if (!opened.line) {
        ui.centerText(cannotOpen(link), messageRow);
        ui.centerText(std::string_view(opened.error).substr(0, windowWidth), hintRow);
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
        ui.color(colors::alert);
        buffer.append(line->readAvailable());
        // DOS polled for ever for the first reply; a modem that never answers
        // the init string gets the error after the time limit.
        if (buffer.contains("ERROR") || (!answered && screen.passes() > initReplyPasses)) {
            ui.draw(dialErrorLine);
            console.pause(4);
            line.reset();
            platform::restartProgram();
        }
        if (buffer.contains("ATD")) {
            ui.draw(dialingLine);
            buffer.consumeThrough("ATD");
        }
        if (buffer.contains("OK")) {
            ui.draw(dialReadyLine);
            ui.draw(abortHintLine);
            console.pause(1);
            buffer.consumeThrough("OK");
            line->send(s.dialerCommand);
            answered = true;
        }
        if (buffer.contains("BUSY")) {
            ui.draw(busyLine);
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
