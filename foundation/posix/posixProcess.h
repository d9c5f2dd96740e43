#pragma once
// Child processes, started without a shell: the program and every argument travel as one entry of
// the argument vector each, so no text of the caller is ever read as a command, an option list or a
// redirection. A child reads /dev/null as its standard input, inherits no descriptor but the three
// standard ones and begins with no signal blocked. A child the caller does not wait for is detached
// and reaped without blocking by later calls, so none stays a zombie for long.
//
// Main thread or any thread; the list of detached children is guarded.

#include <cstdint>
#include <string>
#include <vector>

namespace orv {

// Starts argv[0] (a path when it holds a "/", else the first program of that name on PATH) with
// argv as its argument vector, its standard output on StdoutFd when that is 0 or more. The child's
// process id, or -1 with Error saying why (an empty vector, an argument holding a zero byte, no such
// program, a failed spawn).
int32_t StartProcess(const std::vector<std::string>& argv, int32_t stdoutFd, std::string& error);
// Blocks until the child ends: its exit status, or 128 + the signal that ended it. False when the
// child cannot be waited for.
bool WaitProcess(int32_t pid, int32_t& exitCode);
// Hands the child to the reaper: it runs on its own and is reaped once it has ended.
void DetachProcess(int32_t pid);
// Reaps the detached children that have ended, without blocking; the number still running.
int32_t ReapProcesses();
// Reaps detached children until none is left or Milliseconds have passed; true when none is left.
bool WaitDetachedProcesses(uint32_t milliseconds);
// Whether Pid is a child StartProcess started that has not been reaped yet (other children of the
// process were started by a library).
bool IsStartedProcess(int32_t pid);
// Whether Path names an existing regular file that someone may execute.
bool IsExecutableFile(const std::string& path);
// From the call on, a write past the process's file-size limit (RLIMIT_FSIZE) fails with EFBIG, an
// error its caller handles, instead of ending the process with SIGXFSZ. Children, started here or
// forked by a library, begin with the signal's action as it was before. Main thread, before other
// threads start; once.
void IgnoreFileSizeSignal();

}  // namespace orv
