/*
 * Checks the PWAD index, a text file of quoted, comma-separated records that each hold a file
 * name, a level and a description. Parsing and lookup are tried on text and entries in memory,
 * then appending and loading go through the rig's game directory. Records are added at the end and
 * a lookup returns the first match, so the order in the file decides which of several entries for
 * one WAD is seen.
 */
#include "content/pwad_index.h"

#include <gtest/gtest.h>

#include "platform/testing/doubles.h"

using content::PwadIndex;
using content::PwadIndexEntry;

namespace {

// Joins the three fields with bars, so that whole lists can be compared and an empty description
// still shows as a trailing bar.
std::vector<std::string> names(const PwadIndex& index) {
    std::vector<std::string> out;
    for (const auto& e : index) out.push_back(e.fileName + "|" + e.level + "|" + e.description);
    return out;
}

TEST(PwadIndex, ReadsCompleteRecordsWithListInputRules) {
    struct Case {
        const char* what;
        std::string content;
        std::vector<std::string> want;
    };
    // A record counts only when all three fields are there, so a short last one is dropped, while
    // an empty third field after its comma is kept. Blanks around unquoted fields go, and so does
    // text between a closing quote and the next separator: "D"junk gives D.
    const std::vector<Case> cases{
        {"empty file", "", {}},
        {"blank lines only", "\r\n\r\n", {}},
        {"commas inside quotes",
         "\"A.WAD\",\"E1M1\",\"BIG, DARK, FAST\"\r\n",
         {"A.WAD|E1M1|BIG, DARK, FAST"}},
        {"short last record",
         "\"A.WAD\",\"E1M1\",\"ONE\"\r\n\"B.WAD\",\"E2M2\"\r\n",
         {"A.WAD|E1M1|ONE"}},
        {"last record of one field", "\"A.WAD\",\"E1M1\",\"ONE\"\r\n\"B.WAD\"", {"A.WAD|E1M1|ONE"}},
        {"empty description, bare LF",
         "\"A.WAD\",\"FULL\",\"\"\n\"B.WAD\",\"E3M9\",\"X\"\n",
         {"A.WAD|FULL|", "B.WAD|E3M9|X"}},
        {"a line end right after the last comma",
         "A.WAD,E1M1,\r\nB.WAD,E1M2,TWO\r\nC.WAD,E1M3,\r\n",
         {"A.WAD|E1M1|", "B.WAD|E1M2|TWO", "C.WAD|E1M3|"}},
        {"unquoted fields and text after a quote",
         "  A.WAD , E1M2,\"D\"junk\r\n",
         {"A.WAD|E1M2|D"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(content::parsePwadIndex(c.content)), c.want) << c.what;
}

TEST(PwadIndex, KeepsNinetyNineRecords) {
    std::string content;
    for (int i = 1; i <= 120; ++i)
        content += "\"F" + std::to_string(i) + ".WAD\",\"E1M1\",\"\"\r\n";
    const PwadIndex index = content::parsePwadIndex(content);
    ASSERT_EQ(index.size(), 99u);
    // Of the 120 records the first 99 stay and the later ones are dropped; F120 at the end would
    // mean the reverse.
    EXPECT_EQ(index.back().fileName, "F99.WAD");
}

TEST(PwadIndex, FindsTheFirstExactMatch) {
    const PwadIndex index{{"mylevel.wad", "E1M1", "LOWER"},
                          {"MYLEVEL.WAD", "E1M2", "OLDER"},
                          {"MYLEVEL.WAD", "E1M3", "NEWER"}};
    // The null check has to stop the test, since the next lines read through the returned pointer.
    ASSERT_NE(content::findPwadIndexEntry(index, "MYLEVEL.WAD"), nullptr);
    EXPECT_EQ(content::findPwadIndexEntry(index, "MYLEVEL.WAD")->description, "OLDER");
    EXPECT_EQ(content::findPwadIndexEntry(index, "mylevel.wad")->description, "LOWER");
    EXPECT_EQ(content::findPwadIndexEntry(index, "MyLevel.wad"), nullptr);
    EXPECT_EQ(content::findPwadIndexEntry(index, "MYLEVEL"), nullptr);
}

TEST(PwadIndex, AppendsRecordsAndReadsThemBack) {
    platform::testing::Rig rig;
    EXPECT_TRUE(content::loadPwadIndex(*rig.files).empty());  // missing file: empty, no failure
    EXPECT_FALSE(rig.has("PWADFILE.NDX"));

    content::appendPwadIndexEntry(*rig.files, {"A.WAD", "E2M4", "TWO, FOUR"});
    // A quote inside the field would end it early on reading. The writer leaves out quotes and
    // line ends, so SAY "HI", a line break and NOW are stored as SAY HINOW.
    content::appendPwadIndexEntry(*rig.files, {"B.WAD", "FULL", "SAY \"HI\"\r\nNOW"});
    // The same file and level come a second time: the record is appended and the earlier one stays
    // as it was.
    content::appendPwadIndexEntry(*rig.files, {"A.WAD", "E2M4", ""});
    EXPECT_EQ(rig.read("PWADFILE.NDX"),
              "\"A.WAD\",\"E2M4\",\"TWO, FOUR\"\r\n"
              "\"B.WAD\",\"FULL\",\"SAY HINOW\"\r\n"
              "\"A.WAD\",\"E2M4\",\"\"\r\n");
    EXPECT_EQ(
        names(content::loadPwadIndex(*rig.files)),
        (std::vector<std::string>{"A.WAD|E2M4|TWO, FOUR", "B.WAD|FULL|SAY HINOW", "A.WAD|E2M4|"}));
}

TEST(PwadIndex, FindsTheIndexFileInAnyCase) {
    platform::testing::Rig rig;
    rig.write("pwadfile.ndx", "\"A.WAD\",\"E1M1\",\"X\"\r\n");
    EXPECT_EQ(content::loadPwadIndex(*rig.files).size(), 1u);
}

}  // namespace
