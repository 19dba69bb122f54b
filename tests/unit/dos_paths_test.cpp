// DOS paths from the settings, however odd, resolve only as the path layer
// says: `..` as written, host paths as host paths, DOS device names as plain
// names, and names no DOS name may hold, or too long for the host, as failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "platform/dos_files.h"
#include "platform/failure.h"
#include "platform/testing/doubles.h"

namespace fs = std::filesystem;

namespace {

using platform::testing::failureOf;

TEST(DosPaths, HostileSettingsResolveAsThePathLayerSays) {
    platform::testing::Rig rig;
    const fs::path f = rig.mapDrive('F');
    const fs::path game = rig.gameDir;
    const std::string longName(300, 'A');
    struct Case {
        std::string dosPath;
        std::variant<fs::path, int> expected;  // the host path, or the failure number
    };
    const std::vector<Case> cases{
        // `..` is kept as written: a mapped drive's directory is no jail, as the
        // player who types the setting may name any directory of this machine.
        {"..\\..\\ETC\\PASSWD", game / ".." / ".." / "ETC" / "PASSWD"},
        {"F:\\..\\SECRET.DAT", f / ".." / "SECRET.DAT"},
        {"\\..\\X", game / ".." / "X"},
        {"/etc/passwd", fs::path("/etc/passwd")},
        {"//etc//passwd", fs::path("/etc/passwd")},
        // DOS devices are plain names on this host.
        {"NUL", game / "NUL"},
        {"C:\\CON", game / "CON"},
        {"COM1:", 64},
        {"LPT1", game / "LPT1"},
        {"C:", game},
        {longName, game / longName},
        {"Q:\\QUICKNET.DAT", 68},
        {"1:\\X", 64},
        {"C:\\A:B", 64},
        {"A\x1b]2;PWNED\x07.DAT", 64},
        {"A\nB.DAT", 64},
        {"A\x7f.DAT", 64},
        {"$(touch PWNED)", 64},
        {"A;B", 64},
        {"A B", 64},
        {"\"QUOTED\"", 64},
        {"A|B", 64},
        {"A*", 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.dosPath));
        if (const auto* path = std::get_if<fs::path>(&c.expected)) {
            EXPECT_EQ(fs::path(rig.files->resolve(c.dosPath)), *path);
        } else {
            EXPECT_EQ(failureOf([&] { rig.files->resolve(c.dosPath); }), std::get<int>(c.expected));
        }
    }
}

TEST(DosPaths, DevicesAndOverlongNamesAreNeverReadOrWrittenAsFiles) {
    platform::testing::Rig rig;
    const std::string overlong(300, 'A');
    // Failure numbers; for the append 0 is a skipped append, which writes nothing.
    struct Case {
        std::string dosPath;
        int read, replace, append;
    };
    const std::vector<Case> cases{
        {"/dev/zero", 53, 75, 0}, {"/dev/null", 53, 75, 0},      {"/tmp", 53, 75, 0},
        {overlong, 64, 64, 64},   {"NOSUCH\\X.DAT", 76, 76, 76},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dosPath.substr(0, 20));
        EXPECT_EQ(failureOf([&] { rig.files->readText(c.dosPath); }), c.read);
        EXPECT_EQ(failureOf([&] { rig.files->replaceText(c.dosPath, "x"); }), c.replace);
        EXPECT_EQ(failureOf([&] { EXPECT_FALSE(rig.files->appendText(c.dosPath, "x")); }),
                  c.append);
        EXPECT_FALSE(rig.files->isFound(c.dosPath));
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(rig.gameDir), {}), 0);
}

}  // namespace
