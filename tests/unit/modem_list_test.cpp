/*
 * Checks the modem list from the bytes of MODEM.DAT through paging and drawing to picking, editing
 * and adding an entry. Loading turns pairs of lines into upper-case entries, and the page offset
 * then maps a position on the screen to an entry. Edits and adds ask for a name and an init
 * string, write the file and end in a restart signal, so the tests load again or read the file to
 * see the result. Keys must be queued before such a call, because the prompts read from the
 * scripted terminal.
 */
#include "multiplayer/modem_list.h"

#include <gtest/gtest.h>

#include "platform/failure.h"
#include "platform/testing/doubles.h"

namespace {

using multiplayer::ModemEntry;
using multiplayer::ModemList;

// Builds a file of two lines per entry, numbered from 1. A count of 2 gives MODEM 1, ATZ1, MODEM
// 2, ATZ2, so a number on the screen tells which entry was drawn.
std::string modemFile(int count, std::string_view prefix = "MODEM ") {
    std::string out;
    for (int i = 1; i <= count; ++i) {
        out += std::string(prefix) + std::to_string(i) + "\r\nATZ" + std::to_string(i) + "\r\n";
    }
    return out;
}

struct ModemListTest : ::testing::Test {
    platform::testing::Rig rig;
    // Built from parts of the rig, so it has to be declared after it: members are initialised in
    // the order they are declared.
    textui::Ui ui{*rig.console, rig.clock, rig.env, {"A"}};
    // The list is drawn in rows 35 to 43 and the prompts in row 33, which a 25-row screen does not
    // have.
    void SetUp() override { rig.console->selectRows(50); }

