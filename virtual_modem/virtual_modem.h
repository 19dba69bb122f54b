// The virtual Hayes modem, vmodem: a program of its own beside FragDeck. It puts
// a modem on a pseudo-terminal (the "serial line" a program opens through a
// symbolic link) and carries its calls over TCP to another vmodem. This folder
// owns the AT command set, the phone book, the call signalling between two
// modems, the modem's states and the program around them (pseudo-terminal,
// sockets, one poll loop). It uses POSIX directly and none of FragDeck's layers
// (only the header-only platform/program_info.h, for --help and --version).
// A call can only ever pass bytes to the line: nothing from it is run.
#pragma once

#include <span>
#include <string_view>

namespace vmodem {

// The whole program; args without the program name. Returns the exit status.
int runVirtualModem(std::span<const std::string_view> args);

}  // namespace vmodem
