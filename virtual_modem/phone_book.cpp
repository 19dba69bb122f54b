/*
 * Turns phone book text and dialled strings into host and port pairs by checking their spelling,
 * without asking the network. parsePhoneBook stores numbers in normalised form and resolveNumber
 * normalises the dialled string the same way, so the two match whatever separators were used; both
 * go through parseEndpoint for host:port. A bad line is reported and skipped, and the caller
 * decides whether the book is still usable.
 */
#include "virtual_modem/phone_book.h"

#include <cctype>

namespace vmodem {

namespace {

bool validPort(std::string_view port) {
    // Five digits at most keep value at 99999 or below, so the sum cannot overflow before the
    // range is tested.
    if (port.empty() || port.size() > 5) return false;
    int value = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 65535;
}

bool validHostName(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    for (char c : host) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') {
            return false;
        }
    }
    return true;
}

// A filter on length and characters, not a full parse; a zone such as %eth0 is refused because of
// its percent sign.
bool validIpv6(std::string_view host) {
    if (host.empty() || host.size() > 45) return false;
    for (char c : host) {
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    }
    return true;
}

std::string_view trimmed(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<Endpoint> parseEndpoint(std::string_view text) {
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find("]:");
        if (close == std::string_view::npos) return std::nullopt;
        // For "[::1]:23" close is 4, so the host is the 3 characters from 1 and the port starts at
        // 6.
        const std::string_view host = text.substr(1, close - 1);
        const std::string_view port = text.substr(close + 2);
        if (!validIpv6(host) || !validPort(port)) return std::nullopt;
        return Endpoint{std::string(host), std::string(port)};
    }
    // With the last colon as the split, an IPv6 address without brackets leaves colons in the
    // host, which validHostName refuses.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view host = text.substr(0, colon);
    const std::string_view port = text.substr(colon + 1);
    if (!validHostName(host) || !validPort(port)) return std::nullopt;
    return Endpoint{std::string(host), std::string(port)};
}

std::string normalisedNumber(std::string_view number) {
    std::string out;
    for (char c : number) {
        if (c == ' ' || c == '\t' || c == '-' || c == '(' || c == ')') continue;
        out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return out;
}

PhoneBookParse parsePhoneBook(std::string_view text) {
    PhoneBookParse result;
    int lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++lineNumber;
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) {
            line = line.substr(0, hash);
        }
        line = trimmed(line);
        if (line.empty()) continue;

        // The last blank is the split, so the number may hold blanks itself: "555 12 34 host:23"
        // gives 5551234 and host:23.
        const std::size_t gap = line.find_last_of(" \t");
        const std::optional<Endpoint> endpoint =
            gap == std::string_view::npos ? std::nullopt : parseEndpoint(line.substr(gap + 1));
        const std::string number =
            gap == std::string_view::npos ? std::string{} : normalisedNumber(line.substr(0, gap));
        if (!endpoint || number.empty()) {
            result.errors.push_back("line " + std::to_string(lineNumber) +
                                    ": expected a number and host:port");
            continue;
        }
        result.book.entries.push_back({number, *endpoint});
    }
    return result;
}

std::optional<Endpoint> resolveNumber(const PhoneBook& book, std::string_view dialString) {
    const std::string number = normalisedNumber(dialString);
    for (const PhoneBookEntry& entry : book.entries) {
        // The first match wins, so an earlier line hides a later one with the same number.
        if (entry.number == number) return entry.endpoint;
    }
    // The string goes in as dialled, because normalising would take the hyphens out of a host
    // name.
    return parseEndpoint(dialString);
}

std::string endpointText(const Endpoint& endpoint) {
    if (endpoint.host.find(':') != std::string::npos) {
        return "[" + endpoint.host + "]:" + endpoint.port;
    }
    return endpoint.host + ":" + endpoint.port;
}

}  // namespace vmodem
