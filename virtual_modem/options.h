// The command line of vmodem. Pure.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vmodem {

struct Options {
    std::string linePath;           // where the link to the pseudo-terminal goes
    std::optional<int> listenPort;  // 0: a free port, which the log names
    std::string bindAddress = "127.0.0.1";
    std::string phoneBookPath;  // empty: host:port only
    int speed = 9600;
    std::chrono::milliseconds ringInterval{3000};
    std::chrono::milliseconds answerDelay{1500};
    bool help = false;
    bool version = false;
};

struct ParsedOptions {
    Options options;
    std::string error;  // empty when the command line is good
};

// args without the program name.
ParsedOptions parseOptions(std::span<const std::string_view> args);

// The --help text, the manual and the README at its end.
std::string usageText();

}  // namespace vmodem
