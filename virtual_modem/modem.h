// The modem itself: command mode, dialling, ringing and answering, the data
// connection and the escape back to command mode. It is driven by events (bytes
// from the line or the peer, the call's progress, time) and acts through a Link,
// so the whole behaviour runs without a pseudo-terminal or sockets.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "virtual_modem/at_commands.h"
#include "virtual_modem/escape_guard.h"
#include "virtual_modem/phone_book.h"

namespace vmodem {

// What the modem does to the world. Calls of dial and answer are answered later
// by the events of Modem (callAnswered, callBusy, callFailed, peerClosed).
class Link {
public:
    virtual ~Link() = default;
    virtual void toLine(std::string_view bytes) = 0;  // to the program on the line
    virtual void toPeer(std::string_view bytes) = 0;  // over the connection
    virtual void dial(const Endpoint& to) = 0;
    virtual void answer() = 0;                        // pick up the incoming call
    virtual void hangUp() = 0;                        // end the call, whatever state it is in
    virtual void note(std::string_view message) = 0;  // for the operator's log
};

struct ModemConfig {
    PhoneBook phoneBook;
    int speed = 9600;  // reported in CONNECT
    std::chrono::milliseconds ringInterval{3000};
    // From picking up to CONNECT, as a real modem trains its carrier first: the
    // program on the line sees RING well before the connection.
    std::chrono::milliseconds answerDelay{0};
};

enum class CallState {
    idle,           // command mode, no call
    dialling,       // our call is on its way or ringing at the other end
    ringing,        // a call is coming in
    answering,      // picked up, the carrier not yet there
    online,         // connected, data passes
    onlineCommand,  // connected, command mode after the escape
};

// Longest command line kept; longer ones are answered ERROR.
inline constexpr std::size_t commandLineLimit = 255;

class Modem {
public:
    Modem(ModemConfig config, Link& link);

    void lineInput(std::string_view bytes, Time now);
    // A call comes in. False when the modem cannot take it (it is busy).
    bool incomingCall(Time now);
    void callAnswered(Time now);
    void callBusy();
    void callFailed();
    void peerData(std::string_view bytes);
    void peerClosed();
    // Timers: rings, the carrier wait, the silence after the escape.
    void tick(Time now);
    std::optional<Time> nextDeadline() const;

    CallState state() const { return state_; }
    const ModemSettings& settings() const { return settings_; }

private:
    void commandInput(std::string_view bytes, Time now);
    void execute(const std::string& line, Time now);
    // Runs the actions of a line; false when one of them gave its own result.
    bool runActions(const Interpretation& interpretation, Time now);
    void ring(Time now);
    void answerCall(Time now);
    void connectAnswered(Time now);
    void endCall();
    void result(ResultCode code);
    std::chrono::seconds answerWait() const;
    EscapeRule escapeRule() const;

    ModemConfig config_;
    Link& link_;
    ModemSettings settings_;
    CallState state_ = CallState::idle;
    std::string commandLine_;
    bool commandLineTooLong_ = false;
    EscapeGuard escape_;
    Time callDeadline_{};
    Time nextRing_{};
    Time connectAt_{};
};

}  // namespace vmodem
