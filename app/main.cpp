// FragDeck: the real services, then the program.
#include <chrono>
#include <filesystem>

#include "app/fragdeck.h"
#include "platform/curses_terminal.h"

int main() {
    platform::CursesTerminal terminal;
    platform::Console console(terminal, platform::Presentation::plain,
                              std::chrono::milliseconds(5));
    platform::DosFiles files(platform::systemEnvironment(), std::filesystem::current_path());
    platform::HostSerialPorts serial(platform::systemEnvironment());
    platform::Services services{console,
                                platform::systemClock(),
                                platform::systemEnvironment(),
                                files,
                                platform::systemProcesses(console),
                                serial};
    return app::runFragDeck(services);
}
