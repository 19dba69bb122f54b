// SERSETUP's serial line with its framing (serial_bridge.h): frames go out
// through a bounded queue, whole frames come in, and the line notes when the
// call or the device is gone. It ends with the one hang-up of the platform's
// serial line, unless the call has already ended.
#pragma once

#include <poll.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game_adapters/serial_bridge.h"
#include "platform/serial_line.h"

namespace adapters {

class SerialLink {
public:
    enum class State {
        up,          // frames pass
        callEnded,   // the modem said NO CARRIER: it is back in command mode
        deviceGone,  // the device hung up or failed
        closed,      // hung up and closed
    };

    SerialLink(std::unique_ptr<platform::SerialLine> serial, std::string name);

    const std::string& name() const { return name_; }
    State state() const { return state_; }
    // What to poll for; a line that is not up is not polled.
    pollfd pollEntry() const;

    // A frame that does not fit the queue is dropped, as a busy line would lose it.
    void send(FrameKind kind, std::string_view payload);
    void sendMessage(const LineMessage& m) { send(FrameKind::control, encodeLineMessage(m)); }
    // After a poll: writes what waits, reads what came; the frames it completes.
    std::vector<Frame> service(short events);
    std::size_t dropped() const { return decoder_.dropped(); }
    // When the last frame went into the queue.
    std::chrono::steady_clock::time_point lastSent() const { return lastSent_; }

    // Sends what waits, then hangs up the call the game was given, unless the
    // other side ended it already, and closes the line, whose settings go back
    // as they were.
    void hangUp(std::string_view hangupString);

private:
    template <typename Action>
    void guarded(Action action);
    void flush();
    // Waits, a little, for the queue to leave.
    void drain();
    void gone(State why);

    std::unique_ptr<platform::SerialLine> serial_;
    std::string name_;
    FrameDecoder decoder_;
    CarrierWatch carrier_;
    std::string queue_;
    std::chrono::steady_clock::time_point lastSent_{};
    State state_ = State::up;
};

}  // namespace adapters
