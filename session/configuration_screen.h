// Game session set-up: the configuration screen, the hub where the player picks
// how the next game starts. It is left only by a hand-over, a restart or the end
// of the program, so its entry points never return normally.
#pragma once

#include "session/session.h"
#include "textui/ui.h"

namespace session {

// Row 49 of the screen, the shade under the frames, carries a notice when a game
// cannot start (the common directory is not available); the next key that does
// something, here or in the movie panel, clears it.
inline constexpr int noticeRow = 49;
void clearNotice(textui::Ui& ui);

// Draws the whole screen and runs its key loop.
[[noreturn]] void openConfigurationScreen(Session& run);
// After a file-not-found failure: brings the whole screen back and goes on from
// a new random socket, keeping the game's settings as last read.
[[noreturn]] void resumeConfigurationScreen(Session& run);

}  // namespace session
