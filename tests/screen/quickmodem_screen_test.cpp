// The modem link against a scripted modem: F10 and the modem pick on the main
// menu, the answering side (main menu F4) and the calling side (configuration
// screen F8 and F4 with the link mode "Modem").
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/fragdeck.h"
#include "multiplayer/modem_link.h"
#include "platform/testing/doubles.h"
#include "tests/screen/session_screen_fixture.h"

namespace {

using namespace std::string_literals;
namespace scan = platform::scan;

const std::string init = "AT&K0&M0&H0&N6&B0&I0&R1";
const std::string ctrlT = "\x14", esc = "\x1b";

std::string settingsLine(std::string_view comPort) {
    return "\"C:\\\",\"AT&K0&M0&H0&N6&B0&I0&R1\",\"ATZH0\",\"" + std::string(comPort) +
           "\",\"ATDT5551234\",\"US ROBOTICS SPORTSTER 14.4K\"\r\n";
}

// Whole runs of FragDeck from the main menu. The first step of a script is
// taken by the one-second pause of the start and kept for the menu.
struct ModemMenu : ::testing::Test {
    platform::testing::Rig rig;
    platform::testing::ScriptedModem& modem = rig.modem;
    std::optional<int> status;
    bool chained = false;

    platform::testing::ScriptedTerminal& script() { return rig.terminal; }
    void run() {
        try {
            status = app::runFragDeck(*rig.services);
        } catch (const platform::testing::ScriptExhausted&) {
        } catch (const platform::testing::ChainRecorded&) {
            chained = true;
        }
    }
    std::string menuMessage() const { return rig.text(27, 45, 30); }
    std::string row(int r) const { return rig.text(r, 14, 51); }
    // The text centred in the wait window's row, without the blanks around it.
    std::string windowText(int r) const {
        std::string t = rig.text(r, 13, 53);
        t.erase(0, t.find_first_not_of(' '));
        t.erase(t.find_last_not_of(' ') + 1);
        return t;
    }
};

TEST_F(ModemMenu, F10ShowsWhatTheModemAnsweredAndClosesTheLine) {
    const struct {
        std::vector<std::string> replies;
        std::string message;
    } cases[] = {
        {{"\r\nOK\r\n"}, "Modem Initialized properly"},
        {{"\r\nNO CARRIER\r\n", "\r\nOK\r\n"}, "Modem Initialized properly"},
        {{"\r\nERROR\r\n"}, "Modem Initialization error"},
        {{"OK ERROR\r\n"}, "Modem Initialization error"},
        {{}, "Modem Initialization error"},  // never answers
    };
    for (const auto& c : cases) {
        platform::testing::Rig r;
        r.modem.echo = true;
        for (const auto& reply : c.replies) r.modem.on(init, reply);
        r.terminal.special(scan::f10).idle(1);
        try {
            app::runFragDeck(*r.services);
        } catch (const platform::testing::ScriptExhausted&) {
        }
        const std::string shown = r.text(27, 45, 30);
        EXPECT_EQ(shown, c.message + std::string(30 - c.message.size(), ' ')) << c.message;
        EXPECT_EQ(r.cell(27, 45).fg, 14);
        EXPECT_EQ(r.cell(27, 45).bg, 1);
        EXPECT_EQ(r.modem.sent, std::vector<std::string>{init + "\r"});
        EXPECT_EQ(r.modem.opened, std::vector<std::string>{"COM2:"});
        EXPECT_FALSE(r.modem.isOpen());
    }
}

TEST_F(ModemMenu, AClickOnTheF10LineInitialisesButADigitPickOnlySetsTheModem) {
    modem.on(init, "\r\nOK\r\n").on("ATZ1", "\r\nERROR\r\n");
    rig.write("MODEM.DAT", "FIRST MODEM\r\nATZ1\r\n");
    script().click(27, 20).then(
        [&] { EXPECT_EQ(menuMessage().substr(0, 26), "Modem Initialized properly"); });
    script().keys("1").idle(1);
    run();
    // The pick saves the new modem; the modem itself is contacted only by F10.
    EXPECT_EQ(modem.sent, (std::vector<std::string>{init + "\r"}));
    EXPECT_NE(rig.text(20).find("Current Modem : FIRST MODEM"), std::string::npos);
    EXPECT_NE(rig.read("FRAGDECK.DAT").find("\"ATZ1\""), std::string::npos);
    EXPECT_FALSE(modem.isOpen());
}

TEST_F(ModemMenu, APortThatCannotBeOpenedLeavesTheCommonDirectoryAlone) {
    modem.openError = "/dev/ttyS1: No such file or directory";
    script().special(scan::f10).idle(1);
    run();
    EXPECT_EQ(menuMessage(), "COM2: cannot be opened        ");
    EXPECT_EQ(rig.text(21, 45, 3), "C:\\");
    EXPECT_EQ(rig.read("FRAGDECK.DAT"), settingsLine("COM2:"));

    // The answering side says the same and starts again.
    platform::testing::Rig r;
    r.modem.openError = "no device";
    r.terminal.special(scan::f4)
        .then([&] { EXPECT_EQ(r.text(27, 45, 22), "COM2: cannot be opened"); })
        .idle(2);
    try {
        app::runFragDeck(*r.services);
    } catch (const platform::testing::ScriptExhausted&) {
    }
    // The restart keeps the full screen it has: the mode is entered once.
    EXPECT_EQ(r.terminal.fullScreenModes, (std::vector<int>{50}));
    EXPECT_EQ(r.read("FRAGDECK.DAT"), settingsLine("COM2:"));
}

TEST_F(ModemMenu, ALineThatGoesDeadIsTheModemTimeout) {
    modem.dead = true;
    script().special(scan::f10);
    run();
    EXPECT_EQ(status, 1);
    EXPECT_NE(
        rig.terminal.plainOutput.find("Modem Timeout. Please make sure your modem is turned on!"),
        std::string::npos)
        << rig.terminal.plainOutput;
    EXPECT_EQ(rig.read("FRAGDECK.DAT"), settingsLine("COM2:"));
}

// The answering modem: it echoes, says OK, and the test delivers the call.
struct Answering : ModemMenu {
    Answering() {
        modem.echo = true;
        modem.on(init, "\r\nOK\r\n").on("ATS0=1", "\r\nOK\r\n");
        script().special(scan::f4).then(
            [this] { EXPECT_EQ(menuMessage().substr(0, 26), "Modem Initialized properly"); });
        script().idle(1);  // the second after the init reply
    }
    // Delivers a piece once the screen waits, then lets one wait pass.
    Answering& arrive(std::string piece) {
        script().then([this, piece] { modem.deliver(piece); }).idle(1);
        return *this;
    }
    Answering& expectRow12(std::string text) {
        script().then([this, text] { EXPECT_EQ(windowText(12), text); });
        return *this;
    }
};

TEST_F(Answering, ShowsRingConnectionAndIdentificationThenHandsOverWithItsOwnPort) {
    script().then([&] {
        EXPECT_EQ(rig.text(27, 45, 16), "Waiting for call");
        EXPECT_NE(rig.text(10, 1, 80).find(" QuickModem Play "), std::string::npos);
        EXPECT_EQ(windowText(12), "Waiting for QuickModem Packet");
        EXPECT_EQ(windowText(13), "[ESC] to Abort");
        EXPECT_EQ(rig.cell(12, 30).bg, 4);
    });
    arrive("RING\r\n").expectRow12("Ring detected");
    arrive("CONNECT 9600\r\n").expectRow12("Established connection");
    arrive("--!FRDKINIT!--\r").expectRow12("Recieved FragDeck Identification");
    // The parameters in pieces, collected until byte 0.
    arrive("SERSETUP -DEVPARM -WA");
    arrive("RP 2 3 -SKILL 3 -RESPAWN\0\r"s);
    run();

    ASSERT_TRUE(chained);
    EXPECT_EQ(rig.processes->chains, std::vector<std::string>{"GAMEHOP"});
    EXPECT_EQ(rig.read("QUICKNET.DAT"),
              "\"SERSETUP -DEVPARM -WARP 2 3 -SKILL 3 -RESPAWN -COM 2\",\"\"\r\n");
    EXPECT_EQ(windowText(11), "GOT PARAMETERS!!!");
    // No hang-up before the chain, and no log record for a modem game.
    EXPECT_EQ(modem.sent, (std::vector<std::string>{init + "\r", "ATS0=1\r"}));
    EXPECT_FALSE(rig.has("DOOM.LOG"));
}

TEST_F(Answering, RingAndConnectInOnePieceShowOnlyTheConnection) {
    arrive("RING\r\nCONNECT 9600\r\n").expectRow12("Established connection");
    // Identification and parameters in one piece are both taken.
    arrive("--!FRDKINIT!--\rSERSETUP -DEVPARM -WARP 1 1 -SKILL 4\0\r"s);
    run();
    ASSERT_TRUE(chained);
    EXPECT_EQ(rig.read("QUICKNET.DAT"), "\"SERSETUP -DEVPARM -WARP 1 1 -SKILL 4 -COM 2\",\"\"\r\n");
}

TEST_F(Answering, ADeviceWithoutADigitGivesPortZero) {
    rig.write("FRAGDECK.DAT", settingsLine("COMX:"));
    arrive("--!FRDKINIT!--\r");
    arrive("SERSETUP -DEVPARM -WARP 1 1 -SKILL 4\0\r"s);
    run();
    ASSERT_TRUE(chained);
    EXPECT_EQ(modem.opened, std::vector<std::string>{"COMX:"});
    EXPECT_EQ(rig.read("QUICKNET.DAT"), "\"SERSETUP -DEVPARM -WARP 1 1 -SKILL 4 -COM 0\",\"\"\r\n");
}

TEST_F(Answering, ParametersThatAreNotAFragDeckGameAreRefusedAndTheCallEnds) {
    arrive("CONNECT 9600\r\n");
    arrive("DOOM -DEVPARM -WARP 1 1 -SKILL 4 -FILE EVIL.WAD\0\r"s);
    script()
        .then([&] {
            EXPECT_EQ(windowText(12), "Refused: not the parameters of a FragDeck game");
            EXPECT_EQ(windowText(13), "Press a key to restart FragDeck");
            // The escape first, so that the hang-up reaches the modem and not the caller.
            const std::vector<std::string> last(modem.sent.end() - 2, modem.sent.end());
            EXPECT_EQ(last, (std::vector<std::string>{"+++", "ATZH0\r"}));
            EXPECT_FALSE(modem.isOpen());
        })
        .keys("x")
        .idle(1);  // the start after the restart
    run();
    EXPECT_FALSE(chained);
    EXPECT_FALSE(rig.has("QUICKNET.DAT"));
    EXPECT_TRUE(rig.processes->commands.empty());
    EXPECT_EQ(rig.terminal.fullScreenModes, (std::vector<int>{50, 50}));
}

TEST_F(Answering, EscHangsUpAndStartsAgainAndTheSpinnerTurnsWhileWaiting) {
    script().idle(1).then([&] {
        // One whole wait brings the spinner to its next frame at row 12, column 62.
        EXPECT_EQ(rig.text(12, 62, 1), "\\");
        EXPECT_EQ(rig.cell(12, 62).bg, 4);
    });
    script().key(esc).idle(1);
    run();
    // Before a call the modem takes the hang-up string as it stands.
    EXPECT_EQ(modem.sent.back(), "ATZH0\r");
    EXPECT_EQ(modem.allSent().find("+++"), std::string::npos);
    EXPECT_FALSE(modem.isOpen());
    EXPECT_EQ(rig.terminal.fullScreenModes, (std::vector<int>{50, 50}));
}

TEST_F(Answering, EscDuringACallEscapesToTheModemBeforeHangingUp) {
    arrive("CONNECT 9600\r\n");
    script().key(esc).idle(1);
    run();
    const std::vector<std::string> last(modem.sent.end() - 2, modem.sent.end());
    EXPECT_EQ(last, (std::vector<std::string>{"+++", "ATZH0\r"}));
}

TEST_F(ModemMenu, AnInitErrorWhenAnsweringShowsAndStartsAgain) {
    modem.on(init, "\r\nERROR\r\n");
    script().special(scan::f4).then(
        [&] { EXPECT_EQ(menuMessage().substr(0, 26), "Modem Initialization error"); });
    script().idle(2);
    run();
    EXPECT_EQ(modem.sent, std::vector<std::string>{init + "\r"});
    // The restart keeps the full screen it has: the mode is entered once.
    EXPECT_EQ(rig.terminal.fullScreenModes, (std::vector<int>{50}));
}

// The calling side from the configuration screen.
struct Calling : ::testing::Test, screen_test::SessionRun {
    platform::testing::ScriptedModem& modem = rig.modem;

