// GameHop's entry: the real services, then the program.
#include <chrono>

#include "platform/failure.h"
#include "platform/system_services.h"
#include "relaunch/gamehop.h"

int main() {
    return platform::runGuarded("GAMEHOP", [] {
        // GameHop writes on the normal screen, where the game's own output stays
        // above its prompt; its 1 ms slice turns the spinner about twice a second.
        // It never opens a COM port: the game's serial driver does. Input that has
        // ended stands for the key it waits for.
        platform::SystemServices system(std::chrono::milliseconds(1),
                                        platform::CursesTerminal::InputEnd::isAnEvent);
        try {
            return relaunch::runGameHop(system.services());
        } catch (const platform::ExitSignal& exit) {
            return exit.status;
        }
    });
}
