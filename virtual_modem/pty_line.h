// The modem's line: a pseudo-terminal whose slave side a symbolic link names,
// so that a program opens it like a serial port. The modem keeps a slave
// descriptor of its own, so the line does not hang up when the program closes
// and reopens it. The link is removed when the line is destroyed.
#pragma once

#include <stdexcept>
#include <string>

namespace vmodem {

// A failure that ends the program, with a message for the operator.
class FatalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Owns one file descriptor.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release();
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

class PtyLine {
public:
    // Throws FatalError. An existing symbolic link at linkPath (left by an earlier
    // run) is replaced; any other file there is not.
    explicit PtyLine(std::string linkPath);
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;
    ~PtyLine();

    int master() const { return master_.get(); }
    const std::string& slavePath() const { return slavePath_; }
    const std::string& linkPath() const { return linkPath_; }

private:
    UniqueFd master_;
    UniqueFd slave_;
    std::string slavePath_;
    std::string linkPath_;
};

}  // namespace vmodem
