/*
 * Passes the arguments, without the program name, to runVirtualModem.
 */
#include <string_view>
#include <vector>

#include "virtual_modem/virtual_modem.h"

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    return vmodem::runVirtualModem(args);
}
