/*
 * Runs vmodem processes in tmux panes and judges them from outside, by polling the log that takes
 * their stderr and by talking to the line they make. A pair comes up in two steps, because the
 * phone book needs a port known only once the answering modem runs: ready() reads that port from
 * the log, writes the book, then starts the calling modem. Until then calling() has nothing to
 * return.
 */
#include "virtual_modem_pane.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace e2e {

// `enter` is joined on unquoted and without a space, so it must bring its own trailing blank. With
// exec, the command takes the shell's place in the pane.
VirtualModem::VirtualModem(const GameDir& dir, const std::string& name, const std::string& options,
                           const std::string& enter)
    : line_(dir.root() / name),
      log_(dir.root() / (name + ".log")),
      pane_(dir, "exec " + enter + shellQuote((binDir() / "vmodem").string()) + " " + options +
                     " " + shellQuote(line_.string()) + " 2>" + shellQuote(log_.string())) {}

bool VirtualModem::ready() const {
    return waitUntil([&] { return log().find("vmodem: line ") != std::string::npos; });
}

int VirtualModem::port() const {
    std::smatch match;
    // The match points into this string, so it must outlive the search.
    const std::string text = log();
    if (!std::regex_search(text, match, std::regex("taking calls on [0-9.]+:([0-9]+)"))) return 0;
    return std::stoi(match[1]);
}

std::string VirtualModem::log() const {
    // A log that does not exist yet reads as empty text, which the polling callers take as "not
    // yet".
    std::ifstream in(log_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

::testing::AssertionResult VirtualModem::inNoCall() const {
    const int fd = ::open(line_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return ::testing::AssertionFailure() << "cannot open " << line_;
    // Raw mode turns echo off; otherwise the modem's replies would go back to it as input.
    termios raw{};
    ::tcgetattr(fd, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(fd, TCSANOW, &raw);
    std::string replies;
    if (::write(fd, "ATO\r", 4) == 4) {
        waitUntil(
            [&] {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 50) > 0) {
                    char buffer[256];
                    const ssize_t n = ::read(fd, buffer, sizeof buffer);
                    if (n > 0) replies.append(buffer, static_cast<std::size_t>(n));
                }
                // Replies may come in pieces, so the search covers all text so far. CONNECT ends
                // the wait early, but as a failure.
                return replies.find("NO CARRIER") != std::string::npos ||
                       replies.find("CONNECT") != std::string::npos;
            },
            3s);
    }
    ::close(fd);
    if (replies.find("NO CARRIER") != std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << line_ << " answered ATO with \"" << replies << "\"\n"
                                         << log();
}

namespace {

std::string answeringOptions(const platform::testing::NetworkMachines* machines) {
    return "--listen 0" + (machines ? " --bind " + machines->address(0) : std::string());
}

}  // namespace

ModemPair::ModemPair(const GameDir& dir, const platform::testing::NetworkMachines* machines)
    : dir_(dir),
      machines_(machines),
      host_(machines ? machines->address(0) : "127.0.0.1"),
      answering_(dir, "modem-a", answeringOptions(machines),
                 machines ? machines->enterCommand(0) : "") {}

::testing::AssertionResult ModemPair::ready(
    const std::function<std::string(const std::string&)>& route) {
    // The line and the port are separate log messages, so each gets its own wait.
    if (!answering_.ready() || !waitUntil([&] { return answering_.port() > 0; }))
        return ::testing::AssertionFailure() << "the answering modem is not up:\n" << logs();
    const std::string answeringAt = host_ + ":" + std::to_string(answering_.port());
    const std::filesystem::path phoneBook = dir_.root() / "phonebook";
    // The temporary stream closes at the end of this statement, so the book is complete before the
    // calling modem starts.
    std::ofstream(phoneBook) << "555-1234 " << (route ? route(answeringAt) : answeringAt) << "\n";
    calling_ = std::make_unique<VirtualModem>(dir_, "modem-b",
                                              "--phonebook " + shellQuote(phoneBook.string()),
                                              machines_ ? machines_->enterCommand(1) : "");
    if (!calling_->ready())
        return ::testing::AssertionFailure() << "the calling modem is not up:\n" << logs();
    return ::testing::AssertionSuccess();
}

std::string ModemPair::logs() const {
    return answering_.log() + (calling_ ? "----\n" + calling_->log() : "");
}

}  // namespace e2e
