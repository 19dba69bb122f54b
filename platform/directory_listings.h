// Directory listings for DosFiles, read once and kept while they are sure to be
// current; and the order of a DOS listing.
//
// A name looked for in another case, a listing by extension and the clean-up
// of temporary files each need a directory's whole listing, and in a directory
// of thousands of files one read costs more than the rest of a screen. So a
// listing is kept:
//  - for the rest of a pass (the reading a screen does before it waits for the
//    player), as long as the directory's change stamp stays as it was;
//  - beyond it only where that stamp is a sure sign of every change: on a local
//    file system (this kernel keeps it), and only when the directory had not
//    changed for a while before the read, since a change within the same tick of
//    the file system's clock would leave the stamp as it was.
// On a share, the stamp comes from another machine through its client's
// caches, so there a listing lives no longer than its pass.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// The entries of one directory in the order it gave them ("." and ".." left out).
class DirectoryListing {
public:
    std::size_t size() const { return entries_.size(); }
    std::string_view name(std::size_t i) const {
        return {names_.data() + entries_[i].offset, entries_[i].length};
    }
    // The entry's own type (a link is a link) as S_IF* bits; 0 when the file
    // system did not say, and a stat must tell.
    mode_t type(std::size_t i) const { return entries_[i].type; }

    void add(std::string_view name, mode_t type);

private:
    struct Entry {
        std::uint32_t offset;
        std::uint32_t length;
        mode_t type;
    };
    std::string names_;  // every name, one after the other: no allocation per name
    std::vector<Entry> entries_;
};

class DirectoryListings {
public:
    // The listing of the open directory `dir`: a kept one while it may be used,
    // else read now. Null, with errno set, when the directory cannot be read.
    const DirectoryListing* listingOf(int dir);

    void beginPass();
    void endPass();
    // After a change of ours to any directory: what was read may be out of date
    // before its stamp shows it (a change within one tick of the clock).
    void forget() { kept_.clear(); }

    // How many listings were read from the file system.
    std::size_t reads() const { return reads_; }

private:
    struct Kept {
        struct timespec modified {
        }, changed{};
        off_t size = 0;
        bool local = false;    // on a file system whose stamps this kernel keeps
        bool lasting = false;  // may outlive its pass
        unsigned pass = 0;     // the pass it was read in, 0 for none
        DirectoryListing listing;
    };
    std::map<std::pair<dev_t, ino_t>, Kept> kept_;
    DirectoryListing once_;  // a listing read for one lookup alone
    std::vector<char> buffer_;
    unsigned pass_ = 0;  // the current pass, counting from 1
    int depth_ = 0;      // passes open
    std::size_t reads_ = 0;
};

// Whether `a` comes before `b` in a DOS listing of names that end in an
// extension of `extensionLength` characters: by name, in upper case, then by
// the name as it stands.
bool comesFirstInDosListing(std::string_view a, std::string_view b, std::size_t extensionLength);

}  // namespace platform
