// The platform services one program runs with, handed down to every screen.
#pragma once

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/environment.h"
#include "platform/processes.h"

namespace platform {

struct Services {
    Console& console;
    Clock& clock;
    Environment& env;
    DosFiles& files;
    Processes& processes;
};

}  // namespace platform
