#pragma once
// A socket pair whose buffers are far smaller than the largest frame, as on a busy link: a
// frame near 65,535 bytes is never all in the socket at once, and a few frames fill it.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quavern::test {

struct TightSocketPair {
    int program = -1; // non-blocking; handed to the program, which closes it
    int far = -1;     // the test's end, blocking
    TightSocketPair() {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return;
        program = fds[0], far = fds[1];
        int small = 4096;
        for (int fd : fds) {
            setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        }
        fcntl(program, F_SETFL, fcntl(program, F_GETFL) | O_NONBLOCK);
    }
    ~TightSocketPair() {
        if (far >= 0) ::close(far);
    }
    TightSocketPair(const TightSocketPair&) = delete;
    TightSocketPair& operator=(const TightSocketPair&) = delete;
};

} // namespace quavern::test
