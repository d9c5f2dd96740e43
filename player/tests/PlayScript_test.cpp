// The start script: what it says of a show it cannot find. The check comes before the build, so the
// test runs the script itself.

#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testsupport/FileTestUtils.h"
#include "testsupport/TestSupport.h"

extern char** environ;

namespace orv {
namespace {

// Runs the script with Args; its exit code and what it wrote to both outputs.
test::TChildResult RunPlayScript(const std::vector<std::string>& args, const std::string& outFile) {
  std::vector<std::string> all = {"/bin/bash", std::string(ORV_SOURCE_DIR) + "/play.sh"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (const std::string& a : all) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  test::TChildResult result;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return result;
  int status = 0;
  waitpid(pid, &status, 0);
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.Output = test::FileContent(outFile);
  return result;
}

TEST(PlayScript, AShowThatDoesNotExistIsNamedAndEndsWithStatusOne) {
  test::TTempDir dir;
  for (const std::string& show :
       {dir.Path() + "/missing.orvandel", dir.Path() + "/no folder/", std::string("relative/gone.zyl")}) {
    SCOPED_TRACE(show);
    const test::TChildResult r = RunPlayScript({show}, dir.Path() + "/out.txt");
    EXPECT_EQ(r.ExitCode, 1) << r.Output;
    EXPECT_NE(r.Output.find("no show at " + show), std::string::npos) << r.Output;
  }
}

}  // namespace
}  // namespace orv
