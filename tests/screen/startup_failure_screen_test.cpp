// FragDeck's start and its failures: the stale hand-over file, the movie list,
// the boot joke, damaged data files, an unusable common directory, the failure
// handler's branches and the exit question.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/fragdeck.h"
#include "app/startup.h"
#include "platform/failure.h"
#include "platform/testing/doubles.h"

namespace {

using namespace platform::scan;

// Both lines are compared as one block, line ends included, so they have to come out together and
// in this order.
const std::string corruptedLines =
    "Input past end of file. Either your MODEM.DAT or FRAGDECK.DAT\n"
    "files have been corrupted. Please delete them and rerun FRAGDECK.\n";

// Builds a complete settings record of six quoted fields in which only the directory varies, so a
// test can plant it and later compare the whole file. Backslashes stand in the file as they are:
// for drive F the line begins with "F:\", and the modem string follows.
std::string settingsLine(std::string_view commonDirectory) {
    return "\"" + std::string(commonDirectory) +
           "\",\"AT&K0&M0&H0&N6&B0&I0&R1\",\"ATZH0\",\"COM2:\",\"ATDT5551234\",\"US ROBOTICS "
           "SPORTSTER 14.4K\"\r\n";
}

// Runs the whole program on a fresh rig. A status is present only if the program returned by
// itself; if the script ended first, it was still waiting for input and status stays empty.
struct Startup : ::testing::Test {
    platform::testing::Rig rig;
    std::optional<int> status;

