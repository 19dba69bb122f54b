// The platform layer: how each DOS service (text screen, keys and mouse, drives
// and paths, files, running programs and chaining, clock, environment, the serial
// line, secret random bytes, the text functions of the BASIC runtime) is given on Linux, one header
// per service, each with a test double in testing/. Host paths cross its interface as plain
// strings; std::filesystem stays inside. Nothing here knows the system's own logic.
//
// The platform services one program runs with, handed down to every screen.
#pragma once

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/environment.h"
#include "platform/processes.h"
#include "platform/random_bytes.h"
#include "platform/serial_line.h"

namespace platform {

struct Services {
    Console& console;
    Clock& clock;
    Environment& env;
    DosFiles& files;
    Processes& processes;
    SerialPorts& serial;
    RandomBytes& randomBytes;
};

}  // namespace platform
