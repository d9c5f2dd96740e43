/*
 * Checks the functions that look up user, program and bundle folders, and the one that copies a
 * folder tree, against real files in temporary folders. The user folder tests share a fixture that
 * points the environment at a new tree for each test, so the order of calls within a test matters:
 * some lookups create their folder and others only report it. Several tests change a variable, a
 * file or the tree between two calls and expect the new answer at once. The bundle tests redirect
 * the program path globals through a guard.
 */
#include "foundation/wpSystemFolders.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/posix/posixFileAPI.h"
#include "foundation/reDezoVuvuvIr.h"
#include "foundation/roDeroVidod.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestSupport.h"

#ifndef ORV_APP_ID
#define ORV_APP_ID ""
#endif

namespace orv {
namespace {

using test::Exists;
using test::MakeFile;
using test::ModeOf;
using test::N;
using test::U;

std::u16string ExpectedAppID() {
  const std::string built = ORV_APP_ID;
  return built.empty() ? std::u16string(u"testappqx") : U(built);
}

// The user's folders all point into a fresh temporary folder.
class UserFolders : public testing::Test {
 protected:
  // Only the home folder is made. The config, data and cache folders stay absent, so a test can
  // tell a lookup that creates its folder from one that doesn't.
  void SetUp() override {
    FEnv.Set("HOME", FHome);
    FEnv.Set("XDG_CONFIG_HOME", FConfig);
    FEnv.Set("XDG_DATA_HOME", Data);
    FEnv.Set("XDG_CACHE_HOME", FCache);
    FEnv.Set("TMPDIR", std::nullopt);
    ASSERT_EQ(mkdir(FHome.c_str(), 0700), 0);
  }

