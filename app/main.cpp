// FragDeck: the real services, then the program.
#include <chrono>

#include "app/fragdeck.h"
#include "platform/system_services.h"

int main() {
    return platform::runGuarded("FRAGDECK", [] {
        // Input that has ended (the terminal gone) ends FragDeck as a hang-up does.
        platform::SystemServices system(std::chrono::milliseconds(5),
                                        platform::CursesTerminal::InputEnd::endsProgram);
        return app::runFragDeck(system.services());
    });
}
