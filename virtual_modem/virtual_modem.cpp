/*
 * Drives one modem from a single poll loop. Bytes read from the pseudo-terminal go to the Modem,
 * which answers through the Link methods of Runner; those queue bytes or change the connection,
 * and the loop writes the queues out at the start of its next pass. phase_ says how far the one
 * connection has come, and decides which events are awaited and what received bytes mean. Name
 * lookups run on other threads and come back through a descriptor, so Runner and Modem are used on
 * the loop's thread alone. runVirtualModem sets up the parts and turns a FatalError into an exit
 * status.
 */
#include "virtual_modem/virtual_modem.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "platform/program_info.h"
#include "virtual_modem/call_signal.h"
#include "virtual_modem/modem.h"
#include "virtual_modem/options.h"
#include "virtual_modem/pty_line.h"
#include "virtual_modem/resolver.h"

namespace vmodem {

namespace {

// Buffers are bounded: past these sizes the loop stops reading the side that
// feeds the full buffer, and the kernel's flow control holds the sender.
constexpr std::size_t chunkSize = 4096;
// The limit is tested before a read, so a buffer at 16383 bytes can still take another chunk of
// 4096. It lies well below lineReplyLimit, so that in a call the peer is held back before toLine
// has to drop its data.
constexpr std::size_t bufferLimit = 16384;
// Result codes for a line nobody reads are dropped past this size.
constexpr std::size_t lineReplyLimit = 65536;

void logLine(std::string_view message) {
    std::string text = "vmodem: " + std::string(message) + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
}

std::string errnoText(int error) {
    return std::strerror(error);
}

std::string addressText(const sockaddr_storage& address) {
    char host[INET6_ADDRSTRLEN] = "?";
    int port = 0;
    if (address.ss_family == AF_INET) {
        const auto& a = reinterpret_cast<const sockaddr_in&>(address);
        ::inet_ntop(AF_INET, &a.sin_addr, host, sizeof host);
        port = ntohs(a.sin_port);
        return std::string(host) + ":" + std::to_string(port);
    }
    const auto& a = reinterpret_cast<const sockaddr_in6&>(address);
    ::inet_ntop(AF_INET6, &a.sin6_addr, host, sizeof host);
    port = ntohs(a.sin6_port);
    return "[" + std::string(host) + "]:" + std::to_string(port);
}

struct Listener {
    UniqueFd fd;
    std::string where;
};

Listener listenForCalls(const std::string& bindAddress, int port) {
    sockaddr_storage address{};
    socklen_t length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (::inet_pton(AF_INET, bindAddress.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<std::uint16_t>(port));
        length = sizeof *v4;
    } else if (::inet_pton(AF_INET6, bindAddress.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<std::uint16_t>(port));
        length = sizeof *v6;
    } else {
        throw FatalError("--bind needs a numeric IPv4 or IPv6 address, not " + bindAddress);
    }
    const std::string wanted = bindAddress + ":" + std::to_string(port);
    UniqueFd fd(::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) throw FatalError("cannot create a socket: " + errnoText(errno));
    const int on = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(fd.get(), 4) != 0) {
        throw FatalError("cannot take calls on " + wanted + ": " + errnoText(errno));
    }
    // For port 0 the kernel has chosen a port by now; reading the address back puts the real one
    // into where.
    socklen_t boundLength = sizeof address;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &boundLength);
    return {std::move(fd), addressText(address)};
}

// Has to run before the first lookup starts: threads inherit the blocked mask, and a thread
// without it could take SIGTERM by its default action and end the process before the link is
// removed. Blocking is also what leaves the signals for signalfd to read.
UniqueFd signalDescriptor() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    if (::sigprocmask(SIG_BLOCK, &signals, nullptr) != 0) {
        throw FatalError("cannot block signals: " + errnoText(errno));
    }
    UniqueFd fd(::signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC));
    if (!fd) throw FatalError("cannot watch signals: " + errnoText(errno));
    // A peer that goes away mid-write is an error return, not the end of us.
    ::signal(SIGPIPE, SIG_IGN);
    return fd;
}