  // FRoot must stay the first member: the paths below are initialized from it in declaration
  // order. Being first also means it is destroyed last, after FEnv.
  test::TTempDir FRoot;
  test::TEnvOverride FEnv;
  const std::string FHome = FRoot.File("home");
  const std::string FConfig = FRoot.File("config");
  const std::string Data = FRoot.File("data");
  const std::string FCache = FRoot.File("cache");
};

TEST_F(UserFolders, ApplicationDataIsThePreferencesFolder) {
  for (TAppDataFolderType type : {adft_Common, adft_LocalUser, adft_SharedUser}) {
    SCOPED_TRACE(int(type));
    EXPECT_EQ(GetAppDataFolderEx(type, false), U(FConfig));
    EXPECT_EQ(GetAppDataFolderEx(type, true), U(FConfig + "/"));
  }
  EXPECT_EQ(GetAppDataFolder(true, false), U(FConfig));
  EXPECT_EQ(GetAppDataFolder(false, true), U(FConfig + "/"));
  EXPECT_EQ(ModeOf(FConfig), 0700u);
  // Finds the folder only because the calls above created it; a missing preferences folder gives
  // an empty string.
  EXPECT_EQ(GetPreferencesPath(), U(FConfig));
  EXPECT_EQ(GetLocationPath(int32_t(FT_PREFERENCES)), U(FConfig));
}

TEST_F(UserFolders, PreferencesPathIsNotCreated) {
  EXPECT_EQ(GetPreferencesPath(), u"");
  EXPECT_FALSE(Exists(FConfig));
}

TEST_F(UserFolders, ApplicationFolders) {
  EXPECT_EQ(GetAppID(), ExpectedAppID());
  EXPECT_EQ(GetAppSupportDir(false), U(Data + "/") + ExpectedAppID());
  EXPECT_EQ(GetAppSupportDir(true), U(Data + "/"));
  EXPECT_EQ(GetAppCacheDir(false), U(FCache + "/") + ExpectedAppID());
  EXPECT_EQ(GetAppCacheDir(true), U(FCache + "/"));
  // With the second argument true the answer is the application's own cache folder instead of the
  // general temporary folder. The first argument only adds the trailing slash.
  EXPECT_EQ(GetTempFolder(false, true), U(FCache + "/") + ExpectedAppID());
  EXPECT_EQ(GetTempFolder(true, true), U(FCache + "/") + ExpectedAppID() + u"/");
  EXPECT_EQ(GetHomeDir(), U(FHome + "/"));
  EXPECT_EQ(GetLocationPath(sl_UserHome), U(FHome));
  EXPECT_FALSE(Exists(Data));  // looked up, not created
}

TEST_F(UserFolders, DefaultsBelowTheHome) {
  FEnv.Set("XDG_CONFIG_HOME", std::nullopt);
  // A relative path counts as not set, so the answer is the default below HOME, just as for an
  // unset variable.
  FEnv.Set("XDG_DATA_HOME", "relative/is/ignored");
  FEnv.Set("XDG_CACHE_HOME", "");
  EXPECT_EQ(GetAppDataFolderEx(adft_Common, false), U(FHome + "/.config"));
  EXPECT_EQ(GetAppSupportDir(true), U(FHome + "/.local/share/"));
  EXPECT_EQ(GetAppCacheDir(true), U(FHome + "/.cache/"));
}

TEST_F(UserFolders, TemporaryFolder) {
  // Without TMPDIR: a private folder of the user, made with mode 0700.
  const std::u16string temp = GetTempFolder(false, false);
  EXPECT_EQ(temp, U(FCache + "/tmp"));
  EXPECT_EQ(ModeOf(FCache + "/tmp"), 0700u);
  EXPECT_EQ(GetLocationPath(sl_Temp), temp);
  EXPECT_EQ(GetTempFolder(true, false), temp + u"/");

  // The trailing slash of TMPDIR is dropped from the answer. A TMPDIR that names a missing folder
  // is passed over, and the private folder is used again.
  FEnv.Set("TMPDIR", FRoot.Path() + "/");
  EXPECT_EQ(GetTempFolder(false, false), U(FRoot.Path()));
  FEnv.Set("TMPDIR", FRoot.File("missing"));
  EXPECT_EQ(GetTempFolder(false, false), temp);

  // No folder can be made: the fallback.
  MakeFile(FRoot.File("file"));
  // A regular file now stands where the cache folder should be, so no tmp folder can be made below
  // it. TMPDIR still names the missing folder, which leaves only the fixed path.
  FEnv.Set("XDG_CACHE_HOME", FRoot.File("file"));
  EXPECT_EQ(GetTempFolder(false, false), u"/var/tmp");
  EXPECT_EQ(GetTempFolder(true, false), u"/var/tmp/");
}

TEST_F(UserFolders, Documents) {
  EXPECT_EQ(GetUserFolder(uft_Music, false), U(FHome + "/Documents"));
  EXPECT_FALSE(Exists(FHome + "/Documents"));
  // Unlike GetUserFolder with false above, this call creates the folder. The second argument adds
  // the trailing slash.
  EXPECT_EQ(GetDocumentsFolder(false, true), U(FHome + "/Documents/"));
  EXPECT_TRUE(Exists(FHome + "/Documents"));

  // Succeeds only if the config folder doesn't exist yet, so it also shows that the lookups above
  // didn't create it.
  ASSERT_EQ(mkdir(FConfig.c_str(), 0700), 0);
  // The documents line has leading blanks, escaped quotes and a carriage return, and must still be
  // read as the home path followed by /My "Docs". The music entry must have no effect: uft_Music
  // also answers with the documents folder, not /srv/music.
  MakeFile(FConfig + "/user-dirs.dirs",
           "# written by xdg-user-dirs-update\n"
           "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
           "  XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\r\n"
           "XDG_MUSIC_DIR=\"/srv/music\"\n");
  const std::u16string docs = U(FHome + "/My \"Docs\"");
  for (TUserFolderType type : {uft_Documents, uft_Pictures, uft_Music, uft_Video}) {
    SCOPED_TRACE(int(type));
    EXPECT_EQ(GetUserFolder(type, false), docs);
  }
  EXPECT_EQ(GetDocumentsFolder(true, false), docs);
  EXPECT_TRUE(FolderExists(docs));
  EXPECT_EQ(GetSignificantDir(SD_DOCUMENTS, SD_USERDOMAIN), docs);

  // An unquoted value is accepted and loses its trailing slash: /data/docs/ becomes /data/docs.
  // The relative value written next is rejected in favour of the default below the home.
  MakeFile(FConfig + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR=/data/docs/\n");
  EXPECT_EQ(GetUserFolder(uft_Documents, false), u"/data/docs");
  MakeFile(FConfig + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"docs\"\n");
  EXPECT_EQ(GetUserFolder(uft_Documents, false), U(FHome + "/Documents"));
}

TEST_F(UserFolders, SignificantDirs) {
  EXPECT_EQ(GetSignificantDir(SD_CACHES, SD_USERDOMAIN), U(FCache));
  // Further domain bits beside SD_USERDOMAIN don't matter, but without it the answer is empty, as
  // it is for an unknown folder number.
  EXPECT_EQ(GetSignificantDir(SD_APPSUPPORT, SD_USERDOMAIN | 2), U(Data));
  EXPECT_EQ(GetSignificantDir(SD_APPSUPPORT, 2), u"");
  EXPECT_EQ(GetSignificantDir(99, SD_USERDOMAIN), u"");
  EXPECT_EQ(GetLocationPath(int32_t(0x12345678)), u"");
}

TEST(SystemFolders, FixedAnswers) {
  EXPECT_EQ(GetSystemRoot(false), u"/");
  EXPECT_EQ(GetSystemRoot(true), u"/");
  EXPECT_EQ(GetGroupContainerForSandbox(), u"");
  // The trailing slash is ignored when the last part is taken. The root has no last part and is
  // returned as it is.
  EXPECT_EQ(GetLocalizedNameForFolder(u"/a/Docs/"), u"Docs");
  EXPECT_EQ(GetLocalizedNameForFolder(u"/"), u"/");
}

// Puts the program path globals back when it goes.
class TProgramPathsGuard {
 public:
  // Runs on an early return from a failed ASSERT too, so later tests don't see a temporary path.
  ~TProgramPathsGuard() {
    PROGRAMFILE = FFile;
    PROGRAMRESOURCESPATH = FResources;
  }
  void Use(const std::string& programFile) {
    PROGRAMFILE = U(programFile);
    PROGRAMRESOURCESPATH = PROGRAMFILE + u"/";
  }

 private:
  // The initializers save the globals when the guard is constructed, so it must exist before they
  // are changed.
  std::u16string FFile = PROGRAMFILE;
  std::u16string FResources = PROGRAMRESOURCESPATH;
};

TEST(SystemFolders, BundleFolders) {
  test::TTempDir dir;
  TProgramPathsGuard guard;
  const std::string bundle = dir.File("Player.app");
  // Only Linux exists below Contents, so the three answers below don't depend on their folders
  // being there.
  ASSERT_TRUE(ForceCreateFolder(U(bundle + "/Contents/Linux")));
  guard.Use(bundle);
  EXPECT_EQ(GetBundleResourcesDir(), U(bundle + "/Contents/Resources"));
  EXPECT_EQ(GetBundleFrameworksDir(), U(bundle + "/Contents/Frameworks"));
  EXPECT_EQ(GetBundleMacOSDir(), U(bundle + "/Contents/MacOS"));
}

TEST(SystemFolders, FoldersOfAProgramWithoutBundle) {
  test::TTempDir dir;
  TProgramPathsGuard guard;
  ASSERT_TRUE(ForceCreateFolder(U(dir.File("bin"))));
  MakeFile(dir.File("bin/player"));
  guard.Use(dir.File("bin/player"));
  EXPECT_EQ(GetBundleResourcesDir(), U(dir.File("bin")));
  EXPECT_EQ(GetBundleFrameworksDir(), U(dir.File("bin")));

  // Once these folders exist beside bin, they take the place of the program's own folder, which
  // was the answer for both calls above.
  ASSERT_TRUE(ForceCreateFolder(U(dir.File("share/orvandel-player"))));
  ASSERT_TRUE(ForceCreateFolder(U(dir.File("lib/orvandel-player"))));
  EXPECT_EQ(GetBundleResourcesDir(), U(dir.File("share/orvandel-player")));
  EXPECT_EQ(GetBundleFrameworksDir(), U(dir.File("lib/orvandel-player")));
  EXPECT_EQ(GetBundleMacOSDir(), U(dir.File("bin")));
}

TEST(SystemFolders, CopyFolder) {
  test::TTempDir dir;
  const std::string from = dir.File("from");
  ASSERT_TRUE(ForceCreateFolder(U(from + "/sub")));
  MakeFile(from + "/sub/a.txt", "alpha");
  MakeFile(from + "/tool", "#!");
  ASSERT_EQ(chmod((from + "/tool").c_str(), 06750), 0);
  // Must follow the creation of a.txt, since an ordinary user can't add files to a folder without
  // write permission. For the same reason the copy has to fill its own sub before giving it this
  // mode.
  ASSERT_EQ(chmod((from + "/sub").c_str(), 0550), 0);
  ASSERT_EQ(symlink("sub/a.txt", (from + "/link").c_str()), 0);
  TDateTime written{2001, 2, 0, 3, 4, 5, 6, 700};
  ASSERT_TRUE(SetFileTimes(U(from + "/tool"), written, written, written));

  const std::string to = dir.File("to");
  EXPECT_TRUE(NSCopyFolder(U(from), U(to)));
  EXPECT_EQ(test::FileContent(to + "/sub/a.txt"), "alpha");
  EXPECT_EQ(ModeOf(to + "/tool"), 0750u);  // without set-user-ID and set-group-ID
  EXPECT_EQ(ModeOf(to + "/sub"), 0550u);
  std::vector<char> target(64);
  const ssize_t n = readlink((to + "/link").c_str(), target.data(), target.size());
  // readlink adds no terminating zero and returns -1 on failure. Taking 0 then makes the
  // comparison fail cleanly instead of turning -1 into a huge length.
  EXPECT_EQ(std::string(target.data(), size_t(n > 0 ? n : 0)), "sub/a.txt");
  TFileParams params;
  ASSERT_TRUE(GetFileInfo(U(to + "/tool"), params));
  EXPECT_EQ(params.LastWriteTime.Year, 2001);
  // The milliseconds show that the copy keeps more than whole seconds of the file time.
  EXPECT_EQ(params.LastWriteTime.Millisecond, 700);

  EXPECT_FALSE(NSCopyFolder(U(from), U(to)));  // the destination exists
  EXPECT_FALSE(NSCopyFolder(U(dir.File("missing")), U(dir.File("to2"))));
  EXPECT_TRUE(NSCopyFolder(U(from + "/sub/a.txt"), U(dir.File("single.txt"))));
  EXPECT_EQ(test::FileContent(dir.File("single.txt")), "alpha");
  // Gives back write permission on both folders, without which an ordinary user couldn't delete
  // the a.txt inside them when the temporary folder is cleared.
  ASSERT_EQ(chmod((from + "/sub").c_str(), 0750), 0);
  ASSERT_EQ(chmod((to + "/sub").c_str(), 0750), 0);
}

}  // namespace
}  // namespace orv
