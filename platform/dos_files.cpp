#include "platform/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <random>
#include <system_error>

#include "platform/failure.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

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

}  // namespace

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

DosFiles::DosFiles(const Environment& env, fs::path currentDirectory)
    : env_(env), currentDirectory_(std::move(currentDirectory)) {}

fs::path DosFiles::resolve(std::string_view dosPath) const {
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
        base = mapped && !mapped->empty() ? fs::path(*mapped) : currentDirectory_;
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
    return out;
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
    return readPrefix(dosPath, std::string::npos);
}

std::string DosFiles::readPrefix(std::string_view dosPath, std::size_t maxBytes) const {
    const fs::path p = resolve(dosPath);
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) failErrno(errno, "open", dosPath);
    std::string data;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        data.reserve(std::min(maxBytes, static_cast<std::size_t>(st.st_size)));
    }
    char buffer[65536];
    while (data.size() < maxBytes) {
        const std::size_t want = std::min(sizeof buffer, maxBytes - data.size());
        const ssize_t got = ::read(fd, buffer, want);
        if (got < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            throw Failure(deviceIoError, "read " + std::string(dosPath));
        }
        if (got == 0) break;
        data.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return data;
}

void DosFiles::replaceText(std::string_view dosPath, std::string_view content) const {
    const fs::path target = resolve(dosPath);
    const fs::path dir = target.parent_path();
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) throw Failure(pathNotFound, "write " + std::string(dosPath));
    fs::path temp = dir / (".~" + target.filename().string() + "." + std::to_string(::getpid()));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) failErrno(errno, "write", dosPath);
    if (const int error = writeFully(fd, content)) {
        ::close(fd);
        ::unlink(temp.c_str());
        failErrno(error, "write", dosPath);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        failErrno(error, "write", dosPath);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        failErrno(error, "rename", dosPath);
    }
}

void DosFiles::appendText(std::string_view dosPath, std::string_view content) const {
    const fs::path target = resolve(dosPath);
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) failErrno(errno == ENOENT ? ENOTDIR : errno, "append", dosPath);
    if (const int error = writeFully(fd, content)) {
        ::close(fd);
        failErrno(error, "append", dosPath);
    }
    if (::close(fd) != 0) failErrno(errno, "append", dosPath);
}

void DosFiles::remove(std::string_view dosPath) const {
    const fs::path target = resolve(dosPath);
    if (::unlink(target.c_str()) != 0) failErrno(errno, "delete", dosPath);
}

std::vector<std::string> DosFiles::list(std::string_view extension) const {
    const std::string wanted = upper(extension);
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
        const std::string ext = upper(std::string_view(name).substr(name.size() - wanted.size()));
        if (ext != wanted) continue;
        // DOS orders by name, then extension, comparing upper case.
        entries.push_back(
            {name, upper(std::string_view(name).substr(0, name.size() - wanted.size()))});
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
