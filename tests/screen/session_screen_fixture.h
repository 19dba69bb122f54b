// The configuration screen on the platform's test doubles: a run with its
// hand-over files in the rig's game directory, a recording exit question, and a
// way to run the screen until its script ends or it leaves.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/run_state.h"
#include "multiplayer/quicknet_packet.h"
#include "platform/failure.h"
#include "platform/testing/doubles.h"
#include "platform/text.h"
#include "session/configuration_screen.h"
#include "textui/ui.h"

namespace screen_test {

using platform::testing::Rig;

enum class Ended { scriptDone, chained, restarted, exited };

struct SessionRun {
    Rig rig;
    app::RunState owner{*rig.services, {"A", "B", "C", "D", "E", "F", "G", "H"}};
    session::Session& run = owner.session;
    int exitQuestions = 0;

    SessionRun() {
        run.settings.quickNetPath = "C:\\QUICKNET.DAT";
        run.settings.sessionLogPath = "C:\\DOOM.LOG";
        // Stands in for the program's exit question: Y ends, N restarts, other keys ask again.
        run.confirmExit = [this] {
            ++exitQuestions;
            for (;;) {
                run.ui.readKey(textui::colors::normal);
                const std::string key = platform::upperCase(run.ui.lastKey);
                if (key == "Y") throw platform::ExitSignal{0};
                if (key == "N") throw platform::RestartSignal{};
            }
        };
        rig.clock.randoms = {0.5};
    }

    Ended until(void (*screen)(session::Session&)) {
        try {
            screen(run);
        } catch (const platform::testing::ScriptExhausted&) {
            return Ended::scriptDone;
        } catch (const platform::testing::ChainRecorded&) {
            return Ended::chained;
        } catch (const platform::RestartSignal&) {
            return Ended::restarted;
        } catch (const platform::ExitSignal&) {
            return Ended::exited;
        }
        ADD_FAILURE() << "the screen returned";
        return Ended::scriptDone;
    }
    Ended open() { return until(session::openConfigurationScreen); }

    // The hand-over record GameHop would read.
    multiplayer::QuickNetPacket handedOver() const {
        return multiplayer::parseQuickNetPacket(rig.read("QUICKNET.DAT"));
    }
    bool marked(int row) const {
        return rig.text(row, 3, 1) == std::string(1, textui::glyph::mark);
    }
    bool highlighted(int row) const { return rig.cell(row, 6).bg == 7; }
};

struct SessionScreen : ::testing::Test, SessionRun {};

}  // namespace screen_test
