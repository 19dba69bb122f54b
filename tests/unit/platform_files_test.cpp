// The real file operations against what a hostile player can plant in a shared
// directory: symlinks, directories and pipes at the names we write, and the
// temporary files a killed save leaves behind.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/dos_files.h"
#include "platform/failure.h"
#include "platform/testing/doubles.h"

namespace fs = std::filesystem;

namespace {

using platform::testing::failureOf;

std::string contentOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& p, std::string_view content) {
    std::ofstream(p, std::ios::binary) << content;
}

// A game directory, a common directory on drive F: and, outside both, a file of
// the victim's that the planted symlinks point at.
struct PlantedFiles : ::testing::Test {
    platform::testing::Rig rig;
    fs::path common = rig.mapDrive('F');
    fs::path victim = rig.root / "victim.txt";
    PlantedFiles() { writeFile(victim, "private\n"); }

    std::vector<std::string> entries(const fs::path& dir) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

enum class Planted { symlinkToVictim, danglingSymlink, directory, pipe };

void plant(Planted what, const fs::path& at, const fs::path& victim) {
    switch (what) {
        case Planted::symlinkToVictim:
            fs::create_symlink(victim, at);
            break;
        case Planted::danglingSymlink:
            fs::create_symlink(victim.parent_path() / "made-by-us.txt", at);
            break;
        case Planted::directory:
            fs::create_directory(at);
            break;
        case Planted::pipe:
            ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0);
            break;
    }
}

TEST_F(PlantedFiles, NothingIsWrittenOrReadThroughWhatStandsAtTheName) {
    // What each operation does with the thing planted at the name: a failure
    // number, or 0 for a success that touched nothing but the name itself. An
    // append is skipped whatever stands there (the session log is a record, not
    // a gate).
    struct Case {
        Planted planted;
        int replace, prefix;
    };
    const Case cases[] = {
        // rename puts a regular file in place of the symlink itself
        {Planted::symlinkToVictim, 0, 53},
        {Planted::danglingSymlink, 0, 53},
        {Planted::directory, 75, 53},
        {Planted::pipe, 75, 53},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const std::string name = "F" + std::to_string(n++) + ".DAT";
        const std::string dos = "F:\\" + name;
        plant(c.planted, common / name, victim);
        bool appended = true;
        EXPECT_EQ(failureOf([&] { appended = rig.files->appendText(dos, "log\r\n"); }), 0);
        EXPECT_FALSE(appended);
        EXPECT_EQ(failureOf([&] { rig.files->readPrefix(dos, 100); }), c.prefix);
        EXPECT_EQ(failureOf([&] { rig.files->replaceText(dos, "new\r\n"); }), c.replace);
        if (c.replace == 0) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(common / name)));
            EXPECT_EQ(contentOf(common / name), "new\r\n");
        }
        EXPECT_EQ(contentOf(victim), "private\n");
        EXPECT_FALSE(fs::exists(rig.root / "made-by-us.txt"));
    }
    // No temporary file stays behind, whatever failed.
    for (const auto& name : entries(common)) EXPECT_FALSE(platform::isTemporaryFileName(name));
}

TEST_F(PlantedFiles, SymlinksAtOldPredictableTemporaryNamesAreNotFollowed) {
    // The names a whole-file write of this process once used for its temporary file.
    for (const std::string& name :
         {".~FRAGDECK.DAT." + std::to_string(::getpid()), std::string(".~FRAGDECK.DAT.tmp"),
          std::string(".~FRAGDECK.DAT")}) {
        fs::create_symlink(victim, common / name);
    }
    rig.files->replaceText("F:\\FRAGDECK.DAT", "settings\r\n");
    EXPECT_EQ(contentOf(victim), "private\n");
    EXPECT_EQ(contentOf(common / "FRAGDECK.DAT"), "settings\r\n");
    EXPECT_EQ(entries(common).size(), 4u) << "the planted links and the file, nothing more";
}

TEST_F(PlantedFiles, ReadsAreBoundedAndFollowLinksOnlyWhenAsked) {
    writeFile(rig.gameDir / "REAL.WAD", "PWAD0123456789");
    fs::create_symlink(rig.gameDir / "REAL.WAD", rig.gameDir / "LINKED.WAD");
    EXPECT_EQ(rig.files->readPrefix("REAL.WAD", 4), "PWAD");
    EXPECT_EQ(rig.files->readPrefix("LINKED.WAD", 6, platform::Links::follow), "PWAD01");
    EXPECT_EQ(failureOf([&] { rig.files->readPrefix("LINKED.WAD", 6); }), 53);
    // The settings files are the player's: a link to them is read, a pipe is not waited on.
    EXPECT_EQ(rig.files->readText("LINKED.WAD"), "PWAD0123456789");
    ASSERT_EQ(::mkfifo((rig.gameDir / "FRAGDECK.DAT").c_str(), 0666), 0);
    EXPECT_EQ(failureOf([&] { rig.files->readText("FRAGDECK.DAT"); }), 53);
}

TEST_F(PlantedFiles, AnAppendIsOneWholeRecord) {
    const std::string record(100000, 'x');
    EXPECT_TRUE(rig.files->appendText("F:\\DOOM.LOG", "first\r\n"));
    EXPECT_TRUE(rig.files->appendText("F:\\DOOM.LOG", record));
    EXPECT_EQ(contentOf(common / "DOOM.LOG"), "first\r\n" + record);
}

