// The "Movies" panel of the configuration screen: playing back a demo (.LMP)
// chosen from the list made at start, and recording a new one under a typed
// name. Both end the run by handing the game's command to GameHop; ESC returns
// to the configuration screen, which then shows its marks again.
#pragma once

#include <string_view>

#include "session/session.h"

namespace session {

// Whether a name may travel in a command line as a demo name: letters, digits,
// ".", "_" and "-" only, at least one, not starting with "-" (the game would read
// a switch) or "." (a hidden file). No blank, quote or character a shell might
// act on gets through.
bool isSafeMovieName(std::string_view name);

// F2: the playback list. Returns on ESC; Enter on a movie hands over.
void playbackMovie(Session& run);
// F1: the recording name box. Returns on ESC; an accepted name hands over.
void recordMovie(Session& run);

}  // namespace session
