// Stopping an engine ends everything it started, even when it is a script that
// ends first and leaves its engine to init.
#include "game_adapters/engine_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/testing/temporary_directory.h"

namespace {

// Whether the process has not ended (a zombie has).
bool running(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return false;
    return stat.substr(stat.rfind(')') + 2, 1) != "Z";
}

TEST(EngineProcess, StopEndsTheEngineAScriptLeftBehind) {
    platform::testing::TemporaryDirectory dir("fragdeck-engine");
    const std::string noted = (dir.path() / "engine.pid").string();
    // The script dies of the stop signal; the engine it started does not heed it.
    adapters::EngineProcess script(
        {"/bin/sh", "-c", "(trap '' TERM; exec sleep 60) & echo $! > '" + noted + "'; wait"});
    pid_t engine = 0;
    for (int i = 0; i < 500 && engine == 0; ++i) {
        std::ifstream(noted) >> engine;
        if (engine == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(engine, 0);
    ASSERT_TRUE(running(engine));
    script.stop();
    EXPECT_FALSE(running(engine));
    if (running(engine)) ::kill(engine, SIGKILL);
}

}  // namespace
