// Directory listings read once and kept: the DOS order of the few names a
// screen shows, one read per directory for a screen, and a kept listing read
// again whenever the directory has changed since.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/fragdeck.h"
#include "app/startup.h"
#include "platform/dos_files.h"
#include "platform/testing/doubles.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

// The whole listing sorted as DOS sorts it: by name in upper case, then as it stands.
Names sortedAsDos(Names names, std::size_t extensionLength) {
    const auto key = [&](const std::string& n) {
        return platform::upperCase(std::string_view(n).substr(0, n.size() - extensionLength));
    };
    std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        return key(a) != key(b) ? key(a) < key(b) : a < b;
    });
    return names;
}

TEST(DosListingOrder, TheFirstFewChosenAreThoseAWholeSortPutsFirst) {
    platform::testing::Rig rig;
    // Names alike but for case, prefixes of each other, and letters on both
    // sides of the underscore, which upper-casing moves.
    std::mt19937 random(21);
    const std::string letters = "aAbB_z0~-";
    std::set<std::string> written;
    while (written.size() < 300) {
        std::string stem(1 + random() % 4, ' ');
        for (char& c : stem) c = letters[random() % letters.size()];
        const char* extension[] = {".WAD", ".wad", ".Wad"};
        written.insert(stem + extension[random() % 3]);
    }
    for (const std::string& name : written) rig.write(name, "");
    // Not listed: other extensions, a directory, a dangling link; a link to a file is.
    rig.write("NOTE.WADX", "");
    rig.write("DEMO.LMP", "");
    fs::create_directory(rig.gameDir / "DIR.WAD");
    fs::create_symlink(rig.root / "gone", rig.gameDir / "GONE.WAD");
    fs::create_symlink(rig.gameDir / "NOTE.WADX", rig.gameDir / "LINKED.WAD");
    written.insert("LINKED.WAD");

    const Names all = sortedAsDos(Names(written.begin(), written.end()), 4);
    EXPECT_EQ(rig.files->list(".WAD"), all);

    const auto accept = [](std::string_view name) { return name.find('0') == std::string::npos; };
    Names accepted;
    std::copy_if(all.begin(), all.end(), std::back_inserter(accepted),
                 [&](const std::string& n) { return accept(n); });
    for (const std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{99}, all.size()}) {
        SCOPED_TRACE(limit);
        const platform::FileSelection chosen = rig.files->listFirst(".wad", limit, accept);
        EXPECT_EQ(chosen.names,
                  Names(accepted.begin(),
                        accepted.begin() + static_cast<long>(std::min(limit, accepted.size()))));
        EXPECT_EQ(chosen.refused, static_cast<int>(all.size() - accepted.size()));
    }
}

std::string settingsLine(std::string_view commonDirectory) {
    return "\"" + std::string(commonDirectory) +
           "\",\"AT&K0\",\"ATZH0\",\"COM2:\",\"ATDT5551234\",\"BENCH MODEM\"\r\n";
}

TEST(DirectoryReads, AStartReadsEachDirectoryOnce) {
    // The lookups of a start that need a listing: the movies, the temporaries
    // of killed saves, and the hand-over file in any case.
    struct Case {
        const char* commonDirectory;
        std::size_t reads;
    };
    for (const Case& c : {Case{"C:\\", 1}, Case{"F:\\", 2}}) {
        SCOPED_TRACE(c.commonDirectory);
        platform::testing::Rig rig;
        rig.mapDrive('F');
        rig.write("FRAGDECK.DAT", settingsLine(c.commonDirectory));
        rig.write("MODEM.DAT", "BENCH MODEM\r\nAT&K0\r\n");
        for (const char* name : {"B.LMP", "a.lmp", "DOOM2.WAD", "x.wad"}) rig.write(name, "");
        app::RunState state(*rig.services, app::tributeNames());
        app::startUp(state);
        EXPECT_EQ(rig.files->directoryReads(), c.reads);
        EXPECT_EQ(state.session.movies.movieNames, (Names{"a", "B"}));
    }
}

TEST(DirectoryReads, APassReadsOnceAndSeesWhatItWritesItself) {
    platform::testing::Rig rig;
    rig.write("A.WAD", "");
    {
        const platform::DosFiles::Pass pass(*rig.files);
        EXPECT_FALSE(rig.files->exists("QUICKNET.DAT"));
        EXPECT_EQ(rig.files->list(".WAD"), Names{"A.WAD"});
        EXPECT_EQ(rig.files->directoryReads(), 1u);
        rig.files->replaceText("b.wad", "PWAD");
        EXPECT_EQ(rig.files->list(".WAD"), (Names{"A.WAD", "b.wad"}));
        EXPECT_EQ(rig.files->directoryReads(), 2u);
    }
    // The directory changed a moment ago, and no pass holds the listing now: a
    // change within the same tick would leave its stamp as it was.
    rig.files->list(".WAD");
    rig.files->list(".WAD");
    EXPECT_EQ(rig.files->directoryReads(), 4u);
}

TEST(DirectoryReads, AListingOfADirectoryLeftAloneIsKeptUntilItChanges) {
    platform::testing::Rig rig;
    const fs::path share = rig.mapDrive('F');
    rig.write("a.wad", "");
    const fs::path victim = rig.root / "victim.txt";
    std::ofstream(victim) << "private";
    fs::create_symlink(victim, share / "quicknet.dat");  // planted by another player
    // Long enough for the stamps of any local file system's clock to tell a change.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));

    EXPECT_EQ(rig.files->list(".WAD"), Names{"a.wad"});
    EXPECT_EQ(rig.files->search("F:\\QUICKNET.DAT"), platform::EntryKind::otherKind);
    EXPECT_EQ(rig.files->directoryReads(), 2u);
    // Screens later, as often as the waiting screen searches.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rig.files->list(".WAD"), Names{"a.wad"});
        EXPECT_EQ(rig.files->search("F:\\QUICKNET.DAT"), platform::EntryKind::otherKind);
        EXPECT_FALSE(rig.files->exists("PWADFILE.NDX"));
    }
    EXPECT_EQ(rig.files->directoryReads(), 2u);

    // The player adds a file and removes one; the other player swaps the link for a packet.
    rig.write("B.WAD", "");
    EXPECT_EQ(rig.files->list(".WAD"), (Names{"a.wad", "B.WAD"}));
    fs::remove(rig.gameDir / "a.wad");
    EXPECT_EQ(rig.files->list(".WAD"), Names{"B.WAD"});
    fs::remove(share / "quicknet.dat");
    EXPECT_EQ(rig.files->search("F:\\QUICKNET.DAT"), platform::EntryKind::none);
    std::ofstream(share / "quicknet.dat") << "packet";
    EXPECT_EQ(rig.files->search("F:\\QUICKNET.DAT"), platform::EntryKind::file);
    EXPECT_EQ(rig.files->readPrefix("F:\\QUICKNET.DAT", 100), "packet");
}

}  // namespace
