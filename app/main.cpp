// FragDeck: the real services, then the program.
#include <chrono>

#include "app/fragdeck.h"
#include "platform/system_services.h"

int main() {
    return platform::runGuarded("FRAGDECK", [] {
        platform::SystemServices system(std::chrono::milliseconds(5));
        return app::runFragDeck(system.services());
    });
}
