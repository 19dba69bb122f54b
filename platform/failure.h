// Run-time failures and the program-flow signals of both programs.
//
// The DOS design transfers every run-time failure to one handler by number;
// we throw `Failure` and catch it in each program's main routine. Restart and
// exit are likewise signals unwound to that one place.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// The failure numbers the system works with (their standard texts below).
enum FailureNumber : int {
    illegalFunctionCall = 5,
    deviceTimeout = 24,
    deviceFault = 25,
    badFileNameOrNumber = 52,
    fileNotFound = 53,
    badFileMode = 54,
    deviceIoError = 57,
    diskFull = 61,
    inputPastEndOfFile = 62,
    badFileName = 64,
    tooManyFiles = 67,
    deviceUnavailable = 68,
    permissionDenied = 70,
    pathFileAccessError = 75,
    pathNotFound = 76,
};

// A run-time failure: its number and where it happened (for reports only).
class Failure : public std::runtime_error {
public:
    Failure(int number, std::string where);
    int number;
    std::string where;
};

// The standard text of a failure number ("File not found"); "Unprintable error" when unknown.
std::string_view failureText(int number);

// Ends the current run and starts the program afresh (caught by the main routine).
struct RestartSignal {};

// Closes everything, discards all values held in memory and runs the startup
// sequence again: the screens' way back to the main menu.
[[noreturn]] inline void restartProgram() {
    throw RestartSignal{};
}

// Ends the program with an exit status (the final lines are already printed).
struct ExitSignal {
    int status = 0;
};

}  // namespace platform