// The connection as the loop sees it.
enum class Phase { none, resolving, connecting, awaitingAnswer, ringing, data };

// A call whose other end has gone without a word (its machine off, its cable
// pulled) would stay up for ever, the bytes unsent: keepalive probes every
// second once the call has been quiet for two, and a call that has had nothing
// acknowledged for ten seconds ends, so the line says NO CARRIER within that.
void watchForADeadLink(int fd) {
    // By probe count alone a quiet call would last 2 + 10 * 1 = 12 seconds. On Linux
    // TCP_USER_TIMEOUT, when set, decides in place of the count, which brings it to the ten
    // seconds.
    const int on = 1, idle = 2, interval = 1, count = 10;
    const unsigned timeoutMs = 10'000;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
    ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &timeoutMs, sizeof timeoutMs);
}

// The poll loop over the line, the listening socket, the connection and the
// signals, and the Link through which the modem acts on them.
class Runner final : public Link {
public:
    // line and listener are kept by address and must outlive the Runner; a null listener means no
    // calls are taken. modem_ is built before the buffers and phase_, so the constructor of Modem
    // may keep the Link but must not call it.
    Runner(ModemConfig config, PtyLine& line, Listener* listener, UniqueFd signals)
        : line_(line),
          listener_(listener),
          signals_(std::move(signals)),
          modem_(std::move(config), *this) {}

    int run();

    void toLine(std::string_view bytes) override;
    void toPeer(std::string_view bytes) override { peerOut_.append(bytes); }
    void dial(const Endpoint& to) override;
    void answer() override;
    void hangUp() override;
    void note(std::string_view message) override { logLine(message); }

private:
    void resolved();
    void tryNextAddress();
    void readLine(Time now);
    void acceptCall(Time now);
    void connectionEvent(short revents, Time now);
    void readConnection(Time now);
    void dropConnection();
    void flushLine();
    void flushPeer();
    int pollTimeout(Time now) const;

    PtyLine& line_;
    Listener* listener_;
    UniqueFd signals_;
    Modem modem_;
    std::string lineOut_;
    std::string peerOut_;
    bool droppingReplies_ = false;
    UniqueFd connection_;
    Phase phase_ = Phase::none;
    CallReplyReader reply_;
    Resolver resolver_;
    std::vector<sockaddr_storage> addresses_;
    std::size_t nextAddress_ = 0;
    std::string dialled_;
    int lastError_ = 0;
    bool dialFailed_ = false;  // told to the modem outside of its own calls
};

// Takes a message whole or drops it whole, so no half result code is queued. With 65530 bytes
// waiting, 10 more are dropped but 6 still fit; a message that fits clears the flag, and the next
// drop is logged again.
void Runner::toLine(std::string_view bytes) {
    if (lineOut_.size() + bytes.size() > lineReplyLimit) {
        if (!droppingReplies_) logLine("nobody reads the line; replies are dropped");
        droppingReplies_ = true;
        return;
    }
    droppingReplies_ = false;
    lineOut_.append(bytes);
}

void Runner::dial(const Endpoint& to) {
    // This goes first, because it sets phase_ to none and clears the addresses and dialFailed_ of
    // the call before.
    dropConnection();
    dialled_ = endpointText(to);
    phase_ = Phase::resolving;
    resolver_.start(to);
}

void Runner::resolved() {
    std::optional<Lookup> lookup = resolver_.take();
    if (!lookup) return;
    if (lookup->addresses.empty()) {
        logLine("cannot find " + dialled_ + ": " + lookup->error);
        dropConnection();
        // Set after dropConnection, which clears it. run() tells the modem at the start of the
        // next pass.
        dialFailed_ = true;
        return;
    }
    addresses_ = std::move(lookup->addresses);
    tryNextAddress();
}

