// The virtual modem's AT command parser and its phone book, which read what a
// player types and a file a player writes.
#include "fuzz_support.h"
#include "virtual_modem/at_commands.h"
#include "virtual_modem/phone_book.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::text(data, size);
    const vmodem::ModemSettings start;
    const vmodem::Interpretation i = vmodem::interpretCommandLine(bytes, start);
    if (i.error || !i.isCommand) {
        fuzz::require(i.actions.empty(), "a refused line does nothing");
        fuzz::require(!i.isCommand || i.settings == start, "a refused line changes nothing");
    }
    for (const vmodem::Action& a : i.actions) {
        // A dial string reaches the resolver only; nothing else reads it.
        if (a.kind == vmodem::ActionKind::dial) vmodem::parseEndpoint(a.argument);
    }
    const vmodem::PhoneBookParse parsed = vmodem::parsePhoneBook(bytes);
    for (const vmodem::PhoneBookEntry& entry : parsed.book.entries) {
        const auto found = vmodem::resolveNumber(parsed.book, entry.number);
        fuzz::require(found.has_value(), "every number of the book can be dialled");
    }
    return 0;
}
