// The null-modem cable of bench/serial_bridge_latency.sh: two pseudo-terminals
// whose masters it joins, so that two SERSETUP adapters on one machine talk as
// over a cable. It prints the two lines' names, then carries bytes both ways
// until it is ended. It holds each line's other end open, so a line stays up
// while an adapter opens and closes it. A real cable has no process between the
// two ports; this one costs as little as one can: one read and one write a piece.
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>

int main() {
    std::array<int, 2> masters{};
    std::array<int, 2> slaves{};
    std::array<std::array<char, 128>, 2> names{};
    for (std::size_t i = 0; i < 2; ++i) {
        if (::openpty(&masters[i], &slaves[i], names[i].data(), nullptr, nullptr) != 0) {
            std::perror("pty_cable: openpty");
            return 1;
        }
        termios t{};
        ::tcgetattr(masters[i], &t);
        ::cfmakeraw(&t);
        ::tcsetattr(masters[i], TCSANOW, &t);
    }
    std::printf("%s %s\n", names[0].data(), names[1].data());
    std::fflush(stdout);
    std::array<pollfd, 2> fds{pollfd{masters[0], POLLIN, 0}, pollfd{masters[1], POLLIN, 0}};
    std::array<char, 65536> buffer{};
    for (;;) {
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return 1;
        for (std::size_t i = 0; i < 2; ++i) {
            if (fds[i].revents == 0) continue;
            const ssize_t n = ::read(masters[i], buffer.data(), buffer.size());
            if (n <= 0) {
                if (n < 0 && errno != EAGAIN && errno != EINTR) ::usleep(50'000);
                continue;
            }
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = ::write(masters[1 - i], buffer.data() + done,
                                          static_cast<std::size_t>(n - done));
                if (w < 0 && errno != EINTR) break;
                if (w > 0) done += w;
            }
        }
    }
}