    ModemList load() { return multiplayer::loadModemList(*rig.files, "Current Modem", "AT&F"); }
    // Runs an operation that ends in a restart (or runs out of script).
    bool restarts(const std::function<void()>& f) {
        try {
            f();
        } catch (const platform::RestartSignal&) {
            return true;
        } catch (const platform::testing::ScriptExhausted&) {
        }
        // Reached when the scripted keys run out or f simply returns. The screen then stays as the
        // operation left it, so a test can look at a half-finished prompt.
        return false;
    }
};

TEST_F(ModemListTest, MissingFileIsCreatedFromTheCurrentModem) {
    const ModemList list = load();
    EXPECT_EQ(rig.read("MODEM.DAT"), "CURRENT MODEM\r\nAT&F\r\n");
    ASSERT_EQ(list.modemCount(), 1);
    EXPECT_EQ(list.modemPageCount(), 1);
    multiplayer::drawModemList(ui, list);
    EXPECT_EQ(rig.text(35, 6, 17), "(1) CURRENT MODEM");
    EXPECT_EQ(rig.text(35, 42, 4), "AT&F");
    // A position without an entry still shows its number, followed by blanks.
    EXPECT_EQ(rig.text(36, 6, 10), "(2)       ");
}

TEST_F(ModemListTest, DamagedFilesRunPastTheEnd) {
    // An empty file, a name without its init string, and a second entry cut in half. An odd number
    // of lines is refused rather than filled up with an empty init string.
    for (const std::string content : {"", "NAME ONLY\r\n", "A\r\nB\r\nC\r\n"}) {
        int number = 0;
        try {
            multiplayer::parseModemFile(content);
        } catch (const platform::Failure& f) {
            number = f.number;
        }
        EXPECT_EQ(number, platform::inputPastEndOfFile) << content;
    }
}

TEST_F(ModemListTest, EntriesAreHeldInUpperCaseWithCommasAndQuotesAsTheyStand) {
    // Lines are taken whole, not as comma-separated fields. A lone line feed and a missing last
    // line end are accepted too.
    const ModemList list = multiplayer::parseModemFile("zoom, \"fast\"\nat&f1\r\nB\r\nC");
    ASSERT_EQ(list.modemCount(), 2);
    EXPECT_EQ(list.entries[0], (ModemEntry{"ZOOM, \"FAST\"", "AT&F1"}));
    EXPECT_EQ(list.entries[1], (ModemEntry{"B", "C"}));
}

TEST_F(ModemListTest, NineEntriesGiveOnePageTenGiveTwo) {
    EXPECT_EQ(multiplayer::parseModemFile(modemFile(9)).modemPageCount(), 1);
    rig.write("MODEM.DAT", modemFile(10));
    ModemList list = load();
    EXPECT_EQ(list.modemPageCount(), 2);
    multiplayer::drawModemList(ui, list);

    multiplayer::previousModemPage(ui, list);  // page 1 has none before it
    EXPECT_EQ(list.modemPage, 1);
    EXPECT_EQ(rig.text(35, 10, 7), "MODEM 1");

    multiplayer::nextModemPage(ui, list);
    EXPECT_EQ(list.modemPage, 2);
    // The offset is the number of entries before the page: (2 - 1) * 9 = 9.
    EXPECT_EQ(list.modemPageOffset, 9);
    EXPECT_EQ(rig.text(35, 6, 12), "(1) MODEM 10");
    // Row 36 is position 2, hence row - 34. The 73 columns are three for the number and 70 blanks,
    // so text left over from page 1 would be noticed.
    for (int row = 36; row <= 43; ++row) {
        EXPECT_EQ(rig.text(row, 6, 73), "(" + std::to_string(row - 34) + ")" + std::string(70, ' '))
            << row;
    }
    multiplayer::nextModemPage(ui, list);  // the last page stays
    EXPECT_EQ(list.modemPage, 2);
    EXPECT_EQ(rig.text(35, 10, 8), "MODEM 10");

    multiplayer::previousModemPage(ui, list);
    EXPECT_EQ(list.modemPageOffset, 0);
    EXPECT_EQ(rig.text(43, 10, 7), "MODEM 9");
}

TEST_F(ModemListTest, LongValuesAreCutOnScreenOnly) {
    const std::string name(40, 'N'), init(45, 'I');
    rig.write("MODEM.DAT", name + "\r\n" + init + "\r\n");
    const ModemList list = load();
    multiplayer::drawModemList(ui, list);
    // The name is cut at 30 characters, which leaves columns 40 and 41 blank before the init
    // string starts at column 42. Picking still returns the full 40 and 45 characters.
    EXPECT_EQ(rig.text(35, 10, 32), std::string(30, 'N') + "  ");
    EXPECT_EQ(rig.text(35, 42, 36), std::string(35, 'I') + " ");
    EXPECT_EQ(multiplayer::pickModem(list, 1), (ModemEntry{name, init}));
}

TEST_F(ModemListTest, PickingTakesThePositionOfTheShownPage) {
    ModemList list = multiplayer::parseModemFile(modemFile(12));
    EXPECT_EQ(multiplayer::pickModem(list, 5).name, "MODEM 5");
    // Page and offset are set together by hand here, as the page functions would do. Position 3
    // then means entry 9 + 3 = 12, and position 4 lies past the end and gives an empty entry.
    list.modemPage = 2;
    list.modemPageOffset = 9;
    EXPECT_EQ(multiplayer::pickModem(list, 3).name, "MODEM 12");
    EXPECT_EQ(multiplayer::pickModem(list, 4), ModemEntry{});  // blank position
}

TEST_F(ModemListTest, MoreThanTwoHundredEntriesAreHeldBackAndKeptByAnEdit) {
    rig.write("MODEM.DAT", modemFile(205));
    ModemList list = load();
    EXPECT_EQ(list.modemCount(), 200);
    EXPECT_EQ(list.modemPageCount(), 23);
    list.modemPage = 23;
    // 22 full pages hold 198 entries, so page 23 shows entries 199 and 200, and position 3 is
    // blank.
    list.modemPageOffset = 198;
    multiplayer::drawModemList(ui, list);
    EXPECT_EQ(rig.text(36, 10, 9), "MODEM 200");
    EXPECT_EQ(rig.text(37, 6, 10), "(3)       ");

    rig.terminal.keys("new\rat\r");
    // Position 1 on this page is MODEM 199. The rewrite must also carry over entries 201 to 205,
    // which the list in memory does not hold; writing back just the 200 would delete them.
    EXPECT_TRUE(restarts([&] { multiplayer::editModem(ui, list, 1, *rig.files); }));
    const std::string written = rig.read("MODEM.DAT");
    EXPECT_NE(written.find("NEW\r\nAT\r\nMODEM 200\r\n"), std::string::npos);
    EXPECT_NE(written.find("MODEM 205\r\nATZ205\r\n"), std::string::npos);
}

TEST_F(ModemListTest, EditReplacesEveryCopyAndWritesUpperCase) {
    rig.write("MODEM.DAT", "dup\r\nat1\r\nother\r\nat2\r\nDUP\r\nAT1\r\n");
    const ModemList list = load();
    rig.terminal.keys("fresh\rat&f\r");
    // Entries are matched by their content, not their position. Picking the third also replaces
    // the first, which equals it once both are in upper case, and the untouched entry is rewritten
    // in upper case as well.
    EXPECT_TRUE(restarts([&] { multiplayer::editModem(ui, list, 3, *rig.files); }));
    EXPECT_EQ(rig.read("MODEM.DAT"), "FRESH\r\nAT&F\r\nOTHER\r\nAT2\r\nFRESH\r\nAT&F\r\n");
}

TEST_F(ModemListTest, EditMarksTheRowAndAsksAtTheGivenColumns) {
    rig.write("MODEM.DAT", modemFile(2));
    const ModemList list = load();
    // No Enter follows, so the script runs out inside the name prompt and the marked row and typed
    // text stay on the screen.
    rig.terminal.keys("ab");
    restarts([&] { multiplayer::editModem(ui, list, 2, *rig.files); });
    EXPECT_EQ(rig.cell(36, 10).bg, 2);
    EXPECT_EQ(rig.cell(36, 6).bg, 2);
    EXPECT_EQ(rig.cell(35, 10).bg, 1);
    EXPECT_EQ(rig.text(33, 5, 20), "Enter New Modem Name");
    EXPECT_EQ(rig.text(33, 30, 3), "AB\xDB");
}

TEST_F(ModemListTest, EditingABlankPositionRewritesTheSameEntries) {
    rig.write("MODEM.DAT", "a\r\nb\r\n\r\n\r\n");  // the second entry is genuinely empty
    const ModemList list = load();
    // A blank position picks an empty entry, which equals the real empty one in the file. Matching
    // by content alone would turn that one into X and Y.
    rig.terminal.keys("x\ry\r");
    EXPECT_TRUE(restarts([&] { multiplayer::editModem(ui, list, 5, *rig.files); }));
    EXPECT_EQ(rig.read("MODEM.DAT"), "A\r\nB\r\n\r\n\r\n");
}

TEST_F(ModemListTest, AnEmptyAnswerCancelsWithoutWriting) {
    rig.write("MODEM.DAT", "a\r\nb\r\n");
    const ModemList list = load();
    // The lower-case file shows that nothing was written, since an edit would have put it in upper
    // case. The restart comes all the same.
    rig.terminal.keys("\r");
    EXPECT_TRUE(restarts([&] { multiplayer::editModem(ui, list, 1, *rig.files); }));
    rig.terminal.keys("name\r\x1b");  // ESC with nothing typed is the empty answer
    EXPECT_TRUE(restarts([&] { multiplayer::addModem(ui, *rig.files); }));
    EXPECT_EQ(rig.read("MODEM.DAT"), "a\r\nb\r\n");
}

TEST_F(ModemListTest, AddAppendsTheTypedEntryInUpperCase) {
    rig.write("MODEM.DAT", "a\r\nb\r\n");
    rig.terminal.keys("hayes\rat\x1b");  // ESC keeps what was typed
    EXPECT_TRUE(restarts([&] { multiplayer::addModem(ui, *rig.files); }));
    // Adding leaves the existing bytes alone, so the old entry stays in lower case, unlike after
    // an edit.
    EXPECT_EQ(rig.read("MODEM.DAT"), "a\r\nb\r\nHAYES\r\nAT\r\n");
    EXPECT_EQ(rig.text(33, 5, 23), "Enter Modem Init String");

    rig.write("MODEM.DAT", "a\r\nb");  // a hand-edited file without its last line end
    rig.terminal.keys("c\rd\r");
    EXPECT_TRUE(restarts([&] { multiplayer::addModem(ui, *rig.files); }));
    EXPECT_EQ(load().entries.back(), (ModemEntry{"C", "D"}));
    // The new name must start on its own line. Joined to the unfinished one, it would read bC and
    // leave three lines, which do not form whole entries.
    EXPECT_EQ(load().modemCount(), 2);
}

TEST_F(ModemListTest, TypedTextIsLimitedToTheFieldWidths) {
    rig.write("MODEM.DAT", "a\r\nb\r\n");
    rig.terminal.keys(std::string(35, 'n') + "\r" + std::string(45, 'i') + "\r");
    EXPECT_TRUE(restarts([&] { multiplayer::addModem(ui, *rig.files); }));
    const ModemList list = load();
    // Keys beyond 30 for the name and 39 for the init string are dropped, and Enter still ends the
    // field. The stored init string may thus be longer than the 35 characters the list shows.
    EXPECT_EQ(list.entries[1], (ModemEntry{std::string(30, 'N'), std::string(39, 'I')}));
}

}  // namespace
