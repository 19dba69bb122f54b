// The "Movies" panel of the configuration screen: playing back a demo (.LMP)
// chosen from the list made at start, and recording a new one under a typed
// name. Both end the run by handing the game's command to GameHop; ESC returns
// to the configuration screen, which then shows its marks again.
#pragma once

#include <string_view>

#include "session/session.h"

namespace session {

// The panel's two fields, 9 columns from column 67: the name to record under
// and the movie to play.
inline constexpr int recordFieldRow = 36, playbackFieldRow = 37;
inline constexpr int movieFieldColumn = 67, movieFieldWidth = 9;

// The longest name the recording box takes.
inline constexpr int maxTypedMovieName = 8;

// Whether a typed name may be recorded under: a word that travels in a command
// line (platform::isSafeCommandWord: letters, digits, ".", "_", "-", never first
// "-" or "."), at most eight characters, and without the "~" that word allows.
bool isSafeMovieName(std::string_view name);
// Whether a demo found in the directory can be played: its name (without the
// extension) travels in a command line, whatever its length. The list holds
// only such demos and counts the others.
bool isPlayableMovieName(std::string_view name);

// F2: the playback list. Returns on ESC; Enter on a movie hands over.
void playbackMovie(Session& run);
// F1: the recording name box. Returns on ESC; an accepted name hands over.
void recordMovie(Session& run);

}  // namespace session
