// The PWAD index PWADFILE.NDX: what validation has learnt about add-on files,
// one quoted record per line ("MYLEVEL.WAD","E2M4","DESCRIPTION"). Records are
// only ever added at the end; the picker reads them at every opening.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_files.h"

namespace content {

inline constexpr std::string_view pwadIndexFile = "PWADFILE.NDX";
inline constexpr std::size_t maxPwadIndexEntries = 99;

struct PwadIndexEntry {
    std::string fileName;     // as the picker listed it
    std::string level;        // E1M1 to E3M9, or FULL
    std::string description;  // upper case, at most 39 characters, possibly empty
};

// The entries in file order, at most `maxPwadIndexEntries`.
using PwadIndex = std::vector<PwadIndexEntry>;

// Reads PWADFILE.NDX of the current directory; empty when the file is missing.
// An empty file, or a last record cut short, gives the complete records before
// it; records past the 99th are not kept.
PwadIndex loadPwadIndex(const platform::DosFiles& files);

// The parsing behind loadPwadIndex, over the file's text.
PwadIndex parsePwadIndex(std::string content);

// The first entry whose file name equals `name` exactly (case counts); null when none.
const PwadIndexEntry* findPwadIndexEntry(const PwadIndex& index, std::string_view name);

// Adds the entry's record at the end of PWADFILE.NDX, creating the file when
// missing; the file is replaced whole, so a failed write leaves it as it was.
// The record format has no escape, so double quotes and control characters are
// left out of the stored fields rather than tearing the record apart.
void appendPwadIndexEntry(const platform::DosFiles& files, const PwadIndexEntry& entry);

}  // namespace content
