/*
 * Turns line bytes, call events and time into Link calls and result codes, with state_ deciding
 * what each one means. While online, bytes from the line go to the peer; otherwise commandInput
 * gathers them into lines, execute has them interpreted and runActions carries them out. An
 * outgoing call leaves dialling through an event or a timeout; an incoming one goes from ring
 * through answerCall to connectAnswered. Time enters only as the now argument, so tick has to be
 * called once nextDeadline is reached, or rings, timeouts and the escape stall.
 */
#include "virtual_modem/modem.h"

#include <algorithm>

namespace vmodem {

Modem::Modem(ModemConfig config, Link& link) : config_(std::move(config)), link_(link) {}

// An S7 of 0 counts as one second, so a call never expires at the moment it starts.
std::chrono::seconds Modem::answerWait() const {
    return std::chrono::seconds(std::max<int>(1, settings_.registers[carrierWait]));
}

// S12 counts in steps of 20 ms: the default 50 gives 1000 ms.
EscapeRule Modem::escapeRule() const {
    return {settings_.registers[escapeCharacter],
            std::chrono::milliseconds(20 * settings_.registers[guardTime])};
}

void Modem::result(ResultCode code) {
    link_.toLine(formatResult(code, settings_, config_.speed));
}

void Modem::lineInput(std::string_view bytes, Time now) {
    switch (state_) {
        case CallState::online:
            // The escape characters go out as data too: the modem cannot know
            // yet that they are not.
            escape_.feed(bytes, now, escapeRule());
            link_.toPeer(bytes);
            return;
        case CallState::dialling:
            // As on a real modem, anything typed while dialling abandons the call;
            // what was typed is then read as commands. A line feed behind the
            // dial command's CR is only its line end.
            while (!bytes.empty() && bytes.front() == '\n') bytes.remove_prefix(1);
            if (bytes.empty()) return;
            link_.hangUp();
            // Idle before the bytes are read as commands, because runActions refuses a dial in any
            // other state.
            state_ = CallState::idle;
            result(ResultCode::noCarrier);
            link_.note("call abandoned from the line");
            commandInput(bytes, now);
            return;
        default:
            commandInput(bytes, now);
    }
}

void Modem::commandInput(std::string_view bytes, Time now) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        // The echo setting is read for each byte, so the line ATE0 is still echoed up to its CR
        // and the next line is not.
        if (settings_.echo) link_.toLine(std::string_view(&c, 1));
        if (c == '\r') {
            const std::string line = std::move(commandLine_);
            const bool tooLong = commandLineTooLong_;
            // A moved-from string has an unspecified value, so it is cleared before the next line
            // is gathered.
            commandLine_.clear();
            commandLineTooLong_ = false;
            if (tooLong) {
                result(ResultCode::error);
            } else {
                execute(line, now);
            }
            // A dial ends command mode; the rest of the bytes abandon it.
            if (state_ == CallState::dialling || state_ == CallState::online) {
                // After "ATO\rhi" on a held connection, "hi" goes to the peer as data.
                if (i + 1 < bytes.size()) lineInput(bytes.substr(i + 1), now);
                return;
            }
        } else if (c == '\b' || c == 127) {
            if (!commandLine_.empty()) commandLine_.pop_back();
        } else if (c == '\n' || c == '\0') {
            // line feeds after CR and stray NULs are not part of a command
        } else if (commandLine_.size() < commandLineLimit) {
            commandLine_.push_back(c);
        } else {
            // The flag stays set until the CR, even after backspaces, so a cut-off line is never
            // executed as if it were whole.
            commandLineTooLong_ = true;
        }
    }
}

void Modem::execute(const std::string& line, Time now) {
    const Interpretation interpretation = interpretCommandLine(line, settings_);
    if (!interpretation.isCommand) return;
    if (interpretation.error) {
        result(ResultCode::error);
        return;
    }
    // Stored before the actions run, so the reply already follows the new settings: ATV0 is
    // answered with "0" and a CR, ATQ1 with nothing. They also stay when an action then fails,
    // such as a dial to an unknown number.
    settings_ = interpretation.settings;
    // A bare AT has no actions and so gets OK.
    if (runActions(interpretation, now)) result(ResultCode::ok);
}

bool Modem::runActions(const Interpretation& interpretation, Time now) {
    for (const Action& action : interpretation.actions) {
        switch (action.kind) {
            case ActionKind::reset:
            case ActionKind::hangUp:
                // Leaves the modem idle, so a dial behind it on the same line, as in ATHD5551234,
                // is accepted.
                endCall();
                break;
            case ActionKind::report:
                link_.toLine(formatInformation(action.argument));
                break;
            case ActionKind::answer:
                if (state_ == CallState::ringing) {
                    answerCall(now);
                } else {
                    result(ResultCode::noCarrier);
                }
                return false;
            case ActionKind::online:
                if (state_ == CallState::onlineCommand) {
                    state_ = CallState::online;
                    // Without this the time spent in command mode would count as the silence
                    // before an escape.
                    escape_.restart(now);
                    result(ResultCode::connect);
                } else {
                    result(ResultCode::noCarrier);
                }
                return false;
            case ActionKind::dial: {
                if (state_ != CallState::idle) {
                    result(ResultCode::error);
                    return false;
                }
                const std::optional<Endpoint> to =
                    resolveNumber(config_.phoneBook, action.argument);
                if (!to) {
                    link_.note("no such number: " + action.argument);
                    result(ResultCode::noCarrier);
                    return false;
                }
                // State and deadline are set before the link is asked to dial, since callAnswered,
                // callBusy and callFailed ignore whatever comes outside dialling.
                state_ = CallState::dialling;
                callDeadline_ = now + answerWait();
                link_.note("dialling " + endpointText(*to));
                link_.dial(*to);
                return false;
            }
        }
    }
    return true;
}

