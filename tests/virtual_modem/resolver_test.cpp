// Host names looked up beside the modem's loop: the loop goes on while a lookup
// takes its time, and only the lookup started last is ever answered.
#include "virtual_modem/resolver.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>

namespace vmodem {
namespace {

bool readable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) > 0;
}

// A name server that answers each name only when the test lets it.
class SlowNameServer {
public:
    Lookup answer(const Endpoint& to) {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [&] { return open_.count(to.host) > 0; });
        Lookup lookup;
        sockaddr_storage address{};
        auto& v4 = reinterpret_cast<sockaddr_in&>(address);
        v4.sin_family = AF_INET;
        v4.sin_port = htons(static_cast<std::uint16_t>(std::stoi(to.port)));
        lookup.addresses.push_back(address);
        return lookup;
    }
    void release(const std::string& host) {
        const std::lock_guard lock(mutex_);
        open_.insert(host);
        released_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    std::set<std::string> open_;
};

std::uint16_t portOf(const Lookup& lookup) {
    return ntohs(reinterpret_cast<const sockaddr_in&>(lookup.addresses.at(0)).sin_port);
}

TEST(Resolver, TheLoopGoesOnWhileANameIsLookedUp) {
    auto server = std::make_shared<SlowNameServer>();
    Resolver resolver([server](const Endpoint& to) { return server->answer(to); });
    resolver.start({"titan", "5001"});
    // Nothing yet, and nothing waits for it.
    EXPECT_FALSE(readable(resolver.descriptor(), 50));
    EXPECT_FALSE(resolver.take());
    server->release("titan");
    ASSERT_TRUE(readable(resolver.descriptor(), 5000));
    const auto lookup = resolver.take();
    ASSERT_TRUE(lookup);
    EXPECT_EQ(portOf(*lookup), 5001);
    EXPECT_FALSE(readable(resolver.descriptor(), 0));
}

TEST(Resolver, OnlyTheLookupStartedLastIsAnswered) {
    auto server = std::make_shared<SlowNameServer>();
    Resolver resolver([server](const Endpoint& to) { return server->answer(to); });
    // A call abandoned while its name is looked up, then another.
    resolver.start({"first", "1"});
    resolver.start({"second", "2"});
    server->release("first");
    EXPECT_FALSE(readable(resolver.descriptor(), 100));
    server->release("second");
    ASSERT_TRUE(readable(resolver.descriptor(), 5000));
    EXPECT_EQ(portOf(*resolver.take()), 2);
    // Cancelled: its answer never comes.
    resolver.start({"third", "3"});
    resolver.cancel();
    server->release("third");
    EXPECT_FALSE(readable(resolver.descriptor(), 100));
    EXPECT_FALSE(resolver.take());
}

TEST(Resolver, TheSystemsLookup) {
    const Lookup numeric = lookUp({"127.0.0.1", "5001"});
    ASSERT_EQ(numeric.addresses.size(), 1u);
    EXPECT_EQ(portOf(numeric), 5001);
    // Refused without asking any name server.
    const Lookup refused = lookUp({"127.0.0.1", "telnet"});
    EXPECT_TRUE(refused.addresses.empty());
    EXPECT_FALSE(refused.error.empty());
}

}  // namespace
}  // namespace vmodem
