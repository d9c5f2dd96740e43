#pragma once
// The system's requests to end the program (SIGTERM and SIGINT) on Linux. A signal handler may do
// next to nothing safely, so it only writes the signal's number into a pipe. A watcher thread reads
// it, ends the dialog program the file dialogs run, and wakes the application loop with an end
// request; the loop sets the exit code to 128 + the signal's number and terminates the application,
// which also ends every modal run. When the process has not ended shortly after (its main thread
// waits in a system call or in a library's own modal run, or the orderly end takes too long), the
// watcher ends it with that status; a second signal ends it at once.

#include <cstdint>

namespace orv {

// Installs the handlers and starts the watcher, once; SDL is told to leave the signals alone. It
// fills the WatchEndSignals hook. Main thread, before SDL starts.
void WatchSdlEndSignals();
// The dialog program the file dialogs run now (0: none): the watcher ends it on a signal. Cleared
// before the program is reaped, so its process id is never one that was handed out again. Main
// thread.
void SetRunningDialogProgram(int32_t pid);
// The application's event type; the watcher's end request is an event of it with the code
// SDL_CODE_END_REQUEST (0: no application loop to wake). Main thread.
void SetEndRequestEventType(uint32_t type);
// The loop's answer to the end request: the exit code of the signal, and the application ends.
// Main thread.
void PerformEndRequest();

}  // namespace orv
