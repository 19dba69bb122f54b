// The PWAD level scanner: which of the levels E1M1 to E3M9 an add-on file
// replaces, found by searching its bytes for the level's name.
//
// The search is defined record by record: for each candidate in the order E1M1,
// E1M2, ... E3M9 the file is read from its start in 80-byte records, each searched
// on its own (a name across a record boundary is not seen), at most 5000 records
// per candidate; passing that limit gives "FULL". We read the first 400,000 bytes
// once and decide every candidate from that buffer, with the same result.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_files.h"

namespace content {

inline constexpr std::size_t scanRecordSize = 80;
inline constexpr std::size_t scanRecordLimit = 5000;
inline constexpr std::size_t scanByteLimit = scanRecordSize * scanRecordLimit;  // 400,000

// The level text for a file whose first bytes are `bytes` (the whole file when it
// is shorter than 400,000 bytes; bytes past that are ignored): a level name,
// "FULL", or no result.
std::optional<std::string> scanPwadLevel(std::string_view bytes);

// The same for a file of the current directory, read once; the file is only read.
std::optional<std::string> scanPwadLevel(const platform::DosFiles& files,
                                         std::string_view fileName);

}  // namespace content
