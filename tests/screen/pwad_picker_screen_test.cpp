/*
 * Drives the PWAD picker window through a scripted terminal and compares what it leaves on the
 * screen, in the list of marks and in PWADFILE.NDX. A test writes its files, queues keys and
 * checks in the order they should happen, and then calls open(), which plays that script. The
 * checks therefore run while the window is up, between one key and the next, and what follows
 * open() looks at the state after closing. Rows and columns count from 1, and the list, the marks
 * and the index records follow the same file names.
 */
#include <gtest/gtest.h>

#include "content/pwad_picker.h"
#include "platform/failure.h"
#include "platform/testing/doubles.h"
#include "tests/unit/pwad_test_support.h"
#include "textui/ui.h"

using platform::scan::down;
using platform::scan::f1;
using platform::scan::up;

namespace {

const std::string esc = "\x1b";

// GoogleTest builds a new fixture for each test, so files, screen and marks start afresh. Within
// one test `wads` outlives the window, which lets a second open() see the marks of the first.
struct PwadPickerTest : ::testing::Test {
    platform::testing::Rig rig;
    textui::Ui ui{*rig.console, rig.clock, rig.env, {"A", "B", "C", "D", "E", "F", "G", "H"}};
    content::WadList wads;

    // The checks read down to row 26 and one test fills the screen to row 49, so the 50-row mode
    // has to be set before anything is drawn.
    void SetUp() override { rig.console->selectRows(50); }
    // Keys and checks have to be queued before this call, since the picker takes them from the
    // script as it runs. A script without a closing ESC would leave the picker waiting for more.
    void open() { content::openPwadPicker(ui, *rig.files, wads); }
    // Runs `check` when the script reaches this point, with the window on the screen.
    platform::testing::ScriptedTerminal& check(std::function<void()> f) {
        return rig.terminal.then(std::move(f));
    }

