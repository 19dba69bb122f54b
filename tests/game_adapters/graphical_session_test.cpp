// The adapters without a graphical session: each says what is needed and ends
// before it starts anything (no engine, no election, no serial handshake), so
// GameHop shows the message instead of a terminal held by an invisible engine.
// SERSETUP hangs up the call it was handed first.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <fstream>

#include "game_adapters/game_adapters.h"
#include "platform/testing/doubles.h"
#include "tests/game_adapters/adapter_test_directory.h"

namespace fs = std::filesystem;

namespace {

using adapters::testing::GameDirectory;

TEST(GraphicalSession, ADisplayOrAChosenVideoDriverIsOne) {
    struct Case {
        std::map<std::string, std::string, std::less<>> vars;
        bool session;
    };
    const std::vector<Case> cases{
        {{}, false},
        {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}}, false},
        {{{"TERM", "linux"}, {"SSH_CONNECTION", "10.0.0.2 5000 10.0.0.1 22"}}, false},
        {{{"DISPLAY", ":0"}}, true},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, true},
        {{{"SDL_VIDEODRIVER", "dummy"}}, true},
        {{{"SDL_VIDEODRIVER", "kmsdrm"}}, true},
    };
    for (const Case& c : cases) {
        platform::testing::MapEnvironment env;
        env.vars = c.vars;
        EXPECT_EQ(adapters::hasGraphicalSession(env), c.session)
            << ::testing::PrintToString(c.vars);
    }
}

TEST(GraphicalSession, EveryAdapterWithoutOneSaysSoAndStartsNothing) {
    struct Case {
        const char* adapter;
        const char* switches;
    };
    const std::vector<Case> cases{
        {"doom_adapter", "-DEVPARM -WARP 1 1 -SKILL 3"},
        {"setup_adapter", ""},
        {"ipxsetup_adapter", "-DEVPARM -NODES 2 -PORT 77 -WARP 1 1 -SKILL 3"},
        {"sersetup_adapter", "-DEVPARM -WARP 1 1 -SKILL 3 -COM 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adapter);
        GameDirectory game;
        // The modem's end of SERSETUP's line.
        int modem = -1, line = -1;
        char lineName[256];
        ASSERT_EQ(::openpty(&modem, &line, lineName, nullptr, nullptr), 0);
        // An engine and a line that would each leave a trace, were they used.
        const fs::path engine = game.path() / "engine.sh";
        std::ofstream(engine) << "#!/bin/sh\ntouch STARTED\nsleep 30\n";
        fs::permissions(engine, fs::perms::owner_all);
        std::ofstream(game.path() / "TINY.WAD") << "IWAD";
        // Empty variables are no display either (the test's own headless driver is undone).
        const std::string variables =
            "DISPLAY= WAYLAND_DISPLAY= SDL_VIDEODRIVER= FRAGDECK_IWAD=TINY.WAD FRAGDECK_ENGINE='" +
            engine.string() + "' FRAGDECK_SETUP='" + engine.string() +
            "' FRAGDECK_COM2=" + lineName;
        // The bound is far beyond a start: one that waited would show as 124.
        EXPECT_EQ(game.run(c.adapter, c.switches, "", 10, variables), adapters::cannotStart);
        const std::string said = std::string(adapters::noGraphicalSessionMessage) + "\n";
        const bool serial = std::string_view(c.adapter) == "sersetup_adapter";
        // SERSETUP says besides that it hangs up.
        if (serial)
            EXPECT_TRUE(game.output().starts_with(said)) << game.output();
        else
            EXPECT_EQ(game.output(), said);
        EXPECT_FALSE(fs::exists(game.path() / "STARTED"));
        for (const char* made : {"ENGINE.CFG", "ENGINEX.CFG", "DEFAULT.CFG"})
            EXPECT_FALSE(fs::exists(game.path() / made)) << made;
        // The call SERSETUP was handed goes down: the escape, then the hang-up
        // string (FragDeck's default, with no FRAGDECK.DAT here).
        std::string sent;
        ::fcntl(modem, F_SETFL, O_NONBLOCK);
        char buffer[256];
        for (ssize_t n; (n = ::read(modem, buffer, sizeof buffer)) > 0;)
            sent.append(buffer, static_cast<std::size_t>(n));
        ::close(modem);
        ::close(line);
        if (serial) {
            EXPECT_NE(sent.find("+++"), std::string::npos) << sent;
            EXPECT_NE(sent.find("ATZH0\r"), std::string::npos) << sent;
        } else {
            EXPECT_EQ(sent, "");
        }
    }
}

}  // namespace
