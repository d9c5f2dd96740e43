/*
 * Starts a child program with posix_spawn and collects how it ended. Spawn turns its options into
 * file actions, signal attributes and an environment array, and gives back a process id that
 * WaitExitCode accepts even when the start failed. EnvironmentWith builds a complete variable list
 * from this process's own, in the form the options take.
 */
#include "testsupport/Spawn.h"

#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orv::test {

namespace {

// Adds what makes the child's descriptor Target the stream Stream; Input says which way it goes.
void AddStream(posix_spawn_file_actions_t& actions, int target, const TChildStream& stream, bool input) {
  using K = TChildStream::TKind;
  switch (stream.Kind) {
    case K::Inherit:
      break;
    case K::Null:
      posix_spawn_file_actions_addopen(&actions, target, "/dev/null", input ? O_RDONLY : O_WRONLY, 0);
      break;
    case K::File:
      if (input)
        posix_spawn_file_actions_addopen(&actions, target, stream.Path.c_str(), O_RDONLY, 0);
      else
        posix_spawn_file_actions_addopen(&actions, target, stream.Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
      break;
    case K::AppendFile:
      posix_spawn_file_actions_addopen(&actions, target, stream.Path.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                       0644);
      break;
    case K::Descriptor:
      posix_spawn_file_actions_adddup2(&actions, stream.Fd, target);
      break;
    case K::Output:
      posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, target);
      break;
  }
}

// The part before the first '=': "PATH=/bin" gives "PATH", and an entry without '=' counts whole
// as a name.
std::string NameOf(const std::string& entry) {
  return entry.substr(0, entry.find('='));
}

}  // namespace

pid_t Spawn(const std::vector<std::string>& args, const TSpawnOptions& options) {
  if (args.empty()) return -1;
  std::vector<char*> argv;
  // The pointers borrow the text of the caller's strings, which must stay unchanged until
  // posix_spawn returns.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // A list that is set but empty gives the child no variables at all; only an unset one passes
  // environ on.
  if (options.Environment) {
    for (const std::string& e : *options.Environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child carries out the file actions in the order they are added here, so these closes come
  // before any stream is put in place.
  for (int fd : options.Close) posix_spawn_file_actions_addclose(&actions, fd);
  // The output first, so that an error stream sent to it finds it in place.
  AddStream(actions, STDIN_FILENO, options.In, true);
  AddStream(actions, STDOUT_FILENO, options.Out, false);
  AddStream(actions, STDERR_FILENO, options.Err, false);
  // Added last, so relative stream paths still start from our folder, while a relative Args[0] is
  // resolved from the new one.
  if (!options.Folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.Folder.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (options.DefaultSignals) {
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGHUP);
    sigaddset(&defaults, SIGXFSZ);
    sigset_t none;
    sigemptyset(&none);
    // Exec resets handled signals by itself but keeps ignored ones ignored and the mask as it was;
    // hence both sets, which count only with their flags below.
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(),
                             options.Environment ? envp.data() : environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

std::optional<int> WaitExitCode(pid_t pid) {
  // waitpid takes -1 and 0 as "any child" of a kind, so the -1 of a failed Spawn would otherwise
  // collect some other child's status.
  if (pid <= 0) return std::nullopt;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (!WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& set,
                                         const std::vector<std::string>& drop) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = NameOf(entry);
    bool kept = true;
    for (const std::string& d : drop) kept = kept && d != name;
    // Without this the child would get two entries of one name. A name in both Drop and Set ends
    // up with Set's value.
    for (const std::string& s : set) kept = kept && NameOf(s) != name;
    if (kept) env.push_back(entry);
  }
  env.insert(env.end(), set.begin(), set.end());
  return env;
}

}  // namespace orv::test
