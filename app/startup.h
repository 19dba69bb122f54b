// The startup sequence that runs at every start and restart of FragDeck: the
// settings, the movie list, the removal of a stale hand-over file, the modem list
// and the screen set-up, up to the point where the main menu is drawn. The
// re-entry point lets the failure handler go on after an unusable common directory.
#pragma once

#include <string_view>

#include "app/run_state.h"
#include "platform/dos_files.h"

namespace app {

// The user's name that shows the joke boot screen and stops the program.
inline constexpr std::string_view bootJokeTag = "IDDQ";

// From seeding the random numbers to the session log path; the stale QUICKNET.DAT
// goes here, and an unusable common directory fails here (64 or 68).
void startUp(RunState& run);
// The re-entry point and everything after it up to the cleared 50-row screen.
void startFromReEntry(RunState& run);

// The demo files of the current directory, names without extension, by name, at most 100.
session::MovieList loadMovieList(const platform::DosFiles& files);

}  // namespace app
