#include "platform/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <limits>
#include <optional>
#include <random>
#include <system_error>
#include <utility>

#include "platform/directory_listings.h"
#include "platform/failure.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

std::vector<std::string> components(std::string_view path) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : path) {
        if (isSeparator(c)) {
            if (!current.empty()) parts.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) parts.push_back(std::move(current));
    return parts;
}

[[noreturn]] void failErrno(int error, std::string_view what, std::string_view dosPath) {
    throw Failure(failureForErrno(error), std::string(what) + " " + std::string(dosPath));
}

// Writes all of the content; the error number of a failed write, else 0.
int writeFully(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// An open file descriptor, closed when it goes.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~FileDescriptor() { close(); }
    int get() const { return fd_; }
    // Closes now; the error number of a failed close, else 0.
    int close() {
        if (fd_ < 0) return 0;
        const int result = ::close(std::exchange(fd_, -1));
        return result == 0 ? 0 : errno;
    }

private:
    int fd_ = -1;
};

// What stands in a directory under a name: the name as found, and its type as
// S_IF* bits (a link not followed).
struct Entry {
    std::string name;
    mode_t type;
};

// The entry of the open directory `dir` that is `name` but for the case of its
// letters: the exact name when it exists, else the first entry listed that
// matches. The exact name is looked up first and on its own: a share's client
// may answer a listing from its cache for a while, but not that.
std::optional<Entry> findEntry(DirectoryListings& listings, int dir, const std::string& name) {
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return Entry{name, st.st_mode & S_IFMT};
    if (name == "." || name == "..") return std::nullopt;
    const DirectoryListing* listing = listings.listingOf(dir);
    if (listing == nullptr) return std::nullopt;
    for (std::size_t i = 0; i < listing->size(); ++i) {
        const std::string_view candidate = listing->name(i);
        // Most names of a large directory differ in length: those cost no call.
        if (candidate.size() != name.size() || !equalsIgnoringCase(candidate, name)) continue;
        const std::string found(candidate);
        if (const mode_t type = listing->type(i)) return Entry{found, type};
        if (::fstatat(dir, found.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            return Entry{found, st.st_mode & S_IFMT};
    }
    return std::nullopt;
}

// Where a DOS path starts on this host, and its components.
struct Route {
    std::string root;
    std::vector<std::string> parts;
};

// The directories of a route, opened from its root one component at a time.
// The root is the player's own choice (a drive's mapping, the current
// directory, "/") and may be a link; below it the directories may be shared
// with other players, who could plant a link to anywhere, so none is followed.
struct Descent {
    FileDescriptor dir;  // the last directory reached; none when one is missing
    int error = 0;       // why there is none
    fs::path host;       // names as found, from a missing one on as written
};

Descent descend(DirectoryListings& listings, const Route& route, std::size_t count,
                std::string_view dosPath) {
    Descent d;
    d.host = route.root;
    d.dir = FileDescriptor(::open(route.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.dir.get() < 0) d.error = errno;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& part = route.parts[i];
        if (d.dir.get() < 0) {
            d.host /= part;
            continue;
        }
        const std::optional<Entry> found = findEntry(listings, d.dir.get(), part);
        const std::string& name = found ? found->name : part;
        d.host /= name;
        FileDescriptor next(
            ::openat(d.dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0) {
            d.error = errno;
            struct stat st {};
            if (::fstatat(d.dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(st.st_mode)) {
                // What lies beyond is not what the setting named: the directory is unusable.
                throw Failure(deviceUnavailable, "a link in the path " + std::string(dosPath));
            }
        }
        d.dir = std::move(next);
    }
    return d;
}

// The directory that holds a file, open, and the file's name in it as found:
// every operation on the name goes through the directory, never through a path.
struct Place {
    FileDescriptor directory;
    std::string name;
    bool exists = false;
    mode_t type = 0;  // what stands at the name as S_IF* bits, a link not followed
};

constexpr std::string_view temporaryPrefix = ".~";
constexpr std::size_t temporarySuffixLength = 6;
constexpr std::string_view suffixLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Creates a new temporary file for `name` in `dir` exclusively (never an existing
// name, never through a symlink) and puts its name in `temp`.
FileDescriptor createTemporary(int dir, const std::string& name, std::string& temp) {
    std::random_device random;
    std::uniform_int_distribution<std::size_t> letter(0, suffixLetters.size() - 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = std::string(temporaryPrefix) + name + ".";
        for (std::size_t i = 0; i < temporarySuffixLength; ++i)
            temp += suffixLetters[letter(random)];
        const int fd =
            ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return FileDescriptor(fd);
    }
    return FileDescriptor(-1);
}

bool sameDirectory(int a, int b) {
    struct stat sa {};
    struct stat sb {};
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Removes our temporary files in `dir`: all, or those last changed before `changedBefore`.
void removeTemporaries(DirectoryListings& listings, int dir,
                       std::optional<std::chrono::system_clock::time_point> changedBefore) {
    const DirectoryListing* listing = listings.listingOf(dir);
    if (listing == nullptr) return;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < listing->size(); ++i) {
        if (isTemporaryFileName(listing->name(i))) names.emplace_back(listing->name(i));
    }
    for (const std::string& name : names) {
        struct stat st {};
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        if (changedBefore &&
            std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec) >= *changedBefore) {
            continue;
        }
        // unlinkat never follows a symlink: had one taken the name since, it would go itself.
        if (::unlinkat(dir, name.c_str(), 0) == 0) listings.forget();
    }
}

}  // namespace

std::string currentHostDirectory() {
    std::error_code ec;
    const fs::path dir = fs::current_path(ec);
    return ec ? std::string(".") : dir.string();
}

bool isTemporaryFileName(std::string_view fileName) {
    if (fileName.size() < temporaryPrefix.size() + 2 + temporarySuffixLength ||
        fileName.substr(0, temporaryPrefix.size()) != temporaryPrefix) {
        return false;
    }
    const std::string_view suffix = fileName.substr(fileName.size() - temporarySuffixLength);
    return fileName[fileName.size() - temporarySuffixLength - 1] == '.' &&
           suffix.find_first_not_of(suffixLetters) == std::string_view::npos;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

bool isValidDosPathText(std::string_view path) {
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        if (c < 32 || c == 127) return false;
        switch (c) {
            case '"':
            case '*':
            case '?':
            case '<':
            case '>':
            case '|':
            case ' ':
            case '+':
            case ',':
            case ';':
            case '=':
            case '[':
            case ']':
                return false;
            case ':':
                if (i != 1 || !std::isalpha(static_cast<unsigned char>(path[0]))) return false;
                break;
            default:
                break;
        }
    }
    return true;
}

int failureForErrno(int error) {
    switch (error) {
        case ENOENT:
            return fileNotFound;
        case ENOTDIR:
            return pathNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
            return permissionDenied;
        case ENOSPC:
        case EDQUOT:
            return diskFull;
        case EMFILE:
        case ENFILE:
            return tooManyFiles;
        case EISDIR:
        case ELOOP:  // a symlink where none may be followed
            return pathFileAccessError;
        case EIO:
            return deviceIoError;
        case ENAMETOOLONG:
            return badFileName;
        case ENXIO:
        case ENODEV:
            return deviceUnavailable;
        default:
            return pathFileAccessError;
    }
}

namespace {

// The root and components of a DOS path: failure 64 for a name no DOS name may
// hold, 68 for a drive that is not mapped.
Route routeOf(const Environment& env, const std::string& currentDirectory,
              std::string_view dosPath) {
    if (!isValidDosPathText(dosPath)) throw Failure(badFileName, "path " + std::string(dosPath));
    std::string root = currentDirectory;
    std::string_view rest = dosPath;
    if (rest.size() >= 2 && rest[1] == ':') {
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
        const auto mapped = env.get(std::string("FRAGDECK_DRIVE_") + letter);
        if (mapped && !mapped->empty()) {
            root = *mapped;
        } else if (letter != 'C') {
            throw Failure(deviceUnavailable, std::string("drive ") + letter + ":");
        }
        rest.remove_prefix(2);
    } else if (!rest.empty() && rest[0] == '\\') {
        const auto mapped = env.get("FRAGDECK_DRIVE_C");
        if (mapped && !mapped->empty()) root = *mapped;
    } else if (!rest.empty() && rest[0] == '/') {
        root = "/";
    }
    return {root, components(rest)};
}

bool namesAFile(const Route& route) {
    return !route.parts.empty() && route.parts.back() != "." && route.parts.back() != "..";
}

// The place of a route's last name; none when a directory on the way is missing
// or unusable, with the reason in `error`.
std::optional<Place> placeOf(DirectoryListings& listings, const Route& route,
                             std::string_view dosPath, int& error) {
    if (!namesAFile(route)) {
        throw Failure(pathFileAccessError, "not a file: " + std::string(dosPath));
    }
    Descent d = descend(listings, route, route.parts.size() - 1, dosPath);
    if (d.dir.get() < 0) {
        error = d.error == ENOENT ? ENOTDIR : d.error;
        return std::nullopt;
    }
    Place place;
    const std::string& wanted = route.parts.back();
    const std::optional<Entry> found = findEntry(listings, d.dir.get(), wanted);
    place.exists = found.has_value();
    place.name = found ? found->name : wanted;
    place.type = found ? found->type : 0;
    place.directory = std::move(d.dir);
    return place;
}

Place openPlace(DirectoryListings& listings, const Route& route, std::string_view dosPath) {
    int error = 0;
    std::optional<Place> place = placeOf(listings, route, dosPath, error);
    if (!place) failErrno(error, "directory of", dosPath);
    return std::move(*place);
}

}  // namespace

DosFiles::DosFiles(const Environment& env, std::string currentDirectory)
    : env_(env),
      currentDirectory_(std::move(currentDirectory)),
      listings_(std::make_unique<DirectoryListings>()) {}

DosFiles::~DosFiles() = default;

DosFiles::Pass::Pass(const DosFiles& files) : listings_(*files.listings_) {
    listings_.beginPass();
}

DosFiles::Pass::~Pass() {
    listings_.endPass();
}

std::size_t DosFiles::directoryReads() const {
    return listings_->reads();
}

std::string DosFiles::resolve(std::string_view dosPath) const {
    const Route route = routeOf(env_, currentDirectory_, dosPath);
    if (route.parts.empty()) return route.root;
    const Descent d = descend(*listings_, route, route.parts.size() - 1, dosPath);
    const std::string& last = route.parts.back();
    const auto found = d.dir.get() >= 0 ? findEntry(*listings_, d.dir.get(), last) : std::nullopt;
    return (d.host / (found ? found->name : last)).string();
}

bool DosFiles::exists(std::string_view dosPath) const {
    const Route route = routeOf(env_, currentDirectory_, dosPath);
    if (!namesAFile(route)) return false;
    int error = 0;
    const std::optional<Place> place = placeOf(*listings_, route, dosPath, error);
    if (!place || !place->exists) return false;
    // A link at the name itself counts as what it leads to.
    if (!S_ISLNK(place->type)) return S_ISREG(place->type);
    struct stat st {};
    return ::fstatat(place->directory.get(), place->name.c_str(), &st, 0) == 0 &&
           S_ISREG(st.st_mode);
}

bool DosFiles::isDirectory(std::string_view dosPath) const {
    const Route route = routeOf(env_, currentDirectory_, dosPath);
    return descend(*listings_, route, route.parts.size(), dosPath).dir.get() >= 0;
}

EntryKind DosFiles::search(std::string_view dosPath) const {
    const Place place = openPlace(*listings_, routeOf(env_, currentDirectory_, dosPath), dosPath);
    if (!place.exists) return EntryKind::none;
    return S_ISREG(place.type) ? EntryKind::file : EntryKind::otherKind;
}

bool DosFiles::isFound(std::string_view dosPath) const {
    try {
        return exists(dosPath);
    } catch (const Failure&) {
        return false;
    }
}

std::string DosFiles::readText(std::string_view dosPath) const {
    return readPrefix(dosPath, std::string::npos, Links::follow);
}

std::string DosFiles::readPrefix(std::string_view dosPath, std::size_t maxBytes,
                                 Links links) const {
    const Place place = openPlace(*listings_, routeOf(env_, currentDirectory_, dosPath), dosPath);
    // Non-blocking, so that a pipe planted at the name cannot hold the open.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (links == Links::refuse ? O_NOFOLLOW : 0);
    const FileDescriptor fd(::openat(place.directory.get(), place.name.c_str(), flags));
    if (fd.get() < 0) {
        failErrno(errno == ELOOP || errno == ENXIO ? ENOENT : errno, "open", dosPath);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) failErrno(errno, "open", dosPath);
    if (!S_ISREG(st.st_mode)) throw Failure(fileNotFound, "not a file: " + std::string(dosPath));
    std::string data;
    if (st.st_size > 0) data.reserve(std::min(maxBytes, static_cast<std::size_t>(st.st_size)));
    char buffer[65536];
    while (data.size() < maxBytes) {
        const std::size_t want = std::min(sizeof buffer, maxBytes - data.size());
        const ssize_t got = ::read(fd.get(), buffer, want);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw Failure(deviceIoError, "read " + std::string(dosPath));
        }
        if (got == 0) break;
        data.append(buffer, static_cast<std::size_t>(got));
    }
    return data;
}

void DosFiles::replaceText(std::string_view dosPath, std::string_view content) const {
    const Place place = openPlace(*listings_, routeOf(env_, currentDirectory_, dosPath), dosPath);
    const int dir = place.directory.get();
    if (place.exists && !S_ISREG(place.type) && !S_ISLNK(place.type)) {
        throw Failure(pathFileAccessError, "not a file: " + std::string(dosPath));
    }
    std::string temp;
    FileDescriptor fd = createTemporary(dir, place.name, temp);
    if (fd.get() < 0) failErrno(errno, "write", dosPath);
    listings_->forget();
    const auto fail = [&](int error, std::string_view what) {
        ::unlinkat(dir, temp.c_str(), 0);
        failErrno(error, what, dosPath);
    };
    if (const int error = writeFully(fd.get(), content)) fail(error, "write");
    if (::fsync(fd.get()) != 0) fail(errno, "write");
    if (const int error = fd.close()) fail(error, "write");
    if (::renameat(dir, temp.c_str(), dir, place.name.c_str()) != 0) fail(errno, "rename");
    // The new name is only lasting once the directory has been written too.
    ::fsync(dir);
}

bool DosFiles::appendText(std::string_view dosPath, std::string_view content) const {
    const Place place = openPlace(*listings_, routeOf(env_, currentDirectory_, dosPath), dosPath);
    const int dir = place.directory.get();
    if (!place.exists) listings_->forget();
    const FileDescriptor fd(
        ::openat(dir, place.name.c_str(),
                 O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    struct stat st {};
    if (fd.get() < 0) {
        const int error = errno;
        // A link, a directory or a pipe that nobody reads (ENXIO) took the name.
        if (::fstatat(dir, place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISREG(st.st_mode))
            return false;
        failErrno(error, "append", dosPath);
    }
    if (::fstat(fd.get(), &st) != 0) failErrno(errno, "append", dosPath);
    if (!S_ISREG(st.st_mode)) return false;
    // One write, so that records appended by several machines never interleave.
    ssize_t n = 0;
    do {
        n = ::write(fd.get(), content.data(), content.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) failErrno(errno, "append", dosPath);
    if (static_cast<std::size_t>(n) != content.size()) {
        // A full disk took only part of the record: left there, it would be a torn
        // record that every later read trips over. Our part is the file's end.
        struct stat after {};
        if (::fstat(fd.get(), &after) == 0 && after.st_size >= n) {
            const int ignored = ::ftruncate(fd.get(), after.st_size - n);
            (void)ignored;
        }
        failErrno(ENOSPC, "append", dosPath);
    }
    return true;
}

void DosFiles::remove(std::string_view dosPath) const {
    const Place place = openPlace(*listings_, routeOf(env_, currentDirectory_, dosPath), dosPath);
    listings_->forget();
    if (::unlinkat(place.directory.get(), place.name.c_str(), 0) != 0) {
        failErrno(errno, "delete", dosPath);
    }
}

void DosFiles::removeIfPresent(std::string_view dosPath) const {
    if (!exists(dosPath)) return;
    try {
        remove(dosPath);
    } catch (const Failure& failure) {
        if (failure.number != fileNotFound) throw;
    }
}

void DosFiles::removeStaleTemporaries(std::string_view commonDosDirectory) const {
    const FileDescriptor current(
        ::open(currentDirectory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    FileDescriptor common;
    if (!commonDosDirectory.empty()) {
        try {
            const Route route = routeOf(env_, currentDirectory_, commonDosDirectory);
            common = descend(*listings_, route, route.parts.size(), commonDosDirectory).dir;
        } catch (const Failure&) {
            // An unusable common directory is reported where it is first used.
        }
    }
    const auto now = std::chrono::system_clock::now();
    if (common.get() >= 0) {
        removeTemporaries(*listings_, common.get(), now - std::chrono::minutes(1));
    }
    if (current.get() >= 0 && !(common.get() >= 0 && sameDirectory(current.get(), common.get()))) {
        removeTemporaries(*listings_, current.get(), std::nullopt);
    }
}

FileSelection DosFiles::listFirst(std::string_view extension, std::size_t limit,
                                  const std::function<bool(std::string_view)>& accept) const {
    const FileDescriptor dir(::open(currentDirectory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const DirectoryListing* listing = dir.get() >= 0 ? listings_->listingOf(dir.get()) : nullptr;
    if (listing == nullptr) throw Failure(failureForErrno(errno), "directory listing");
    FileSelection selection;
    std::vector<std::string_view> accepted;
    for (std::size_t i = 0; i < listing->size(); ++i) {
        const std::string_view name = listing->name(i);
        if (name.size() <= extension.size() ||
            !equalsIgnoringCase(name.substr(name.size() - extension.size()), extension)) {
            continue;
        }
        // Regular files, and links to them as a listing by name shows them.
        mode_t type = listing->type(i);
        if (type == 0 || S_ISLNK(type)) {
            struct stat st {};
            type = ::fstatat(dir.get(), std::string(name).c_str(), &st, 0) == 0 ? st.st_mode : 0;
        }
        if (!S_ISREG(type)) continue;
        if (!accept(name)) {
            ++selection.refused;
            continue;
        }
        accepted.push_back(name);
    }
    // Only the first few are shown of what may be thousands: those are put in
    // order, the rest only left behind them.
    const auto shown =
        accepted.begin() + static_cast<std::ptrdiff_t>(std::min(limit, accepted.size()));
    std::partial_sort(accepted.begin(), shown, accepted.end(),
                      [&](std::string_view a, std::string_view b) {
                          return comesFirstInDosListing(a, b, extension.size());
                      });
    selection.names.assign(accepted.begin(), shown);
    return selection;
}

std::vector<std::string> DosFiles::list(std::string_view extension) const {
    return listFirst(extension, std::numeric_limits<std::size_t>::max(),
                     [](std::string_view) { return true; })
        .names;
}

}  // namespace platform
