/*
 * Checks the path helpers: resolving relative paths, finding and expanding %NAME% variables,
 * registering custom variables, and looking for subfolders. The pure text functions are driven by
 * tables of input and expected result. The variable tests share a fixture that sets the
 * environment and a temporary folder before each test, so their expected values come from there or
 * from the program's own path. Tests of the start-up code run in a child process, which keeps its
 * changes to the environment and to global state out of the other tests.
 */
#include "foundation/qxFileUtils.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/roDeroVidod.h"
#include "foundation/wpSystemFolders.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::MakeFile;
using test::N;
using test::U;

TEST(StoredPaths, RestoreAbsolutePath) {
  struct TCase {
    std::u16string Base, Relative;
    char16_t Delimiter;
    std::u16string Result;
  };
  // Leading steps up are consumed from the base: "/a/b/c" with "../x.jpg" loses "c" and gives
  // "/a/b/x.jpg". Stepping above the top drops the base altogether, so "/a" with "../../x" gives
  // "x". A ".." without a delimiter after it and a "./" are not resolved but appended as they
  // stand. An absolute second path replaces the base. Whatever delimiter is passed in, the result
  // uses "/".
  const std::vector<TCase> cases = {
      {u"/a/b/c", u"../x.jpg", u'/', u"/a/b/x.jpg"},
      {u"/a/b/c/", u"../x.jpg", u'/', u"/a/b/x.jpg"},
      {u"/a/b/c", u"../../", u'/', u"/a"},
      {u"/a/b/c", u"../", u'/', u"/a/b"},
      {u"/a/b/c/", u"", u'/', u"/a/b/c"},
      {u"/a", u"../../x", u'/', u"x"},
      {u"/a/b", u"x/y", u'/', u"/a/b/x/y"},
      {u"/a/b", u"/abs/x", u'/', u"/abs/x"},
      {u"/a/b", u"..//x", u'/', u"/a/x"},
      {u"/a", u"./x", u'/', u"/a/./x"},
      {u"/a", u"..", u'/', u"/a/.."},
      {u"/a/b/c", u"..\\..\\x\\y.jpg", u'\\', u"/a/x/y.jpg"},
      {u"\\a\\b", u"../x", u'\\', u"/a/x"},
      {u"/a/b", u"../x", u'\\', u"/a/x"},
      {u"", u"x", u'/', u"x"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(N(c.Base) + " + " + N(c.Relative));
    EXPECT_EQ(RestoreAbsolutePath(c.Base, c.Relative, c.Delimiter), c.Result);
  }
}

TEST(StoredPaths, RelativeToTheProgramOrTheCurrentFolder) {
  EXPECT_EQ(RelativeToFullPath(u"x\\y", u'\\'), PROGRAMSTARTPATH + u"/x/y");
  // The flag picks the base: true takes the program's folder, false the current one.
  // GetCurrentPath(true) already ends in a delimiter, so "x" is appended directly.
  EXPECT_EQ(RelativeToFullName(u"x", true, u'/'), PROGRAMSTARTPATH + u"/x");
  EXPECT_EQ(RelativeToFullName(u"x", false, u'/'), GetCurrentPath(true) + u"x");
  EXPECT_EQ(RecognizePathDelimiter(u""), u'/');
  EXPECT_EQ(RecognizePathDelimiter(u"/a"), u'/');
  // A slash further inside the text does not count; without one at the front, a non-empty text
  // like this is taken as backslash style.
  EXPECT_EQ(RecognizePathDelimiter(u"a/b"), u'\\');
  std::u16string p = u"a\\b\\c";
  RestPathDelimiters(p);
  EXPECT_EQ(p, u"a/b/c");
}

TEST(StoredPaths, ReplaceInvalidFileNameChars) {
  std::u16string name = u"a:b/c\n";
  // The colon, the slash and the newline count as three replacements, but the newline turns into a
  // space instead of the given character.
  EXPECT_EQ(ReplaceIvalidFileNameChars(name, u'_'), 3);
  EXPECT_EQ(name, u"a_b_c ");

  name = u"x\\y";
  // The replacement ":" is itself not allowed in names. The call still carries it out, but first
  // prints an assertion line, so the capture has to be in place beforehand.
  test::TStdOutCapture capture;
  EXPECT_EQ(ReplaceIvalidFileNameChars(name, u':'), 1);
  EXPECT_EQ(name, u"x:y");
  ASSERT_EQ(capture.Lines().size(), 1u);
  // rfind with position 0 matches at the very start or not at all, which leaves the line number at
  // the end of the message unchecked.
  EXPECT_EQ(capture.Lines()[0].rfind("Assertion:  at qxFileUtils.cpp line:", 0), 0u);
}

TEST(StoredPaths, FindEnvVariable) {
  // Positions count from 1. In "ab%Cd%ef" the variable takes up places 3 to 6, so pos ends at 7,
  // the place after the closing percent sign.
  int32_t pos = 1;
  std::u16string name;
  EXPECT_TRUE(FindEnvVariable(u"ab%Cd%ef", pos, name, false, true));
  EXPECT_EQ(name, u"%Cd%");
  EXPECT_EQ(pos, 7);
  // The first flag lower-cases the name. Position 0 works like the start of the text.
  pos = 0;
  EXPECT_TRUE(FindEnvVariable(u"%AB%", pos, name, true, false));
  EXPECT_EQ(name, u"%ab%");
  EXPECT_EQ(pos, 5);

  // With the last flag false, the variable must begin exactly at pos. A miss then changes neither
  // pos nor name.
  pos = 1;
  name = u"kept";
  EXPECT_FALSE(FindEnvVariable(u"x%A%", pos, name, false, false));
  EXPECT_EQ(pos, 1);
  EXPECT_EQ(name, u"kept");
  pos = 2;
  EXPECT_FALSE(FindEnvVariable(u"%A%", pos, name, false, false));
  EXPECT_EQ(pos, 2);
  // When searching ahead, an unclosed name ends the search, and pos moves behind the text: 6 for
  // five characters.
  pos = 1;
  EXPECT_FALSE(FindEnvVariable(u"ab%cd", pos, name, false, true));
  EXPECT_EQ(pos, 6);
  pos = 1;
  EXPECT_FALSE(FindEnvVariable(u"", pos, name, false, true));
  EXPECT_EQ(pos, 1);
}

class Variables : public testing::Test {
 protected:
  void SetUp() override {
    FEnv.Set("FOO", "bar");
    // A value that contains its own name shows whether inserted text is expanded a second time,
    // which here would never end.
    FEnv.Set("SELF", "%SELF%");
    FEnv.Set("NOPE", std::nullopt);
    // Leaving the lower-case name undefined lets the table show that names from the environment
    // are case-sensitive.
    FEnv.Set("foo", std::nullopt);
    FEnv.Set("A", std::nullopt);
    FEnv.Set("B", "b-value");
    FEnv.Set("TMPDIR", FDir.Path());
    FEnv.Set("XDG_CONFIG_HOME", FDir.File("config"));
  }
  static std::u16string Replaced(std::u16string text, bool onlyAtStart = false) {
    ReplaceEnvVariables(text, onlyAtStart);
    return text;
  }

  // Members are destroyed in reverse order, so the overrides go before the folder that some of
  // their values point to.
  test::TTempDir FDir;
  test::TEnvOverride FEnv;
};

TEST_F(Variables, Replacement) {
  // This value depends on where the test program lives, so it is fetched first and used to build
  // the expected results.
  const std::u16string appPath = GetEnvVariable(u"%APPPATH%", false);
  ASSERT_FALSE(appPath.empty());
  struct TCase {
    std::u16string Text;
    bool OnlyAtStart;
    std::u16string Result;
  };
  // After an unknown variable the scan goes on behind its closing percent sign: in "%A%B%" the
  // name A is undefined, what remains is "B%", and B is not expanded although it has a value.
  // "%B%A%" expands B and keeps the unpaired rest. Built-in names such as %apppath% match in
  // either case. With OnlyAtStart set, just a variable at the very front is replaced.
  const std::vector<TCase> cases = {
      {u"%apppath%/x", false, appPath + u"/x"},
      {u"%APPPATH%", false, appPath},
      {u"%NOPE%x", false, u"%NOPE%x"},
      {u"%FOO%/y", false, u"bar/y"},
      {u"%foo%/y", false, u"%foo%/y"},
      {u"%A%B%", false, u"%A%B%"},
      {u"%B%A%", false, u"b-valueA%"},
      {u"x%FOO%", true, u"x%FOO%"},
      {u"%FOO%%FOO%", true, u"bar%FOO%"},
      {u"%FOO%%FOO%", false, u"barbar"},
      {u"a%FOO", false, u"a%FOO"},
      {u"a%FOO%b%", false, u"abarb%"},
      {u"%SELF%", false, u"%SELF%"},
      {u"%SYSTEMROOT%etc", false, u"/etc"},
      {u"%TargetOS%", false, u"darwin"},
      {u"%TEMP%/t", false, U(FDir.Path()) + u"/t"},
      {u"%APPDATA%|%LOCALAPPDATA%|%PROGRAMDATA%", false,
       U(FDir.File("config")) + u"|" + U(FDir.File("config")) + u"|" + U(FDir.File("config"))},
      {u"%EXENAME%", false, PROGRAMFILE},
      {u"%APPNAME%", false, ChangeFileExt(ExtractFileName(PROGRAMFILE), u"")},
      {u"", false, u""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(N(c.Text));
    EXPECT_EQ(Replaced(c.Text, c.OnlyAtStart), c.Result);
  }
  std::u16string text = u"%NOPE%";
  // The result tells whether something was replaced; an unknown variable left in the text gives
  // false.
  EXPECT_FALSE(ReplaceEnvVariables(text, false));
  text = u"%FOO%";
  EXPECT_TRUE(ReplaceEnvVariables(text, false));
}

TEST_F(Variables, Values) {
  EXPECT_EQ(GetEnvVariable(u"%APPPATH%", true), AddPathDelimiter(GetEnvVariable(u"%APPPATH%", false)));
  EXPECT_NE(GetEnvVariable(u"%APPPATH%", false).back(), u'/');
  EXPECT_EQ(GetEnvVariable(u"%SYSTEMROOT%", false), u"/");
  // The flag asks for a trailing delimiter. The root already ends in one and does not get a
  // second, and an empty value stays empty instead of turning into "/".
  EXPECT_EQ(GetEnvVariable(u"%SYSTEMROOT%", true), u"/");
  EXPECT_EQ(GetEnvVariable(u"FOO", true), u"bar/");
  EXPECT_EQ(GetEnvVariable(u"", true), u"");
  EXPECT_EQ(GetEnvVariable(u"%", true), u"");
  EXPECT_EQ(GetEnvVariable(u"%NOPE%", true), u"");
  EXPECT_EQ(GetSysVariable(u"%FOO%"), u"bar");
  EXPECT_EQ(GetSysVariable(u"FOO"), u"bar");
  EXPECT_EQ(GetSysVariable(u"%"), u"");
  // The whole argument is the name; an entry written with its value must not match the variable
  // FOO.
  EXPECT_EQ(GetSysVariable(u"FOO=bar"), u"");
}

TEST_F(Variables, CustomVariables) {
  std::u16string value = u"untouched";
  EXPECT_FALSE(GetCustomEnv(u"%TESTCUSTOM1%", value));
  EXPECT_EQ(value, u"untouched");
  EXPECT_FALSE(SetCustomEnv(u"", u"x", false));

  EXPECT_TRUE(SetCustomEnv(u"TestCustom1", u"one", false));
  EXPECT_TRUE(GetCustomEnv(u"%TESTCUSTOM1%", value));
  EXPECT_EQ(value, u"one");
  // Case and surrounding percent signs do not matter for the key, so this overwrites the first
  // value instead of adding a second variable.
  EXPECT_TRUE(SetCustomEnv(u"%testcustom1", u"two", false));
  EXPECT_TRUE(GetCustomEnv(u"%TestCustom1%", value));
  EXPECT_EQ(value, u"two");
  EXPECT_EQ(Replaced(u"<%TESTCUSTOM1%>"), u"<two>");

  // A path value is repaired and must name an existing folder.
  ASSERT_TRUE(ForceCreateFolder(U(FDir.File("lib"))));
  // A refused path must leave no entry behind, which the next lookup confirms.
  EXPECT_FALSE(SetCustomEnv(u"%TESTCUSTOMPATH%", U(FDir.File("missing")), true));
  EXPECT_FALSE(GetCustomEnv(u"%TESTCUSTOMPATH%", value));
  EXPECT_TRUE(SetCustomEnv(u"%TESTCUSTOMPATH%", U(FDir.Path()) + u"\\%FOO%\\..\\lib\\", false));
  EXPECT_TRUE(SetCustomEnv(u"%TESTCUSTOMPATH%", U(FDir.Path()) + u"\\lib\\", true));
  EXPECT_TRUE(GetCustomEnv(u"%TESTCUSTOMPATH%", value));
  // The path form was stored with "/" and without the trailing delimiter; asking with the flag
  // adds it back on the way out.
  EXPECT_EQ(value, U(FDir.File("lib")));
  EXPECT_EQ(GetEnvVariable(u"%testcustompath%", true), U(FDir.File("lib/")));

  // Many registrations grow the table.
  for (int i = 0; i < 40; ++i) {
    const std::u16string name = u"%TESTMANY" + U(std::to_string(i)) + u"%";
    ASSERT_TRUE(SetCustomEnv(name, U(std::to_string(i)), false));
  }
  // The first and the last name are looked up because entries made before the growth must survive
  // it as well.
  EXPECT_TRUE(GetCustomEnv(u"%TESTMANY0%", value));
  EXPECT_EQ(value, u"0");
  EXPECT_TRUE(GetCustomEnv(u"%TESTMANY39%", value));
  EXPECT_EQ(value, u"39");
}

TEST_F(Variables, RestorePath) {
  EXPECT_EQ(RestorePath(u"\\x\\%FOO%\\y"), u"/x/bar/y");
  // A path that does not start at the root is placed under the program's folder after its
  // delimiters and variables have been resolved.
  EXPECT_EQ(RestorePath(u"sub\\%FOO%"), PROGRAMSTARTPATH + u"/sub/bar");
  EXPECT_EQ(RestorePath(u"%TEMP%\\a"), U(FDir.Path()) + u"/a");
  std::u16string path = u"..\\%NOPE%";
  RestPath(path);
  // An unknown variable is treated as an ordinary folder name, while the step up before it is
  // still resolved.
  EXPECT_EQ(path, RestoreAbsolutePath(PROGRAMSTARTPATH, u"../%NOPE%", u'/'));
}

TEST(StoredPaths, DevelopmentRoot) {
  test::TTempDir dir;
  ASSERT_TRUE(ForceCreateFolder(U(dir.File("lib"))));
  auto result = test::RunInChild([&] {
    setenv("QXROOT", dir.Path().c_str(), 1);
    InitFileUtils();
    std::printf("%s|%s\n", N(ALTPRODUCTBASE).c_str(), N(GetEnvVariable(u"%LIBPATH%", false)).c_str());
  });
  // The base gets a trailing delimiter, and LIBPATH is the "lib" folder below it because that
  // folder exists.
  EXPECT_EQ(result.Output, dir.Path() + "/|" + dir.File("lib") + "\n");

  result = test::RunInChild([&] {
    setenv("QXROOT", dir.File("nolib").c_str(), 1);
    InitFileUtils();
    std::printf("%s|%s\n", N(ALTPRODUCTBASE).c_str(), N(GetEnvVariable(u"%LIBPATH%", false)).c_str());
  });
  // The base is taken over even though the folder is missing, but LIBPATH stays empty.
  EXPECT_EQ(result.Output, dir.File("nolib") + "/|\n");
}

TEST(StoredPaths, HasSubFolders) {
  test::TTempDir dir;
  MakeFile(dir.File("file"));
  // A plain file does not count as a subfolder. The flag decides whether hidden folders do.
  EXPECT_FALSE(HasSubFolders(U(dir.Path()), true));
  ASSERT_EQ(mkdir(dir.File(".hidden").c_str(), 0700), 0);
  EXPECT_FALSE(HasSubFolders(U(dir.Path()), false));
  EXPECT_TRUE(HasSubFolders(U(dir.Path()), true));
  ASSERT_EQ(mkdir(dir.File("sub").c_str(), 0700), 0);
  EXPECT_TRUE(HasSubFolders(U(dir.Path()), false));
  EXPECT_FALSE(HasSubFolders(U(dir.File("missing")), true));
  // A path that is missing or is not a folder gives false rather than an error.
  EXPECT_FALSE(HasSubFolders(U(dir.File("file")), true));
}

}  // namespace
}  // namespace orv
