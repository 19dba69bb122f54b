// Virtual modems (build/bin/vmodem) for the tests that play over a telephone
// line, each in a tmux pane of its own: the pane's end (SIGHUP) ends it, and it
// removes its line then. Its messages go to a log beside the line. A modem may
// run on a machine of the test's own (platform/testing/network_machines.h).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/testing/network_machines.h"
#include "tmux_session.h"

namespace e2e {

class VirtualModem {
public:
    // `options` are vmodem's own ("--listen 0", "--phonebook FILE"), already
    // quoted; `enter` starts the shell command that puts it on another machine.
    VirtualModem(const GameDir& dir, const std::string& name, const std::string& options,
                 const std::string& enter = "");

    // The link a program opens as its serial port.
    const std::filesystem::path& line() const { return line_; }
    // Waits until the modem has made its line.
    bool ready() const;
    // The port it takes calls on, from its log; 0 while it has not said.
    int port() const;
    std::string log() const;
    // Whether it is out of any call, asked on its line (ATO finds no call to go
    // back to) while no program holds the line.
    ::testing::AssertionResult inNoCall() const;

private:
    std::filesystem::path line_;
    std::filesystem::path log_;
    TmuxSession pane_;
};

// Two modems: `answering()` takes calls on a free port, `calling()` finds it
// under 555-1234 (FragDeck's default dial string) in its phone book. On this
// machine both use loopback; on two machines the answering modem is on the
// first, the calling one on the second, and the call crosses their link.
class ModemPair {
public:
    explicit ModemPair(const GameDir& dir,
                       const platform::testing::NetworkMachines* machines = nullptr);
    // Waits until both are up; the first's log or the second's tells why not.
    // `route` may send the call elsewhere: given the answering modem's
    // "host:port", it gives what the calling modem's phone book dials.
    ::testing::AssertionResult ready(
        const std::function<std::string(const std::string&)>& route = {});

    const VirtualModem& answering() const { return answering_; }
    const VirtualModem& calling() const { return *calling_; }
    std::string logs() const;

private:
    const GameDir& dir_;
    const platform::testing::NetworkMachines* machines_;
    std::string host_;  // where the answering modem takes calls
    VirtualModem answering_;
    std::unique_ptr<VirtualModem> calling_;
};

}  // namespace e2e
