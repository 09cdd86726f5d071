#pragma once
// Wakes the chart window's wait when a stop signal (Ctrl+C, SIGTERM, SIGHUP)
// arrives: a thread waits on the signal's pipe and pushes one event into SDL's
// queue, which SDL allows from any thread (a signal handler may not).

#include <thread>

namespace tracemark {

class SdlStopWatcher {
public:
    /// Starts watching when the stop signals are installed (platform/stop_signals.h); else does nothing.
    SdlStopWatcher();
    /// Stops the thread at once.
    ~SdlStopWatcher();
    SdlStopWatcher(const SdlStopWatcher&) = delete;
    SdlStopWatcher& operator=(const SdlStopWatcher&) = delete;

private:
    int quitPipe_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace tracemark
