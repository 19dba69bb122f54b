// GameHop's entry: the real services, then the program.
#include <chrono>

#include "platform/failure.h"
#include "platform/program_options.h"
#include "platform/system_services.h"
#include "relaunch/gamehop.h"

namespace {

constexpr platform::ProgramUsage usage{"gamehop", "gamehop", "6", R"(Usage: gamehop
       gamehop --help | --version
FragDeck's companion: runs the game FragDeck prepared, waits for a key and
starts FragDeck again. FragDeck starts it in its own place; it reads the common
directory from FRAGDECK.DAT in the current directory (the game directory) and
the command from QUICKNET.DAT there. Started by hand, with no command waiting,
it starts FragDeck.

Environment:
  FRAGDECK_DRIVE_<letter>  the host directory of a DOS drive, as for fragdeck
  PATH                     where the game's programs and fragdeck are looked for
                           when the game directory has none
)"};

}  // namespace

int main(int argc, char** argv) {
    if (const auto answered =
            platform::answerCommandLine(argc, argv, platform::Arguments::none, usage)) {
        return *answered;
    }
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
