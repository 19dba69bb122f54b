#include <gtest/gtest.h>

#include "content/pwad_picker.h"
#include "platform/testing/doubles.h"

namespace {

TEST(WadNames, OnlyNamesThatTravelSafelyInACommandLine) {
    for (const char* ok : {"DOOM.WAD", "a.wad", "MY_LEVEL-2.WAD", "DOOMLE~1.WAD", "1.WAD"}) {
        EXPECT_TRUE(content::isSafeWadName(ok)) << ok;
    }
    for (const char* bad :
         {"MY LEVEL.WAD", "A\"B.WAD", "A;RM.WAD", "A&B.WAD",   "A|B.WAD",         "$X.WAD",
          "A`B`.WAD",     "<A.WAD",   "A>.WAD",   "(A).WAD",   "A*.WAD",          "A?.WAD",
          "A'B.WAD",      "A\\B.WAD", "A\tB.WAD", "A\x1b.WAD", "-NOMONSTERS.WAD", ".HIDDEN.WAD",
          "~X.WAD",       "A!B.WAD",  "A#.WAD",   "A{B}.WAD",  "A%B%.WAD",        "A=B.WAD",
          "A,B.WAD",      "\xC4.WAD", ""}) {
        EXPECT_FALSE(content::isSafeWadName(bad)) << bad;
    }
}

TEST(WadList, ListsTheDirectoryInDosOrderAndKeepsMarks) {
    platform::testing::Rig rig;
    for (const char* name :
         {"DOOM.WAD", "b.wad", "A.WAD", "BAD NAME.WAD", "X;Y.WAD", "NOTES.TXT", "AB.WAD"}) {
        rig.write(name, "PWAD");
    }
    content::WadList wads;
    wads.wadMarked[1] = true;
    wads.wadMarked[50] = true;
    wads.wadNames[10] = "STALE.WAD";
    content::listWadFiles(*rig.files, wads);
    ASSERT_EQ(wads.wadCount, 4);
    EXPECT_EQ(wads.wadNames[0], "A.WAD");
    EXPECT_EQ(wads.wadNames[1], "AB.WAD");
    EXPECT_EQ(wads.wadNames[2], "b.wad");
    EXPECT_EQ(wads.wadNames[3], "DOOM.WAD");
    EXPECT_EQ(wads.wadNames[10], "");
    EXPECT_TRUE(wads.wadMarked[1]);
    EXPECT_TRUE(wads.wadMarked[50]);
    EXPECT_FALSE(rig.has("BAREWAD"));
}

TEST(WadList, EmptyDirectoryAndTheNinetyNineLimit) {
    platform::testing::Rig rig;
    content::WadList wads;
    content::listWadFiles(*rig.files, wads);
    EXPECT_EQ(wads.wadCount, 0);

    for (int i = 100; i < 230; ++i) rig.write("F" + std::to_string(i) + ".WAD", "");
    rig.write("F0 X.WAD", "");  // unsafe names take no place in the 99
    content::listWadFiles(*rig.files, wads);
    ASSERT_EQ(wads.wadCount, 99);
    EXPECT_EQ(wads.wadNames[0], "F100.WAD");
    EXPECT_EQ(wads.wadNames[98], "F198.WAD");
}

}  // namespace
