#pragma once
// The system's requests to end the program (SIGTERM, SIGINT and SIGHUP) on Linux. No handler runs
// for them: they stay blocked in every thread, and a watcher thread takes them from the kernel. It
// ends the dialog program the file dialogs run, and wakes the application loop with an end request;
// the loop sets the exit code to 128 + the signal's number and terminates the application, which
// also ends every modal run. When the process has not ended shortly after (its main thread waits in
// a system call or in a library's own modal run, or the orderly end takes too long), the watcher ends
// it with that status, and with it the programs libraries started (a message box), once the log has
// its end line; a second signal ends it at once. Children begin with the signals unblocked, forked
// by a library or started by StartProcess.

#include <cstdint>

namespace orv {

// Blocks the signals and starts the watcher, once; SDL is told to leave the signals alone. It fills
// the WatchEndSignals hook. Main thread, before any other thread starts.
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
