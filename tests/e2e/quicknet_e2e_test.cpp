// QuickNet with the real programs: machines in pseudo-terminals of their own,
// each with its own game directory, sharing one directory as drive F:.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tmux_session.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

const std::string fragdeck = (binDir() / "fragdeck").string();

// FRAGDECK.DAT with the common directory on drive F:.
const std::string sharedSettings =
    "\"F:\\\",\"AT&K0&M0&H0&N6&B0&I0&R1\",\"ATZH0\",\"COM2:\",\"ATDT5551234\","
    "\"US ROBOTICS SPORTSTER 14.4K\"\r\n";

// The forged packets below that build on this command differ from a well-formed one only in the
// single thing their case is about.
const std::string networkGame = "IPXSETUP -DEVPARM -NODES 2 -PORT 4242 -WARP 1 1 -SKILL 4";

// Binary mode keeps the CR LF pairs that the tests compare. A file that cannot be opened reads as
// an empty string, so a missing file shows up as a failed comparison and not as an error here.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Only text closed by CR LF counts as a line: "a\r\nb\r\nc" gives "a" and "b", and the unfinished
// "c" is dropped. A lone \n stays inside its line.
std::vector<std::string> crlfLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// One machine: a game directory whose FragDeck has F: mapped to the shared directory.
struct Machine {
    // The settings are written before the session starts, so that FragDeck finds them from its
    // first moment. The name given here comes back in capitals in the shared log.
    Machine(const fs::path& share, const std::string& name) {
        dir.write("FRAGDECK.DAT", sharedSettings);
        SessionOptions options;
        options.set["NAME"] = name;
        options.set["FRAGDECK_DRIVE_F"] = share.string();
        session = std::make_unique<TmuxSession>(dir, TmuxSession::execProgram(fragdeck), options);
    }
    // Up on the main menu and then waiting for a packet (F3).
    ::testing::AssertionResult waiting() const {
        if (!session->waitForText("Current Modem : "))
            return ::testing::AssertionFailure() << session->screen();
        session->sendKeys({"F3"});
        if (!session->waitForText("Waiting for QuickNet master to configure"))
            return ::testing::AssertionFailure() << session->screen();
        return ::testing::AssertionSuccess();
    }
    // Declared before the session, so it is destroyed after it: the session never outlives the
    // directory it was given.
    GameDir dir;
    std::unique_ptr<TmuxSession> session;
};

// A directory beside the game directories that every machine reaches as F:.
struct SharedDirectory {
    // The path is taken from the owner, so the owner has to stay the first member: members are
    // initialised in the order of their declaration.
    SharedDirectory() : owner(std::make_unique<GameDir>()), path(owner->root() / "share") {
        fs::create_directory(path);
    }
    std::unique_ptr<GameDir> owner;  // only its temporary root is used
    fs::path path;
};

