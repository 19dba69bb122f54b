// Edits of whole text files, built on DosFiles.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos_files.h"

namespace platform {

// Adds lines at the end of a text file (created when missing) by replacing the
// file whole: DOS appended in place, and a write that failed half way (a full
// disk) left a torn last record that every later read tripped over; now a
// failure leaves the old file byte for byte. A hand-edited last line without its
// line end gets one first, so the new lines start lines of their own.
inline void addLines(const DosFiles& files, std::string_view dosPath, std::string_view lines) {
    std::string text = files.exists(dosPath) ? files.readText(dosPath) : std::string();
    if (!text.empty() && text.back() != '\n' && text.back() != '\r') text += "\r\n";
    text += lines;
    files.replaceText(dosPath, text);
}

}  // namespace platform
