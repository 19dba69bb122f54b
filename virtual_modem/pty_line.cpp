#include "virtual_modem/pty_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vmodem {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
}

int UniqueFd::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

namespace {

std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

std::string readLink(const std::string& path) {
    std::vector<char> buffer(4096);
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    return n < 0 ? std::string{} : std::string(buffer.data(), static_cast<std::size_t>(n));
}

// A new link is made beside the old one and renamed over it, so the path never
// goes missing while a program looks for it.
void placeLink(const std::string& target, const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            throw FatalError(path + " exists and is not a symbolic link; not replacing it");
        }
        const std::string temporary = path + ".vmodem-" + std::to_string(::getpid());
        ::unlink(temporary.c_str());
        if (::symlink(target.c_str(), temporary.c_str()) != 0) {
            throw FatalError(systemError("cannot create the link " + path));
        }
        if (::rename(temporary.c_str(), path.c_str()) != 0) {
            const std::string message = systemError("cannot replace the link " + path);
            ::unlink(temporary.c_str());
            throw FatalError(message);
        }
        return;
    }
    if (errno != ENOENT) throw FatalError(systemError("cannot use " + path));
    if (::symlink(target.c_str(), path.c_str()) != 0) {
        throw FatalError(systemError("cannot create the link " + path));
    }
}

}  // namespace

PtyLine::PtyLine(std::string linkPath) : linkPath_(std::move(linkPath)) {
    master_.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!master_) throw FatalError(systemError("cannot create a pseudo-terminal"));
    if (::grantpt(master_.get()) != 0 || ::unlockpt(master_.get()) != 0) {
        throw FatalError(systemError("cannot unlock the pseudo-terminal"));
    }
    char name[128];
    if (::ptsname_r(master_.get(), name, sizeof name) != 0) {
        throw FatalError(systemError("cannot name the pseudo-terminal"));
    }
    slavePath_ = name;
    slave_.reset(::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!slave_) throw FatalError(systemError("cannot open " + slavePath_));

    // Raw from the start, as a serial port: a pseudo-terminal starts in cooked
    // mode with echo, which would send every reply of the modem back to it.
    termios tio{};
    if (::tcgetattr(slave_.get(), &tio) != 0) {
        throw FatalError(systemError("cannot read the settings of " + slavePath_));
    }
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    ::cfsetispeed(&tio, B9600);
    ::cfsetospeed(&tio, B9600);
    if (::tcsetattr(slave_.get(), TCSANOW, &tio) != 0) {
        throw FatalError(systemError("cannot set up " + slavePath_));
    }
    placeLink(slavePath_, linkPath_);
}

PtyLine::~PtyLine() {
    // Only our own link: another modem may have taken the path meanwhile.
    if (readLink(linkPath_) == slavePath_) ::unlink(linkPath_.c_str());
}

}  // namespace vmodem