    // Takes the end of the script as a normal way to stop, because the menus do not return without
    // one. A hand-over is not caught here, so a test that launches a game needs its own try block.
    void run(platform::Services& services) {
        try {
            status = app::runFragDeck(services);
        } catch (const platform::testing::ScriptExhausted&) {
        }
    }
    void run() { run(*rig.services); }
    const std::string& plain() const { return rig.terminal.plainOutput; }
};

// The file is written in small letters, so the start has to find it as DOS would, without regard
// to case. Row 21 then shows C:\, the common directory used when no settings file exists.
TEST_F(Startup, StaleQuickNetFileIsGoneAfterAStart) {
    rig.write("quicknet.dat", "\"DOOM -WARP 1 1\",\"\"\r\n");
    rig.terminal.idle(1);
    run();
    EXPECT_FALSE(rig.has("quicknet.dat"));
    EXPECT_EQ(rig.text(21, 45, 3), "C:\\");
}

TEST_F(Startup, AStaleQuickNetFileAnotherMachineDeletesFirstIsNoFailure) {
    // Two players starting at once on one share: the other deletes it between
    // this start's search and its delete.
    rig.write("QUICKNET.DAT", "\"DOOM -WARP 1 1\",\"\"\r\n");
    // The hook runs just before the program's own delete, so the search has found the file and the
    // delete then meets nothing. The main menu on row 8 shows that the start went on regardless.
    rig.files->beforeRemove = [&](std::string_view) {
        std::filesystem::remove(rig.gameDir / "QUICKNET.DAT");
    };
    rig.terminal.idle(1);
    run();
    EXPECT_FALSE(rig.has("QUICKNET.DAT"));
    EXPECT_NE(rig.text(8).find("Main Menu"), std::string::npos) << rig.text(8);
}

// The two leftovers are set back by one hour and must go; the third keeps its fresh date because
// another machine could still be writing it. The settings file is expected afterwards to show that
// the cleanup stops at the temporary names.
TEST_F(Startup, TemporaryFilesOfKilledSavesAreGoneAfterAStart) {
    // The game directory is the common directory "C:\" too, so only old ones go.
    rig.write(".~FRAGDECK.DAT.k1LLed", "half a rec");
    rig.write(".~MODEM.DAT.Kill9x", "");
    rig.write(".~QUICKNET.DAT.Saving", "");
    for (const char* name : {".~FRAGDECK.DAT.k1LLed", ".~MODEM.DAT.Kill9x"}) {
        std::filesystem::last_write_time(
            rig.gameDir / name,
            std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    }
    rig.terminal.idle(1);
    run();
    EXPECT_FALSE(rig.has(".~FRAGDECK.DAT.k1LLed"));
    EXPECT_FALSE(rig.has(".~MODEM.DAT.Kill9x"));
    EXPECT_TRUE(rig.has(".~QUICKNET.DAT.Saving"));
    EXPECT_TRUE(rig.has("FRAGDECK.DAT"));
}

// Starts with an empty directory, which must give an empty list and no failure. The order ignores
// case: by byte value the small a would come after B and C. The names keep the spelling they have
// on disk.
TEST_F(Startup, MoviesAreListedByNameWithoutExtension) {
    EXPECT_EQ(app::loadMovieList(*rig.files).movieCount(), 0);
    for (const char* name : {"B.LMP", "a.lmp", "C.LMP", "NOTADEMO.WAD"}) rig.write(name, "");
    EXPECT_EQ(app::loadMovieList(*rig.files).movieNames, (std::vector<std::string>{"a", "B", "C"}));
}

// Five of the eight names are left out: one with a blank, one that begins with a dash like an
// option, one with quotes, one with a semicolon and one that begins with a dot. They are counted,
// so the list shows 3 and unplayableCount 5.
TEST_F(Startup, MoviesTheCommandCannotCarryAreLeftOutSoEveryListedOnePlays) {
    for (const char* name : {"MY DEMO.LMP", "-WARP.LMP", "\"Q\".LMP", "A;B.LMP", ".HIDDEN.LMP",
                             "GOOD.LMP", "LONGDEMONAME.LMP", "DEMO~1.LMP"})
        rig.write(name, "");
    app::RunState state(*rig.services, app::tributeNames());
    app::startUp(state);
    // A name longer than the recording box takes plays all the same.
    EXPECT_EQ(state.session.movies.movieNames,
              (std::vector<std::string>{"DEMO~1", "GOOD", "LONGDEMONAME"}));
    EXPECT_EQ(state.session.movies.unplayableCount, 5);
}

// Starting at 1000 keeps every number at four digits, so order by name is also order by number. Of
// D1000 to D1104 the first hundred stay, which makes D1099 the last.
TEST_F(Startup, AtMostOneHundredMoviesAreKept) {
    for (int i = 0; i < 105; ++i) rig.write("D" + std::to_string(1000 + i) + ".LMP", "");
    const session::MovieList movies = app::loadMovieList(*rig.files);
    EXPECT_EQ(movies.movieCount(), 100);
    EXPECT_EQ(movies.movieNames.back(), "D1099");
}

// B is written before A so that the order in the list cannot come from the order of creation. The
// password set beforehand shows that a full start clears it, and the seed count shows that the
// random numbers are seeded exactly once.
TEST_F(Startup, TheStartFillsTheRunState) {
    rig.write("B.LMP", "");
    rig.write("A.LMP", "");
    rig.env.vars["NAME"] = "player one";
    app::RunState state(*rig.services, app::tributeNames());
    state.session.options.quickNetPassword = "OLD";
    app::startUp(state);
    EXPECT_EQ(state.session.movies.movieNames, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(state.userName, "PLAYER ONE");
    EXPECT_EQ(state.session.options.quickNetPassword, "");
    EXPECT_EQ(state.settings.sessionLogPath, "C:\\DOOM.LOG");
    EXPECT_EQ(state.settings.quickNetPath, "C:\\QUICKNET.DAT");
    EXPECT_EQ(rig.clock.seeds, 1);
}

TEST_F(Startup, TheUserNameLosesItsControlBytesBeforeAnythingShowsOrLogsIt) {
    // Mixes ESC, BEL, CR, LF and a two-byte control character into the name. The printable rest,
    // such as ]0; after the ESC, stays and is put in capitals. The literal is split after \x9b
    // because the 2 would otherwise be read as one more hex digit of that escape.
    rig.env.vars["NAME"] =
        "ev\x1b]0;owned\x07il\r\n\xc2\x9b"
        "2Jone";
    app::RunState state(*rig.services, app::tributeNames());
    app::startUp(state);
    EXPECT_EQ(state.userName, "EV]0;OWNEDIL2JONE");
}

// Compare with the full start above, which empties the password. Coming back through the re-entry
// point sets the three players back to one, but the link and the password belong to the session
// and stay.
TEST_F(Startup, TheReEntryPointResetsTheChoicesButNotTheLinkModeOrPassword) {
    app::RunState state(*rig.services, app::tributeNames());
    state.session.options.playerCount = 3;
    state.session.options.linkMode = session::LinkMode::modem;
    state.session.options.quickNetPassword = "SECRET";
    rig.terminal.idle(1);  // the one-second pause
    app::startFromReEntry(state);
    EXPECT_EQ(state.session.options.playerCount, 1);
    EXPECT_EQ(state.session.options.linkMode, session::LinkMode::modem);
    EXPECT_EQ(state.session.options.quickNetPassword, "SECRET");
}

// The joke needs the exact name. For iddq the program returns 0 without going full screen, without
// the shut-down line and without reading a key, so no script is needed.
TEST_F(Startup, TheBootTagShowsTheJokeAndStops) {
    rig.env.vars["NAME"] = "iddq";
    run();
    EXPECT_EQ(status, 0);
    EXPECT_NE(plain().find("DOOM OS v1.2\n\nZ_Malloc error: Can't allocate 3894512 bytes\n"),
              std::string::npos)
        << plain();
    EXPECT_EQ(plain().find("shut down"), std::string::npos);
    EXPECT_TRUE(rig.terminal.fullScreenModes.empty());

    // One more letter must lead to the normal menu. A second rig is used so that nothing of the
    // first run can be mistaken for it.
    platform::testing::Rig other;
    other.env.vars["NAME"] = "iddqd";
    other.terminal.idle(1);
    try {
        app::runFragDeck(*other.services);
    } catch (const platform::testing::ScriptExhausted&) {
    }
    EXPECT_EQ(other.text(15, 25, 19), "[ESC] Quit FragDeck");
}

// Tries a settings record with three of its six fields, an empty modem file and a modem file with
// a single word. All three must end with status 1 outside full screen, and the file must not be
// replaced by defaults.
TEST_F(Startup, DamagedDataFilesEndWithTheCorruptedFilesLines) {
    for (const auto& [file, content] : std::vector<std::pair<std::string, std::string>>{
             {"FRAGDECK.DAT", "\"C:\\\",\"ATZ\",\"ATZH0\"\r\n"},
             {"MODEM.DAT", ""},
             {"MODEM.DAT", "NAME\r\n"}}) {
        // Each case gets its own rig, so only the one file is damaged and the other is absent,
        // which is no failure by itself.
        platform::testing::Rig r;
        r.write(file, content);
        std::optional<int> result;
        try {
            result = app::runFragDeck(*r.services);
        } catch (const platform::testing::ScriptExhausted&) {
        }
        EXPECT_EQ(result, 1) << file;
        EXPECT_NE(r.terminal.plainOutput.find(corruptedLines), std::string::npos)
            << r.terminal.plainOutput;
        EXPECT_FALSE(r.terminal.isFullScreen());
        EXPECT_EQ(r.read(file), content);  // left for the player to look at
    }
}

// The first start reads good data. The modem file is spoilt between two answers of the dialog that
// Insert opens, so the damage is met only when the program reads it again. By then the screen is
// full, and the message would be lost if the program did not leave that mode before printing.
TEST_F(Startup, AFileDamagedBeforeARestartLeavesTheNormalScreenWithTheMessage) {
    rig.terminal.idle(1)
        .special(insert)
        .keys("x\r")
        .then([&] { rig.write("MODEM.DAT", "ODD\r\n"); })
        .keys("y\r");
    run();
    EXPECT_EQ(status, 1);
    // A single entry means that full screen was entered once: the failed second reading did not go
    // there again.
    EXPECT_EQ(rig.terminal.fullScreenModes, std::vector<int>{50});
    EXPECT_FALSE(rig.terminal.isFullScreen());
    EXPECT_NE(plain().find(corruptedLines), std::string::npos) << plain();
}

TEST_F(Startup, UnmappedCommonDirectoryShowsNotAvailableAndKeepsTheSetting) {
    rig.write("FRAGDECK.DAT", settingsLine("F:\\"));
    rig.write("QUICKNET.DAT", "\"DOOM\",\"\"\r\n");
    // Filled from within the script, because the file has to be looked at between two keys and
    // run() does not come back until the script is over.
    std::string afterStart, afterF6;
    rig.terminal.idle(1)
        .then([&] { afterStart = rig.read("FRAGDECK.DAT"); })
        .special(f6)
        .keys("atz\r")
        .then([&] { afterF6 = rig.read("FRAGDECK.DAT"); })
        .special(f5)
        .keys("c:\\net\\\r")
        .idle(1);
    run();
    EXPECT_EQ(afterStart, settingsLine("F:\\"));
    // The stale packet is looked for in the common directory. That was out of reach at the start,
    // so the one in the game directory is left alone.
    EXPECT_TRUE(rig.has("QUICKNET.DAT"));
    // Saving another setting writes the directory that was loaded, not the marker.
    EXPECT_EQ(afterF6.substr(0, 12), "\"F:\\\",\"ATZ\",");
    // Sixteen characters cover both changed fields: nine for the quoted directory, a comma, five
    // for "ATZ" and another comma. The path was typed in small letters and is saved in capitals.
    EXPECT_EQ(rig.read("FRAGDECK.DAT").substr(0, 16), "\"C:\\NET\\\",\"ATZ\",");
    EXPECT_EQ(rig.text(21, 45, 8), "C:\\NET\\ ");
    EXPECT_EQ(rig.terminal.fullScreenModes, std::vector<int>{50});
}

TEST_F(Startup, AGameAfterRepairingTheDirectoryIsLaunchedWithoutASessionLog) {
    // The log path is set only at a start that reached the common directory; a repair
    // with F5 must not make the launch write to a log path that was never set.
    rig.write("FRAGDECK.DAT", settingsLine("F:\\"));
    // Goes from the failed drive to a working one with F5 and then launches with F10, all in one
    // run, so that the launch meets the settings as the repair left them.
    rig.terminal.idle(1).special(f5).keys("c:\\\r").special(f1).idle(1).special(f10);
    // Catches the hand-over itself, since run() would let it pass through and end the test.
    try {
        app::runFragDeck(*rig.services);
    } catch (const platform::testing::ChainRecorded&) {
    } catch (const platform::testing::ScriptExhausted&) {
    }
    EXPECT_EQ(rig.processes->chains, std::vector<std::string>{"gamehop"}) << plain();
    EXPECT_FALSE(rig.has("DOOM.LOG"));
    EXPECT_TRUE(rig.has("QUICKNET.DAT"));
}

// A host path and a DOS path that lead nowhere are treated alike. F10 then shows a message on row
// 49 and launches nothing, and the program is still running when the script ends, which is why
// there is no result.
TEST_F(Startup, ACommonDirectoryThatDoesNotExistIsNotAvailable) {
    // As a host path it passed the start and ended the program with 76 at F10.
    const std::string missing = rig.root.string() + "/NOSUCH/";
    for (const std::string& dir : {missing, std::string("C:\\NOSUCH\\")}) {
        SCOPED_TRACE(dir);
        platform::testing::Rig r;
        r.write("FRAGDECK.DAT", settingsLine(dir));
        r.terminal.idle(1).special(f1).idle(1).special(f10).idle(1);
        std::optional<int> result;
        try {
            result = app::runFragDeck(*r.services);
        } catch (const platform::testing::ScriptExhausted&) {
        }
        EXPECT_EQ(result, std::nullopt) << r.terminal.plainOutput;
        EXPECT_NE(r.text(49).find("The common directory is not available"), std::string::npos)
            << r.text(49);
        EXPECT_TRUE(r.processes->chains.empty());
        EXPECT_EQ(r.read("FRAGDECK.DAT"), settingsLine(dir));
    }
}

TEST_F(Startup, ALinkBelowTheDrivesRootMakesTheDirectoryNotAvailableAndIsNeverFollowed) {
    // Another player made DOOM on the share a link to a directory of ours.
    const std::filesystem::path share = rig.mapDrive('F');
    const std::filesystem::path elsewhere = rig.temporary.make("elsewhere");
    // The link is DOOM, one level below the mapped drive, and the settings name it in small
    // letters. The lookup has to notice the link on the way and not only at the drive itself.
    std::filesystem::create_directory_symlink(elsewhere, share / "DOOM");
    // Sets each file back by an hour. A fresh temporary file would be spared by its age, and its
    // survival would then say nothing about the link.
    const auto plant = [&](const std::string& name) {
        std::ofstream(elsewhere / name) << "theirs";
        std::filesystem::last_write_time(
            elsewhere / name,
            std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    };
    plant("QUICKNET.DAT");
    plant(".~QUICKNET.DAT.Stale1");
    rig.write("FRAGDECK.DAT", settingsLine("F:\\doom\\"));
    rig.terminal.idle(1).then([&] { EXPECT_EQ(rig.text(21, 45, 16), "(Not Available) "); });
    // Tries a launch as well, because F10 would write a packet to the common directory. The
    // listing afterwards shows that nothing was added to or deleted from the linked directory.
    rig.terminal.special(f1).idle(1).special(f10).idle(1);
    run();
    EXPECT_TRUE(rig.processes->chains.empty());
    using Names = std::vector<std::string>;
    Names left;
    for (const auto& e : std::filesystem::directory_iterator(elsewhere))
        left.push_back(e.path().filename());
    // A directory iterator gives no fixed order, so the names are sorted before they are compared.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (Names{".~QUICKNET.DAT.Stale1", "QUICKNET.DAT"}));

    // The drive's own mapping is the player's choice, and may be a link.
    platform::testing::Rig own;
    const std::filesystem::path real = own.temporary.make("real");
    std::filesystem::create_directory_symlink(real, own.root / "linked");
    own.env.vars["FRAGDECK_DRIVE_G"] = (own.root / "linked").string();
    std::ofstream(real / "QUICKNET.DAT") << "stale";
    own.write("FRAGDECK.DAT", settingsLine("G:\\"));
    own.terminal.idle(1);
    try {
        app::runFragDeck(*own.services);
    } catch (const platform::testing::ScriptExhausted&) {
    }
    EXPECT_EQ(own.text(21, 45, 4), "G:\\ ");
    EXPECT_FALSE(std::filesystem::exists(real / "QUICKNET.DAT"));
}

// The star cannot be part of a DOS name, so this fails as a bad name and not as an absent drive.
// The outcome is the same: the marker on the screen and the player's setting untouched in the
// file.
TEST_F(Startup, NotAvailableIsShownForBadNamesToo) {
    rig.write("FRAGDECK.DAT", settingsLine("C:\\BAD*NAME\\"));
    rig.terminal.idle(1);
    run();
    EXPECT_EQ(rig.text(21, 45, 16), "(Not Available) ");
    EXPECT_EQ(rig.read("FRAGDECK.DAT"), settingsLine("C:\\BAD*NAME\\"));
}

TEST_F(Startup, DiskFullWhileSavingGivesTheGeneralLinesAfterAnEarlierRepair) {
    rig.write("FRAGDECK.DAT", settingsLine("F:\\"));
    // The disk fills up only after the start, so two failures happen in one run: the unmapped
    // drive, which is repaired, and then the save after F7. The earlier repair must not cause the
    // second failure to be passed over as well.
    rig.terminal.idle(1).then([&] { rig.files->diskFull = true; }).special(f7).keys("ath\r");
    run();
    EXPECT_EQ(status, 1);
    EXPECT_NE(plain().find("An error has occured - Error# 61\n"
                           "1) Make sure FRAGDECK.EXE is in your DOOM directory\n"
                           "2) Delete the FRAGDECK.DAT file and re-run FragDeck\n"
                           "Error # 61\n"),
              std::string::npos)
        << plain();
    EXPECT_EQ(rig.read("FRAGDECK.DAT"), settingsLine("F:\\"));  // the old file stays whole
    EXPECT_FALSE(rig.terminal.isFullScreen());
}

// Calls the failure handler without the program around it. The state can be built from
// rig.services because the base class, and with it the rig, is constructed first.
struct Handler : Startup {
    app::RunState state{*rig.services, app::tributeNames()};
    // Gives the status if the handler ended the program and nothing if it returned. Repairable
    // failures return a place to go on, which would be lost here, so the test for those calls
    // handleFailure directly.
    std::optional<int> exitStatus(int number) {
        try {
            app::handleFailure(state, number);
        } catch (const platform::ExitSignal& e) {
            return e.status;
        }
        return std::nullopt;
    }
};

TEST_F(Handler, ModemTimeoutOnABlackScreen) {
    // Starts from 50 rows so that the 25 checked below must come from the handler. The message has
    // to appear twice, on the black screen and on the plain output.
    rig.console->selectRows(50);
    EXPECT_EQ(exitStatus(platform::deviceTimeout), 1);
    EXPECT_EQ(rig.console->screen().rows(), 25);
    EXPECT_EQ(rig.text(12, 12, 56), "Modem Timeout. Please make sure your modem is turned on!");
    EXPECT_EQ(rig.cell(12, 12).bg, 0);
    EXPECT_NE(plain().find("Modem Timeout. Please make sure your modem is turned on!\n"),
              std::string::npos);
}

// The number stands in both lines, after Error# in the first and after Error # in the last. The
// blank before the 5 is the place a minus sign would take.
TEST_F(Handler, GeneralLinesShowTheNumberWithItsSignPlace) {
    EXPECT_EQ(exitStatus(5), 1);
    EXPECT_NE(plain().find("An error has occured - Error# 5\n"), std::string::npos) << plain();
    EXPECT_NE(plain().find("Error # 5\n"), std::string::npos);
}

TEST_F(Handler, RepairableFailuresPrintNothingAndSayWhereToGoOn) {
    state.settings.commonDirectory = "F:\\";
    EXPECT_EQ(app::handleFailure(state, platform::deviceUnavailable),
              app::ContinueAt::reEntryPoint);
    EXPECT_EQ(state.settings.commonDirectory, "(Not Available)");
    EXPECT_EQ(app::handleFailure(state, platform::badFileName), app::ContinueAt::reEntryPoint);
    EXPECT_EQ(state.settings.loadedCommonDirectory, "F:\\");
    // A file that is not found leaves the directory usable, so the program goes on at the
    // configuration screen without passing the re-entry point.
    EXPECT_EQ(app::handleFailure(state, platform::fileNotFound),
              app::ContinueAt::configurationScreen);
    // Line feeds are let through, so the check holds even if the handler moves the cursor, but a
    // single other character fails it.
    EXPECT_EQ(plain().find_first_not_of('\n'), std::string::npos) << plain();
}

TEST_F(Handler, ConfirmExitAsksUntilYOrN) {
    rig.console->selectRows(50);
    // A letter, a click and a function key come first and must all be passed over, so the question
    // stays until the small n, which counts like N and restarts.
    rig.terminal.key("x").click(12, 30).special(f1).key("n");
    bool restarted = false;
    try {
        app::confirmExit(state);
    } catch (const platform::RestartSignal&) {
        restarted = true;
    }
    EXPECT_TRUE(restarted);
    EXPECT_EQ(rig.text(12, 26, 27), "Do you wish to exit ? (Y/N)");
    EXPECT_EQ(rig.cell(12, 26).fg, 15);
    EXPECT_EQ(rig.cell(12, 26).bg, 4);
    EXPECT_NE(rig.text(10).find(" Confirmation "), std::string::npos);

    // Adds to the same script for a second call. This time y ends the program with status 0, and
    // the shut-down line carries the date and time of the rig's clock.
    rig.terminal.key("y");
    std::optional<int> exit;
    try {
        app::confirmExit(state);
    } catch (const platform::ExitSignal& e) {
        exit = e.status;
    }
    EXPECT_EQ(exit, 0);
    EXPECT_NE(plain().find("FragDeck v2.01 shut down on 12-20-1994 at 21:05:33\n"),
              std::string::npos)
        << plain();
}

}  // namespace
