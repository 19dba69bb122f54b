// Add-on content: the "PWAD Info" picker window, where the player sees the .WAD
// files of the current directory, what the index knows of each, marks the ones
// the next game loads and validates a file (finds the level it replaces and
// records it with a description in PWADFILE.NDX).
//
// The subsystem owns WadList (wad_list.h), the index (pwad_index.h) and the level
// scanner (pwad_scanner.h); the configuration screen opens the picker on CTRL-W
// and the command builder reads the marks from WadList.
#pragma once

#include <string_view>

#include "content/wad_list.h"
#include "platform/dos_files.h"
#include "textui/ui.h"

namespace content {

// Whether a file name can be handed to the game in a command line as it stands:
// letters, digits, ".", "_", "-" and "~" only, not starting with "-" (which the
// game would read as a switch) or "." or "~". Names with blanks, quotes, control
// characters or shell metacharacters are not offered.
bool isSafeWadName(std::string_view name);

// Fills wadNames and wadCount with the .WAD files of the current directory in
// DOS listing order, at most 99, leaving out names that are not safe. Each mark
// stays with the name it was put on; the mark of a file that is gone goes too.
// Returns how many files were left out for their names.
int listWadFiles(const platform::DosFiles& files, WadList& wads);
// Lists the files again (once the picker has listed them) so that no mark is
// left on a file deleted since; used before the marked files go to the game.
void dropMarksOfGoneFiles(const platform::DosFiles& files, WadList& wads);

// Validates the file at `position` (from 1) inside the open picker window: scans
// it, shows the level, asks for a description and appends the record. Returns
// false when the scan found no level or the file could not be read; the failure
// message then stays on row 19 and nothing is recorded.
bool validatePwad(textui::Ui& ui, const platform::DosFiles& files, const WadList& wads,
                  int position);

// The picker window (window 9); returns when ESC closes it, with lastKey empty so
// that the caller's own key tests see no key.
void openPwadPicker(textui::Ui& ui, const platform::DosFiles& files, WadList& wads);

}  // namespace content
