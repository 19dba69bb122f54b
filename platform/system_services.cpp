/*
 * Builds the real services in dependency order, bundles them for the program, and turns exceptions
 * from its main routine into an exit status.
 */
#include "platform/system_services.h"

#include <cstdio>
#include <exception>
#include <string>

namespace platform {

// Members are built in the order the header declares them: the terminal before its console, the
// console before the processes that take it.
SystemServices::SystemServices(std::chrono::milliseconds slice, CursesTerminal::InputEnd onInputEnd)
    : terminal_(onInputEnd),
      console_(terminal_, Presentation::plain, slice),
      files_(systemEnvironment(), currentHostDirectory()),
      processes_(makeSystemProcesses(console_, systemEnvironment())),
      serial_(systemEnvironment()),
      services_{console_,    systemClock(), systemEnvironment(), files_,
                *processes_, serial_,       systemRandomBytes()} {}

int runGuarded(std::string_view name, const std::function<int()>& body) {
    // A view need not end in a zero byte, which %s relies on.
    const std::string program(name);
    // Caught here, once the services' destructors have put the terminal back.
    try {
        return body();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), e.what());
    } catch (...) {
        std::fprintf(stderr, "%s: stopped by an unexpected error\n", program.c_str());
    }
    return 1;
}

}  // namespace platform
