// Linked into every test program that can start a network adapter: outside the
// private network namespace of tools/private_net.sh (through which ctest starts
// every test program), all of its tests are skipped, with the reason. The
// IPXSETUP adapter broadcasts on every interface that is up, and nothing a test
// sends may leave this machine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string networkNamespace() {
    char link[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/ns/net", link, sizeof link);
    return n > 0 ? std::string(link, static_cast<std::size_t>(n)) : std::string();
}

class PrivateNetwork : public ::testing::Environment {
public:
    void SetUp() override {
        const char* mine = std::getenv("FRAGDECK_PRIVATE_NET");
        if (mine && !networkNamespace().empty() && networkNamespace() == mine) return;
        const char* why = std::getenv("FRAGDECK_NO_PRIVATE_NET");
        const std::string reason = std::string("not in a private network namespace (") +
                                   (why ? why : "started outside ctest and tools/private_net.sh") +
                                   "): tests that can start a network adapter are skipped";
        // A test skipped from here is counted as passed by this GoogleTest; the
        // line is what ctest takes for a skip.
        std::printf("[  SKIPPED ] %s\n", reason.c_str());
        std::fflush(stdout);
        GTEST_SKIP() << reason;
    }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new PrivateNetwork);

}  // namespace
