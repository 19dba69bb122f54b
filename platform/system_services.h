// The real services of one program, assembled once in its main(): the terminal
// and its console, the files of the current directory, the processes and the
// COM ports, over the system's clock and environment.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/curses_terminal.h"
#include "platform/serial_line.h"
#include "platform/services.h"

namespace platform {

class SystemServices {
public:
    // `slice` is the program's polling pass; both programs write their 25 rows on
    // the normal screen. `onInputEnd` says what a wait does once the input has ended.
    SystemServices(std::chrono::milliseconds slice, CursesTerminal::InputEnd onInputEnd);
    SystemServices(const SystemServices&) = delete;
    SystemServices& operator=(const SystemServices&) = delete;

    Services& services() { return services_; }

private:
    CursesTerminal terminal_;
    Console console_;
    DosFiles files_;
    std::unique_ptr<Processes> processes_;
    HostSerialPorts serial_;
    Services services_;
};

// Runs a program's main routine. Any exception ends it with "NAME: what it said"
// on the restored terminal and status 1.
int runGuarded(std::string_view name, const std::function<int()>& body);

}  // namespace platform
