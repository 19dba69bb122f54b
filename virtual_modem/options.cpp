/*
 * Turns the command line into Options in one pass from left to right, and holds the text for
 * --help. The first mistake ends the pass with a message in error, so the caller has to look at
 * error before it uses the options. Numbers go through one strict helper; an address is checked
 * here but kept as text. Nothing is opened, so a path that cannot be used shows up later.
 */
#include "virtual_modem/options.h"

#include <arpa/inet.h>

#include <charconv>

#include "platform/program_info.h"

namespace vmodem {

namespace {

// The whole text has to be a number within the range, both ends included. from_chars stops at the
// first character it cannot use, so "80x" leaves end before the x and is refused; empty text, a
// leading blank or plus sign, and a value too large for int fail through status.
std::optional<int> number(std::string_view text, int lowest, int highest) {
    int value = 0;
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (status != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    if (value < lowest || value > highest) return std::nullopt;
    return value;
}

}  // namespace

ParsedOptions parseOptions(std::span<const std::string_view> args) {
    ParsedOptions parsed;
    Options& o = parsed.options;
    // Hands back a copy of parsed, so options read before the mistake are still in it beside the
    // message.
    auto fail = [&](std::string message) {
        parsed.error = std::move(message);
        return parsed;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h") {
            // Leaving at once means a missing LINE is no error here, and arguments after --help
            // are not looked at.
            o.help = true;
            return parsed;
        }
        if (arg == "--version") {
            o.version = true;
            return parsed;
        }
        if (arg.starts_with("--")) {
            // This comes before the name is compared, so an unknown option in last place is
            // reported as lacking a value. The next argument is taken as the value even when it
            // starts with dashes.
            if (i + 1 >= args.size()) return fail(std::string(arg) + " needs a value");
            const std::string_view value = args[++i];
            if (arg == "--listen") {
                o.listenPort = number(value, 0, 65535);
                if (!o.listenPort) return fail("--listen needs a port from 0 to 65535");
            } else if (arg == "--bind") {
                o.bindAddress = value;
                unsigned char address[16];
                if (::inet_pton(AF_INET, o.bindAddress.c_str(), address) != 1 &&
                    ::inet_pton(AF_INET6, o.bindAddress.c_str(), address) != 1) {
                    return fail("--bind needs a numeric IPv4 or IPv6 address");
                }
            } else if (arg == "--phonebook") {
                o.phoneBookPath = value;
            } else if (arg == "--speed") {
                const std::optional<int> speed = number(value, 300, 115200);
                if (!speed) return fail("--speed needs a speed from 300 to 115200");
                o.speed = *speed;
            } else if (arg == "--ring-interval") {
                const std::optional<int> ms = number(value, 10, 60000);
                if (!ms) return fail("--ring-interval needs milliseconds from 10 to 60000");
                o.ringInterval = std::chrono::milliseconds(*ms);
            } else if (arg == "--answer-delay") {
                const std::optional<int> ms = number(value, 0, 60000);
                if (!ms) return fail("--answer-delay needs milliseconds from 0 to 60000");
                o.answerDelay = std::chrono::milliseconds(*ms);
            } else {
                return fail("unknown option " + std::string(arg));
            }
        } else if (o.linePath.empty()) {
            o.linePath = arg;
        } else {
            return fail("only one line path may be given");
        }
    }
    // LINE may stand before, between or after the options, so its absence is known at the end.
    if (o.linePath.empty()) return fail("the path of the line is missing");
    return parsed;
}

std::string usageText() {
    return "Usage: vmodem [OPTIONS] LINE\n"
           "A Hayes-compatible modem on a pseudo-terminal that calls over TCP.\n"
           "LINE becomes a symbolic link to the pseudo-terminal; point the program at it\n"
           "(for FragDeck: FRAGDECK_COM2=LINE).\n"
           "\n"
           "  --listen PORT         take calls on this TCP port (0: any free port)\n"
           "  --bind ADDR           address to take calls on (default 127.0.0.1)\n"
           "  --phonebook FILE      lines 'number host:port' for ATDT number\n"
           "  --speed BPS           speed reported by CONNECT (default 9600)\n"
           "  --ring-interval MS    time between rings (default 3000)\n"
           "  --answer-delay MS     from picking up to CONNECT, the carrier's training\n"
           "                        (default 1500)\n"
           "  -h, --help            this text\n"
           "  --version             the version\n"
           "\n"
           "Exit status: 0 after SIGINT, SIGTERM or SIGHUP; 1 when the line or the port\n"
           "cannot be set up; 2 for a bad command line or phone book.\n"
           "\n" +
           platform::documentationLines("vmodem", "1");
}

}  // namespace vmodem
