// Machines of a LAN for the network tests, made inside the test program's private
// namespace: each machine a network namespace of the test's own (ip netns), with
// one interface (lan0, lan1, ...) on each network it is on; each network a bridge,
// 198.18.<network>.0/24, the machine's address 198.18.<network>.<machine + 1>.
// A router is a machine that forwards between its networks, which carries no
// broadcast. Everything it made goes in the destructor, after whatever still runs
// in its namespaces has been killed, and a later run removes what a crashed one left.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace testing_lan {

// A text as one word of a POSIX shell command line.
inline std::string shellWord(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

class NetLab {
public:
    NetLab() : prefix_("fdklab-" + std::to_string(::getpid()) + "-") {
        removeLeftovers();
        ready_ =
            run("ip netns add " + prefix_ + "probe") && run("ip netns del " + prefix_ + "probe");
    }
    ~NetLab() {
        for (const std::string& ns : namespaces_) {
            killAllIn(ns);
            run("ip netns del " + ns);
        }
        for (int n = 0; n < networks_; ++n) run("ip link del " + bridge(n));
        for (const std::string& ns : namespaces_) removeConfiguration(ns);
    }
    NetLab(const NetLab&) = delete;
    NetLab& operator=(const NetLab&) = delete;

    // Whether this system lets the test make namespaces (root, iproute2).
    bool ready() const { return ready_; }

    int addNetwork() {
        const int n = networks_++;
        run("ip link add " + bridge(n) + " type bridge && ip link set " + bridge(n) + " up");
        return n;
    }

    // A machine on the networks given; its index.
    int addMachine(const std::vector<int>& networks) {
        const int m = static_cast<int>(namespaces_.size());
        const std::string ns = prefix_ + std::to_string(m);
        namespaces_.push_back(ns);
        run("ip netns add " + ns);
        // Quiet links: no IPv6 chatter beside what the test sends.
        run(in(m) +
            "sh -c 'echo 1 > /proc/sys/net/ipv6/conf/all/disable_ipv6; "
            "echo 1 > /proc/sys/net/ipv6/conf/default/disable_ipv6; ip link set lo up'");
        for (std::size_t i = 0; i < networks.size(); ++i) {
            const int n = networks[i];
            const std::string inside = "lan" + std::to_string(i);
            run("ip link add " + cable(m, n) + " type veth peer name " + inside + " netns " + ns +
                " && ip link set " + cable(m, n) + " master " + bridge(n) + " up");
            run(in(m) + "ip addr add " + address(m, n) + "/24 brd + dev " + inside);
            run(in(m) + "ip link set " + inside + " up");
        }
        return m;
    }

    // A machine on the networks given that forwards between them.
    int addRouter(const std::vector<int>& networks) {
        const int r = addMachine(networks);
        run(in(r) + "sh -c 'echo 1 > /proc/sys/net/ipv4/ip_forward'");
        return r;
    }
    // The machine reaches another network through the router, on a network both are on.
    bool route(int machine, int toNetwork, int router, int onNetwork) const {
        return run(in(machine) + "ip route add 198.18." + std::to_string(toNetwork) + ".0/24 via " +
                   address(router, onNetwork));
    }
    // The names the machine's programs look up (ip netns exec puts the file in
    // place of /etc/hosts for them): lines "address name".
    void hosts(int machine, const std::string& lines) const {
        const std::filesystem::path dir = configuration(name(machine));
        std::filesystem::create_directories(dir);
        std::FILE* f = std::fopen((dir / "hosts").c_str(), "w");
        if (!f) return;
        std::fputs(lines.c_str(), f);
        std::fclose(f);
    }

    const std::string& name(int machine) const { return namespaces_[machine]; }
    static std::string address(int machine, int network) {
        return "198.18." + std::to_string(network) + "." + std::to_string(machine + 1);
    }
    // The words that run a command on a machine.
    std::string in(int machine) const { return "ip netns exec " + name(machine) + " "; }

    // The machine's cable to the network, at the bridge: pulled or plugged back.
    bool plug(int machine, int network, bool plugged) const {
        return run("ip link set " + cable(machine, network) + (plugged ? " up" : " down"));
    }

    // Datagrams a machine has sent on its interface to a network.
    long packetsSent(int machine, int network) const {
        const std::string n = capture(in(machine) + "cat /sys/class/net/lan" +
                                      std::to_string(network) + "/statistics/tx_packets");
        return n.empty() ? -1 : std::stol(n);
    }

    // The processes running on a machine.
    std::vector<pid_t> processes(int machine) const { return pidsIn(name(machine)); }

    static bool run(const std::string& command) {
        return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
    }

private:
    std::string bridge(int network) const { return "labbr" + std::to_string(network); }
    static std::string cable(int machine, int network) {
        return "lab" + std::to_string(machine) + "n" + std::to_string(network);
    }

    // What a command prints.
    static std::string capture(const std::string& command) {
        std::string out;
        if (FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r")) {
            char buffer[256];
            while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, p))
                out.append(buffer, n);
            ::pclose(p);
        }
        return out;
    }

    static std::vector<pid_t> pidsIn(const std::string& ns) {
        std::vector<pid_t> pids;
        std::istringstream in(capture("ip netns pids " + ns));
        for (pid_t p; in >> p;) pids.push_back(p);
        return pids;
    }

    static std::filesystem::path configuration(const std::string& ns) { return "/etc/netns/" + ns; }
    static void removeConfiguration(const std::string& ns) {
        std::error_code ec;
        std::filesystem::remove_all(configuration(ns), ec);
    }

    static void killAllIn(const std::string& ns) {
        for (int round = 0; round < 20; ++round) {
            const auto pids = pidsIn(ns);
            if (pids.empty()) return;
            for (const pid_t p : pids) ::kill(p, SIGKILL);
            ::usleep(100'000);
        }
    }

    // Namespaces of this kind whose test program is gone, and their configuration.
    static void removeLeftovers() {
        for (const char* dir : {"/run/netns", "/etc/netns"}) {
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
                const std::string ns = e.path().filename().string();
                if (!ns.starts_with("fdklab-")) continue;
                const auto pid = std::atol(ns.c_str() + 7);
                if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
                killAllIn(ns);
                run("ip netns del " + ns);
                removeConfiguration(ns);
            }
        }
    }

    std::string prefix_;
    bool ready_ = false;
    int networks_ = 0;
    std::vector<std::string> namespaces_;
};

}  // namespace testing_lan

#define SKIP_WITHOUT_NET_LAB(lab) \
    if (!(lab).ready())           \
    GTEST_SKIP() << "no network namespaces can be made here (ip netns add failed)"
