#include "platform/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <system_error>
#include <utility>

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

// The entry of `dir` whose name equals `name` case-insensitively; the exact name wins.
std::optional<std::string> findEntry(const fs::path& dir, const std::string& name) {
    std::error_code ec;
    if (fs::exists(dir / name, ec)) {
        // Prefer an exact match, which also serves names the listing cannot compare.
        return name;
    }
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (equalsIgnoringCase(entry, name)) return entry;
    }
    return std::nullopt;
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

// The directory that holds a file, open, and the file's name in it: every
// operation on the name goes through the directory, never through a path again.
struct Place {
    FileDescriptor directory;
    std::string name;
};

Place openPlace(const fs::path& target, std::string_view dosPath) {
    Place place;
    place.name = target.filename().string();
    if (place.name.empty() || place.name == "." || place.name == "..") {
        throw Failure(pathFileAccessError, "not a file: " + std::string(dosPath));
    }
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    place.directory = FileDescriptor(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (place.directory.get() < 0) {
        failErrno(errno == ENOENT ? ENOTDIR : errno, "directory of", dosPath);
    }
    return place;
}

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
void removeTemporaries(int dir,
                       std::optional<std::chrono::system_clock::time_point> changedBefore) {
    DIR* listing = ::fdopendir(::dup(dir));
    if (listing == nullptr) return;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        if (isTemporaryFileName(entry->d_name)) names.emplace_back(entry->d_name);
    }
    ::closedir(listing);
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
        ::unlinkat(dir, name.c_str(), 0);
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

DosFiles::DosFiles(const Environment& env, std::string currentDirectory)
    : env_(env), currentDirectory_(std::move(currentDirectory)) {}

std::string DosFiles::resolve(std::string_view dosPath) const {
    if (!isValidDosPathText(dosPath)) throw Failure(badFileName, "path " + std::string(dosPath));
    fs::path base = currentDirectory_;
    std::string_view rest = dosPath;
    if (rest.size() >= 2 && rest[1] == ':') {
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
        const auto mapped = env_.get(std::string("FRAGDECK_DRIVE_") + letter);
        if (mapped && !mapped->empty()) {
            base = *mapped;
        } else if (letter == 'C') {
            base = currentDirectory_;
        } else {
            throw Failure(deviceUnavailable, std::string("drive ") + letter + ":");
        }
        rest.remove_prefix(2);
    } else if (!rest.empty() && rest[0] == '\\') {
        const auto mapped = env_.get("FRAGDECK_DRIVE_C");
        base = mapped && !mapped->empty() ? fs::path(*mapped) : fs::path(currentDirectory_);
    } else if (!rest.empty() && rest[0] == '/') {
        base = "/";
    }
    fs::path out = base;
    bool found = true;
    for (const std::string& part : components(rest)) {
        if (part == "." || part == "..") {
            out /= part;
            continue;
        }
        std::optional<std::string> entry = found ? findEntry(out, part) : std::nullopt;
        found = entry.has_value();
        out /= entry ? *entry : part;
    }
    return out.string();
}

bool DosFiles::exists(std::string_view dosPath) const {
    const fs::path p = resolve(dosPath);
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

EntryKind DosFiles::search(std::string_view dosPath) const {
    const fs::path p = resolve(dosPath);
    struct stat st {};
    if (::stat(p.parent_path().c_str(), &st) != 0) {
        const int error = errno;
        failErrno(error == ENOENT ? ENOTDIR : error, "search", dosPath);
    }
    if (!S_ISDIR(st.st_mode)) throw Failure(pathNotFound, "search " + std::string(dosPath));
    if (::lstat(p.c_str(), &st) != 0) {
        if (errno == ENOENT) return EntryKind::none;
        failErrno(errno, "search", dosPath);
    }
    return S_ISREG(st.st_mode) ? EntryKind::file : EntryKind::otherKind;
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
    const Place place = openPlace(resolve(dosPath), dosPath);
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
    const Place place = openPlace(resolve(dosPath), dosPath);
    const int dir = place.directory.get();
    struct stat st {};
    if (::fstatat(dir, place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode) &&
        !S_ISLNK(st.st_mode)) {
        throw Failure(pathFileAccessError, "not a file: " + std::string(dosPath));
    }
    std::string temp;
    FileDescriptor fd = createTemporary(dir, place.name, temp);
    if (fd.get() < 0) failErrno(errno, "write", dosPath);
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

void DosFiles::appendText(std::string_view dosPath, std::string_view content) const {
    const Place place = openPlace(resolve(dosPath), dosPath);
    const FileDescriptor fd(
        ::openat(place.directory.get(), place.name.c_str(),
                 O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    if (fd.get() < 0) {
        // ENXIO: a pipe that nobody reads.
        failErrno(errno == ENXIO ? ELOOP : errno, "append", dosPath);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) failErrno(errno, "append", dosPath);
    if (!S_ISREG(st.st_mode)) {
        throw Failure(pathFileAccessError, "not a file: " + std::string(dosPath));
    }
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
}

void DosFiles::remove(std::string_view dosPath) const {
    const fs::path target = resolve(dosPath);
    if (::unlink(target.c_str()) != 0) failErrno(errno, "delete", dosPath);
}

void DosFiles::removeStaleTemporaries(std::string_view commonDosDirectory) const {
    const FileDescriptor current(
        ::open(currentDirectory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    FileDescriptor common;
    if (!commonDosDirectory.empty()) {
        try {
            common = FileDescriptor(
                ::open(resolve(commonDosDirectory).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        } catch (const Failure&) {
            // An unusable common directory is reported where it is first used.
        }
    }
    const auto now = std::chrono::system_clock::now();
    if (common.get() >= 0) removeTemporaries(common.get(), now - std::chrono::minutes(1));
    if (current.get() >= 0 && !(common.get() >= 0 && sameDirectory(current.get(), common.get()))) {
        removeTemporaries(current.get(), std::nullopt);
    }
}

std::vector<std::string> DosFiles::list(std::string_view extension) const {
    const std::string wanted = upperCase(extension);
    struct Entry {
        std::string name, key;
    };
    std::vector<Entry> entries;
    std::error_code ec;
    for (fs::directory_iterator it(currentDirectory_, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code fileEc;
        if (!it->is_regular_file(fileEc)) continue;
        const std::string name = it->path().filename().string();
        if (name.size() <= wanted.size()) continue;
        const std::string ext =
            upperCase(std::string_view(name).substr(name.size() - wanted.size()));
        if (ext != wanted) continue;
        // DOS orders by name, then extension, comparing upper case.
        entries.push_back(
            {name, upperCase(std::string_view(name).substr(0, name.size() - wanted.size()))});
    }
    if (ec) throw Failure(failureForErrno(ec.value()), "directory listing");
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.key != b.key ? a.key < b.key : a.name < b.name;
    });
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (auto& e : entries) names.push_back(std::move(e.name));
    return names;
}

}  // namespace platform
