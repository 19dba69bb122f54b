// GameHop with the real program in a real terminal: whatever the game printed
// before it ended stays on the screen above the prompt.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tmux_session.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const std::string gamehop = (binDir() / "gamehop").string();

const std::string defaultSettings =
    "\"C:\\\",\"AT&K0&M0&H0&N6&B0&I0&R1\",\"ATZH0\",\"COM2:\",\"ATDT5551234\","
    "\"US ROBOTICS SPORTSTER 14.4K\"\r\n";

struct EndedGame {
    const char* what;
    std::string program;  // the game directory's DOOM
    std::string lastWords;
};

TEST(GameHop, WhatTheGamePrintedStaysAboveThePrompt) {
    const std::vector<EndedGame> games{
        {"an engine that fails at once",
         "#!/bin/sh\necho 'W_LumpLength: 1234 >= numlumps'\nexit 1\n",
         "W_LumpLength: 1234 >= numlumps"},
        {"a file that is no program", "not a program at all\n", "DOOM: Exec format error"},
    };
    for (const EndedGame& game : games) {
        SCOPED_TRACE(game.what);
        GameDir dir;
        dir.write("FRAGDECK.DAT", defaultSettings);
        dir.write("doom", game.program);
        fs::permissions(dir.game() / "doom", fs::perms::owner_all);
        // As the FragDeck that chains to GameHop hands the game over.
        SessionOptions handedOver;
        handedOver.set["FRAGDECK_HANDED_COMMAND"] = "DOOM -DEVPARM -WARP 1 1 -SKILL 4";
        TmuxSession s(dir, TmuxSession::execProgram(gamehop), handedOver);

        ASSERT_TRUE(s.waitForText("Press any key to continue")) << s.screen();
        const std::vector<std::string> rows = s.lines();
        int words = -1, prompt = -1;
        for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
            if (rows[i].find(game.lastWords) != std::string::npos) words = i;
            if (rows[i].starts_with("Press any key to continue")) prompt = i;
        }
        EXPECT_GE(words, 0) << s.screen();
        EXPECT_GT(prompt, words) << s.screen();
        EXPECT_TRUE(s.screen().find("Now loading DOOM...") < s.screen().find(game.lastWords))
            << s.screen();
        // The spinner turns in place, on the prompt's own line.
        EXPECT_TRUE(s.waitForTextAt(prompt + 1, 1, "Press any key to continue \\")) << s.screen();
        s.sendKeys({"Enter"});
        EXPECT_TRUE(s.waitForText("Current Modem : ", 20s)) << s.screen();
    }
}

}  // namespace
}  // namespace e2e
