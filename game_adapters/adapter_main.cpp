// The main routine of one adapter program; the build names the routine it runs
// (FRAGDECK_ADAPTER_ENTRY) and the program it is (FRAGDECK_ADAPTER_PROGRAM), so
// the four programs share this file.
#include <exception>
#include <filesystem>
#include <iostream>
#include <string_view>

#include "game_adapters/game_adapters.h"
#include "platform/failure.h"
#include "platform/program_options.h"

namespace {

// What each program is for; the switches are the DOS game's, as FragDeck builds them.
struct Program {
    // Must equal the build's FRAGDECK_ADAPTER_PROGRAM exactly, as thisProgram() compares the two;
    // main also tests it against "sersetup", so a rename has to reach all three places.
    std::string_view name;
    // Ends without a line break: main adds one, and environmentText opens with another, which
    // together leave one blank line between the two parts.
    std::string_view usage;
};
// It has to stay constexpr, because thisProgram() walks it while compiling; the views point into
// string literals, which live as long as the process.
constexpr Program programs[] = {
    {"doom", R"(Usage: doom [SWITCHES]     e.g. doom -DEVPARM -WARP 1 1 -SKILL 3
The game's DOOM for FragDeck: plays the DOS game's command line on the
chocolate-doom engine in the current directory (the game directory), then
writes DEFAULT.CFG from the engine's settings.)"},
    {"setup", R"(Usage: setup
The game's SETUP for FragDeck: runs the engine's setup program on the game
directory's settings, then writes DEFAULT.CFG from them.)"},
    {"ipxsetup", R"(Usage: ipxsetup -NODES N -PORT SOCKET [SWITCHES]
The game's network driver for FragDeck: finds the other players on this
machine, on the LANs it is on and at the peers named (UDP ports 20000 to
31999), checks that every machine would play the same engine, IWAD and
add-on files, serves the game or joins it, and plays it on the
chocolate-doom engine as doom does.)"},
    {"sersetup", R"(Usage: sersetup -COM N [SWITCHES]
The game's serial driver for FragDeck: plays a two-player game on the
chocolate-doom engine over the serial line COMn, a modem call or a null-modem
cable, the engine's network traffic carried in checked frames, once both sides
have found they would play the same engine, IWAD and add-on files.)"},
};

constexpr std::string_view environmentText = R"(
Every game program takes the switches FragDeck builds; they are translated for
the engine. It needs a graphical session (or SDL_VIDEODRIVER).

Environment:
  FRAGDECK_IWAD         the IWAD to play: a name looked for in the game directory,
                        DOOMWADDIR, DOOMWADPATH and /usr/share/games/doom, or a
                        path (also "iwad NAME" in ADAPTER.CFG); default the first
                        found of freedoom1.wad, doom.wad, doom1.wad, doom2.wad ...
  FRAGDECK_ENGINE_ARGS  extra engine switches, e.g. -nosound -nomusic
  FRAGDECK_ENGINE       the engine: chocolate-doom (the default) or crispy-doom
                        (also "engine NAME" in ADAPTER.CFG), or a program to run
  FRAGDECK_SETUP        the setup program, when not the engine's own
  FRAGDECK_COM<n>       sersetup: the device of serial port COMn
  FRAGDECK_SERIAL_WAIT  sersetup: seconds to wait for the other machine (60)
  FRAGDECK_NET_WAIT     ipxsetup: seconds to wait for all the players (60)
  FRAGDECK_NET_INTERFACES  ipxsetup: the interfaces to look for the game on,
                        e.g. eth0,lo (default: every interface that is up)
  FRAGDECK_NET_PEERS    ipxsetup: host names or addresses to ask as well, by
                        unicast, e.g. bob.example.net,10.8.0.2 (no ports)
  FRAGDECK_GAME_KEY     ipxsetup: the game's key, 32 hex digits; without it the
                        game is open to anyone on the network
  SDL_VIDEODRIVER       the engine's video driver (dummy: none, for tests)
)";

// Being consteval, the lookup runs wholly at compile time, so a program carries its own entry as a
// constant and does no search at startup.
consteval Program thisProgram() {
    for (const Program& p : programs) {
        if (p.name == FRAGDECK_ADAPTER_PROGRAM) return p;
    }
    // Reaching a throw during constant evaluation is a compile error, so a misspelt program name
    // stops the build and nothing is ever thrown here at run time.
    throw "FRAGDECK_ADAPTER_PROGRAM names no adapter";
}

}  // namespace

int main(int argc, char** argv) {
    // As a constant it can feed checksItself below, which is constexpr too.
    constexpr Program program = thisProgram();
    // The manual page of the game programs is FragDeck's own.
    const std::string usageText = std::string(program.usage) + "\n" + std::string(environmentText);
    // Comes before the session check, so a command line answered here gets its reply on a machine
    // without a graphical session too; an empty result means the program goes on to play its part.
    if (const auto answered = platform::answerCommandLine(
            argc, argv, platform::Arguments::own, {program.name, "fragdeck", "6", usageText})) {
        return *answered;
    }
    try {
        const platform::Environment& env = platform::systemEnvironment();
        // SERSETUP checks once it holds its line: the call it was handed must go
        // down even when the game cannot start.
        constexpr bool checksItself = program.name == "sersetup";
        // For sersetup the left side is false, so hasGraphicalSession is not called here at all.
        if (!checksItself && !adapters::hasGraphicalSession(env)) {
            std::cerr << adapters::noGraphicalSessionMessage << "\n";
            return adapters::cannotStart;
        }
        // Drops argv[0]: "doom -WARP 1 1" hands on the three words "-WARP", "1" and "1".
        const std::vector<std::string> words(argv + 1, argv + argc);
        // The macro expands to a function name inside adapters, so every routine the build may
        // name must accept these three arguments and return an exit status. current_path() throws
        // when the directory cannot be determined, and the std::exception handler below reports
        // that.
        return adapters::FRAGDECK_ADAPTER_ENTRY(words, env, std::filesystem::current_path());
    } catch (const platform::Failure& failure) {
        // Handlers are tried in order, so a Failure is matched here first and reported with the
        // text for its number and the place it arose.
        std::cerr << argv[0] << ": " << platform::failureText(failure.number) << " ("
                  << failure.where << ")\n";
    } catch (const std::exception& error) {
        std::cerr << argv[0] << ": " << error.what() << "\n";
    }
    // Reached only from the two handlers, since the try block returns on each path that does not
    // throw; a caller thus sees the same status as for a missing graphical session.
    return adapters::cannotStart;
}
