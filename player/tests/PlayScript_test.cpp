// The start scripts as a user meets them: what play.sh says of a show it cannot find, the steps it
// names before each one, the one target it builds and its "--help"; and the one package query of
// scripts/deps.sh. The scripts run for real, with the programs they call (cmake, dpkg-query, apt-get,
// sudo) replaced by scripts of the test's on PATH that write down how they were called.

#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testsupport/FileTestUtils.h"
#include "testsupport/Spawn.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// A folder of stand-ins for the programs the scripts call. Each writes its arguments as one line
// into <name>.calls; cmake answers Status for a build and 0 otherwise; dpkg-query says every package
// it is asked about is installed but those of Missing; sudo runs what it is given.
class TStandIns {
 public:
  explicit TStandIns(const std::vector<std::string>& missing = {}, int buildStatus = 0) {
    Add("cmake", "[ \"$1\" = --build ] && exit " + std::to_string(buildStatus) + "\nexit 0\n");
    std::string notInstalled = "case \"$p\" in";
    for (const std::string& m : missing) notInstalled += " " + m + ")" + " continue;;";
    notInstalled += " esac\n";
    Add("dpkg-query", "shift 2\nfor p in \"$@\"; do\n" + (missing.empty() ? std::string() : notInstalled) +
                          "  echo \"$p install ok installed\"\ndone\n");
    Add("apt-get", "exit 0\n");
    Add("sudo", "exec \"$@\"\n");
  }
  const std::string& Path() const { return Dir.Path(); }
  // The argument lines of every call of Program.
  std::vector<std::string> Calls(const std::string& program) const {
    std::vector<std::string> lines;
    const std::string text = test::FileContent(Dir.File(program + ".calls"));
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find('\n', at);
      lines.push_back(text.substr(at, end - at));
      at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
  }

 private:
  void Add(const std::string& name, const std::string& body) {
    const std::string file = Dir.File(name);
    test::MakeFile(file, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + Dir.File(name + ".calls") + "'\n" + body);
    chmod(file.c_str(), 0755);
  }
  test::TTempDir Dir;
};

std::string OptionsText() {
  return test::FileContent(std::string(ORV_SOURCE_DIR) + "/player/options.txt");
}

// Runs a script of the source tree with Args and PATH starting with the folder of stand-ins when one
// is given; its exit code and what it wrote to both outputs.
test::TChildResult RunScript(const std::string& script, const std::vector<std::string>& args,
                             const std::string& outFile, const std::string& standIns = {}) {
  std::vector<std::string> all = {"/bin/bash", std::string(ORV_SOURCE_DIR) + "/" + script};
  all.insert(all.end(), args.begin(), args.end());
  test::TSpawnOptions options;
  if (!standIns.empty()) options.Environment = test::EnvironmentWith({"PATH=" + standIns + ":/usr/bin:/bin"});
  options.In = test::TChildStream::Null();
  options.Out = test::TChildStream::File(outFile);
  options.Err = test::TChildStream::Output();
  test::TChildResult result;
  const pid_t pid = test::Spawn(all, options);
  if (pid < 0) return result;
  result.ExitCode = test::WaitExitCode(pid).value_or(-1);
  result.Output = test::FileContent(outFile);
  return result;
}

