// The engine as a child process of an adapter. The adapter stays in front: it
// waits for the engine (or serves the network election and the serial bridge
// while the engine plays) and ends with the engine's exit status.
#pragma once

#include <sys/types.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace adapters {

class EngineProcess {
public:
    // Starts argv[0] (a path) with the arguments; the terminal stays shared. While
    // it runs, CTRL-C and CTRL-\ are the engine's business, as under a prompt.
    explicit EngineProcess(const std::vector<std::string>& argv);
    ~EngineProcess();
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    // A descriptor that polls readable once the engine has ended (-1 where the
    // system has none; then poll with a timeout and ask `exited`).
    int endedDescriptor() const { return pidfd_; }
    // The engine's process id (-1 when it could not start).
    pid_t pid() const { return pid_; }
    // The exit status once the engine has ended (128 + signal for a signal), else nothing.
    std::optional<int> exited();
    // Waits for the end.
    int wait();
    // Asks the engine, and whatever it started, to end, then waits for it.
    int stop();

    // Passes a SIGTERM or SIGHUP this adapter received on to the engine (a loop
    // that polls calls it after every wake-up; `exited` and `wait` do it themselves).
    void passOnEndRequest();

private:
    std::optional<int> reap(int flags);
    void signalAll(int signal) const;

    pid_t pid_ = -1;
    int pidfd_ = -1;
    std::optional<int> status_;
};

// The process `root` and the processes below it (an engine may be a script
// that runs the real one).
std::set<pid_t> processFamily(pid_t root);

// Starts the engine and waits for it; the exit status, or 127 when it could not start.
int runEngine(const std::vector<std::string>& argv);

}  // namespace adapters
