/*
 * Checks the scan that finds which level a PWAD holds by searching its bytes for names from E1M1
 * to E3M9. Fixed cases pin the rules for both the scanner and a reference search, and generated
 * files then compare the two. Last, real files go through a counting file service, to show that
 * the scan asks for its bytes in a single read. The rules rest on 80-byte records and a limit of
 * 5000 records, or 400,000 bytes.
 */
#include "content/pwad_scanner.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/testing/doubles.h"
#include "pwad_test_support.h"

using content::scanPwadLevel;
using Result = std::optional<std::string>;

namespace {

// `size` filler bytes that hold no level name, with `text` written at each offset.
std::string fileWith(std::size_t size,
                     std::vector<std::pair<std::size_t, std::string>> texts = {}) {
    std::string bytes(size, 'x');
    // The text overwrites filler, so the size holds only if it fits: E3M9 at 399,995 ends exactly
    // at 399,999.
    for (const auto& [offset, text] : texts) bytes.replace(offset, text.size(), text);
    return bytes;
}

TEST(PwadScanner, DecidesAsTheRecordByRecordSearch) {
    struct Case {
        const char* what;
        std::string bytes;
        Result want;
    };
    // Names are tried in order, E1M1 first, so E2M4 is number 9 + 4 = 13 and E1M7 beats an E3M1
    // that lies earlier. A name must sit inside one record: offset 76 fills bytes 76 to 79, while
    // 78 runs into the next. Once a file fills 5000 records, a first search without E1M1 gives
    // FULL, whatever other names are there.
    const std::vector<Case> cases{
        {"13th candidate after 12 empty passes", fileWith(50'000, {{30'000, "E2M4"}}), "E2M4"},
        {"candidate order beats file order", fileWith(50'000, {{100, "E3M1"}, {40'000, "E1M7"}}),
         "E1M7"},
        {"a name across records 1 and 2", fileWith(1'000, {{78, "E1M3"}}), std::nullopt},
        {"a name ending on a record's last byte", fileWith(1'000, {{76, "E1M3"}}), "E1M3"},
        {"FULL although E2M1 lies in the first records", fileWith(500'000, {{1'000, "E2M1"}}),
         "FULL"},
        {"E1M1 in record 5000", fileWith(500'000, {{399'996, "E1M1"}}), "E1M1"},
        {"E1M1 in record 5001 only", fileWith(500'000, {{400'000, "E1M1"}}), "FULL"},
        {"case counts", fileWith(2'000, {{10, "e1m1"}, {100, "E1m2"}}), std::nullopt},
        {"no name, short file", fileWith(399'999), std::nullopt},
        {"exactly 400,000 bytes fill record 5000", fileWith(400'000), "FULL"},
        {"name in the short last record", fileWith(399'999, {{399'995, "E3M9"}}), "E3M9"},
        {"empty file", std::string(), std::nullopt},
        {"E0M1, E4M1 and E1M0 are no levels",
         fileWith(500, {{0, "E0M1"}, {80, "E4M1"}, {160, "E1M0"}}), std::nullopt},
        {"a WAD's directory names its map", content::testwad::makeWad({"E2M4"}), "E2M4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scanPwadLevel(c.bytes), c.want) << c.what;
        // The reference has to pass the same table, since the generated files below take its
        // answer as the right one.
        EXPECT_EQ(content::reference::scanBytes(c.bytes), c.want) << c.what << " (reference)";
    }
}

// Random files built to hit the boundaries: names at and around record edges,
// near the 400,000-byte limit, several at once, lower case, and dense filler that
// makes names by chance.
TEST(PwadScanner, MatchesTheReferenceOnGeneratedFiles) {
    // The fixed seed gives the same files on each run with the same standard library, so a failure
    // can be repeated.
    std::mt19937 rng(19941210);
    // Gives 0 to n - 1. n must be at least 1, as 0 - 1 would wrap to the largest size_t.
    auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };
    const std::vector<std::size_t> sizes{0,       3,       4,       79,      80,      81,
                                         160,     161,     4'000,   80 * 77, 50'000,  399'919,
                                         399'920, 399'921, 399'999, 400'000, 400'001, 400'079,
                                         400'080, 480'000, 500'000};
    const std::string dense = "EM123456789em0 E1M";
    int checked = 0;
    for (int round = 0; round < 12; ++round) {
        for (std::size_t size : sizes) {
            // An empty file is the same in each round, so one check is enough.
            if (size == 0 && round > 0) continue;
            std::string bytes(size, '\0');
            // Rounds 2, 5, 8 and 11 use the dense filler. The others use the letters a to t, which
            // form no level name, so their names are the ones planted below.
            const bool noisy = round % 3 == 2;
            for (char& b : bytes)
                b = noisy ? dense[pick(dense.size())] : static_cast<char>('a' + pick(20));
            if (!noisy && size >= 4) {
                const std::size_t names = pick(4);
                for (std::size_t i = 0; i < names; ++i) {
                    std::string name{'E', static_cast<char>('1' + pick(3)), 'M',
                                     static_cast<char>('1' + pick(9))};
                    // About one name in five gets a small e and must not be found.
                    if (pick(5) == 0) name = "e" + name.substr(1);
                    std::size_t offset;
                    switch (pick(4)) {
                        case 0:
                            // Only 76 leaves room for four bytes in the record; 77 to 79 make the
                            // name cross its edge. The last record number may lie past the end,
                            // which the check before the write catches.
                            offset = pick(size / 80 + 1) * 80 + 76 + pick(4);
                            break;  // 76..79 of a record
                        case 1:
                            // Offsets 399,990 to 400,009 fall on both sides of the limit. Smaller
                            // files get the name in their last four bytes; the test for size >= 4
                            // above keeps the subtraction from wrapping.
                            offset = size > 400'000 ? 399'990 + pick(20) : size - 4;
                            break;  // near the limit or end
                        default:
                            offset = pick(size - 3);
                            break;
                    }
                    if (offset + 4 <= size) bytes.replace(offset, 4, name);
                }
            }
            const Result want = content::reference::scanBytes(bytes);
            ASSERT_EQ(scanPwadLevel(bytes), want) << "size " << size << " round " << round;
            // Only the first 400,000 bytes are ever looked at.
            ASSERT_EQ(scanPwadLevel(std::string_view(bytes).substr(0, content::scanByteLimit)),
                      want);
            ++checked;
        }
    }
    // Twenty sizes in 12 rounds and the empty file once make 241 checks, so a loop that skipped
    // many files would show.
    EXPECT_GT(checked, 200);
}

// Counts reads, so the scan is seen to take the file's first bytes once.
struct CountingFiles : platform::DosFiles {
    using DosFiles::DosFiles;
    std::string readPrefix(std::string_view path, std::size_t maxBytes,
                           platform::Links links) const override {
        reads.push_back(maxBytes);
        return DosFiles::readPrefix(path, maxBytes, links);
    }
    // Mutable because readPrefix is const and still has to note each call.
    mutable std::vector<std::size_t> reads;
};

TEST(PwadScanner, ReadsAFileOnceAndAgreesWithTheRecordReads) {
    platform::testing::Rig rig;
    CountingFiles files(rig.env, rig.gameDir);
    struct Case {
        std::string name, bytes;
    };
    const std::vector<Case> cases{
        {"E2M4.WAD", content::testwad::makeWad({"E2M4"})},
        {"TWO.WAD", content::testwad::makeWad({"E3M2", "E1M8"})},
        {"none.wad", fileWith(3'000)},
        {"EDGE.WAD", fileWith(80 * 40, {{80 * 40 - 4, "E1M5"}})},
        {"BIG1.WAD", fileWith(400'000, {{399'000, "E2M2"}})},
        {"BIG2.WAD", fileWith(400'001, {{399'996, "E1M1"}})},
        {"SHORT.WAD", fileWith(399'999, {{399'000, "E2M2"}})},
    };
    for (const Case& c : cases) {
        rig.write(c.name, c.bytes);
        files.reads.clear();
        EXPECT_EQ(scanPwadLevel(files, c.name),
                  content::reference::scanFile((rig.gameDir / c.name).string()))
            << c.name;
        // One element means one read, and its value shows that no more than the limit was asked
        // for, even for the 400,001-byte file.
        EXPECT_EQ(files.reads, std::vector<std::size_t>{content::scanByteLimit}) << c.name;
    }
    // E1M8 wins although E3M2 was given first. BIG1 and SHORT both hold E2M2 at 399,000, but BIG1
    // fills record 5000 and SHORT is one byte too small.
    EXPECT_EQ(scanPwadLevel(files, "TWO.WAD"), "E1M8");
    EXPECT_EQ(scanPwadLevel(files, "BIG1.WAD"), "FULL");
    EXPECT_EQ(scanPwadLevel(files, "SHORT.WAD"), "E2M2");
}

}  // namespace
