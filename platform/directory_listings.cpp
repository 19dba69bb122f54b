#include "platform/directory_listings.h"

#include <dirent.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <limits>

namespace platform {

namespace {

// How long a directory must have been left alone before a read of it may be
// kept beyond its pass: more than a tick of any file system clock that a local
// file system uses, whole seconds included (ext2/ext3 and small ext4 inodes).
constexpr std::chrono::seconds settleTime(2);
// Directories kept at once: the game directory, the common directory and a
// few more a setting may name.
constexpr std::size_t keptMax = 8;
// One read of a small directory; a large one takes a few.
constexpr std::size_t bufferSize = 64 * 1024;

std::chrono::nanoseconds sinceEpoch(const timespec& t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// File systems whose directory stamps this kernel sets itself on every change
// of an entry; a network file system's or a FUSE daemon's come from elsewhere.
bool isLocalFileSystem(int dir) {
    struct statfs fs {};
    if (::fstatfs(dir, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
        case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
        case XFS_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case TMPFS_MAGIC:
        case RAMFS_MAGIC:
        case F2FS_SUPER_MAGIC:
        case OVERLAYFS_SUPER_MAGIC:
            return true;
        default:
            return false;
    }
}

// Whether the directory had been left alone for the settle time when it was
// stamped at `stampedAt`: then any later change gives it another stamp.
bool hadSettled(const struct stat& st, std::chrono::nanoseconds stampedAt) {
    const auto last = std::max(sinceEpoch(st.st_mtim), sinceEpoch(st.st_ctim));
    return stampedAt - last >= settleTime;
}

}  // namespace

void DirectoryListing::add(std::string_view name, mode_t type) {
    entries_.push_back(
        {static_cast<std::uint32_t>(names_.size()), static_cast<std::uint32_t>(name.size()), type});
    names_.append(name);
}

const DirectoryListing* DirectoryListings::listingOf(int dir) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    struct stat st {};
    if (::fstat(dir, &st) != 0) return nullptr;
    const auto key = std::make_pair(st.st_dev, st.st_ino);
    const auto found = kept_.find(key);
    if (found != kept_.end()) {
        const Kept& k = found->second;
        const bool unchanged = sameTime(k.modified, st.st_mtim) &&
                               sameTime(k.changed, st.st_ctim) && k.size == st.st_size;
        if (unchanged && (k.lasting || (depth_ > 0 && k.pass == pass_))) return &k.listing;
    }
    const bool local = found != kept_.end() ? found->second.local : isLocalFileSystem(dir);

    if (buffer_.empty()) buffer_.resize(bufferSize);
    DirectoryListing listing;
    for (;;) {
        const ssize_t got = ::getdents64(dir, buffer_.data(), buffer_.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return nullptr;
        }
        if (got == 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer_.data() + at);
            at += entry->d_reclen;
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..") continue;
            listing.add(name, entry->d_type == DT_UNKNOWN ? 0 : DTTOIF(entry->d_type));
        }
    }
    // Back at the start, so that another read of the descriptor finds every entry.
    ::lseek(dir, 0, SEEK_SET);
    ++reads_;

    if (found == kept_.end() && kept_.size() >= keptMax) {
        // The oldest pass's go first; a lasting one is as good as read just now.
        const auto oldest = std::min_element(kept_.begin(), kept_.end(), [](auto& a, auto& b) {
            const auto age = [](const Kept& k) {
                return k.lasting ? std::numeric_limits<unsigned>::max() : k.pass;
            };
            return age(a.second) < age(b.second);
        });
        kept_.erase(oldest);
    }
    Kept& k = kept_[key];
    k.modified = st.st_mtim;
    k.changed = st.st_ctim;
    k.size = st.st_size;
    k.local = local;
    k.lasting = local && hadSettled(st, sinceEpoch(now));
    k.pass = depth_ > 0 ? pass_ : 0;
    if (!k.lasting && k.pass == 0) {
        // Of no use after this lookup; only what the file system is stays known.
        k.listing = {};
        once_ = std::move(listing);
        return &once_;
    }
    k.listing = std::move(listing);
    return &k.listing;
}

void DirectoryListings::beginPass() {
    if (depth_++ == 0) ++pass_;
}

void DirectoryListings::endPass() {
    if (--depth_ > 0) return;
    std::erase_if(kept_, [](const auto& entry) { return !entry.second.lasting; });
}

bool comesFirstInDosListing(std::string_view a, std::string_view b, std::size_t extensionLength) {
    const auto upper = [](char c) {
        return static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    };
    const std::size_t stemA = a.size() - std::min(a.size(), extensionLength);
    const std::size_t stemB = b.size() - std::min(b.size(), extensionLength);
    const std::size_t common = std::min(stemA, stemB);
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char x = upper(a[i]);
        const unsigned char y = upper(b[i]);
        if (x != y) return x < y;
    }
    if (stemA != stemB) return stemA < stemB;
    return a < b;
}

}  // namespace platform
