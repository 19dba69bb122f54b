#include "game_adapters/serial_link.h"

#include <iostream>

#include "platform/failure.h"

namespace adapters {

namespace {

// What waits for the line: at 9600 bits per second about two seconds of it.
constexpr std::size_t queueLimit = 2048 + 2 * maxFramePayload;
// How long the last frames may take to leave before the hang-up.
constexpr auto drainLimit = std::chrono::seconds(2);

}  // namespace

SerialLink::SerialLink(std::unique_ptr<platform::SerialLine> serial, std::string name)
    : serial_(std::move(serial)), name_(std::move(name)) {}

pollfd SerialLink::pollEntry() const {
    const short out = queue_.empty() ? 0 : POLLOUT;
    return {state_ == State::up ? serial_->pollDescriptor() : -1, static_cast<short>(POLLIN | out),
            0};
}

// The serial line reports a device that hung up or failed as failure 24.
template <typename Action>
void SerialLink::guarded(Action action) {
    if (state_ != State::up) return;
    try {
        action();
    } catch (const platform::Failure& failure) {
        if (failure.number != platform::deviceTimeout) throw;
        gone(State::deviceGone);
    }
}

void SerialLink::send(FrameKind kind, std::string_view payload) {
    const std::string frame = encodeFrame(kind, payload);
    if (state_ != State::up || queue_.size() + frame.size() > queueLimit) return;
    queue_ += frame;
    lastSent_ = std::chrono::steady_clock::now();
    guarded([&] { flush(); });
}

std::vector<Frame> SerialLink::service(short events) {
    std::vector<Frame> frames;
    guarded([&] {
        if (events & POLLOUT) flush();
        if (!(events & (POLLIN | POLLHUP | POLLERR))) return;
        // One read a wake-up, a chunk at most: what it leaves wakes the next poll
        // at once, and a flooding line cannot starve the engine.
        const std::string bytes = serial_->readAvailable();
        frames = decoder_.feed(bytes);
        if (carrier_.feed(bytes)) gone(State::callEnded);
    });
    return frames;
}

void SerialLink::flush() {
    while (!queue_.empty()) {
        const std::size_t n = serial_->sendAvailable(queue_);
        if (n == 0) return;
        queue_.erase(0, n);
    }
}

// Nothing more is sent: a modem in command mode would take the frames for
// commands, and a device that has gone takes nothing.
void SerialLink::gone(State why) {
    state_ = why;
    queue_.clear();
}

void SerialLink::drain() {
    const auto deadline = std::chrono::steady_clock::now() + drainLimit;
    while (state_ == State::up && !queue_.empty() && std::chrono::steady_clock::now() < deadline) {
        pollfd p{serial_->pollDescriptor(), POLLOUT, 0};
        ::poll(&p, 1, 50);
        guarded([&] { flush(); });
    }
}

void SerialLink::hangUp(std::string_view hangupString) {
    drain();
    try {
        if (state_ == State::up) {
            std::cout << "SERSETUP: hanging up the call on " << name_ << "." << std::endl;
            serial_->hangUp(hangupString, true);
        } else if (state_ == State::callEnded) {
            // The modem took the frames sent since as a command line; a line end
            // closes it, so that the next command it gets starts afresh.
            serial_->send("");
        }
    } catch (const platform::Failure& failure) {
        if (failure.number != platform::deviceTimeout) throw;
    }
    state_ = State::closed;
    serial_.reset();
}

}  // namespace adapters
