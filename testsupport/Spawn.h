#pragma once
// Starting another program from a test or a benchmark: the program, its arguments and environment,
// where its standard streams go, its folder and signals, in one call instead of the spawn actions
// written out again at every place.

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace orv::test {

// Where one of the child's standard streams goes.
struct TChildStream {
  enum class TKind {
    Inherit,     // ours
    Null,        // /dev/null
    File,        // Path: read for the input; created or emptied (0600) for an output
    AppendFile,  // Path, an output: created (0644) or appended to
    Descriptor,  // Fd of ours
    Output,      // the child's own standard output (for its errors)
  };
  TKind Kind = TKind::Inherit;
  std::string Path;
  int Fd = -1;

  static TChildStream Null() { return {TKind::Null, {}, -1}; }
  static TChildStream File(std::string path) { return {TKind::File, std::move(path), -1}; }
  static TChildStream AppendFile(std::string path) { return {TKind::AppendFile, std::move(path), -1}; }
  static TChildStream Descriptor(int fd) { return {TKind::Descriptor, {}, fd}; }
  static TChildStream Output() { return {TKind::Output, {}, -1}; }
};

struct TSpawnOptions {
  std::optional<std::vector<std::string>> Environment;  // NAME=value entries; ours when unset
  TChildStream In, Out, Err;
  std::vector<int> Close;  // descriptors of ours the child must not keep (a pipe's other end)
  std::string Folder;      // the child's working folder; ours when empty
  // SIGTERM, SIGINT, SIGHUP and SIGXFSZ back to their default action and no signal blocked, whatever
  // the test's process and threads did with theirs: a child that is to be stopped by a signal, or that
  // runs as a user's shell starts it.
  bool DefaultSignals = false;
};

// Starts Args[0] (a full path; no shell, no search) with Args as its arguments; the child's
// process id, or -1 when it did not start.
pid_t Spawn(const std::vector<std::string>& args, const TSpawnOptions& options = {});

// Waits for the child to end: its exit code, or nothing when it did not exit normally (a signal) or
// cannot be waited for.
std::optional<int> WaitExitCode(pid_t pid);

// Our environment without the variables named in Drop or set by Set, then Set's entries (NAME=value).
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& set,
                                         const std::vector<std::string>& drop = {});

}  // namespace orv::test
