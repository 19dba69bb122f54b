/*
 * Checks the base the launcher stands on: the text screen with its cursor rules, the reader for
 * comma-separated fields, DOS file names on the host's file system, and the console that joins
 * screen and keyboard. The screen and field reader are tested on their own, while files and
 * console run inside a rig with temporary directories and a scripted terminal. Errors are compared
 * by their number, which failureOf takes from the operation it runs.
 */
#include <gtest/gtest.h>

#include "platform/failure.h"
#include "platform/list_input.h"
#include "platform/testing/doubles.h"
#include "platform/text_screen.h"

using platform::Failure;
using platform::ListInput;
using platform::TextScreen;

namespace {

using platform::testing::failureOf;

TEST(TextScreen, PrintsWrapsAndScrollsByTextScreenRules) {
    TextScreen s;
    s.setRows(25);
    s.locate(25, 79);
    // Filling column 80 leaves the wrap pending until another byte arrives. Without that delay,
    // writing the bottom right corner would scroll the top row away.
    s.print("ab");  // fills columns 79 and 80 without scrolling
    EXPECT_EQ(s.text(25, 79, 2), "ab");
    EXPECT_EQ(s.text(1, 1, 1), " ");
    s.print("c");  // the next byte wraps and scrolls
    EXPECT_EQ(s.text(24, 79, 2), "ab");
    EXPECT_EQ(s.text(25, 1, 1), "c");
    // Rows and columns count from 1, so with 25 rows the valid range is 1 to 25 and 1 to 80.
    // Anything outside is failure 5.
    EXPECT_EQ(failureOf([&] { s.locate(26, 1); }), 5);
    EXPECT_EQ(failureOf([&] { s.locate(1, 0); }), 5);
    EXPECT_EQ(failureOf([&] { s.locate(1, 81); }), 5);
}

TEST(TextScreen, EndingAFullLineAdvancesOnce) {
    TextScreen s;
    s.locate(3, 1);
    s.print(std::string(80, 'x'));
    // The full row has left a wrap pending, and ending the line uses it up. Counting both would
    // put the cursor in row 5 and leave an empty row between.
    s.endLine();
    EXPECT_EQ(s.cursorRow(), 4);
    EXPECT_EQ(s.cursorCol(), 1);
}

TEST(TextScreen, SavedAreaRestoresCellsAndColours) {
    TextScreen s;
    s.setRows(50);
    s.setColor(14, 1);
    s.locate(10, 10);
    s.print("keep");
    // The corners are top, left, bottom and right, both ends included. Colours are held for each
    // cell, so the restore brings back 14 on 1 although the current colour is 15 on 4 by then.
    const auto area = s.save(9, 9, 11, 20);
    s.setColor(15, 4);
    s.locate(10, 10);
    s.print("gone");
    s.restore(area);
    EXPECT_EQ(s.text(10, 10, 4), "keep");
    EXPECT_EQ(s.cell(10, 10).fg, 14);
    EXPECT_EQ(s.cell(10, 10).bg, 1);
}

TEST(ListInput, ReadsFieldsByListInputRules) {
    struct Case {
        std::string content;
        std::vector<std::string> fields;
    };
    // Quotes protect a comma, and text between a closing quote and the next comma is dropped.
    // Blanks around a bare field go as well. In the case with a, blanks and two line ends, the
    // first line end closes the empty field and the second is skipped before b.
    const std::vector<Case> cases{
        {"\"C:\\\",\"AT&K0\",\"\"\r\n", {"C:\\", "AT&K0", ""}},
        {"\"a,b\" dropped,c\r\n", {"a,b", "c"}},
        {"  plain  ,next\nlast", {"plain", "next", "last"}},
        {"one\r\ntwo\r\nthree\r\n", {"one", "two", "three"}},
        // A line end right after a comma ends an empty field, as a comma would.
        {"A.WAD,E1M1,\r\nB.WAD", {"A.WAD", "E1M1", "", "B.WAD"}},
        {"\"DOOM -WARP 1 1\",\r\n", {"DOOM -WARP 1 1", ""}},
        {"a,  \n\r\n  b", {"a", "", "b"}},
        {"a,\rb", {"a", "", "b"}},
        {"a,,\r\n", {"a", "", ""}},
        {"a,", {"a", ""}},
    };
    for (const auto& c : cases) {
        ListInput in{c.content};
        for (const auto& want : c.fields) EXPECT_EQ(in.field(), want) << c.content;
        // A line end after the last field does not start another one, but a comma does: "a," holds
        // two fields. Reading on past the end is failure 62, not an empty string.
        EXPECT_TRUE(in.atEnd()) << c.content;
        EXPECT_EQ(failureOf([&] { in.field(); }), 62) << c.content;
    }
}

TEST(ListInput, QuotedRecordAndLines) {
    EXPECT_EQ(platform::quotedRecord({"DOOM -DEVPARM", "-NONE-"}),
              "\"DOOM -DEVPARM\",\"-NONE-\"\r\n");
    EXPECT_EQ(platform::textLines("a\r\nb\nc"), (std::vector<std::string>{"a", "b", "c"}));
    // A line end closes a line rather than opening a new one, so two of them after a give one
    // empty line, not two.
    EXPECT_EQ(platform::textLines("a\r\n\r\n"), (std::vector<std::string>{"a", ""}));
    EXPECT_TRUE(platform::textLines("").empty());
}

TEST(DosFiles, ResolvesDrivesCaseInsensitivelyAndFails64And68) {
    platform::testing::Rig rig;
    const auto f = rig.mapDrive('F');
    std::filesystem::create_directories(f / "net");
    rig.write("quicknet.dat", "x");
    EXPECT_TRUE(rig.files->exists("QUICKNET.DAT"));
    EXPECT_TRUE(rig.files->exists("C:\\QuickNet.Dat"));
    EXPECT_TRUE(rig.files->exists("\\QUICKNET.DAT"));
    // Parts that exist are found whatever their letter case and come back as spelled on disk, here
    // net. The file does not exist there, so its name stays as given.
    EXPECT_EQ(rig.files->resolve("F:\\NET\\QUICKNET.DAT"), f / "net" / "QUICKNET.DAT");
    EXPECT_EQ(rig.files->resolve(rig.root.string() + "/GAME/QUICKNET.DAT"),
              rig.gameDir / "quicknet.dat");
    // An unmapped drive is failure 68 and an unusable name 64, even for a mere existence check. A
    // missing directory on a good drive just means the file is not there.
    EXPECT_EQ(failureOf([&] { rig.files->exists("G:\\QUICKNET.DAT"); }), 68);
    EXPECT_EQ(failureOf([&] { rig.files->exists("C:\\A*B"); }), 64);
    EXPECT_EQ(failureOf([&] { rig.files->exists("(Not Available)QUICKNET.DAT"); }), 64);
    EXPECT_FALSE(rig.files->exists("C:\\NOSUCH\\QUICKNET.DAT"));
    EXPECT_EQ(failureOf([&] { rig.files->readText("MISSING.DAT"); }), 53);
}

TEST(DosFiles, ReplacesWholeFilesAndListsInDosOrder) {
    platform::testing::Rig rig;
    rig.files->replaceText("FRAGDECK.DAT", "one\r\n");
    rig.files->replaceText("fragdeck.dat", "two\r\n");
    EXPECT_EQ(rig.read("FRAGDECK.DAT"), "two\r\n");
    // One entry shows that the second name hit the same file despite its letter case, and that no
    // temporary file was left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(rig.gameDir), {}), 1);
    EXPECT_TRUE(rig.files->appendText("DOOM.LOG", "a\r\n"));
    EXPECT_TRUE(rig.files->appendText("DOOM.LOG", "b\r\n"));
    EXPECT_EQ(rig.read("DOOM.LOG"), "a\r\nb\r\n");
    for (const char* n : {"b.wad", "A.WAD", "AB.WAD", "A_B.wad", "c.lmp", "x.wadx"})
        rig.write(n, "");
    // Names are ordered as if in upper case, where the underscore sorts after the letters: AB.WAD
    // comes before A_B.wad, which lower-case comparison would reverse. The ending must match in
    // full, so x.wadx is left out.
    EXPECT_EQ(rig.files->list(".WAD"),
              (std::vector<std::string>{"A.WAD", "AB.WAD", "A_B.wad", "b.wad"}));
    EXPECT_EQ(failureOf([&] { rig.files->replaceText("NODIR\\X.DAT", "x"); }), 76);
}

TEST(Console, PauseKeepsTheKeyForTheNextRead) {
    platform::testing::Rig rig;
    rig.console->selectRows(50);
    rig.terminal.key("x");
    // The waiting key may end the pause but must not be used up by it, or the player's key press
    // would be lost.
    rig.console->pause(1);
    const auto e = rig.console->poll();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->key, "x");
}

TEST(Console, PlainPresentationPrintsLinesOnTheNormalScreen) {
    platform::testing::Rig rig;
    rig.console->selectRows(50);
    rig.console->selectRows(25);
    rig.console->printLine("first");
    rig.console->locate(12, 5);
    rig.console->printLine("second");
    // Plain output has no cursor, so column 5 becomes four leading blanks and the jump to row 12
    // leaves no trace. The screen model still records the text at its real place.
    EXPECT_EQ(rig.terminal.plainOutput, "first\n    second\n");
    EXPECT_EQ(rig.text(12, 5, 6), "second");
}

}  // namespace