    Calling() {
        modem.on(init, "\r\nOK\r\n");
        rig.terminal.key(ctrlT);
    }
    std::string windowText(int r) const {
        std::string t = rig.text(r, 13, 53);
        t.erase(0, t.find_first_not_of(' '));
        t.erase(t.find_last_not_of(' ') + 1);
        return t;
    }
    void then(std::function<void()> f) { rig.terminal.then(std::move(f)); }
};

TEST_F(Calling, DialsSendsTheGameAndKeepsItsOwnPortForItself) {
    modem.echo = true;
    run.options.monsterOption = 2;
    run.options.playType = 2;
    // Marked add-on files never travel with a modem game.
    run.wads.wadNames[0] = "E1.WAD";
    run.wads.wadMarked[0] = true;
    run.wads.wadCount = 1;
    rig.terminal.special(scan::f8).idle(1);  // the two seconds after the init string
    then([&] {
        EXPECT_EQ(windowText(12), "Modem Initialized properly");
        EXPECT_EQ(windowText(13), "Press [ESC] to abort connection attempt");
    });
    rig.terminal.idle(1);
    then([&] {
        EXPECT_EQ(windowText(12), "Dialing DOOM Ruvazuvu");
        modem.deliver("\r\nCONNECT 9600\r\n");
    });
    rig.terminal.idle(1);
    then([&] { EXPECT_EQ(windowText(12), "Connected! Waiting to send FragDeck Info"); });
    rig.terminal.idle(1);  // nine seconds
    then([&] { EXPECT_EQ(windowText(12), "Sending FragDeck Identification"); });
    rig.terminal.idle(1);
    EXPECT_EQ(open(), screen_test::Ended::chained);

    EXPECT_EQ(windowText(12), "Sending game play parameters");
    const std::string game = "SERSETUP -DEVPARM -WARP 1 1 -SKILL 4 -NOMONSTERS -DEATHMATCH";
    EXPECT_EQ(modem.sent, (std::vector<std::string>{init + "\r", "ATDT5551234\r",
                                                    "--!FRDKINIT!--\r", game + "\0\r"s}));
    EXPECT_EQ(handedOver(), (multiplayer::QuickNetPacket{game + " -COM 2", ""}));
    EXPECT_EQ(rig.processes->chains, std::vector<std::string>{"GAMEHOP"});
    EXPECT_EQ(run.launchCommand, game);
    EXPECT_FALSE(rig.has("DOOM.LOG"));
}

TEST_F(Calling, SuddenDeathPicksALevelAndAPortWithoutADigitIsZero) {
    modem.on("ATDT", "\r\nCONNECT 9600\r\n");
    run.settings.comPortDevice = "COMX:";
    run.settings.comPortNumber = 0;
    rig.clock.randoms = {0.5};
    rig.terminal.special(scan::f4).idle(1).idle(1).idle(1).idle(1);
    EXPECT_EQ(open(), screen_test::Ended::chained);
    EXPECT_EQ(modem.sent.back(), "SERSETUP -DEVPARM -WARP 2 4 -SKILL 4\0\r"s);
    EXPECT_EQ(handedOver().commandLine, "SERSETUP -DEVPARM -WARP 2 4 -SKILL 4 -COM 0");
}

TEST_F(Calling, ALaterOkDialsAgainAndEscHangsUp) {
    rig.terminal.special(scan::f8).idle(2);
    then([&] { modem.deliver("\r\nOK\r\n"); });
    rig.terminal.idle(2).key(esc);
    EXPECT_EQ(open(), screen_test::Ended::restarted);
    EXPECT_EQ(modem.sent,
              (std::vector<std::string>{init + "\r", "ATDT5551234\r", "ATDT5551234\r", "ATZH0\r"}));
    EXPECT_FALSE(modem.isOpen());
}

TEST_F(Calling, ErrorBusyAndSilenceEndTheAttempt) {
    const struct {
        std::string initReply, dialReply, message;
        int idle;
    } cases[] = {
        {"\r\nOK ERROR\r\n", "", "Modem Initialization error", 2},
        {"\r\nOK\r\n", "\r\nBUSY\r\n", "Sorry. The line is busy!", 3},
        // A modem that never answers the init string: about five seconds of passes.
        {"", "", "Modem Initialization error", multiplayer::initReplyPasses / 10 + 12},
    };
    for (const auto& c : cases) {
        screen_test::SessionRun s;
        if (!c.initReply.empty()) s.rig.modem.on(init, c.initReply);
        if (!c.dialReply.empty()) s.rig.modem.on("ATDT", c.dialReply);
        s.rig.terminal.key(ctrlT).special(scan::f8);
        // One wait each: a pause of seconds takes no more of the script than one step.
        for (int i = 0; i < c.idle; ++i) s.rig.terminal.idle(1);
        EXPECT_EQ(s.open(), screen_test::Ended::restarted) << c.message;
        std::string shown = s.rig.text(12, 13, 53);
        EXPECT_NE(shown.find(c.message), std::string::npos) << shown;
        EXPECT_FALSE(s.rig.modem.isOpen()) << c.message;
        EXPECT_NE(s.rig.modem.sent.back(), "ATZH0\r") << c.message;
    }
}

TEST_F(Calling, APortThatCannotBeOpenedSaysWhy) {
    modem.openError = "/dev/ttyS1: No such file or directory";
    rig.terminal.special(scan::f8).idle(1);
    EXPECT_EQ(open(), screen_test::Ended::restarted);
    EXPECT_EQ(windowText(12), "COM2: cannot be opened");
    EXPECT_EQ(windowText(13), "/dev/ttyS1: No such file or directory");
    EXPECT_EQ(run.settings.commonDirectory, "C:\\");
}

}  // namespace
