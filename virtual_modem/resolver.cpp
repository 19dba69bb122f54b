/*
 * Runs each lookup on a detached thread and passes its result to the poll loop through Shared,
 * whose mutex guards the counter and the result, while an eventfd wakes the loop. start() and
 * cancel() raise the counter, and a thread delivers its result if the counter still has the number
 * it was started with. A thread is not interrupted; a late result is dropped.
 */
#include "virtual_modem/resolver.h"

#include <netdb.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

namespace vmodem {

// What the loop and the lookups' threads share; it lives until the last of
// them lets go, so a thread that ends after the modem has gone harms nothing.
struct Resolver::Shared {
    Shared() : event(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~Shared() {
        if (event >= 0) ::close(event);
    }
    std::mutex mutex;
    int event;
    std::uint64_t wanted = 0;  // the number of the lookup whose result counts
    std::optional<Lookup> result;

    // With the mutex held: no result waits any more.
    void forget() {
        ++wanted;
        result.reset();
        // Reading sets the event back to zero. The descriptor does not block, so with nothing to
        // read the call fails at once, and that is ignored.
        std::uint64_t count;
        [[maybe_unused]] const auto n = ::read(event, &count, sizeof count);
    }
};

Lookup lookUp(const Endpoint& to) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    Lookup lookup;
    const int status = ::getaddrinfo(to.host.c_str(), to.port.c_str(), &hints, &found);
    if (status != 0) {
        lookup.error = ::gai_strerror(status);
        return lookup;
    }
    for (const addrinfo* a = found; a; a = a->ai_next) {
        sockaddr_storage address{};
        std::memcpy(&address, a->ai_addr, std::min<std::size_t>(a->ai_addrlen, sizeof address));
        lookup.addresses.push_back(address);
    }
    ::freeaddrinfo(found);
    return lookup;
}

Resolver::Resolver(LookUp lookUp)
    : lookUp_(std::move(lookUp)), shared_(std::make_shared<Shared>()) {}

Resolver::~Resolver() {
    cancel();
}

void Resolver::start(const Endpoint& to) {
    std::uint64_t number;
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->forget();
        number = shared_->wanted;
    }
    // The thread holds copies and its own share of Shared, not this, since the Resolver may be
    // gone before lookUp returns.
    std::thread([shared = shared_, lookUp = lookUp_, to, number] {
        Lookup lookup = lookUp(to);
        const std::lock_guard lock(shared->mutex);
        // If lookup 1 is still running when start() makes wanted 2, its result stops here and
        // cannot pass for that of lookup 2.
        if (shared->wanted != number) return;
        shared->result = std::move(lookup);
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(shared->event, &one, sizeof one);
    }).detach();
}

void Resolver::cancel() {
    const std::lock_guard lock(shared_->mutex);
    shared_->forget();
}

int Resolver::descriptor() const {
    return shared_->event;
}

std::optional<Lookup> Resolver::take() {
    const std::lock_guard lock(shared_->mutex);
    // Clearing the event together with the result keeps poll from waking again for a result
    // already taken.
    std::uint64_t count;
    [[maybe_unused]] const auto n = ::read(shared_->event, &count, sizeof count);
    return std::exchange(shared_->result, std::nullopt);
}

}  // namespace vmodem
