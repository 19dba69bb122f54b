// Virtual modems (build/bin/vmodem) for the tests that play over a telephone
// line, each in a tmux pane of its own: the pane's end (SIGHUP) ends it, and it
// removes its line then. Its messages go to a log beside the line.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tmux_session.h"

namespace e2e {

class VirtualModem {
public:
    // `options` are vmodem's own ("--listen 0", "--phonebook FILE"), already quoted.
    VirtualModem(const GameDir& dir, const std::string& name, const std::string& options);

    // The link a program opens as its serial port.
    const std::filesystem::path& line() const { return line_; }
    // Waits until the modem has made its line.
    bool ready() const;
    // The port it takes calls on, from its log; 0 while it has not said.
    int port() const;
    std::string log() const;

private:
    std::filesystem::path line_;
    std::filesystem::path log_;
    TmuxSession pane_;
};

// Two modems on loopback: `answering()` takes calls on a free port, `calling()`
// finds it under 555-1234 (FragDeck's default dial string) in its phone book.
class ModemPair {
public:
    explicit ModemPair(const GameDir& dir);
    // Waits until both are up; the first's log or the second's tells why not.
    ::testing::AssertionResult ready();

    const VirtualModem& answering() const { return answering_; }
    const VirtualModem& calling() const { return *calling_; }
    std::string logs() const;

private:
    const GameDir& dir_;
    VirtualModem answering_;
    std::unique_ptr<VirtualModem> calling_;
};

}  // namespace e2e
