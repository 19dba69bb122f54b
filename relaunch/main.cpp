// GameHop's entry: the real services, then the program.
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>

#include "platform/console.h"
#include "platform/curses_terminal.h"
#include "platform/failure.h"
#include "relaunch/gamehop.h"

namespace {

int run() {
    platform::CursesTerminal terminal;
    // GameHop writes on the normal screen, where the game's own output stays above
    // its prompt; its 1 ms slice turns the spinner about twice a second.
    platform::Console console(terminal, platform::Presentation::plain,
                              std::chrono::milliseconds(1));
    platform::Environment& env = platform::systemEnvironment();
    platform::DosFiles files(env, platform::currentHostDirectory());
    const auto processes = platform::makeSystemProcesses(console, env);
    // GameHop never opens a COM port; the game's serial driver does.
    platform::HostSerialPorts serial(env);
    platform::Services services{console, platform::systemClock(), env, files, *processes, serial};
    try {
        return relaunch::runGameHop(services);
    } catch (const platform::ExitSignal& exit) {
        return exit.status;
    }
}

}  // namespace

int main() {
    // Everything is caught here, after the terminal has been put back by its destructor.
    try {
        return run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "GAMEHOP: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "GAMEHOP: stopped by an unexpected error\n");
    }
    return 1;
}