    // Reads `length` cells from the column where a text of that length is centred, so `length`
    // must be that of the whole expected text, leading blank included: " 3 WAD/PWAD files found"
    // is 23. A wrong length shifts the start as well as the end.
    std::string centred(int row, std::size_t length) const {
        return rig.text(row, textui::centerColumn(length), static_cast<int>(length));
    }
    // Stops at column 75, just before the window's right frame in column 76; from column 36 that
    // is 40 cells.
    std::string rowFrom(int row, int col) const { return rig.text(row, col, 76 - col); }
    // Drops trailing blanks only. Leading ones stay, so a result also proves its column, and ""
    // means that the whole stretch up to the frame is blank.
    std::string trimmed(int row, int col) const {
        std::string s = rowFrom(row, col);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    // The four bytes are enough for a file to be listed but hold no level name, so a test that
    // expects a level writes its own contents.
    void files(std::initializer_list<const char*> names) const {
        for (const char* n : names) rig.write(n, "PWAD");
    }
};

TEST_F(PwadPickerTest, OpensOnTheFirstOfTheListedFiles) {
    // Names no command line may carry are left out, and the picker says so once.
    files({"DOOM.WAD", "B.WAD", "A.WAD", "My Level.wad", "-x.wad", "q$(id).wad"});
    check([&] {
        EXPECT_EQ(centred(15, 23), " 3 WAD/PWAD files found");
        EXPECT_EQ(centred(23, 46), " 3 files not shown: names the game cannot take");
        EXPECT_EQ(rig.text(17, 20, 13), "PWAD Filename");
        EXPECT_EQ(rig.text(17, 36, 16), "A.WAD           ");
        EXPECT_EQ(rig.text(17, 60, 8), " 1 of  3");
        // Colour 15 on 0 is an unmarked name; a marked one turns to 14. For this short name the
        // field's background runs from column 36 to 51, and 52 is panel again.
        EXPECT_EQ(rig.cell(17, 36).fg, 15);
        EXPECT_EQ(rig.cell(17, 36).bg, 0);
        EXPECT_EQ(rig.cell(17, 51).bg, 0);
        EXPECT_EQ(rig.cell(17, 52).bg, 1);
        EXPECT_EQ(rig.cell(17, 20).bg, 1);
        EXPECT_EQ(centred(21, 55), "[F1] Validate current file   [UP] & [DOWN] Scroll Files");
        EXPECT_EQ(centred(22, 47), "[SPACE] Mark file for use    [ESC] Close Window");
        EXPECT_EQ(rig.text(13, 35, 11), " PWAD Info ");
        EXPECT_EQ(trimmed(18, 36), "");
    });
    rig.terminal.key(esc);
    // A value put here beforehand shows that the picker itself leaves lastKey empty, so the ESC
    // that closed the window does not linger for the caller.
    ui.lastKey = "stale";
    open();
    EXPECT_EQ(ui.lastKey, "");
    EXPECT_EQ(rig.text(13, 35, 11), std::string(11, ' '));  // the window is gone
    EXPECT_EQ(rig.text(17, 20, 13), std::string(13, ' '));
}

TEST_F(PwadPickerTest, UpAndDownStopAtTheEnds) {
    files({"A.WAD", "B.WAD", "DOOM.WAD"});
    rig.terminal.special(up);
    // The name is padded to 24 cells, 5 + 19 here, which puts the counter at column 60. The Up
    // before this had nowhere to go and did not wrap.
    check([&] { EXPECT_EQ(rig.text(17, 36, 32), "A.WAD" + std::string(19, ' ') + " 1 of  3"); });
    // Two steps reach the last of three files and the third must be dropped. The Up that follows
    // proves it: 2 of 3 appears only if the surplus step was not counted.
    rig.terminal.special(down).special(down).special(down);
    check([&] { EXPECT_EQ(rig.text(17, 36, 32), "DOOM.WAD" + std::string(16, ' ') + " 3 of  3"); });
    rig.terminal.special(up);
    check([&] { EXPECT_EQ(rig.text(17, 36, 32), "B.WAD" + std::string(19, ' ') + " 2 of  3"); });
    rig.terminal.key(esc);
    open();
}

TEST_F(PwadPickerTest, SpaceMarksAndTheIndexShowsTheFirstExactRecord) {
    files({"A.WAD", "B.WAD", "MYLEVEL.WAD"});
    // B.WAD has two records, and the first is the one shown; its comma sits inside the quotes and
    // must not split the field. The lower-case name must not match MYLEVEL.WAD.
    rig.write("PWADFILE.NDX",
              "\"B.WAD\",\"E1M4\",\"OLDER, BETTER\"\r\n\"B.WAD\",\"E2M2\",\"NEWER\"\r\n"
              "\"mylevel.wad\",\"E3M3\",\"LOWER CASE\"\r\n");
    rig.terminal.keys(" ");
    check([&] {
        EXPECT_EQ(rig.cell(17, 36).fg, 14);
        EXPECT_EQ(rig.cell(17, 36).bg, 0);
        EXPECT_EQ(trimmed(18, 36), "");  // no record: only the colour tells
        EXPECT_EQ(trimmed(19, 36), "");
    });
    rig.terminal.special(down);
    check([&] {
        EXPECT_EQ(rig.cell(17, 36).fg, 15);
        EXPECT_EQ(trimmed(18, 36), "Level: E1M4");
        EXPECT_EQ(trimmed(19, 36), "OLDER, BETTER");
    });
    rig.terminal.keys(" ");
    check([&] {
        EXPECT_EQ(trimmed(18, 36), "Level: E1M4 (Selected to Play)");
        EXPECT_EQ(rig.cell(17, 36).fg, 14);
    });
    rig.terminal.keys(" ");
    check([&] {
        EXPECT_EQ(trimmed(18, 36), "Level: E1M4");
        EXPECT_EQ(rig.cell(17, 36).fg, 15);
    });
    rig.terminal.special(down);
    check([&] {
        EXPECT_EQ(rig.text(17, 36, 11), "MYLEVEL.WAD");
        EXPECT_EQ(trimmed(18, 36), "");  // mylevel.wad is another name
    });
    // The picker has no use for "q" and must carry on to the ESC without changing a mark. Below,
    // marks are indexed in listing order: A.WAD is 0, B.WAD is 1.
    rig.terminal.key("q").key(esc);
    open();
    EXPECT_TRUE(wads.wadMarked[0]);
    EXPECT_FALSE(wads.wadMarked[1]);
    EXPECT_FALSE(wads.wadMarked[2]);
}

TEST_F(PwadPickerTest, ReopeningStartsAtTheTopAndKeepsMarks) {
    files({"A.WAD", "B.WAD", "C.WAD"});
    rig.terminal.special(down).keys(" ").special(down).key(esc);
    open();
    // Queued after the first open() has used up its script, so this runs in the second window. The
    // first one closed on C.WAD with B.WAD marked.
    check([&] {
        EXPECT_EQ(rig.text(17, 36, 5), "A.WAD");
        EXPECT_EQ(rig.text(17, 60, 8), " 1 of  3");
        EXPECT_EQ(rig.cell(17, 36).fg, 15);
    });
    rig.terminal.special(down);
    check([&] { EXPECT_EQ(rig.cell(17, 36).fg, 14); });
    rig.terminal.key(esc);
    open();
    // Still 3 and not 6: opening again rebuilds the list instead of adding to it, while the mark
    // stays with B.WAD.
    EXPECT_EQ(wads.wadCount, 3);
    EXPECT_TRUE(wads.wadMarked[1]);
}

TEST_F(PwadPickerTest, AnEmptyDirectoryGivesAnEmptyWorkingPicker) {
    rig.write("NOTES.TXT", "E1M1");
    check([&] {
        EXPECT_EQ(centred(15, 23), " 0 WAD/PWAD files found");
        EXPECT_EQ(trimmed(23, 5), "");  // nothing was left out
        EXPECT_EQ(rig.text(17, 60, 8), " 0 of  0");
        EXPECT_EQ(rig.text(17, 36, 16), std::string(16, ' '));
    });
    // With no current file each of these keys must do nothing: the counter has nowhere to move,
    // Space must not mark slot 0, and F1 must not start a validation or write an index.
    rig.terminal.special(down).special(up).keys(" ").special(f1);
    check([&] { EXPECT_EQ(trimmed(16, 5), ""); });
    rig.terminal.key(esc);
    open();
    EXPECT_EQ(wads.wadCount, 0);
    EXPECT_FALSE(wads.wadMarked[0]);
    EXPECT_FALSE(rig.has("PWADFILE.NDX"));
    EXPECT_EQ(ui.lastKey, "");
}

TEST_F(PwadPickerTest, ValidationRecordsTheLevelShownFromTheNextOpening) {
    rig.write("A.WAD", "PWAD");
    rig.write("E2M4.WAD", content::testwad::makeWad({"E2M4"}));
    rig.terminal.special(down).special(f1);
    // Runs while the description box is waiting, the only time the progress line, the result and
    // the prompt are on the screen together. The block at column 28 is the input cursor.
    check([&] {
        EXPECT_EQ(centred(16, 31), "Validating PWAD File - E2M4.WAD");
        EXPECT_EQ(centred(19, 22), "E2M4.WAD is level E2M4");
        EXPECT_EQ(rig.text(20, 10, 17), "Enter Description");
        EXPECT_EQ(rig.text(20, 28, 1), "\xDB");
    });
    rig.terminal.keys("big, dark\r");
    check([&] {
        EXPECT_EQ(trimmed(16, 5), "");
        EXPECT_EQ(trimmed(19, 5), "");
        EXPECT_EQ(trimmed(20, 5), "");
        EXPECT_EQ(trimmed(18, 36), "");  // the index is read at the next opening
        EXPECT_EQ(rig.text(17, 36, 8), "E2M4.WAD");
    });
    rig.terminal.key(esc);
    open();
    // The text was typed in lower case and is stored in capitals. Its comma is kept, since the
    // quotes hold the field together.
    EXPECT_EQ(rig.read("PWADFILE.NDX"), "\"E2M4.WAD\",\"E2M4\",\"BIG, DARK\"\r\n");

    rig.terminal.special(down);
    check([&] {
        EXPECT_EQ(trimmed(18, 36), "Level: E2M4");
        EXPECT_EQ(trimmed(19, 36), "BIG, DARK");
    });
    rig.terminal.key(esc);
    open();
}

TEST_F(PwadPickerTest, DescriptionsAreCutToThirtyNineAndLoseDoubleQuotes) {
    std::string bytes(50'000, 'x');
    // Two level names in one file: the record below expects E1M7, at 45,000, so the first name
    // met, E3M1 at 20,000, does not settle the result.
    bytes.replace(20'000, 4, "E3M1");
    bytes.replace(45'000, 4, "E1M7");
    rig.write("MIX.WAD", bytes);
    // 26 letters, 10 digits and ABCD make 40 characters, so exactly the final D must be lost.
    const std::string forty = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    // ESC ends the entry too, keeping what was typed; the picker stays open.
    rig.terminal.special(f1).keys(forty + "\r").special(f1).keys("say \"hi\"").key(esc).key(esc);
    open();
    // Validating the same file again appends a second record and leaves the first in place. Quotes
    // typed by the player are dropped because they delimit the fields here.
    EXPECT_EQ(rig.read("PWADFILE.NDX"),
              "\"MIX.WAD\",\"E1M7\",\"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABC\"\r\n"
              "\"MIX.WAD\",\"E1M7\",\"SAY HI\"\r\n");
}

TEST_F(PwadPickerTest, AFailedScanLeavesItsMessageAndRecordsNothing) {
    // The only candidate is in lower case, and the search for a level name is case-sensitive, so
    // this scan finds nothing.
    rig.write("NONE.WAD", std::string(3'000, 'x') + "e1m1");
    rig.write("ZZ.WAD", "PWAD");
    rig.terminal.special(f1);
    check([&] {
        EXPECT_EQ(centred(19, 27), "COULD NOT VALIDATE NONE.WAD");
        EXPECT_EQ(trimmed(16, 5), "");
        EXPECT_EQ(trimmed(20, 5), "");  // no description is asked for
    });
    rig.terminal.special(down);  // a key for the picker, not for an input box
    check([&] {
        EXPECT_EQ(trimmed(19, 5), "");
        EXPECT_EQ(rig.text(17, 36, 6), "ZZ.WAD");
    });
    rig.terminal.key(esc);
    open();
    EXPECT_FALSE(rig.has("PWADFILE.NDX"));
}

TEST_F(PwadPickerTest, AValidationsResultReplacesAnOlderDescription) {
    // Files validated before, with descriptions of the longest kind (39 characters,
    // to column 74) on row 19: one validates again, the other has changed since and
    // fails. Either result stands alone on the row.
    const std::string description = std::string(36, 'D') + "9AB";
    // Both files need an old record, so that row 19 is already filled to column 74 when each
    // validation writes its shorter result there.
    const std::string records = "\"DEIMLAB.WAD\",\"E2M4\",\"" + description + "\"\r\n" +
                                "\"NONE.WAD\",\"E1M1\",\"" + description + "\"\r\n";
    rig.write("DEIMLAB.WAD", content::testwad::makeWad({"E2M4"}));
    rig.write("NONE.WAD", std::string(3'000, 'x'));
    rig.write("PWADFILE.NDX", records);
    // Builds the row as trimmed(19, 5) should return it: blanks from column 5 to the centred
    // start, then the result. Remains of the description on either side would break the match.
    const auto alone = [&](std::string_view result) {
        return std::string(static_cast<std::size_t>(textui::centerColumn(result.size()) - 5), ' ') +
               std::string(result);
    };
    check([&] { EXPECT_EQ(trimmed(19, 36), description); });
    rig.terminal.special(f1);
    check([&] { EXPECT_EQ(trimmed(19, 5), alone("DEIMLAB.WAD is level E2M4")); });
    rig.terminal.keys("\r").special(down);
    check([&] { EXPECT_EQ(trimmed(19, 36), description); });
    rig.terminal.special(f1);
    check([&] { EXPECT_EQ(trimmed(19, 5), alone("COULD NOT VALIDATE NONE.WAD")); });
    rig.terminal.key(esc);
    open();
    // Enter alone stores an empty description as a new record at the end. The failed validation of
    // NONE.WAD adds nothing and leaves its old record alone.
    EXPECT_EQ(rig.read("PWADFILE.NDX"), records + "\"DEIMLAB.WAD\",\"E2M4\",\"\"\r\n");
}

TEST_F(PwadPickerTest, BigFilesWithoutAnEarlyE1M1AreFull) {
    std::string bytes(500'000, '\0');
    // A level name near the start would normally name the file, but at 500,000 bytes and without
    // E1M1 the result is FULL instead.
    bytes.replace(100, 4, "E2M1");
    rig.write("BIG.WAD", bytes);
    rig.terminal.special(f1);
    check([&] { EXPECT_EQ(centred(19, 21), "BIG.WAD is level FULL"); });
    rig.terminal.keys("\r").key(esc);
    open();
    EXPECT_EQ(rig.read("PWADFILE.NDX"), "\"BIG.WAD\",\"FULL\",\"\"\r\n");
}

TEST_F(PwadPickerTest, LongNamesKeepTheirEndsVisibleLeaveNothingBehindAndKeepClearOfTheCounter) {
    // Cut at the end, both names showed as A_VERY_LONG_NAME_INDEED_.
    rig.write("A_VERY_LONG_NAME_INDEED_AND_LESS.WAD", "PWAD");
    rig.write("A_VERY_LONG_NAME_INDEED_AND_MORE.WAD", "PWAD");
    rig.write("B.WAD", "PWAD");
    // Nine more files bring the list to 12, so that the counter has to go from one digit to two
    // and back.
    for (int i = 0; i < 9; ++i) rig.write("C" + std::to_string(i) + ".WAD", "PWAD");
    check([&] {
        EXPECT_EQ(rig.text(17, 36, 24), "A_VERY_LON~_AND_LESS.WAD");
        EXPECT_EQ(rig.text(17, 60, 10), " 1 of  12 ");
    });
    rig.terminal.special(down);
    check([&] { EXPECT_EQ(rig.text(17, 36, 24), "A_VERY_LON~_AND_MORE.WAD"); });
    rig.terminal.special(down);
    check([&] { EXPECT_EQ(rig.text(17, 36, 24), "B.WAD" + std::string(19, ' ')); });
    // The cursor is on entry 3, so eight steps lead to 11 and the Up to 10. The next Up gives a
    // counter one character shorter, whose trailing blank shows that the old last digit was wiped.
    for (int i = 0; i < 8; ++i) rig.terminal.special(down);
    rig.terminal.special(up);
    check([&] { EXPECT_EQ(rig.text(17, 60, 10), " 10 of  12"); });
    rig.terminal.special(up);
    check([&] { EXPECT_EQ(rig.text(17, 60, 10), " 9 of  12 "); });
    rig.terminal.key(esc);
    open();
}

TEST_F(PwadPickerTest, LongIndexTextsStopAtTheFrameAndLeaveNothingAfterClosing) {
    rig.write("A.WAD", "PWAD");
    // "Level: E1M1" and 30 more letters make 41 characters, one too many for the 40 cells from
    // column 36 to the frame; the description is far over.
    rig.write("PWADFILE.NDX", "\"A.WAD\",\"E1M1" + std::string(30, 'L') + "\",\"" +
                                  std::string(90, 'D') + "\"\r\n");
    const auto before = [&] {
        std::vector<std::string> rows;
        for (int row = 12; row <= 26; ++row) rows.push_back(rig.text(row));
        return rows;
    };
    rig.console->color(15, 1);
    // A patterned background makes both faults visible: text that runs past the frame, and cells
    // not put back on closing. The snapshot must come after this fill and before open().
    for (int row = 1; row <= 49; ++row) ui.printAt(row, 1, std::string(80, '\xB0'));
    const std::vector<std::string> screenBefore = before();
    // Marking adds "(Selected to Play)" to the level line, which is already too long, so the cut
    // has to cover that text too.
    rig.terminal.keys(" ");
    check([&] {
        EXPECT_EQ(rowFrom(18, 36), ("Level: E1M1" + std::string(30, 'L')).substr(0, 40));
        EXPECT_EQ(rowFrom(19, 36), std::string(40, 'D'));
        for (int row : {18, 19, 20}) {
            EXPECT_EQ(rig.text(row, 76, 1), "\xB3") << row;  // the frame
            EXPECT_EQ(rig.text(row, 77, 4), std::string(4, '\xB0')) << row;
        }
    });
    rig.terminal.key(esc);
    open();
    EXPECT_EQ(before(), screenBefore);
}

TEST_F(PwadPickerTest, AFileThatCannotBeReadIsNotValidatedAndThePickerGoesOn) {
    files({"A.WAD", "LOCKED.WAD"});
    // The file is still listed, and only reading it fails. The picker must report that like any
    // failed validation and not let the error end the window.
    rig.files->unreadable["LOCKED.WAD"] = platform::permissionDenied;
    rig.terminal.keys(" ").special(down).special(f1);
    check([&] {
        EXPECT_EQ(centred(19, 29), "COULD NOT VALIDATE LOCKED.WAD");
        EXPECT_EQ(trimmed(20, 5), "");  // no description is asked for
    });
    rig.terminal.key(esc);
    open();
    EXPECT_FALSE(rig.has("PWADFILE.NDX"));
    EXPECT_TRUE(wads.wadMarked[0]);  // the mark made before is still there
}

TEST_F(PwadPickerTest, ALongNamesResultLineIsWipedAfterValidation) {
    // "<name> is level E1M1" is wider than the blanked stretch from column 20.
    const std::string name = "A_VERY_LONG_NAME_INDEED_AND_MORE.WAD";
    rig.write(name, "E1M1");
    rig.terminal.special(f1);
    // 36 characters of name and 14 of text make 50. The result line gives the name whole, unlike
    // the list, which shortens it to 24.
    const std::string result = name + " is level E1M1";
    check([&] { EXPECT_EQ(centred(19, result.size()), result); });
    rig.terminal.keys("\r");
    check([&] {
        EXPECT_EQ(trimmed(16, 5), "");
        EXPECT_EQ(trimmed(19, 5), "");
    });
    rig.terminal.key(esc);
    open();
}

}  // namespace
