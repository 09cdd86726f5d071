/*
 * Starts a thread that waits on both the stop-signal pipe and its own quit pipe. On a stop signal
 * it pushes one SDL user event, so that a blocked SDL wait returns, and then ends. The destructor
 * writes to the quit pipe to end the thread, then closes both pipe ends. With no signal pipe, or a
 * failed pipe(), no thread starts.
 */
#include "platform/sdl_stop_watcher.h"

#include <SDL.h>
#include <poll.h>
#include <unistd.h>

#include "platform/stop_signals.h"

namespace tracemark {

SdlStopWatcher::SdlStopWatcher() {
    const int signalFd = stopSignalFd();
    if (signalFd < 0 || ::pipe(quitPipe_) != 0) return;
    thread_ = std::thread([signalFd, quit = quitPipe_[0]] {
        pollfd watched[2] = {{signalFd, POLLIN, 0}, {quit, POLLIN, 0}};
        for (;;) {
            if (::poll(watched, 2, -1) < 0) continue;  // EINTR: the signal itself, seen on the pipe next
            if (watched[1].revents != 0) return;
            if (watched[0].revents != 0 && stopRequested()) {
                // Any event ends SDL_WaitEvent; the wait then asks stopRequested().
                SDL_Event wake{};
                wake.type = SDL_USEREVENT;
                SDL_PushEvent(&wake);
                return;
            }
        }
    });
}

SdlStopWatcher::~SdlStopWatcher() {
    if (thread_.joinable()) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(quitPipe_[1], &byte, 1);
        thread_.join();
    }
    // quitPipe_ stays {-1, -1} when pipe() fails, so only ends that were opened are closed.
    for (int fd : quitPipe_)
        if (fd >= 0) ::close(fd);
}

}  // namespace tracemark