// Starts a connect to the next address that accepts one and returns without waiting. When that
// connect fails later, connectionEvent calls this again, and nextAddress_ already points behind
// the failed address. With the list used up, the call is given up and the latest error is logged.
void Runner::tryNextAddress() {
    while (nextAddress_ < addresses_.size()) {
        const sockaddr_storage& address = addresses_[nextAddress_++];
        const socklen_t length =
            address.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        connection_.reset(
            ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!connection_) {
            lastError_ = errno;
            continue;
        }
        watchForADeadLink(connection_.get());
        if (::connect(connection_.get(), reinterpret_cast<const sockaddr*>(&address), length) ==
            0) {
            phase_ = Phase::awaitingAnswer;
            return;
        }
        if (errno == EINPROGRESS) {
            phase_ = Phase::connecting;
            return;
        }
        lastError_ = errno;
        connection_.reset();
    }
    logLine("cannot reach " + dialled_ + ": " + errnoText(lastError_));
    dropConnection();
    dialFailed_ = true;
}

void Runner::answer() {
    // assign, not append: the answer signal has to be the first thing the caller receives.
    peerOut_.assign(answerSignal);
    phase_ = Phase::data;
}

void Runner::hangUp() {
    dropConnection();
}

// Puts the call state back to idle, and can be called with no call up. It does not tell the modem;
// code that ends a call the modem did not hang up does so afterwards. lineOut_ is left alone, so
// data already received can still reach the line.
void Runner::dropConnection() {
    resolver_.cancel();
    connection_.reset();
    phase_ = Phase::none;
    peerOut_.clear();
    reply_ = CallReplyReader{};
    addresses_.clear();
    nextAddress_ = 0;
    dialFailed_ = false;
}

void Runner::flushLine() {
    while (!lineOut_.empty()) {
        const ssize_t n = ::write(line_.master(), lineOut_.data(), lineOut_.size());
        if (n <= 0) return;  // full (EAGAIN): the rest waits for POLLOUT
        lineOut_.erase(0, static_cast<std::size_t>(n));
    }
}

