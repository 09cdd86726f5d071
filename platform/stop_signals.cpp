#include "platform/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace tracemark {

namespace {

volatile std::sig_atomic_t gStopSignal = 0;
int gWakeRead = -1, gWakeWrite = -1;

extern "C" void noteStopSignal(int signal) {
    // Only what is safe in a handler: a flag and a write(2) that cannot block.
    if (gStopSignal == 0) gStopSignal = signal;
    if (gWakeWrite >= 0) {
        const int saved = errno;
        const char byte = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(gWakeWrite, &byte, 1);
        errno = saved;
    }
}

}  // namespace

void installStopSignals() {
    int fds[2];
    if (gWakeRead < 0 && ::pipe(fds) == 0) {
        for (int fd : fds) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        gWakeRead = fds[0];
        gWakeWrite = fds[1];
    }
    struct sigaction action {};
    action.sa_handler = noteStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a read that waits returns EINTR and the run sees the flag
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

bool stopRequested() { return gStopSignal != 0; }

int stopSignal() { return gStopSignal; }

int stopSignalFd() { return gWakeRead; }

void requestStopForTest(int signal) { gStopSignal = signal; }

}  // namespace tracemark
