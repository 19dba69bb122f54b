// The serial line and its modem: a COM port opened by its DOS name at 9600 bits
// per second, 8N1, raw. Texts sent end with a carriage return only; replies are
// read as whole lines with a time limit, or as whatever has arrived, without
// waiting. A line that goes dead (the device hung up, a write that never
// drains) is failure 24, the modem time-out; a port that cannot be opened is an
// answer of `open`, never a failure number, so it cannot be taken for a bad
// common directory (64, 68). FragDeck and the SERSETUP adapter both use it.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/environment.h"

namespace platform {

class SerialLine {
public:
    virtual ~SerialLine() = default;
    // Sends the text followed by one carriage return (byte 13), no line feed.
    virtual void send(std::string_view text) = 0;
    // Sends bytes as they stand, as many as the device takes now without
    // waiting; how many it took.
    virtual std::size_t sendAvailable(std::string_view bytes) = 0;
    // The Hayes escape: "+++" with no carriage return, between two guard times of
    // silence, which brings a connected modem back to command mode so that a
    // hang-up command reaches it instead of the other side.
    virtual void sendEscape() = 0;
    // Ends the call, the one way every program here does it: the escape first
    // when a call may be up, then `hangupString`, then on a port with modem
    // control lines DTR dropped for half a second, which a modem set to hang up
    // on DTR obeys whatever state it is in.
    void hangUp(std::string_view hangupString, bool callUp);
    // One reply line up to a carriage return (without it; line feeds are dropped),
    // waiting at most `limit`; none when the time ran out first. A line longer
    // than `maxLineLength` comes in pieces of that length.
    virtual std::optional<std::string> readLine(std::chrono::milliseconds limit) = 0;
    // Every byte that has arrived so far, without waiting (empty when none).
    virtual std::string readAvailable() = 0;
    // Whether bytes are waiting to be read.
    virtual bool hasInput() = 0;
    // Whether bytes already taken from the device wait here, which no poll of
    // `pollDescriptor` would show (asking costs no system call).
    virtual bool hasBufferedInput() const { return false; }
    // A descriptor that turns readable when bytes arrive, for waits that watch
    // the keyboard too; -1 when there is none (the test double).
    virtual int pollDescriptor() const { return -1; }

    static constexpr std::size_t maxLineLength = 1024;

protected:
    // Drops DTR for half a second where the port has it; a pseudo-terminal has not.
    virtual void pulseDtr() {}
};

// Opening a COM port: the line, or why there is none (for the player to read).
struct OpenedLine {
    std::unique_ptr<SerialLine> line;
    std::string error;   // set when `line` is empty: the device and the reason
    std::string reason;  // the reason alone
};

class SerialPorts {
public:
    virtual ~SerialPorts() = default;
    // Opens the port `comPortDevice` names ("COM2:") at 9600 8N1, emptied of what
    // arrived before. Closing is dropping the line: its settings go back as they
    // were, and the call stays up (no hang-up on close).
    virtual OpenedLine open(std::string_view comPortDevice) = 0;
};

// Takes the first reply line out of bytes read: up to its carriage return (not
// included), line feeds dropped; the first maxLineLength bytes when no carriage
// return comes that soon; none while the line has not ended.
std::optional<std::string> takeReplyLine(std::string& pending);

// The host device of a DOS COM port name: FRAGDECK_COMn, else /dev/ttyS<n-1>.
// None for a name that is not "COMn" or "COMn:" with n from 1 to 99.
std::optional<std::string> serialDevicePath(std::string_view comPortDevice, const Environment& env);

// A little more than the usual escape guard time of one second (register S12).
inline constexpr std::chrono::milliseconds escapeGuardTime{1200};

// The host's serial devices (real ones, pseudo-terminals), configured with termios.
class HostSerialPorts : public SerialPorts {
public:
    // `escapeGuard` is the silence on each side of the escape (shorter in tests).
    explicit HostSerialPorts(const Environment& env,
                             std::chrono::milliseconds escapeGuard = escapeGuardTime)
        : env_(env), escapeGuard_(escapeGuard) {}
    OpenedLine open(std::string_view comPortDevice) override;

private:
    const Environment& env_;
    std::chrono::milliseconds escapeGuard_;
};

}  // namespace platform
