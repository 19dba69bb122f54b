// Where a dialled number leads: the phone book file (lines "number host:port",
// "#" comments) and host:port dialled as it stands. Pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vmodem {

struct Endpoint {
    std::string host;  // a name or an address; IPv6 without its brackets
    std::string port;  // decimal, 1 to 65535
    bool operator==(const Endpoint&) const = default;
};

struct PhoneBookEntry {
    std::string number;  // as normalisedNumber gives it
    Endpoint endpoint;
};

struct PhoneBook {
    std::vector<PhoneBookEntry> entries;
};

struct PhoneBookParse {
    PhoneBook book;
    std::vector<std::string> errors;  // "line N: ..." for each line not understood
};

// "host:port" or "[v6address]:port"; host names of letters, digits, '.', '-', '_'.
std::optional<Endpoint> parseEndpoint(std::string_view text);

// The number without blanks and separators, letters in upper case: the form in
// which dialled numbers and phone book numbers are compared.
std::string normalisedNumber(std::string_view number);

PhoneBookParse parsePhoneBook(std::string_view text);

// The phone book first, then the dial string read as host:port.
std::optional<Endpoint> resolveNumber(const PhoneBook& book, std::string_view dialString);

// "host:port" for messages, IPv6 in brackets.
std::string endpointText(const Endpoint& endpoint);

}  // namespace vmodem
