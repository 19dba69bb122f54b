/*
 * Relays bytes between two loopback TCP connections on a background thread. The constructor opens
 * the listener and starts the thread, which accepts a caller, connects to the answering port and
 * copies both ways until one end closes. The owner steers it only through two atomic flags, read
 * on each pass of the loop.
 */
#include "telephone_line.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/testing/loopback.h"

namespace e2e {

namespace {

using platform::testing::loopbackAddress;

// The reset to -1 makes a second close harmless and marks the end as free.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

TelephoneLine::TelephoneLine(int answeringPort) : answeringPort_(answeringPort) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopbackAddress();
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the telephone line cannot listen");
    // The thread starts last because run() uses the listener at once.
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
}

TelephoneLine::~TelephoneLine() {
    done_ = true;
    // Joined before the listener closes, since run() still polls it.
    thread_.join();
    closeFd(listener_);
}

// One call at a time: the caller's end, the answerer's end, bytes carried
// between them until either hangs up or the line is cut.
void TelephoneLine::run() {
    int caller = -1, answerer = -1;
    while (!done_) {
        if (cut_) closeFd(caller);
        // poll ignores entries with a negative descriptor, so absent ends report no events.
        pollfd fds[3] = {{listener_, POLLIN, 0}, {caller, POLLIN, 0}, {answerer, POLLIN, 0}};
        // The 50 ms limit lets a silent line still notice done_ and cut_.
        if (::poll(fds, 3, 50) <= 0) continue;
        if ((fds[0].revents & POLLIN) && caller < 0 && answerer < 0) {
            caller = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            answerer = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in to = loopbackAddress(answeringPort_);
            if (::connect(answerer, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
                closeFd(caller);
                closeFd(answerer);
            }
            continue;
        }
        for (int i = 1; i < 3; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            int& from = i == 1 ? caller : answerer;
            int& to = i == 1 ? answerer : caller;
            char buffer[4096];
            const ssize_t n = ::read(from, buffer, sizeof buffer);
            if (n <= 0) {
                closeFd(caller);
                closeFd(answerer);
                // The other entry's revents now describe a closed descriptor.
                break;
            }
            // After the cut nothing reaches the answering end.
            if (to >= 0 && !cut_) [[maybe_unused]]
                auto w = ::send(to, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL);
        }
    }
    closeFd(caller);
    closeFd(answerer);
}

}  // namespace e2e
