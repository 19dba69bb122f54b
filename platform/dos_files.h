// Files and directories named by DOS paths.
//
// A DOS path is resolved the way a DOS emulator resolves it on a Linux host:
// "\" and "/" separate components; a drive letter maps to the host directory in
// FRAGDECK_DRIVE_<letter> (C: defaults to the current directory); a leading "\"
// starts at the root of drive C:, a leading "/" is a host path, anything else is
// relative to the current directory. Existing entries are found case-insensitively,
// component by component; new files get the name as written.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/environment.h"

namespace platform {

// What a directory search for one name finds.
enum class EntryKind {
    none,       // the directory holds no such name
    file,       // a regular file
    otherKind,  // a link, a directory, a device or a pipe: never opened by a waiting screen
};

class DosFiles {
public:
    DosFiles(const Environment& env, std::filesystem::path currentDirectory);
    virtual ~DosFiles() = default;

    // The host path of a DOS path: failure 64 for a name no DOS name may hold,
    // 68 for a drive that is not mapped.
    std::filesystem::path resolve(std::string_view dosPath) const;

    // The directory search for one file: true when a file of that name exists.
    // A malformed name or an unmapped drive fails as in `resolve`.
    virtual bool exists(std::string_view dosPath) const;
    // The same search where a path that cannot be searched (a malformed name, an
    // unmapped drive) simply finds nothing.
    bool isFound(std::string_view dosPath) const;
    // The search of a waiting screen, which watches a directory that may go away
    // (a network share): what stands at the path, a link not followed. A directory
    // that is gone or cannot be read fails (76, or the system error's number)
    // instead of finding nothing for ever.
    virtual EntryKind search(std::string_view dosPath) const;
    // The whole file; failure 53 when it is missing.
    virtual std::string readText(std::string_view dosPath) const;
    // At most `maxBytes` from the start of the file.
    virtual std::string readPrefix(std::string_view dosPath, std::size_t maxBytes) const;
    // Replaces the whole file: written beside it and renamed over it, so a failed
    // write never leaves an empty or torn file.
    virtual void replaceText(std::string_view dosPath, std::string_view content) const;
    // Appends to the file, creating it when missing.
    virtual void appendText(std::string_view dosPath, std::string_view content) const;
    virtual void remove(std::string_view dosPath) const;
    // Names of the files in the current directory with this extension (".WAD"),
    // matched case-insensitively, ordered as a DOS listing by name orders them.
    virtual std::vector<std::string> list(std::string_view extension) const;

    const std::filesystem::path& currentDirectory() const { return currentDirectory_; }

private:
    const Environment& env_;
    std::filesystem::path currentDirectory_;
};

// Whether two names are the same but for the case of their ASCII letters.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// Whether a text may stand in a DOS path (no control bytes, no "*?<>|\"" and so on).
bool isValidDosPathText(std::string_view dosPath);

// The failure number for a system error number (ENOENT gives 53, ENOSPC 61, ...).
int failureForErrno(int error);

}  // namespace platform