TEST(QuickNet, AMasterAndTwoWaitingPlayersStartTheSameGameWithAPassword) {
    SharedDirectory share;
    // The share is declared before the machines and so is removed only after their sessions have
    // gone.
    Machine alice(share.path, "Alice"), bob(share.path, "Bob");
    ASSERT_TRUE(alice.waiting());
    ASSERT_TRUE(bob.waiting());

    // Started only once both players are waiting, so that they meet the packet while they watch
    // for it.
    Machine master(share.path, "Master");
    TmuxSession& m = *master.session;
    ASSERT_TRUE(m.waitForText("Current Modem : ")) << m.screen();
    m.sendKeys({"F1"});
    ASSERT_TRUE(m.waitForText("[F9] Run SETUP")) << m.screen();
    // Two players, an add-on file every machine has, and a password.
    m.sendKeys({"Down", "Space"});
    ASSERT_TRUE(m.waitForTextAt(12, 2, "(\xE2\x96\xA0) Two")) << m.screen();
    m.sendKeys({"C-w"});
    ASSERT_TRUE(m.waitForText("PWAD Info")) << m.screen();
    ASSERT_TRUE(m.waitForTextAt(17, 36, "DEIMLAB.WAD")) << m.screen();
    m.sendKeys({"Space", "Escape"});
    // Without this wait the next key could still reach the add-on window instead of the screen
    // below it.
    ASSERT_TRUE(m.waitForTextGone("PWAD Info")) << m.screen();
    m.sendKeys({"C-p"});
    m.type("secret");
    m.sendKeys({"Enter"});
    // Six letters typed, six stars shown.
    ASSERT_TRUE(m.waitForTextAt(45, 10, "******")) << m.screen();
    m.sendKeys({"F8"});
    ASSERT_TRUE(m.waitForText("IPXSETUP stand-in: the game would start with:")) << m.screen();
    // The port is matched by pattern only, since its number is not known beforehand. The whole
    // text then serves as the reference for both players.
    const std::string command = master.dir.read("LASTCMD.TXT");
    EXPECT_THAT(command, MatchesRegex("IPXSETUP -DEVPARM -NODES 2 -PORT [0-9]+ -WARP 1 1 -SKILL 4 "
                                      "-FILE DEIMLAB.WAD\n"));

    for (Machine* player : {&alice, &bob}) {
        TmuxSession& s = *player->session;
        ASSERT_TRUE(s.waitForText("GET READY FOR DEATH!!!")) << s.screen();
        ASSERT_TRUE(s.waitForText("QuickNet Password Entry", 10s)) << s.screen();
        EXPECT_THAT(s.screen(), HasSubstr("This QuickNet game is password protected!"));
        s.type("wrong");
        ASSERT_TRUE(s.waitForText("*****")) << s.screen();
        // Looked at before Enter, while the entry is still on the screen.
        EXPECT_THAT(s.screen(), Not(HasSubstr("WRONG")));
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitForText("Incorrect Password! Try Again!")) << s.screen();
        s.type("secret");  // typed in lower case, like the master's
        s.sendKeys({"Enter"});
        ASSERT_TRUE(s.waitForText("IPXSETUP stand-in: the game would start with:")) << s.screen();
        // Compared with the master's own text and not with the pattern, so even the port has to
        // agree.
        EXPECT_EQ(player->dir.read("LASTCMD.TXT"), command);
    }

    const auto log = crlfLines(readFile(share.path / "DOOM.LOG"));
    ASSERT_GE(log.size(), 12u) << readFile(share.path / "DOOM.LOG");
    EXPECT_EQ(log[0], "-----------------------------");
    // The logged command lacks the add-on part and the line end; with both put back it has to
    // equal what the master ran.
    EXPECT_EQ(log[2] + " -FILE DEIMLAB.WAD\n", command);
    EXPECT_EQ(log[9], "MASTER at console");
    std::vector<std::string> joined(log.begin() + 10, log.end());
    // Sorted so that the order in which the two players wrote their lines does not matter.
    std::sort(joined.begin(), joined.end());
    ASSERT_EQ(joined.size(), 2u);
    EXPECT_THAT(joined[0], MatchesRegex("ALICE joined play at [0-9]{2}:[0-9]{2}:[0-9]{2}"));
    EXPECT_THAT(joined[1], MatchesRegex("BOB joined play at [0-9]{2}:[0-9]{2}:[0-9]{2}"));
    // The password travels only in the packet.
    EXPECT_THAT(readFile(share.path / "DOOM.LOG"), Not(HasSubstr("SECRET")));

    // Every IPXSETUP got the one key of the packet, in its environment only.
    const std::string packet = readFile(share.path / "QUICKNET.DAT");
    // The key is the packet's last quoted field. The search finds the comma and quote that open
    // it, and 2 steps over them; the 3 taken off below are the closing quote, CR and LF. For
    // "x","ab" and its line end, 10 characters long, keyAt is 5 and the length 10 - 5 - 3 = 2,
    // which gives ab.
    const std::size_t keyAt = packet.rfind(",\"") + 2;
    const std::string key = packet.substr(keyAt, packet.size() - keyAt - 3);
    EXPECT_THAT(key, MatchesRegex("[0-9a-f]{32}")) << packet;
    for (const Machine* machine : {&master, &alice, &bob}) {
        EXPECT_EQ(machine->dir.read("HANDOVER.TXT"), "IPXSETUP FRAGDECK_GAME_KEY=" + key + "\n");
        EXPECT_THAT(machine->dir.read("LASTCMD.TXT"), Not(HasSubstr(key)));
    }
}

// A QUICKNET.DAT that someone else put in the shared directory.
struct Forgery {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    // Called once the player is already waiting.
    std::function<void(const fs::path& share)> plant;
    const char* refusal;
};

// GoogleTest finds this by the argument's namespace and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const Forgery& forgery, std::ostream* out) {
    *out << forgery.name;
}

