// Files and directories named by DOS paths.
//
// A DOS path is resolved the way a DOS emulator resolves it on a Linux host:
// "\" and "/" separate components; a drive letter maps to the host directory in
// FRAGDECK_DRIVE_<letter> (C: defaults to the current directory); a leading "\"
// starts at the root of drive C:, a leading "/" is a host path, anything else is
// relative to the current directory. Existing entries are found case-insensitively,
// component by component; new files get the name as written.
//
// A directory may be shared with other machines and players (the common
// directory), so nothing here goes through a symlink planted in one. Below the
// path's root (a drive's mapping, the current directory, or "/" for a host
// path; the root itself may be a link, as the player chose it) no directory of
// the path is followed if it is a link: such a path is failure 68, like an
// unmapped drive. At the name itself, whole-file writes go to a fresh temporary
// file renamed over the name, appends skip a link, and `readPrefix` refuses one
// unless told otherwise.
//
// A directory's listing, which a lookup in another case and a listing by
// extension need, is read once for a screen and kept while it is sure to be
// current (see directory_listings.h).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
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
// Whether a read may follow a symlink standing at the file's name.
enum class Links { refuse, follow };

// The files of a listing that were chosen, and how many were refused.
struct FileSelection {
    std::vector<std::string> names;
    int refused = 0;
};

class DirectoryListings;

class DosFiles {
public:
    // `currentDirectory` is a host path.
    DosFiles(const Environment& env, std::string currentDirectory);
    DosFiles(const DosFiles&) = delete;
    DosFiles& operator=(const DosFiles&) = delete;
    virtual ~DosFiles();

    // The reading a screen does before it waits for the player: while one
    // lives, each directory is read at most once, as long as it shows no
    // change. Passes nest.
    class Pass {
    public:
        explicit Pass(const DosFiles& files);
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        ~Pass();

    private:
        DirectoryListings& listings_;
    };

    // The host path of a DOS path: failure 64 for a name no DOS name may hold,
    // 68 for a drive that is not mapped or a link among the directories below
    // its root. Every operation below fails alike.
    std::string resolve(std::string_view dosPath) const;

    // The directory search for one file: true when a file of that name exists.
    // A malformed name, an unmapped drive or a link on the way fails as in `resolve`.
    virtual bool exists(std::string_view dosPath) const;
    // The same search where a path that cannot be searched (a malformed name, an
    // unmapped drive) simply finds nothing.
    bool isFound(std::string_view dosPath) const;
    // The search of a waiting screen, which watches a directory that may go away
    // (a network share): what stands at the path, a link not followed. A directory
    // that is gone or cannot be read fails (76, or the system error's number)
    // instead of finding nothing for ever. The directories are opened afresh each
    // time and the exact name asked for first, which a share's client answers
    // from the server; a listing for the name in another case is read again only
    // when it may have changed.
    virtual EntryKind search(std::string_view dosPath) const;
    // Whether a DOS path names an existing directory; failures as in `resolve`.
    bool isDirectory(std::string_view dosPath) const;
    // The whole file; failure 53 when it is missing or is no regular file (a
    // directory, a pipe, a device).
    virtual std::string readText(std::string_view dosPath) const;
    // At most `maxBytes` from the start of the file, never more read. For records
    // from a shared directory: a symlink at the name is refused (unless `links`
    // follows it), and so is anything but a regular file, with failure 53 as for
    // a missing file.
    virtual std::string readPrefix(std::string_view dosPath, std::size_t maxBytes,
                                   Links links = Links::refuse) const;
    // Replaces the whole file: written to a new temporary file of an unpredictable
    // name beside it (created exclusively, never through a symlink), flushed to the
    // disk and renamed over it, so a failed write never leaves an empty or torn
    // file. A symlink at the name is replaced, not followed; a directory or other
    // non-regular file there is failure 75.
    virtual void replaceText(std::string_view dosPath, std::string_view content) const;
    // Appends to the file in one write, creating it when missing. False, with
    // nothing written, when what stands at the name is no regular file (a
    // symlink, a directory, a pipe). A write the disk takes only part of is taken
    // back, so no torn record is left.
    [[nodiscard]] virtual bool appendText(std::string_view dosPath, std::string_view content) const;
    virtual void remove(std::string_view dosPath) const;
    // Deletes the file when the directory search finds one. Another machine on a
    // share may delete it between the search and the delete (a share's client
    // may also answer the search from its cache): gone is what was asked for.
    void removeIfPresent(std::string_view dosPath) const;
    // Names of the files in the current directory with this extension (".WAD"),
    // matched case-insensitively, ordered as a DOS listing by name orders them.
    std::vector<std::string> list(std::string_view extension) const;
    // The first `limit` of those names that `accept` takes, in the same order,
    // and how many it refused.
    FileSelection listFirst(std::string_view extension, std::size_t limit,
                            const std::function<bool(std::string_view)>& accept) const;

    // Removes the temporary files that whole-file writes killed midway left
    // behind: in the current directory every one, in the common directory (a DOS
    // path; none when empty) only those a minute old, since another machine may
    // be writing one there right now. Only regular files of our naming go; a
    // directory that cannot be read is passed over.
    void removeStaleTemporaries(std::string_view commonDosDirectory) const;

    const std::string& currentDirectory() const { return currentDirectory_; }
    // How many directory listings were read from the file system so far.
    std::size_t directoryReads() const;

private:
    const Environment& env_;
    std::string currentDirectory_;
    std::unique_ptr<DirectoryListings> listings_;
};

// The current directory of this process as a host path ("." when it cannot be told).
std::string currentHostDirectory();

// Whether a file name is one that `replaceText` gives its temporary files:
// ".~" + the target's name + "." + six random letters or digits.
bool isTemporaryFileName(std::string_view fileName);

// Whether two names are the same but for the case of their ASCII letters.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// Whether a text may stand in a DOS path (no control bytes, no "*?<>|\"" and so on).
bool isValidDosPathText(std::string_view dosPath);

// The failure number for a system error number (ENOENT gives 53, ENOSPC 61, ...).
int failureForErrno(int error);

}  // namespace platform