// A SHOW the script cannot hand the player is a failed start: the status of one (2), which the
// show's close-dialog action (1) never gives.
TEST(PlayScript, AShowThatDoesNotExistIsNamedAndEndsWithTheFailedStartStatus) {
  test::TTempDir dir;
  ASSERT_EQ(mkdir((dir.Path() + "/empty folder").c_str(), 0700), 0);
  struct TCase {
    std::string Show;
    std::string Said;
  };
  const TCase cases[] = {
      {dir.Path() + "/missing.orvandel", "no show at " + dir.Path() + "/missing.orvandel"},
      {dir.Path() + "/no folder/", "no show at " + dir.Path() + "/no folder/"},
      {"relative/gone.zyl", "no show at relative/gone.zyl"},
      {dir.Path() + "/empty folder", "the folder " + dir.Path() + "/empty folder holds no single"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Show);
    const test::TChildResult r = RunScript("play.sh", {c.Show}, dir.Path() + "/out.txt");
    EXPECT_EQ(r.ExitCode, 2) << r.Output;
    EXPECT_NE(r.Output.find(c.Said), std::string::npos) << r.Output;
  }
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

TEST(PlayScript, HelpPrintsTheOptionsAndBuildsNothing) {
  test::TTempDir dir;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, std::vector<std::string>{"show.orvandel", "-log", "--help"}}) {
    SCOPED_TRACE(args.front());
    TStandIns standIns;
    const test::TChildResult r = RunScript("play.sh", args, dir.File("out.txt"), standIns.Path());
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    EXPECT_EQ(r.Output.rfind("Usage: ./play.sh [SHOW] [OPTIONS...]\n", 0), 0u) << r.Output;
    // The player's own options, as the player prints them.
    EXPECT_TRUE(r.Output.ends_with(OptionsText())) << r.Output;
    EXPECT_TRUE(standIns.Calls("cmake").empty());
    EXPECT_TRUE(standIns.Calls("dpkg-query").empty());
  }
}

// Every step says what it does before it starts; only the player's target is built.
TEST(PlayScript, SaysEachStepAndBuildsThePlayerOnly) {
  test::TTempDir dir;
  // The build fails, so the script stops before it would start the program.
  TStandIns standIns({}, 3);
  const test::TChildResult r = RunScript("play.sh", {}, dir.File("out.txt"), standIns.Path());
  EXPECT_EQ(r.ExitCode, 3) << r.Output;
  size_t at = 0;
  for (const char* step : {"play.sh: checking the Debian packages", "play.sh: configuring the release build",
                           "play.sh: building the player"}) {
    const size_t found = r.Output.find(step, at);
    ASSERT_NE(found, std::string::npos) << step << "\n" << r.Output;
    at = found;
  }
  EXPECT_EQ(r.Output.find("play.sh: playing"), std::string::npos) << r.Output;
  const std::vector<std::string> calls = standIns.Calls("cmake");
  ASSERT_EQ(calls.size(), 2u) << r.Output;
  EXPECT_EQ(calls[0], "--preset release");
  EXPECT_TRUE(calls[1].starts_with("--build --preset release -j ")) << calls[1];
  EXPECT_TRUE(calls[1].ends_with(" --target orvandel-player")) << calls[1];
}

// One query names every package; only what is not installed is installed.
TEST(DepsScript, OneQueryForEveryPackage) {
  struct TCase {
    std::vector<std::string> Missing;
    std::string Installed;  // the packages apt-get is asked to install, in the list's order
  };
  const TCase cases[] = {
      {{}, ""},
      {{"xdotool", "cmake"}, "cmake xdotool"},
  };
  test::TTempDir dir;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Installed);
    TStandIns standIns(c.Missing);
    const test::TChildResult r = RunScript("scripts/deps.sh", {}, dir.File("out.txt"), standIns.Path());
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    const std::vector<std::string> queries = standIns.Calls("dpkg-query");
    ASSERT_EQ(queries.size(), 1u);
    // Every package of the list in that one query.
    EXPECT_NE(queries[0].find(" cmake "), std::string::npos) << queries[0];
    EXPECT_NE(queries[0].find(" libsdl2-dev "), std::string::npos) << queries[0];
    EXPECT_NE(queries[0].find(" xdotool "), std::string::npos) << queries[0];
    const std::vector<std::string> installs = standIns.Calls("apt-get");
    if (c.Installed.empty()) {
      EXPECT_TRUE(installs.empty());
    } else {
      ASSERT_FALSE(installs.empty());
      EXPECT_TRUE(installs.back().ends_with("install -y -qq --no-install-recommends " + c.Installed))
          << installs.back();
    }
  }
}

}  // namespace
}  // namespace orv
