// FragDeck: the real services, then the program.
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>

#include "app/fragdeck.h"
#include "platform/curses_terminal.h"

namespace {

int run() {
    platform::CursesTerminal terminal;
    platform::Console console(terminal, platform::Presentation::plain,
                              std::chrono::milliseconds(5));
    platform::Environment& env = platform::systemEnvironment();
    platform::DosFiles files(env, platform::currentHostDirectory());
    const auto processes = platform::makeSystemProcesses(console, env);
    platform::HostSerialPorts serial(env);
    platform::Services services{console, platform::systemClock(), env, files, *processes, serial};
    return app::runFragDeck(services);
}

}  // namespace

int main() {
    // Everything is caught here, after the terminal has been put back by its destructor.
    try {
        return run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "FRAGDECK: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "FRAGDECK: stopped by an unexpected error\n");
    }
    return 1;
}