void Runner::flushPeer() {
    while (phase_ == Phase::data && !peerOut_.empty()) {
        const ssize_t n = ::send(connection_.get(), peerOut_.data(), peerOut_.size(),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            peerOut_.erase(0, static_cast<std::size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            return;
        } else {
            // Dropped before the modem hears of it, so that what the modem does on the Link from
            // within peerClosed is not wiped out. The loop ends because phase_ is no longer data.
            dropConnection();
            modem_.peerClosed();
        }
    }
}

void Runner::readLine(Time now) {
    char buffer[chunkSize];
    const ssize_t n = ::read(line_.master(), buffer, sizeof buffer);
    if (n > 0) {
        modem_.lineInput(std::string_view(buffer, static_cast<std::size_t>(n)), now);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        throw FatalError("the line failed: " + errnoText(errno));
    }
}

void Runner::acceptCall(Time now) {
    sockaddr_storage from{};
    socklen_t length = sizeof from;
    UniqueFd call(::accept4(listener_->fd.get(), reinterpret_cast<sockaddr*>(&from), &length,
                            SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!call) return;
    const std::string caller = addressText(from);
    // phase_ counts too, since a dial that is still resolving has no socket yet.
    if (!connection_ && phase_ == Phase::none) {
        watchForADeadLink(call.get());
        // Socket and phase are in place before incomingCall, so the modem can answer from within
        // it.
        connection_ = std::move(call);
        phase_ = Phase::ringing;
        logLine("call from " + caller);
        if (modem_.incomingCall(now)) return;
        // Taken back out before dropConnection would close it, because the busy signal still has
        // to go through it.
        call = std::move(connection_);
        dropConnection();
    }
    // A fresh socket's buffer takes the short signal at once.
    ::send(call.get(), busySignal.data(), busySignal.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    logLine("busy: refused a call from " + caller);
}

void Runner::readConnection(Time now) {
    char buffer[chunkSize];
    const ssize_t n = ::recv(connection_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    const Phase phase = phase_;
    if (n <= 0) {
        dropConnection();
        if (phase == Phase::awaitingAnswer) {
            logLine("the other side closed the call before answering");
            modem_.callFailed();
        } else {
            modem_.peerClosed();
        }
        return;
    }
    const std::string_view bytes(buffer, static_cast<std::size_t>(n));
    if (phase == Phase::ringing) return;  // a caller has nothing to say before the answer
    if (phase == Phase::data) {
        modem_.peerData(bytes);
        return;
    }
    std::string data;
    // The reply may come in pieces, so reply_ carries on from read to read. Bytes left in data
    // after an answer are passed on after callAnswered, so the modem knows of the connection
    // before its first data.
    switch (reply_.feed(bytes, data)) {
        case CallReply::pending:
            break;
        case CallReply::answered:
            phase_ = Phase::data;
            modem_.callAnswered(now);
            if (!data.empty()) modem_.peerData(data);
            break;
        case CallReply::busy:
            dropConnection();
            modem_.callBusy();
            break;
        case CallReply::invalid:
            dropConnection();
            logLine(dialled_ + " is not a virtual modem");
            modem_.callFailed();
            break;
    }
}

void Runner::connectionEvent(short revents, Time now) {
    if (phase_ == Phase::connecting) {
        // A connecting socket turns writable on success and on failure alike; SO_ERROR tells
        // which.
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(connection_.get(), SOL_SOCKET, SO_ERROR, &error, &length);
        if (error == 0) {
            phase_ = Phase::awaitingAnswer;
        } else {
            lastError_ = error;
            connection_.reset();
            tryNextAddress();
        }
        return;
    }
    if (revents & POLLOUT) flushPeer();
    // flushPeer may have dropped the connection, so it is tested again. A hang-up or an error goes
    // through recv as well, which lets bytes that arrived before an orderly close be read first.
    if (connection_ && (revents & (POLLIN | POLLHUP | POLLERR))) readConnection(now);
}

// -1 makes poll wait without limit when no deadline is set. Rounding up matters: 0.4 ms left gives
// 1, where 0 would spin until the deadline. A deadline 90 seconds off wakes the loop after 60, and
// the next pass waits for the rest.
int Runner::pollTimeout(Time now) const {
    const std::optional<Time> due = modem_.nextDeadline();
    if (!due) return -1;
    if (*due <= now) return 0;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - now);
    return static_cast<int>(std::min<std::int64_t>(wait.count(), 60000));
}

int Runner::run() {
    for (;;) {
        // Failures found in resolved() or tryNextAddress() are reported here. dropConnection
        // clears the flag, so one failure is told once.
        if (dialFailed_) {
            dropConnection();
            modem_.callFailed();
        }
        // The connection goes first, because a failed send can make the modem queue a result code
        // that flushLine then writes in the same pass.
        flushPeer();
        flushLine();

        std::vector<pollfd> fds;
        fds.push_back({signals_.get(), POLLIN, 0});
        short lineEvents = peerOut_.size() < bufferLimit ? POLLIN : 0;
        if (!lineOut_.empty()) lineEvents |= POLLOUT;
        fds.push_back({line_.master(), lineEvents, 0});
        const std::size_t listenerIndex = fds.size();
        if (listener_) fds.push_back({listener_->fd.get(), POLLIN, 0});
        // Equal to connectionIndex when no lookup entry is added; the test after poll relies on
        // that.
        const std::size_t resolverIndex = fds.size();
        if (phase_ == Phase::resolving) fds.push_back({resolver_.descriptor(), POLLIN, 0});
        const std::size_t connectionIndex = fds.size();
        const int connection = connection_.get();
        if (connection_) {
            short events = 0;
            if (phase_ == Phase::connecting) {
                events = POLLOUT;
            } else {
                // Outside the data phase the socket is read however full the line buffer is, so
                // that a reply or a close is noticed.
                if (phase_ != Phase::data || lineOut_.size() < bufferLimit) events |= POLLIN;
                if (phase_ == Phase::data && !peerOut_.empty()) events |= POLLOUT;
            }
            fds.push_back({connection, events, 0});
        }

        if (::poll(fds.data(), fds.size(), pollTimeout(Clock::now())) < 0) {
            if (errno == EINTR) continue;
            throw FatalError("poll failed: " + errnoText(errno));
        }
        const Time now = Clock::now();

        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info{};
            if (::read(signals_.get(), &info, sizeof info) == sizeof info) {
                logLine(std::string("ending on ") + ::strsignal(static_cast<int>(info.ssi_signo)));
                return 0;
            }
        }
        const short lineRevents = fds[1].revents;
        if (lineRevents & POLLIN) {
            readLine(now);
        } else if (lineRevents & (POLLHUP | POLLERR)) {
            // Cannot happen while we hold a slave descriptor; polling on would spin.
            throw FatalError("the pseudo-terminal hung up");
        }
        if (listener_ && (fds[listenerIndex].revents & POLLIN)) acceptCall(now);
        // readLine may have hung up or dialled anew in this pass, so the phase is tested again; if
        // a new lookup is still under way, take() finds no result and resolved() returns.
        if (resolverIndex < connectionIndex && phase_ == Phase::resolving &&
            (fds[resolverIndex].revents & POLLIN))
            resolved();
        // The events belong to the socket that was polled. If an earlier step of this pass dropped
        // it, they are ignored.
        if (connection >= 0 && connection_.get() == connection &&
            fds[connectionIndex].revents != 0) {
            connectionEvent(fds[connectionIndex].revents, now);
        }
        modem_.tick(now);
    }
}

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FatalError("cannot read the phone book " + path + ": " + errnoText(errno));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

int runVirtualModem(std::span<const std::string_view> args) {
    const ParsedOptions parsed = parseOptions(args);
    if (parsed.options.help) {
        std::cout << usageText();
        return 0;
    }
    if (parsed.options.version) {
        std::cout << platform::versionLine("vmodem");
        return 0;
    }
    if (!parsed.error.empty()) {
        logLine(parsed.error);
        std::cerr << "\n" << usageText();
        return 2;
    }
    const Options& options = parsed.options;

    ModemConfig config;
    config.speed = options.speed;
    config.ringInterval = options.ringInterval;
    config.answerDelay = options.answerDelay;
    if (!options.phoneBookPath.empty()) {
        try {
            PhoneBookParse book = parsePhoneBook(readWholeFile(options.phoneBookPath));
            for (const std::string& error : book.errors) {
                logLine(options.phoneBookPath + ": " + error);
            }
            // Checked after the loop, so the operator sees the bad lines together and not one per
            // start.
            if (!book.errors.empty()) return 2;
            config.phoneBook = std::move(book.book);
        } catch (const FatalError& e) {
            logLine(e.what());
            return 2;
        }
    }

    try {
        // The order matters. With the signals blocked first, one that arrives after the link is
        // made ends run() normally, and the destructor of PtyLine removes the link. The listener
        // comes before the line, so a port in use leaves an existing link untouched. The Runner
        // comes last and is destroyed first, as it refers to both.
        UniqueFd signals = signalDescriptor();
        std::optional<Listener> listener;
        if (options.listenPort) listener = listenForCalls(options.bindAddress, *options.listenPort);
        PtyLine line(options.linePath);
        logLine("line " + line.linkPath() + " -> " + line.slavePath());
        if (listener) logLine("taking calls on " + listener->where);
        Runner runner(std::move(config), line, listener ? &*listener : nullptr, std::move(signals));
        return runner.run();
    } catch (const FatalError& e) {
        logLine(e.what());
        return 1;
    }
}

}  // namespace vmodem
