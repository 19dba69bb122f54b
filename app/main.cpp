// FragDeck: the real services, then the program.
#include <chrono>

#include "app/fragdeck.h"
#include "platform/program_options.h"
#include "platform/system_services.h"

namespace {

// The raw string keeps its line breaks and column alignment exactly as typed here, so re-indenting
// these lines changes the text itself.
constexpr platform::ProgramUsage usage{"fragdeck", "fragdeck", "6", R"(Usage: fragdeck
       fragdeck --help | --version
The full-screen front end for DOOM: single, network (QuickNet) and modem
(QuickModem) games, add-on levels and demos, on a terminal of 80x50.

Run it from the game directory, the one that holds the game's programs DOOM,
SETUP, IPXSETUP and SERSETUP (fragdeck-gamedir DIR lays one out that plays on
chocolate-doom). It keeps FRAGDECK.DAT, MODEM.DAT and PWADFILE.NDX there, and
hands each game to gamehop, which runs it and starts FragDeck again.

Environment:
  FRAGDECK_DRIVE_<letter>  the host directory of a DOS drive of the settings,
                           e.g. FRAGDECK_DRIVE_F=/mnt/lanparty (C: is the current
                           directory unless FRAGDECK_DRIVE_C says otherwise)
  FRAGDECK_COM<n>          the device of serial port COMn, e.g.
                           FRAGDECK_COM2=/dev/ttyUSB0 (default /dev/ttyS<n-1>)
  NAME                     the player's name, for the session log and QuickNet
  PATH                     where the game's programs and gamehop are looked for
                           when the game directory has none
)"};

}  // namespace

// The exit status comes from the answered command line or, failing that, from the guarded run.
int main(int argc, char** argv) {
    // Before anything else: --help must leave the terminal and the directory as they are.
    if (const auto answered =
            platform::answerCommandLine(argc, argv, platform::Arguments::none, usage)) {
        // The test above asks whether a status is present, not whether it is nonzero: an answer
        // holding 0 still returns here instead of starting the program.
        return *answered;
    }
    // The services are local to this lambda, so they are built only once the command line is
    // settled and destroyed when the run returns.
    return platform::runGuarded("FRAGDECK", [] {
        // Input that has ended (the terminal gone) ends FragDeck as a hang-up does.
        platform::SystemServices system(std::chrono::milliseconds(5),
                                        platform::CursesTerminal::InputEnd::endsProgram);
        // Restarts loop inside this call, so one set of services outlives every RunState built on
        // it.
        return app::runFragDeck(system.services());
    });
}
