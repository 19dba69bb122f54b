// Two "machines" for a test: network namespaces of the test's own making, each
// held by a sleeping process of its own (so it goes when the test does,
// however it ends), joined by a veth pair with one address at each end. A
// program runs on a machine through `enter()`; `cut()` takes the link down at
// one end, as a pulled cable does: nothing passes and nobody is told. Needs
// root, unshare, nsenter and ip; `why()` says what is missing. Header-only, so
// that the end-to-end tests share it.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace platform::testing {

class NetworkMachines {
public:
    // The two ends' addresses: 10.<net>.0.1 and 10.<net>.0.2, on a /24.
    explicit NetworkMachines(int net = 201) {
        if (::geteuid() != 0) {
            why_ = "not running as root";
            return;
        }
        for (int i = 0; i < 2; ++i) {
            address_[i] = "10." + std::to_string(net) + ".0." + std::to_string(i + 1);
            if (!startHolder(i)) return;
        }
        const std::string a = "fdveth" + std::to_string(::getpid()) + "a";
        const std::string b = "fdveth" + std::to_string(::getpid()) + "b";
        device_ = {a.substr(a.size() > 15 ? a.size() - 15 : 0),
                   b.substr(b.size() > 15 ? b.size() - 15 : 0)};
        if (!run("ip link add " + device_[0] + " type veth peer name " + device_[1])) {
            why_ = "ip cannot make a veth pair";
            return;
        }
        for (int i = 0; i < 2; ++i) {
            if (!run("ip link set " + device_[i] + " netns " + std::to_string(holder_[i])) ||
                !inside(i, "ip link set lo up") ||
                !inside(i, "ip addr add " + address_[i] + "/24 dev " + device_[i]) ||
                !inside(i, "ip link set " + device_[i] + " up")) {
                why_ = "ip cannot set up the veth pair";
                return;
            }
        }
    }
    ~NetworkMachines() {
        for (const pid_t pid : holder_) {
            if (pid <= 0) continue;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    NetworkMachines(const NetworkMachines&) = delete;
    NetworkMachines& operator=(const NetworkMachines&) = delete;

    // Empty when both machines are up.
    const std::string& why() const { return why_; }
    const std::string& address(int machine) const { return address_[machine]; }
    // The words that run a program on the machine: nsenter into its network.
    std::vector<std::string> enter(int machine) const {
        return {"nsenter", "-t", std::to_string(holder_[machine]), "-n", "--"};
    }
    // The same as a shell command's start.
    std::string enterCommand(int machine) const {
        return "nsenter -t " + std::to_string(holder_[machine]) + " -n -- ";
    }
    // Takes the link down at machine 0's end; the other end loses its carrier.
    bool cut() const { return inside(0, "ip link set " + device_[0] + " down"); }

private:
    static bool run(const std::string& command) {
        return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
    }
    bool inside(int machine, const std::string& command) const {
        return run(enterCommand(machine) + command);
    }
    static std::string networkOf(const std::string& pid) {
        std::error_code ec;
        return std::filesystem::read_symlink("/proc/" + pid + "/ns/net", ec).string();
    }

    // A process in a network namespace of its own, which holds it.
    bool startHolder(int i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execlp("unshare", "unshare", "-n", "sleep", "3600", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        holder_[i] = pid;
        // unshare makes the namespace, then becomes the sleep: the same process.
        const std::string mine = networkOf("self");
        for (int tries = 0; tries < 200; ++tries) {
            const std::string its = networkOf(std::to_string(pid));
            if (!its.empty() && its != mine) return true;
            if (::waitpid(pid, nullptr, WNOHANG) == pid) {
                holder_[i] = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        why_ = "unshare cannot make a network namespace";
        return false;
    }

    std::array<pid_t, 2> holder_{-1, -1};
    std::array<std::string, 2> address_;
    std::array<std::string, 2> device_;
    std::string why_;
};

}  // namespace platform::testing