class ForgedPacket : public ::testing::TestWithParam<Forgery> {};

TEST_P(ForgedPacket, IsRefusedAndNothingRuns) {
    SharedDirectory share;
    Machine player(share.path, "Alice");
    ASSERT_TRUE(player.waiting());
    const fs::path packet = share.path / "QUICKNET.DAT";
    GetParam().plant(share.path);
    // The type is that of the link itself, while the size below follows a link to its target, so a
    // change to either shows in the Symlink case.
    const auto typeBefore = fs::symlink_status(packet).type();
    const auto sizeBefore = fs::file_size(packet);

    TmuxSession& s = *player.session;
    ASSERT_TRUE(s.waitForText(GetParam().refusal, 20s)) << s.screen();
    EXPECT_THAT(s.screen(), HasSubstr("Nothing was run. Press a key to restart FragDeck"));
    EXPECT_FALSE(player.dir.exists("LASTCMD.TXT"));
    EXPECT_FALSE(fs::exists(share.path / "DOOM.LOG"));
    // Nothing was written back.
    EXPECT_EQ(fs::symlink_status(packet).type(), typeBefore);
    EXPECT_EQ(fs::file_size(packet), sizeBefore);

    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitForText("Current Modem : ")) << s.screen();
    EXPECT_TRUE(s.waitForTextAt(10, 25, "[F1]  Setup DOOM for Play")) << s.screen();
    // Asked again, because leaving the message and restarting must not run the refused command
    // either.
    EXPECT_FALSE(player.dir.exists("LASTCMD.TXT"));
}

INSTANTIATE_TEST_SUITE_P(
    QuickNet, ForgedPacket,
    ::testing::Values(Forgery{"NotTheGame",
                              [](const fs::path& share) {
                                  // Two quoted fields and a CR LF, as in a proper packet: only the
                                  // command is wrong.
                                  writeFile(share / "QUICKNET.DAT",
                                            "\"touch PWNED\",\"-NONE-\"\r\n");
                              },
                              "Refused: not one of the game's network commands"},
                      Forgery{"AddOnNotInTheGameDirectory",
                              [](const fs::path& share) {
                                  writeFile(
                                      share / "QUICKNET.DAT",
                                      "\"" + networkGame + " -FILE EVIL.WAD\",\"-NONE-\"\r\n");
                              },
                              "Refused: add-on file EVIL.WAD not found here"},
                      Forgery{"HugeSparseFile",
                              [](const fs::path& share) {
                                  // Created empty first, because resize_file needs an existing
                                  // file. Growing it adds zeros that a file system with sparse
                                  // files does not store, so the test needs no two gigabytes of
                                  // disk. The size still fits a signed 32-bit number, whose limit
                                  // is 2,147,483,647.
                                  writeFile(share / "QUICKNET.DAT", "");
                                  fs::resize_file(share / "QUICKNET.DAT", 2'000'000'000);
                              },
                              "Refused: QUICKNET.DAT is too long to be a packet"},
                      Forgery{"Symlink",
                              [](const fs::path& share) {
                                  // The target holds a well-formed packet and exists before the
                                  // link does, so the link is the only ground for refusal.
                                  writeFile(share / "target.dat",
                                            "\"" + networkGame + "\",\"-NONE-\"\r\n");
                                  fs::create_symlink(share / "target.dat", share / "QUICKNET.DAT");
                              },
                              "Refused: QUICKNET.DAT is not a plain file"}),
    [](const ::testing::TestParamInfo<Forgery>& info) { return std::string(info.param.name); });

TEST(QuickNet, AWaitingMachineThatLosesTheSharedDirectoryStopsWithTheMessage) {
    SharedDirectory share;
    Machine player(share.path, "Alice");
    ASSERT_TRUE(player.waiting());
    // Only the share goes; the temporary root above it stays with its owner.
    fs::remove_all(share.path);
    TmuxSession& s = *player.session;
    ASSERT_TRUE(s.waitForExit()) << s.screen();
    EXPECT_THAT(s.screen(true), HasSubstr("An error has occured - Error# 76"));
    // tmux reports 0 when the pane shows its normal screen, so FragDeck has left the full screen
    // and the message stays readable.
    EXPECT_EQ(s.paneValue("alternate_on"), "0");
}

}  // namespace
}  // namespace e2e
