/*
 * Plays the far end of a serial line from a script. Each send is recorded by the modem, which
 * queues the echo and the replies of the matching rules, and reads then take from that queue.
 * Queue, rules and counts belong to the modem, while a line holds only the bytes it has joined for
 * reading, so the modem must outlive its lines.
 */
#include "platform/testing/scripted_modem.h"

#include <memory>

#include "platform/failure.h"

namespace platform::testing {

// A reply line has always come or never will: the time limit of a line read
// passes at once, so a test never waits.
class ScriptedLine : public SerialLine {
public:
    explicit ScriptedLine(ScriptedModem& modem) : modem_(modem) {}
    ~ScriptedLine() override { ++modem_.closes; }
    ScriptedLine(const ScriptedLine&) = delete;
    ScriptedLine& operator=(const ScriptedLine&) = delete;

    void send(std::string_view text) override {
        checkAlive();
        modem_.received(std::string(text) + '\r');
    }

    std::size_t sendAvailable(std::string_view bytes) override {
        checkAlive();
        modem_.received(std::string(bytes));
        return bytes.size();
    }

    // No guard times here: the escape is recorded as it stands.
    void sendEscape() override {
        checkAlive();
        modem_.received("+++");
    }

    // Joins all queued pieces first, so that a reply delivered in several pieces can still be read
    // as one line.
    std::optional<std::string> readLine(std::chrono::milliseconds) override {
        checkAlive();
        while (!modem_.incoming_.empty()) {
            pending_ += modem_.incoming_.front();
            modem_.incoming_.pop_front();
        }
        return takeReplyLine(pending_);
    }

    std::string readAvailable() override {
        checkAlive();
        // Bytes that an earlier line read joined go out first, ahead of newer pieces, which keeps
        // the order of arrival.
        std::string out;
        out.swap(pending_);
        if (out.empty() && !modem_.incoming_.empty()) {
            out = std::move(modem_.incoming_.front());
            modem_.incoming_.pop_front();
        }
        return out;
    }

    // A dead modem counts as having input, so a caller that polls this goes on to read and meets
    // the failure there.
    bool hasInput() override {
        return modem_.dead || !pending_.empty() || !modem_.incoming_.empty();
    }

private:
    void checkAlive() const {
        if (modem_.dead) throw Failure(deviceTimeout, "scripted modem gone");
    }

    ScriptedModem& modem_;
    std::string pending_;
};

ScriptedModem& ScriptedModem::on(std::string match, std::string reply, bool once) {
    rules_.push_back({std::move(match), std::move(reply), once, false});
    return *this;
}

ScriptedModem& ScriptedModem::deliver(std::string piece) {
    incoming_.push_back(std::move(piece));
    return *this;
}

// A refused open is not recorded in `opened`, so isOpen() stays balanced against `closes`.
OpenedLine ScriptedModem::open(std::string_view comPortDevice) {
    if (!openError.empty()) return {nullptr, openError, openError};
    opened.emplace_back(comPortDevice);
    return {std::make_unique<ScriptedLine>(*this), {}, {}};
}

std::string ScriptedModem::allSent() const {
    std::string all;
    for (const std::string& s : sent) all += s;
    return all;
}

// Rules look at the bytes of this one send only: a match split over two sends is not found. With
// rules for "AT" and "ATZ", sending "ATZ" queues both replies, after the echo if that is on.
void ScriptedModem::received(const std::string& bytes) {
    sent.push_back(bytes);
    if (echo) incoming_.push_back(bytes);
    for (Rule& rule : rules_) {
        if (rule.used || bytes.find(rule.match) == std::string::npos) continue;
        incoming_.push_back(rule.reply);
        rule.used = rule.once;
    }
}

}  // namespace platform::testing
