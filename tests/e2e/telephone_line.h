// The telephone line between two virtual modems, for the tests that cut it: the
// calling modem dials the line (127.0.0.1:port()), which carries each call on to
// the answering modem. `cut()` drops the caller's end of the call in progress at
// once (its modem says NO CARRIER) and leaves the answering end connected but
// silent, as when one end of a line goes dead and the other modem still hears a
// carrier; that end goes when its modem hangs up.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace e2e {

class TelephoneLine {
public:
    explicit TelephoneLine(int answeringPort);
    ~TelephoneLine();
    TelephoneLine(const TelephoneLine&) = delete;
    TelephoneLine& operator=(const TelephoneLine&) = delete;

    int port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    void cut() { cut_ = true; }

private:
    void run();

    int answeringPort_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> cut_{false};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace e2e
