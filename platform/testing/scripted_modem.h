// A modem on a scripted serial line, for the unit and screen tests: replies
// queued when a text sent contains a given text, pieces the test delivers as if
// they had arrived, and a record of every byte sent and of each open and close.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial_line.h"

namespace platform::testing {

class ScriptedModem : public SerialPorts {
public:
    // When a text sent contains `match`, `reply` is queued as one piece; every
    // matching rule applies, in the order given. A rule `once` is used up.
    ScriptedModem& on(std::string match, std::string reply, bool once = false);
    // A piece as if it had arrived: one non-blocking read takes one piece whole.
    ScriptedModem& deliver(std::string piece);

    OpenedLine open(std::string_view comPortDevice) override;

    // Settings of the modem.
    bool echo = false;      // each text sent comes back first, with its carriage return
    std::string openError;  // when set, opening fails with this reason
    bool dead = false;      // the device has gone: sends and reads are failure 24

    // What happened.
    std::vector<std::string> sent;    // every text sent, its carriage return included
    std::vector<std::string> opened;  // the device name of each open
    int closes = 0;
    bool isOpen() const { return static_cast<int>(opened.size()) > closes; }
    // Every text sent, joined.
    std::string allSent() const;

private:
    friend class ScriptedLine;
    struct Rule {
        std::string match, reply;
        bool once, used;
    };
    void received(const std::string& bytes);

    std::vector<Rule> rules_;
    std::deque<std::string> incoming_;
};

}  // namespace platform::testing
