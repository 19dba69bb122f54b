// What each machine would play, and the line that says what differs: the
// digests of the files, the engine's answer to --version, the identity as
// message fields; and SERSETUP on a null-modem cable, its two sides playing
// different games, both told before either engine starts.
#include "game_adapters/game_identity.h"

#include <gtest/gtest.h>

#include <fstream>

#include "game_adapters/map_wad.h"
#include "platform/testing/doubles.h"
#include "tests/game_adapters/serial_cable.h"

namespace {

using namespace adapters;
using adapters::testing::Children;
using adapters::testing::GameDirectory;
using adapters::testing::Pty;
namespace fs = std::filesystem;

// Writing a name that exists replaces the whole file. The digest test writes BIG.WAD twice this
// way, and the cable test overwrites an add-on that is already there.
void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The permissions come second because the file has to exist before they can be set; without the
// execute bit the script could not be started by its path.
void writeProgram(const fs::path& path, const std::string& text) {
    writeFile(path, text);
    fs::permissions(path, fs::perms::owner_all);
}

TEST(GameIdentity, FileDigestsAreTheSha256OfTheBytes) {
    GameDirectory dir;
    writeFile(dir.path() / "ABC.WAD", "abc");
    EXPECT_EQ(fileDigest(dir.path() / "ABC.WAD"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Larger than one piece of the reading, and one byte apart.
    std::string big(300'000, 'x');
    writeFile(dir.path() / "BIG.WAD", big);
    const std::string before = fileDigest(dir.path() / "BIG.WAD");
    // The length stays 300000 and only the byte at offset 200000 changes, so a digest that stopped
    // after the first piece, or went by the size, would come out equal.
    big[200'000] = 'y';
    writeFile(dir.path() / "BIG.WAD", big);
    EXPECT_NE(fileDigest(dir.path() / "BIG.WAD"), before);
    // A file that cannot be read yields the noDigest value and no exception; the identity of a
    // game with a missing add-on, further down, rests on this.
    EXPECT_EQ(fileDigest(dir.path() / "NOSUCH.WAD"), noDigest);
    EXPECT_EQ(fileDigest(dir.path()), noDigest) << "a directory has no bytes to read";
}

TEST(GameIdentity, TheEnginesAnswerToVersion) {
    struct Case {
        const char* answer;
        const char* version;
    };
    // The version is the last word of the first line: "true (GNU coreutils) 9.1" gives 9.1, and
    // the CR and second line after 5.12.0 are dropped. A number with no name before it, or a last
    // word that is no number, gives "unknown". In the final case the escape byte and the bracket
    // each become an underscore, so the control sequence is not passed on.
    for (const Case& c : {
             Case{"Chocolate Doom 3.0.0\n", "3.0.0"},
             Case{"Crispy Doom 5.12.0\r\nmore lines\n", "5.12.0"},
             Case{"true (GNU coreutils) 9.1\n", "9.1"},
             Case{"", "unknown"},
             Case{"5.12.0", "unknown"},
             Case{"no version here\n", "unknown"},
             Case{"Evil Doom 1.0\x1b[2J\n", "1.0__2J"},
         })
        EXPECT_EQ(parseEngineVersion(c.answer), c.version) << c.answer;

    GameDirectory dir;
    // The script ignores --version, puts a 60-second sleep in the background, notes its process id
    // in CHILD and waits. Ending the shell alone would leave that sleep running, which is what the
    // check on CHILD looks for.
    const fs::path stubborn = dir.path() / "stubborn.sh";
    // An engine that would rather play than answer: given up after a few seconds,
    // and nothing of it stays behind.
    writeProgram(stubborn, "#!/bin/sh\nsleep 60 &\necho $! > " + (dir.path() / "CHILD").string() +
                               "\nwait\n");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(engineVersion(stubborn), "unknown");
    // Far below the 60 seconds of the sleep, so this holds only if the call gave up by itself.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(6));
    // std::stoi throws on text without a number, so the script must have got as far as noting its
    // child before it was stopped.
    const auto child = std::stoi(adapters::testing::readFile(dir.path() / "CHILD"));
    // A signal takes effect a little after it is sent, so the child gets a moment to leave /proc
    // or turn into a zombie.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Gone, or a zombie its new parent has yet to reap.
    const std::string stat =
        adapters::testing::readFile("/proc/" + std::to_string(child) + "/stat");
    // The process name stands in parentheses and may itself contain one, hence the search from the
    // end. For "123 (sleep) Z 1" the three characters after the last parenthesis are " Z ".
    EXPECT_TRUE(stat.empty() || stat.substr(stat.rfind(')') + 1, 3) == " Z ")
        << "the engine's child still runs: " << stat;
    if (adapters::testing::engineInstalled()) {
        EXPECT_NE(engineVersion(adapters::testing::engine), "unknown");
    }
}

// The common starting point of the comparisons. Each digest has the 64 characters of a SHA-256 in
// hex and a letter of its own, so that mixing up two of them would show.
GameIdentity theGame() {
    return {"chocolate-doom",
            "3.0.0",
            "freedoom1.wad",
            std::string(64, 'a'),
            {std::string(64, 'b'), std::string(64, 'c')}};
}

TEST(GameIdentity, OneLineSaysWhatDiffers) {
    // In the order of fileDigests: a difference at index 1 is reported as DEIMLAB.WAD.
    const std::vector<std::string> names{"HANGAR2.WAD", "DEIMLAB.WAD"};
    const auto with = [](auto change) {
        // A fresh copy for each case, so no change leaks into the next one.
        GameIdentity g = theGame();
        change(g);
        return g;
    };
    struct Case {
        GameIdentity player;
        std::optional<std::string> line;
    };
    const std::vector<Case> cases{
        {theGame(), std::nullopt},
        {with([](GameIdentity& g) { g.fileDigests[1] = std::string(64, 'd'); }),
         "BOB: DEIMLAB.WAD differs from MASTER's"},
        {with([](GameIdentity& g) { g.fileDigests[0] = std::string(noDigest); }),
         "BOB: HANGAR2.WAD differs from MASTER's"},
        {with([](GameIdentity& g) { g.fileDigests.pop_back(); }),
         "BOB loads 1 add-on file, MASTER loads 2 add-on files"},
        {with([](GameIdentity& g) {
             // Engine, version and number of add-on files all differ here, yet the expected line
             // speaks of the engine alone: it ranks before the files.
             g.engine = "crispy-doom";
             g.version = "5.12.0";
             g.fileDigests.clear();
         }),
         "BOB runs crispy-doom 5.12.0, MASTER runs chocolate-doom 3.0.0"},
        {with([](GameIdentity& g) { g.version = "3.0.1"; }),
         "BOB runs chocolate-doom 3.0.1, MASTER runs chocolate-doom 3.0.0"},
        {with([](GameIdentity& g) { g.iwadDigest = std::string(64, 'e'); }),
         "BOB: freedoom1.wad differs from MASTER's"},
        {with([](GameIdentity& g) {
             // With different names the line gives both; in the case above, where the names agree,
             // it ends at "MASTER's".
             g.iwadName = "FREEDOOM2.WAD";
             g.iwadDigest = std::string(64, 'e');
         }),
         "BOB: FREEDOOM2.WAD differs from MASTER's freedoom1.wad"},
        // The IWAD's name alone is no difference: the same bytes play the same.
        {with([](GameIdentity& g) { g.iwadName = "doom.wad"; }), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gameDifference(c.player, "BOB", theGame(), "MASTER", names), c.line)
            << c.line.value_or("(none)");
        // The line travels as a field and comes back whole.
        if (c.line) {
            // The line contains spaces, and the next test splits fields at spaces, so the pair of
            // functions has to bring such text back unchanged.
            EXPECT_EQ(whyFromField(whyField(*c.line)), c.line);
        }
    }
}

TEST(GameIdentity, TheFieldsComeBackAsTheyWent) {
    // The default-constructed identity is the edge case: members left at their initial values must
    // survive the trip too.
    for (GameIdentity g : {theGame(), GameIdentity{}}) {
        const std::string text = identityFields(g);
        std::map<std::string, std::string> fields;
        for (std::size_t at = 0; at < text.size();) {
            // After the last field find returns npos; the minimum turns that into the end of the
            // text, and the step past it ends the loop.
            const auto end = std::min(text.find(' ', at), text.size());
            const std::string field = text.substr(at, end - at);
            // Split at the first equals sign, so that a further one would stay in the value.
            fields[field.substr(0, field.find('='))] = field.substr(field.find('=') + 1);
            at = end + 1;
        }
        const auto back =
            identityFrom([&](std::string_view key) -> std::optional<std::string_view> {
                // The view returned points into the map's own string and stays valid as long as
                // the map; a view of a local copy would dangle.
                const auto it = fields.find(std::string(key));
                if (it == fields.end()) return std::nullopt;
                return it->second;
            });
        EXPECT_EQ(back, g) << text;
    }
}

TEST(GameIdentity, WhatAnEngineCommandWouldPlay) {
    GameDirectory dir;
    const std::string wad = tinyMapWad("E1M1");
    writeFile(dir.path() / "hangar2.wad", wad);
    writeFile(dir.path() / "Game.Wad", "IWAD");
    DosSwitches switches;
    // One file in another case, one missing, and the first again in a third spelling. Missing and
    // repeated names keep their places, so digest i always belongs to name i.
    switches.files = {"HANGAR2.WAD", "NOSUCH.WAD", "hangar2.WAD"};
    const fs::path engine = dir.path() / "engine.sh";
    writeProgram(engine, "#!/bin/sh\necho Crispy Doom 5.12.0\n");
    writeFile(dir.path() / "ADAPTER.CFG", "engine crispy-doom\r\n");
    const platform::testing::MapEnvironment env;
    const adapters::GameDirectory game(env, dir.path());
    // The IWAD is taken from the word after -iwad, while the add-on names come from the switches:
    // the -file at the end of this command has nothing after it.
    const PlayedGame played = playedGame(
        {engine.string(), "-iwad", (dir.path() / "Game.Wad").string(), "-file"}, switches, game);
    // The engine of the directory's choice, in the version its program gives.
    EXPECT_EQ(played.identity.engine, "crispy-doom");
    EXPECT_EQ(played.identity.version, "5.12.0");
    EXPECT_EQ(played.fileNames, switches.files);
    EXPECT_EQ(played.identity.iwadName, "Game.Wad");
    EXPECT_EQ(played.identity.iwadDigest, fileDigest(dir.path() / "Game.Wad"));
    // Found whatever the case, as the engine gets it; a missing file has no digest.
    const std::string hangar = fileDigest(dir.path() / "hangar2.wad");
    EXPECT_EQ(played.identity.fileDigests,
              (std::vector<std::string>{hangar, std::string(noDigest), hangar}));
}

// ---- SERSETUP with two different games on one cable.

// A stand-in engine: answers --version with VERSION_LINE and notes in STARTED
// any other start (a game that should never have begun).
std::string standInEngine(const GameDirectory& game, const std::string& versionLine) {
    const fs::path engine = game.path() / "engine.sh";
    // The script creates STARTED in its current directory, and the test looks for it in the game's
    // directory. The version line sits in single quotes, so it must not contain one.
    writeProgram(engine, "#!/bin/sh\ncase \"$1\" in --version) echo '" + versionLine +
                             "';; *) touch STARTED;; esac\n");
    // Both sides get the same maps here, so a difference between them comes from the version line
    // or from changeB.
    writeFile(game.path() / "TINY.WAD", tinyMapWad("E1M1"));
    writeFile(game.path() / "HANGAR2.WAD", tinyMapWad("E1M2"));
    return "FRAGDECK_ENGINE=" + engine.string() + " FRAGDECK_IWAD=TINY.WAD";
}

TEST(SerialAdapterGames, TwoSidesThatWouldPlayDifferentGamesAreBothToldAndNeitherStarts) {
    struct Case {
        const char* what;
        std::string versionB;
        std::function<void(const GameDirectory&)> changeB;
        std::string line;  // with A, the lower token, or B serving
    };
    const std::vector<Case> cases{
        {"an add-on file one byte apart", "Chocolate Doom 3.0.0",
         [](const GameDirectory& b) {
             std::string wad = tinyMapWad("E1M2");
             // Flips the lowest bit of the last byte. Name and length stay the same, so only the
             // digest can tell the files apart.
             wad.back() ^= 1;
             writeFile(b.path() / "HANGAR2.WAD", wad);
         },
         "HANGAR2.WAD differs from"},
        {"another engine", "Crispy Doom 5.12.0",
         [](const GameDirectory& b) {
             // The expected text needs both changes: the name comes from this file, the version
             // from the program's answer.
             writeFile(b.path() / "ADAPTER.CFG", "engine crispy-doom\r\n");
         },
         "runs crispy-doom 5.12.0"},
    };
    for (const Case& c : cases) {
        Pty lineA, lineB;
        ASSERT_TRUE(lineA.ok() && lineB.ok());
        GameDirectory a, b;
        // Both sides get the same line; COM 2 leads each to its own pty through FRAGDECK_COM2.
        const std::string line = "-DEVPARM -WARP 1 1 -SKILL 3 -COM 2 -FILE HANGAR2.WAD";
        const std::string varsA =
            standInEngine(a, "Chocolate Doom 3.0.0") +
            " NAME=alice FRAGDECK_SERIAL_WAIT=20 FRAGDECK_COM2=" + lineA.name();
        const std::string varsB = standInEngine(b, c.versionB) +
                                  " NAME=bob FRAGDECK_SERIAL_WAIT=20 FRAGDECK_COM2=" + lineB.name();
        // After standInEngine, whose HANGAR2.WAD it may overwrite, and before the adapters start
        // and read the files.
        c.changeB(b);
        Children children;
        children.start(a.command("sersetup_adapter", line, "", 40, varsA));
        children.start(b.command("sersetup_adapter", line, "", 40, varsB));
        // The two ptys are not joined, so both sides must be running while this passes the bytes
        // between them. Its 45 seconds exceed the 40 given to each command.
        adapters::testing::carry(lineA, lineB, children, std::chrono::seconds(45));
        ASSERT_TRUE(children.ended()) << a.output() << b.output();
        const std::string outA = a.output(), outB = b.output();
        // One line, the same on both: the joining machine named first.
        const auto said = [](const std::string& out) {
            // Cuts out the text from the last "SERSETUP: " before the fixed ending up to that
            // ending, which is left out. Without the ending the result is empty.
            const auto off = out.find("; the game is off.");
            if (off == std::string::npos) return std::string();
            const auto at = out.rfind("SERSETUP: ", off);
            return out.substr(at, off - at);
        };
        // Needed beside the comparison below, which two empty results would pass.
        EXPECT_NE(said(outA), "") << c.what << "\n" << outA;
        EXPECT_EQ(said(outA), said(outB)) << c.what << "\n" << outA << "\n----\n" << outB;
        EXPECT_NE(said(outA).find(c.line), std::string::npos) << c.what << "\n" << outA;
        EXPECT_TRUE(said(outA).find("SERSETUP: ALICE") == 0 ||
                    said(outA).find("SERSETUP: BOB") == 0)
            << said(outA);
        EXPECT_FALSE(fs::exists(a.path() / "STARTED")) << c.what;
        EXPECT_FALSE(fs::exists(b.path() / "STARTED")) << c.what;
    }
}

}  // namespace