TEST_F(PlantedFiles, NoLinkBelowTheDrivesRootIsFollowed) {
    // DOOM on the share, and NET\\GAMES in it, are links another player planted.
    const fs::path elsewhere = rig.temporary.make("elsewhere");
    writeFile(elsewhere / "QUICKNET.DAT", "theirs");
    fs::create_directory_symlink(elsewhere, common / "DOOM");
    fs::create_directories(common / "NET");
    fs::create_directory_symlink(elsewhere, common / "NET" / "GAMES");
    // A host path starts at "/", below which nothing is followed either.
    for (const std::string& dir : std::vector<std::string>{
             "F:\\DOOM\\", "F:\\doom\\", "F:\\NET\\GAMES\\", common.string() + "/NET/GAMES/"}) {
        SCOPED_TRACE(dir);
        const std::string file = dir + "QUICKNET.DAT";
        const std::function<void()> operations[] = {
            [&] { rig.files->isDirectory(dir); },
            [&] { rig.files->resolve(file); },
            [&] { rig.files->exists(file); },
            [&] { rig.files->search(file); },
            [&] { rig.files->readPrefix(file, 100, platform::Links::follow); },
            [&] { rig.files->replaceText(file, "ours"); },
            [&] { (void)rig.files->appendText(dir + "DOOM.LOG", "ours"); },
            [&] { rig.files->remove(file); },
        };
        // Such a directory is not available, as an unmapped drive is not.
        for (const auto& operation : operations) EXPECT_EQ(failureOf(operation), 68);
        EXPECT_FALSE(rig.files->isFound(file));
        rig.files->removeStaleTemporaries(dir);
    }
    EXPECT_EQ(entries(elsewhere), std::vector<std::string>{"QUICKNET.DAT"});
    EXPECT_EQ(contentOf(elsewhere / "QUICKNET.DAT"), "theirs");

    // The drive's own mapping is the player's choice and may be a link.
    fs::create_directory_symlink(elsewhere, rig.root / "mine");
    rig.env.vars["FRAGDECK_DRIVE_G"] = (rig.root / "mine").string();
    EXPECT_TRUE(rig.files->isDirectory("G:\\"));
    EXPECT_EQ(rig.files->readText("G:\\quicknet.dat"), "theirs");
}

TEST_F(PlantedFiles, StaleTemporariesOfOursAreRemovedAndNothingElse) {
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(2);
    const auto make = [&](const fs::path& p, bool aged) {
        writeFile(p, "x");
        if (aged) fs::last_write_time(p, old);
    };
    // The current directory: every temporary of ours goes, however new.
    make(rig.gameDir / ".~FRAGDECK.DAT.a1B2c3", false);
    make(rig.gameDir / ".~MODEM.DAT.ZZZZZZ", true);
    make(rig.gameDir / "FRAGDECK.DAT", true);
    make(rig.gameDir / ".~FRAGDECK.DAT.a1B2c", true);   // not our naming
    make(rig.gameDir / ".~FRAGDECK.DAT.a1B2c!", true);  // not our naming
    make(rig.gameDir / "~FRAGDECK.DAT.a1B2c3", true);   // not our naming
    fs::create_symlink(victim, rig.gameDir / ".~DOOM.LOG.AAAAAA");
    fs::create_directory(rig.gameDir / ".~SAVES.DAT.BBBBBB");
    // The common directory: another machine may be saving right now.
    make(common / ".~QUICKNET.DAT.Fresh1", false);
    make(common / ".~QUICKNET.DAT.Stale1", true);
    make(common / "QUICKNET.DAT", true);
    fs::create_symlink(victim, common / ".~DOOM.LOG.CCCCCC");
    fs::last_write_time(victim, old);

    rig.files->removeStaleTemporaries("F:\\");

    using V = std::vector<std::string>;
    EXPECT_EQ(entries(rig.gameDir),
              (V{".~DOOM.LOG.AAAAAA", ".~FRAGDECK.DAT.a1B2c", ".~FRAGDECK.DAT.a1B2c!",
                 ".~SAVES.DAT.BBBBBB", "FRAGDECK.DAT", "~FRAGDECK.DAT.a1B2c3"}));
    EXPECT_EQ(entries(common), (V{".~DOOM.LOG.CCCCCC", ".~QUICKNET.DAT.Fresh1", "QUICKNET.DAT"}));
    EXPECT_EQ(contentOf(victim), "private\n");
}

TEST_F(PlantedFiles, TheGameDirectoryAsCommonDirectoryKeepsFreshTemporaries) {
    // "C:\" is the game directory itself, where other machines may save too.
    writeFile(rig.gameDir / ".~QUICKNET.DAT.Fresh1", "x");
    rig.files->removeStaleTemporaries("C:\\");
    EXPECT_TRUE(fs::exists(rig.gameDir / ".~QUICKNET.DAT.Fresh1"));
    // An unusable common directory still lets the current one be cleaned.
    rig.files->removeStaleTemporaries("G:\\");
    EXPECT_FALSE(fs::exists(rig.gameDir / ".~QUICKNET.DAT.Fresh1"));
}

fs::path failedTestDirectory;

void failWithATemporaryDirectory() {
    platform::testing::Rig rig;
    failedTestDirectory = rig.root;
    ASSERT_TRUE(false) << "a test that fails";
}

TEST(TemporaryDirectory, GoesHoweverTheTestEnds) {
    EXPECT_FATAL_FAILURE(failWithATemporaryDirectory(), "a test that fails");
    ASSERT_FALSE(failedTestDirectory.empty());
    EXPECT_FALSE(fs::exists(failedTestDirectory));

    // A fixture whose construction fails after its directory was made.
    struct Fixture {
        platform::testing::TemporaryDirectory dir;
        explicit Fixture(fs::path& seen) {
            seen = dir.make("game");
            throw std::runtime_error("set-up failed");
        }
    };
    fs::path seen;
    EXPECT_THROW(Fixture{seen}, std::runtime_error);
    ASSERT_FALSE(seen.empty());
    EXPECT_FALSE(fs::exists(seen.parent_path()));
}

}  // namespace
