/*
 * Checks path helpers: finding the bundle directory of an executable, turning UTF-16 paths into
 * native bytes, and searching PATH for a program. The PATH search runs on real files in temporary
 * directories, under an overridden environment. Without a result, PosixPath and FindProgramOnPath
 * return an empty string, while BundleOfExecutable gives its input back.
 */
#include "foundation/posix/posixFileAPI.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testsupport/FileTestUtils.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

TEST(NativeFileSystem, BundleOfExecutable) {
  struct TCase {
    std::u16string Executable, Bundle;
  };
  // The path has to end in Contents, one directory and the file name, with a named directory
  // before Contents. The .app suffix is not needed, but the case of Contents matters.
  const std::vector<TCase> cases = {
      {u"/opt/Player.app/Contents/Linux/player", u"/opt/Player.app"},
      {u"/opt/Any/Contents/MacOS/player", u"/opt/Any"},
      {u"/usr/bin/player", u"/usr/bin/player"},
      {u"/opt/Player.app/contents/Linux/player", u"/opt/Player.app/contents/Linux/player"},
      {u"/Contents/Linux/player", u"/Contents/Linux/player"},
      {u"/opt/Contents/player", u"/opt/Contents/player"},
      {u"player", u"player"},
      {u"", u""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(PosixPath(c.Executable));
    EXPECT_EQ(BundleOfExecutable(c.Executable), c.Bundle);
  }
}

TEST(NativeFileSystem, NativePaths) {
  EXPECT_EQ(PosixPath(u"/a/\x00E4"), "/a/\xC3\xA4");
  EXPECT_EQ(PosixPath(u"/a/\xDCFF"), "/a/\xFF");  // a byte that was not UTF-8 goes back as it was
  // A zero byte inside would cut the path short in a C call, so the whole path is refused.
  EXPECT_EQ(PosixPath(std::u16string(u"/a\0b", 4)), "");
  EXPECT_EQ(PosixPath(u""), "");
}

TEST(NativeFileSystem, ExecutableIsKnown) {
  const std::u16string exe = GetExecutableFile();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe[0], u'/');
  EXPECT_NE(exe.find(u"foundation_tests"), std::u16string::npos);
}

TEST(NativeFileSystem, FindProgramOnPath) {
  test::TTempDir first, second;
  const auto makeFile = [](const std::string& path, mode_t mode) {
    test::MakeFile(path, "#!/bin/sh\n");
    chmod(path.c_str(), mode);
  };
  makeFile(first.File("tool"), 0644);  // not runnable: the search goes on
  makeFile(second.File("tool"), 0755);
  makeFile(first.File("early"), 0755);
  makeFile(second.File("early"), 0755);
  test::TEnvOverride env;
  // The empty entries at the start, middle and end must not stop the search or yield a match.
  env.Set("PATH", "::" + first.Path() + "::" + second.Path() + ":");
  EXPECT_EQ(FindProgramOnPath("tool"), second.File("tool"));
  EXPECT_EQ(FindProgramOnPath("early"), first.File("early"));
  EXPECT_EQ(FindProgramOnPath("missing"), "");
  env.Set("PATH", "");
  EXPECT_EQ(FindProgramOnPath("tool"), "");
}

}  // namespace
}  // namespace orv
