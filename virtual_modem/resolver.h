// Looking up where a call goes without stopping the modem: the system's
// resolver may take seconds for a host name (a slow or absent name server),
// while the modem must go on answering its line and its calls. Each lookup runs
// on a thread of its own and hands its addresses back through a descriptor
// the poll loop watches; a lookup no longer wanted is forgotten, and its thread
// ends by itself.
#pragma once

#include <sys/socket.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "virtual_modem/phone_book.h"

namespace vmodem {

struct Lookup {
    std::vector<sockaddr_storage> addresses;  // in the resolver's order
    std::string error;                        // set when there are none
};

// The system's lookup: getaddrinfo for a stream socket, the port numeric.
Lookup lookUp(const Endpoint& to);

class Resolver {
public:
    using LookUp = std::function<Lookup(const Endpoint&)>;
    explicit Resolver(LookUp lookUp = vmodem::lookUp);
    ~Resolver();
    Resolver(const Resolver&) = delete;
    Resolver& operator=(const Resolver&) = delete;

    // Starts a lookup, forgetting the one under way.
    void start(const Endpoint& to);
    // Forgets the lookup under way.
    void cancel();
    // Readable once a result waits.
    int descriptor() const;
    // The result of the lookup started last, once it has come.
    std::optional<Lookup> take();

private:
    struct Shared;
    LookUp lookUp_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace vmodem
