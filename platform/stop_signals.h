#pragma once
// Ctrl+C (SIGINT), SIGTERM and SIGHUP as a request to stop, seen by the waits.
//
// The handler only notes the signal (and wakes a poll through a pipe); the
// program's own code then ends the run where it waits for the operator: the
// chart window's waits and the console's line reading end as if their input
// had ended, and the run asks stopRequested() what ended them. Nothing is
// written from the handler.

namespace tracemark {

/// Installs the handlers for SIGINT, SIGTERM and SIGHUP (without SA_RESTART, so
/// that a blocking read of the console returns). Once per process.
void installStopSignals();

/// True once one of the signals has arrived.
bool stopRequested();

/// The signal that arrived first, 0 before any.
int stopSignal();

/// A file descriptor that becomes readable once a stop was requested (for poll); -1 before
/// installStopSignals.
int stopSignalFd();

/// For tests: as if signal had arrived (0 forgets every request).
void requestStopForTest(int signal);

}  // namespace tracemark
