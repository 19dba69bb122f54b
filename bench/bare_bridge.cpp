// The floor of bench/serial_bridge_latency.sh: the least a bridge between UDP
// on loopback and a serial line can be. Each datagram goes onto the line as it
// stands and each read from the line goes out as one datagram: no frames, no
// checks, no handshake, one system call a step. Timed over the same cable as
// the SERSETUP adapters, it shows what the cable and the system cost whatever
// the bridge does.
//
//   bare_bridge LINE [PORT]   prints the UDP port it took on 127.0.0.1; what the
//                             line brings goes to PORT, else to the last sender
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bare_bridge LINE [PORT]\n");
        return 2;
    }
    const int line = ::open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios t{};
    if (line < 0 || ::tcgetattr(line, &t) != 0) {
        std::perror("bare_bridge: the line");
        return 1;
    }
    ::cfmakeraw(&t);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ::tcsetattr(line, TCSANOW, &t);
    ::tcflush(line, TCIFLUSH);  // what an earlier user of the cable left

    const int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    if (::bind(udp, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::getsockname(udp, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        std::perror("bare_bridge: the socket");
        return 1;
    }
    std::printf("%d\n", ntohs(local.sin_port));
    std::fflush(stdout);

    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    peer.sin_port = htons(static_cast<std::uint16_t>(argc > 2 ? std::atoi(argv[2]) : 0));
    std::array<pollfd, 2> fds{pollfd{line, POLLIN, 0}, pollfd{udp, POLLIN, 0}};
    std::array<char, 4096> buffer{};
    for (;;) {
        ::poll(fds.data(), fds.size(), -1);
        if (fds[0].revents) {
            const ssize_t n = ::read(line, buffer.data(), buffer.size());
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return 0;  // hung up
            if (n > 0 && peer.sin_port != 0)
                ::sendto(udp, buffer.data(), static_cast<std::size_t>(n), 0,
                         reinterpret_cast<sockaddr*>(&peer), sizeof peer);
        }
        if (fds[1].revents) {
            socklen_t size = sizeof peer;
            const ssize_t n = ::recvfrom(udp, buffer.data(), buffer.size(), 0,
                                         reinterpret_cast<sockaddr*>(&peer), &size);
            if (n > 0 && ::write(line, buffer.data(), static_cast<std::size_t>(n)) < 0) return 0;
        }
    }
}
