// The adapters' pure parts: DOS switches to engine switches, the network ports and
// election messages, the adapter settings and the IWAD choice.
#include <gtest/gtest.h>

#include <map>

#include "game_adapters/dos_switches.h"
#include "game_adapters/engine_setup.h"
#include "game_adapters/net_election.h"
#include "platform/processes.h"

namespace {

using adapters::MapNumbering;

// A game directory holding these files, found case-insensitively as on disk.
adapters::GameFiles filesOf(std::vector<std::string> names) {
    // The names are captured by value, so the returned object stays usable after the argument is
    // gone. A match hands back the spelling from the list, not the one asked for, and the first
    // wins if two names differ only in case.
    return {[names](std::string_view wanted) -> std::optional<std::string> {
        for (const auto& n : names) {
            // The size test must come first: std::equal reads as many characters of `wanted` as
            // `n` has, so a shorter `wanted` would be read past its end and a longer one would
            // match on its beginning alone.
            if (n.size() == wanted.size() &&
                std::equal(n.begin(), n.end(), wanted.begin(), [](char a, char b) {
                    // The casts matter because std::tolower is undefined for a negative char,
                    // which a byte above 127 can be.
                    return std::tolower(static_cast<unsigned char>(a)) ==
                           std::tolower(static_cast<unsigned char>(b));
                }))
                return n;
        }
        return std::nullopt;
    }};
}

// Runs a whole DOS command line through splitting, parsing and translation, then joins the
// engine's arguments with single spaces so that a test can compare one string. An argument that
// itself holds a space looks like two in the result.
std::string engineLine(std::string_view dosLine, MapNumbering numbering = MapNumbering::episodes,
                       std::vector<std::string> files = {}) {
    const auto words = platform::splitCommandLine(dosLine);
    // The first word is the DOS program's name and is dropped, so `dosLine` needs at least one
    // word; an empty one would step past the end of `words`.
    const auto args =
        adapters::engineGameArgs(adapters::parseDosSwitches({words.begin() + 1, words.end()}),
                                 numbering, filesOf(std::move(files)));
    std::string line;
    for (const auto& a : args) line += (line.empty() ? "" : " ") + a;
    return line;
}

TEST(AdapterTranslation, FragDecksCommandForms) {
    struct Case {
        const char* dos;
        const char* engine;
    };
    // Known switches come out in lower case and in the translator's own order: -NOMONSTERS is
    // typed after -RECORD but comes out before it. What belongs to the network or serial driver
    // (-NODES, -PORT, -COM) is left out with its value, while an unknown switch such as -EXTRA 7
    // passes through with its case kept.
    const std::vector<Case> cases{
        {"DOOM -DEVPARM -WARP 1 1 -SKILL 4", "-devparm -warp 1 1 -skill 4"},
        {"DOOM -DEVPARM -WARP 1 1 -SKILL 4 -DEATHMATCH", "-devparm -warp 1 1 -skill 4 -deathmatch"},
        {"DOOM -DEVPARM -WARP 1 1 -SKILL 4 -RECORD MYDEMO -NOMONSTERS",
         "-devparm -warp 1 1 -skill 4 -nomonsters -record MYDEMO"},
        {"IPXSETUP -DEVPARM -NODES 2 -PORT 12345 -WARP 2 3 -SKILL 3 -RESPAWN -DEATHMATCH",
         "-devparm -warp 2 3 -skill 3 -respawn -deathmatch"},
        {"SERSETUP -DEVPARM -WARP 1 1 -SKILL 4 -COM 2", "-devparm -warp 1 1 -skill 4"},
        {"doom -devparm -warp 3 9 -skill 5", "-devparm -warp 3 9 -skill 5"},
        {"DOOM -DEVPARM -WARP 1 1 -SKILL 4 -EXTRA 7", "-devparm -warp 1 1 -skill 4 -EXTRA 7"},
    };
    for (const Case& c : cases) EXPECT_EQ(engineLine(c.dos), c.engine) << c.dos;
}

TEST(AdapterTranslation, FilesAndDemosGetTheirNamesOnDisk) {
    // A.WAD is on the disk as a.wad and takes that spelling; B.WAD is not there and goes through
    // as typed.
    EXPECT_EQ(engineLine("DOOM -DEVPARM -WARP 1 1 -SKILL 4 -FILE A.WAD B.WAD",
                         MapNumbering::episodes, {"a.wad"}),
              "-devparm -warp 1 1 -skill 4 -file a.wad B.WAD");
    // The engine would look for DEMO1.lmp and miss DEMO1.LMP.
    EXPECT_EQ(engineLine("DOOM -DEVPARM -PLAYDEMO DEMO1", MapNumbering::episodes, {"DEMO1.LMP"}),
              "-devparm -playdemo DEMO1.LMP");
    EXPECT_EQ(engineLine("DOOM -DEVPARM -PLAYDEMO MYDEMO", MapNumbering::episodes, {"MYDEMO.lmp"}),
              "-devparm -playdemo MYDEMO.lmp");
    // No such file: the engine plays the IWAD's demo lump of that name, as DOS did.
    EXPECT_EQ(engineLine("DOOM -DEVPARM -PLAYDEMO DEMO2"), "-devparm -playdemo DEMO2");
}

TEST(AdapterTranslation, LevelsOfAnIwadNumberedByMap) {
    // Nine maps to an episode, so the single number is (episode - 1) * 9 + map: 1 1 gives 1, 2 3
    // gives 9 + 3 = 12, and 3 9 gives 18 + 9 = 27.
    EXPECT_EQ(engineLine("DOOM -DEVPARM -WARP 1 1 -SKILL 4", MapNumbering::maps),
              "-devparm -warp 1 -skill 4");
    EXPECT_EQ(engineLine("DOOM -DEVPARM -WARP 2 3 -SKILL 4", MapNumbering::maps),
              "-devparm -warp 12 -skill 4");
    EXPECT_EQ(engineLine("DOOM -DEVPARM -WARP 3 9 -SKILL 4", MapNumbering::maps),
              "-devparm -warp 27 -skill 4");
}

TEST(AdapterTranslation, DriverSwitchesWithNumberTexts) {
    // These words start at the first switch, with no program name to drop. In -PORT-5 the value is
    // joined to its switch, and its minus sign must survive as part of the value.
    const auto s = adapters::parseDosSwitches(
        platform::splitCommandLine("-DEVPARM -NODES 3 -PORT-5 -WARP 1 1 -SKILL 4 -COM 2"));
    EXPECT_EQ(s.nodes, "3");
    EXPECT_EQ(s.port, "-5");
    EXPECT_EQ(s.comPort, "2");
    EXPECT_EQ(s.warpEpisode, "1");
    // -SOCKET fills the same field as -PORT, and the text is kept as typed; turning it into a
    // number is left to later steps.
    EXPECT_EQ(adapters::parseDosSwitches({"-SOCKET", ".5"}).port, ".5");
    EXPECT_EQ(adapters::wholeNumber(" 7"), 7);
    // A half is rounded up, not cut off to 2. Leading blanks are accepted, as in " 7", but a text
    // with no number in it, empty included, must test false.
    EXPECT_EQ(adapters::wholeNumber("2.5"), 3);
    EXPECT_FALSE(adapters::wholeNumber("X"));
    EXPECT_FALSE(adapters::wholeNumber(""));
}

TEST(NetElection, PortsFromTheSocketText) {
    struct Case {
        const char* socket;
        int game;
    };
    // The game port is 20000 plus the remainder of the number's absolute value divided by 6000:
    // 12345 leaves 345 and gives 20345, 65000 leaves 5000 and gives 25000, -5 gives 20005. The
    // text .5 rounds to 1 first. A text that is no number, or one as large as 1E30, counts as 0.
    for (const Case& c : std::vector<Case>{{"12345", 20345},
                                           {"0", 20000},
                                           {"-5", 20005},
                                           {".5", 20001},
                                           {"65000", 25000},
                                           {"5999", 25999},
                                           {"NOTANUMBER", 20000},
                                           {"1E30", 20000}}) {
        const auto ports = adapters::netPortsFor(c.socket);
        EXPECT_EQ(ports.game, c.game) << c.socket;
        // Game ports run from 20000 to 25999, so an offset of 6000 puts election ports in 26000 to
        // 31999 and the two ranges cannot overlap, whatever the socket text.
        EXPECT_EQ(ports.election, c.game + 6000) << c.socket;
    }
}

TEST(AdapterSettings, TheIwadAndEngineLines) {
    EXPECT_EQ(adapters::parseAdapterConfig("iwad freedoom2.wad\r\n").iwad, "freedoom2.wad");
    const auto both =
        adapters::parseAdapterConfig("Engine crispy-doom ; the other one\niwad a.wad\n");
    EXPECT_EQ(both.engine, "crispy-doom");
    EXPECT_EQ(both.iwad, "a.wad");
    // Keywords match in any case and a tab separates as well as a space. Blanks inside the value
    // belong to it, as in "my doom", while those at the end are trimmed.
    EXPECT_EQ(adapters::parseAdapterConfig("; which game\nIWAD\t/games/my doom/DOOM.WAD  \n").iwad,
              "/games/my doom/DOOM.WAD");
    EXPECT_EQ(adapters::parseAdapterConfig("iwad doom2.wad # the second game\n").iwad, "doom2.wad");
    // A keyword without a value, a commented-out line and an unknown keyword each leave the IWAD
    // unset.
    EXPECT_FALSE(adapters::parseAdapterConfig("iwad\n# iwad doom.wad\nsomething else\n").iwad);
}

TEST(AdapterSettings, IwadChoice) {
    namespace fs = std::filesystem;
    // Files by directory; a look-up ignores case as the real one does.
    const std::map<std::string, std::vector<std::string>> disk{
        {"/game", {"DOOM2.WAD"}},
        {"/usr/share/games/doom", {"freedoom1.wad", "freedoom2.wad"}},
        {"/elsewhere", {"my.wad"}}};
    const auto find = [&](const fs::path& dir, std::string_view name) -> std::optional<fs::path> {
        const auto in = disk.find(dir.string());
        // A directory missing from the map behaves like one that does not exist, which is how
        // /nowhere is searched without a result.
        if (in == disk.end()) return std::nullopt;
        if (auto real = filesOf(in->second).find(name)) return dir / *real;
        return std::nullopt;
    };
    // The list holds a directory that does not exist and an empty entry between its colons;
    // neither may keep the search from reaching /elsewhere, which the my.wad case below depends
    // on.
    const auto dirs =
        adapters::iwadSearchDirectories("/game", std::nullopt, "/nowhere::/elsewhere");
    EXPECT_EQ(dirs.front(), "/game");
    EXPECT_EQ(dirs.back(), "/usr/share/games/doom");
    const auto choose = [&](std::optional<std::string> named) {
        return adapters::chooseIwad(named, "/game", dirs, find);
    };
    // With no IWAD named, the DOOM2.WAD in the game directory is not picked up, although that
    // directory is searched first; the choice is freedoom1.wad from the last one.
    EXPECT_EQ(choose(std::nullopt).path, fs::path("/usr/share/games/doom/freedoom1.wad"));
    EXPECT_EQ(choose("doom2.wad").path, fs::path("/game/DOOM2.WAD"));
    EXPECT_EQ(choose("freedoom2.wad").path, fs::path("/usr/share/games/doom/freedoom2.wad"));
    EXPECT_EQ(choose("my.wad").path, fs::path("/elsewhere/my.wad"));
    // A full path is also matched without regard to case and comes back as spelled on disk.
    EXPECT_EQ(choose("/elsewhere/MY.WAD").path, fs::path("/elsewhere/my.wad"));
    // A named IWAD that is not found gives no path instead of falling back to another, and
    // `wanted` keeps the name for the message.
    const auto missing = choose("tnt.wad");
    EXPECT_FALSE(missing.path);
    EXPECT_EQ(missing.wanted, "tnt.wad");
    EXPECT_NE(adapters::noIwadMessage("tnt.wad").find("freedoom"), std::string::npos);
}

TEST(AdapterSettings, EngineChoice) {
    using adapters::engineFamilies;
    // These must be references: the cases compare family pointers, so a copy would have another
    // address and fail every match.
    const auto& chocolate = engineFamilies[0];
    const auto& crispy = engineFamilies[1];
    struct Case {
        std::optional<std::string> variable, configured;
        const adapters::EngineFamily* family;
        std::optional<std::string> program, unknown;
    };
    // An empty text counts as unset. Only the configuration file can yield `unknown`, and then the
    // first family is used; an unknown name in the variable is taken as a program instead. The
    // file's bad name goes unreported when the variable names a known engine.
    const Case cases[] = {
        {std::nullopt, std::nullopt, &chocolate, std::nullopt, std::nullopt},
        {"", "", &chocolate, std::nullopt, std::nullopt},
        {std::nullopt, "crispy-doom", &crispy, std::nullopt, std::nullopt},
        {std::nullopt, "CRISPY-DOOM", &crispy, std::nullopt, std::nullopt},
        // The environment wins over the file, as for the IWAD.
        {"chocolate-doom", "crispy-doom", &chocolate, std::nullopt, std::nullopt},
        {"crispy-doom", "nosuch", &crispy, std::nullopt, std::nullopt},
        // A path is the program itself; a known file name tells the engine.
        {"/opt/crispy/crispy-doom", std::nullopt, &crispy, "/opt/crispy/crispy-doom", std::nullopt},
        {"/opt/doom/engine.sh", "crispy-doom", &crispy, "/opt/doom/engine.sh", std::nullopt},
        {"/opt/doom/engine.sh", std::nullopt, &chocolate, "/opt/doom/engine.sh", std::nullopt},
        // Any other name is a program on the PATH, for the engine of the file.
        {"mydoom", "crispy-doom", &crispy, "mydoom", std::nullopt},
        {std::nullopt, "zdoom", &chocolate, std::nullopt, "zdoom"},
    };
    for (const Case& c : cases) {
        const auto choice = adapters::chooseEngine(c.variable, c.configured);
        // An unset setting shows as "-" in a failure, which keeps it apart from an empty one.
        const std::string what = c.variable.value_or("-") + " / " + c.configured.value_or("-");
        EXPECT_EQ(choice.family, c.family) << what;
        EXPECT_EQ(choice.program, c.program) << what;
        EXPECT_EQ(choice.unknown, c.unknown) << what;
    }
    EXPECT_NE(adapters::unknownEngineMessage("zdoom").find("\"zdoom\""), std::string::npos);
    EXPECT_NE(adapters::unknownEngineMessage("zdoom").find("chocolate-doom or crispy-doom"),
              std::string::npos);
}

TEST(AdapterSettings, EachEngineKeepsItsExtrasApartAndNamesItsPackage) {
    // Both share ENGINE.CFG; each has an extras file of its own in the game directory.
    for (const auto& [family, extras] : {std::pair{adapters::engineFamilies[0], "ENGINEX.CFG"},
                                         {adapters::engineFamilies[1], "CRISPY.CFG"}}) {
        // The save directory is the game directory itself, so both engines' saves go to the same
        // place; only the -extraconfig file differs between them.
        const auto args = adapters::engineConfigArgs("/game", family);
        EXPECT_EQ(args,
                  (std::vector<std::string>{"-config", "/game/ENGINE.CFG", "-extraconfig",
                                            std::string("/game/") + extras, "-savedir", "/game"}))
            << family.name;
        const std::string message = adapters::noEngineMessage(family.name, family);
        EXPECT_NE(message.find("sudo apt-get install " + std::string(family.package) + " freedoom"),
                  std::string::npos)
            << message;
    }
}

}  // namespace
