/*
 * Checks which WAD names are accepted, how the directory becomes the picker's list, and how marks
 * on that list turn into a -FILE command. The list keeps names and marks in parallel slots, so a
 * relisting has to move each mark along with its name. The tests change real files in a rig
 * between listings to see that.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "content/pwad_picker.h"
#include "platform/testing/doubles.h"
#include "session/launch_commands.h"

namespace {

TEST(WadNames, OnlyNamesThatTravelSafelyInACommandLine) {
    for (const char* ok : {"DOOM.WAD", "a.wad", "MY_LEVEL-2.WAD", "DOOMLE~1.WAD", "1.WAD"}) {
        EXPECT_TRUE(content::isSafeWadName(ok)) << ok;
    }
    // A name is refused for blanks, quotes, shell characters, control characters and bytes beyond
    // ASCII. The first character is held to more: a leading dash would read as a switch, and a
    // tilde is fine in DOOMLE~1.WAD but not in ~X.WAD.
    for (const char* bad :
         {"MY LEVEL.WAD", "A\"B.WAD", "A;RM.WAD", "A&B.WAD",   "A|B.WAD",         "$X.WAD",
          "A`B`.WAD",     "<A.WAD",   "A>.WAD",   "(A).WAD",   "A*.WAD",          "A?.WAD",
          "A'B.WAD",      "A\\B.WAD", "A\tB.WAD", "A\x1b.WAD", "-NOMONSTERS.WAD", ".HIDDEN.WAD",
          "~X.WAD",       "A!B.WAD",  "A#.WAD",   "A{B}.WAD",  "A%B%.WAD",        "A=B.WAD",
          "A,B.WAD",      "\xC4.WAD", ""}) {
        EXPECT_FALSE(content::isSafeWadName(bad)) << bad;
    }
}

TEST(WadList, ListsTheDirectoryInDosOrder) {
    platform::testing::Rig rig;
    for (const char* name :
         {"DOOM.WAD", "b.wad", "A.WAD", "BAD NAME.WAD", "X;Y.WAD", "NOTES.TXT", "AB.WAD"}) {
        rig.write(name, "PWAD");
    }
    content::WadList wads;
    // An old name beyond the new count shows whether listing clears the unused slots as well.
    wads.wadNames[10] = "STALE.WAD";
    // The two are BAD NAME.WAD and X;Y.WAD. NOTES.TXT is no WAD and is not counted as left out.
    EXPECT_EQ(content::listWadFiles(*rig.files, wads), 2);  // counted, for the picker to say so
    ASSERT_EQ(wads.wadCount, 4);
    EXPECT_EQ(wads.wadNames[0], "A.WAD");
    EXPECT_EQ(wads.wadNames[1], "AB.WAD");
    // Case is ignored in the order: by byte value, b.wad would come after DOOM.WAD.
    EXPECT_EQ(wads.wadNames[2], "b.wad");
    EXPECT_EQ(wads.wadNames[3], "DOOM.WAD");
    EXPECT_EQ(wads.wadNames[10], "");
    EXPECT_FALSE(rig.has("BAREWAD"));
}

TEST(WadList, MarksStayWithTheirFilesAndGoWithThem) {
    // Marks on B.WAD and D.WAD; then AA.WAD arrives before them and D.WAD is deleted.
    platform::testing::Rig rig;
    for (const char* name : {"A.WAD", "B.WAD", "D.WAD"}) rig.write(name, "PWAD");
    content::WadList wads;
    content::listWadFiles(*rig.files, wads);
    // The listing is sorted, so slots 1 and 2 are B.WAD and D.WAD. After the changes below the
    // order is A, AA, B: the mark on B.WAD has to move from slot 1 to 2, and slot 1 must not pass
    // its old mark to AA.WAD.
    wads.wadMarked[1] = wads.wadMarked[2] = true;
    rig.write("AA.WAD", "PWAD");
    std::filesystem::remove(rig.gameDir / "D.WAD");

    struct Case {
        const char* when;
        // A plain function pointer serves both ways of relisting; the lambda drops the count that
        // listWadFiles returns.
        void (*relist)(const platform::DosFiles&, content::WadList&);
    };
    for (const Case& c :
         {Case{"the picker reopens",
               [](const platform::DosFiles&f, content::WadList&w) { content::listWadFiles(f, w); }},
          Case{"the command is built", content::dropMarksOfGoneFiles}}) {
        SCOPED_TRACE(c.when);
        // Each case works on its own copy, so the second also starts from the outdated list.
        content::WadList w = wads;
        c.relist(*rig.files, w);
        ASSERT_EQ(w.wadCount, 3);
        EXPECT_EQ(w.wadNames[2], "B.WAD");
        EXPECT_EQ(session::appendPwadFiles("DOOM", w), "DOOM -FILE B.WAD");
        EXPECT_FALSE(w.wadMarked[3]);  // nothing stands at D.WAD's old position
    }

    // Before the picker has been opened nothing is listed, so nothing is marked.
    content::WadList unopened;
    content::dropMarksOfGoneFiles(*rig.files, unopened);
    EXPECT_EQ(unopened.wadCount, 0);
}

TEST(WadList, EmptyDirectoryAndTheNinetyNineLimit) {
    platform::testing::Rig rig;
    content::WadList wads;
    content::listWadFiles(*rig.files, wads);
    EXPECT_EQ(wads.wadCount, 0);

    for (int i = 100; i < 230; ++i) rig.write("F" + std::to_string(i) + ".WAD", "");
    rig.write("F0 X.WAD", "");  // unsafe names take no place in the 99
    // Of 130 safe files, F100 to F229, 31 do not fit. The result counts the unsafe name alone, not
    // those.
    EXPECT_EQ(content::listWadFiles(*rig.files, wads), 1);
    ASSERT_EQ(wads.wadCount, 99);
    EXPECT_EQ(wads.wadNames[0], "F100.WAD");
    EXPECT_EQ(wads.wadNames[98], "F198.WAD");
}

}  // namespace