// Also turns away a call that is still ringing, and abandons one being answered. When idle, the
// link is left alone and only S1 is cleared.
void Modem::endCall() {
    if (state_ != CallState::idle) {
        link_.hangUp();
        link_.note("hung up");
    }
    state_ = CallState::idle;
    settings_.registers[ringCount] = 0;
}

bool Modem::incomingCall(Time now) {
    if (state_ != CallState::idle) return false;
    state_ = CallState::ringing;
    settings_.registers[ringCount] = 0;
    // One deadline covers the whole ringing. With S7 at 50 and rings 3 s apart, the first comes at
    // 0 s and the last at 48 s, if ticks are on time.
    callDeadline_ = now + answerWait();
    ring(now);
    return true;
}

void Modem::ring(Time now) {
    result(ResultCode::ring);
    auto& rings = settings_.registers[ringCount];
    // The sum is an int, so 255 + 1 is held at 255 instead of wrapping to 0 in the register.
    rings = static_cast<std::uint8_t>(std::min(rings + 1, 255));
    nextRing_ = now + config_.ringInterval;
    const int answerAfter = settings_.registers[autoAnswerRings];
    // With S0 at 2 the second ring answers. With S0 at 1 the call is picked up inside
    // incomingCall, before that returns true.
    if (answerAfter > 0 && rings >= answerAfter) answerCall(now);
}

// Reached from ATA and from ring. Without a delay the answering state is skipped and CONNECT
// follows within the same call.
void Modem::answerCall(Time now) {
    settings_.registers[ringCount] = 0;
    if (config_.answerDelay.count() == 0) return connectAnswered(now);
    state_ = CallState::answering;
    connectAt_ = now + config_.answerDelay;
    link_.note("picked up");
}

void Modem::connectAnswered(Time now) {
    // The link answers only here, not at pickup, so the caller waits out answerDelay as well.
    link_.answer();
    state_ = CallState::online;
    escape_.restart(now);
    link_.note("answered");
    result(ResultCode::connect);
}

void Modem::callAnswered(Time now) {
    // A reply that arrives after the call was abandoned or timed out finds another state and is
    // dropped.
    if (state_ != CallState::dialling) return;
    state_ = CallState::online;
    escape_.restart(now);
    link_.note("connected");
    result(ResultCode::connect);
}

void Modem::callBusy() {
    if (state_ != CallState::dialling) return;
    state_ = CallState::idle;
    link_.note("the line is busy");
    result(ResultCode::busy);
}

void Modem::callFailed() {
    if (state_ != CallState::dialling) return;
    state_ = CallState::idle;
    result(ResultCode::noCarrier);
}

void Modem::peerData(std::string_view bytes) {
    // In command mode after the escape, what arrives is dropped, as modems do.
    if (state_ == CallState::online) link_.toLine(bytes);
}

void Modem::peerClosed() {
    switch (state_) {
        case CallState::online:
        case CallState::onlineCommand:
            link_.note("the other side hung up");
            // No hangUp is sent to the link here, as the connection has already ended from the
            // other side.
            state_ = CallState::idle;
            result(ResultCode::noCarrier);
            break;
        case CallState::ringing:
        case CallState::answering:
            // The caller gave up: the ringing stops, a modem says nothing.
            link_.note("the caller hung up before the call was answered");
            state_ = CallState::idle;
            settings_.registers[ringCount] = 0;
            break;
        case CallState::dialling:
            callFailed();
            break;
        case CallState::idle:
            break;
    }
}

void Modem::tick(Time now) {
    switch (state_) {
        case CallState::dialling:
            if (now >= callDeadline_) {
                link_.hangUp();
                state_ = CallState::idle;
                link_.note("no answer");
                result(ResultCode::noAnswer);
            }
            break;
        case CallState::ringing:
            // Checked before the next ring, so when both are due the call ends without another
            // RING.
            if (now >= callDeadline_) {
                // Nobody picked up: the line is freed for the next caller.
                link_.hangUp();
                state_ = CallState::idle;
                settings_.registers[ringCount] = 0;
                link_.note("incoming call not answered in time");
            } else if (now >= nextRing_) {
                // A late tick gives one ring, not the missed ones, because ring counts the next
                // interval from now.
                ring(now);
            }
            break;
        case CallState::answering:
            if (now >= connectAt_) connectAnswered(now);
            break;
        case CallState::online:
            if (escape_.complete(now, escapeRule())) {
                // The connection stays up: ATO resumes it, ATH ends it.
                state_ = CallState::onlineCommand;
                link_.note("escape to command mode");
                result(ResultCode::ok);
            }
            break;
        default:
            break;
    }
}

// Mirrors the times tick checks in each state, so a timer added there needs its deadline here. Any
// event can change the answer; ask again after each one.
std::optional<Time> Modem::nextDeadline() const {
    switch (state_) {
        case CallState::dialling:
            return callDeadline_;
        case CallState::ringing:
            return std::min(callDeadline_, nextRing_);
        case CallState::answering:
            return connectAt_;
        case CallState::online:
            return escape_.deadline(escapeRule());
        default:
            return std::nullopt;
    }
}

}  // namespace vmodem
