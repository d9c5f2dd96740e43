/*
 * Exercises the handling of files that custom effects refer to: choosing free names, counting,
 * copying and repointing paths. The tests write a small project around real or missing files in a
 * temporary folder, run a TEffResourceManager over its effect, then look at the disk and at the
 * ImageName items. Counts are of distinct paths, whether or not the file exists. Copying changes
 * the disk and leaves the project alone, while repairing rewrites the paths.
 */
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "foundation/qxStream.h"
#include "foundation/roDeroVidod.h"
#include "show/loading/ZylEffManager.h"
#include "show/loading/ZylEffManagerData.h"
#include "show/loading/ZylEffManagerProps.h"
#include "testsupport/TestSupport.h"
#include "testsupport/ZylTestShows.h"

namespace orv {
namespace {

using test::Project;

TRef<TZYLEffectManager> Manager(TIniFile* ini) {
  return New<TZYLEffectManager>(TRef<TEffectManagerData>(New<TIniEffectManagerData>(ini)));
}

// Widens byte by byte, with no UTF-8 decoding, so it is right for ASCII paths only.
std::u16string U16(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

TEST(EffectResources, GeneratedNamesAreUniqueWithinOneScan) {
  TRef<TEffResourceManager> resources = New<TEffResourceManager>();
  struct {
    std::u16string_view name;
    std::u16string_view result;
  } cases[] = {{u"a.jpg", u"/f/a.jpg"},       {u"a.jpg", u"/f/a_1.jpg"}, {u"a.jpg", u"/f/a_2.jpg"},
               {u"a_1.jpg", u"/f/a_1_1.jpg"}, {u"noext", u"/f/noext"},   {u"noext", u"/f/noext_1"}};
  for (const auto& c : cases) EXPECT_EQ(resources->GenerateFileName(u"/f", c.name), c.result);
}

// A custom effect whose one section shows an existing file twice and a missing
// one.
std::string EffectWithFiles(const std::string& present, const std::string& missing) {
  // slide_1=fx leads to the section [effect_fx]. Images A and C share one path, so the three
  // images name two distinct files.
  return "[Main]\n"
         "object TheEffect:AnEffect\n"
         "  object fx:custom\n"
         "    slide_1=fx\n"
         "  end\n"
         "end\n"
         "[effect_fx]\n"
         "object Container:Root\n"
         "  object A:Image\n"
         "    ImageName=" +
         present +
         "\n"
         "  end\n"
         "  object B:Image\n"
         "    ImageName=" +
         missing +
         "\n"
         "  end\n"
         "  object C:Image\n"
         "    ImageName=" +
         present +
         "\n"
         "  end\n"
         "end\n";
}

TEST(EffectResources, CountCopyAndRepair) {
  test::TTempDir dir;
  const std::string present = dir.File("pic.jpg");
  // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
  // before the copy reads them.
  std::ofstream(present) << "jpeg bytes";
  const std::string missing = dir.Path() + "/gone/lost.png";
  // This is just a path; the folder does not exist until CopyResource makes it.
  const std::string target = dir.File("out");

  TRef<TIniFile> ini = Project(EffectWithFiles(present, missing));
  TRef<TZYLEffectManager> manager = Manager(ini.Get());
  TEffectProp* effect = manager->FindEffect(u"fx");
  ASSERT_NE(effect, nullptr);
  TRef<TEffResourceManager> resources = New<TEffResourceManager>();
  EXPECT_TRUE(resources->HasResource(effect));
  EXPECT_EQ(resources->FileCount, 2);

  // The result is 2 although one file arrives, because the missing one is counted too.
  EXPECT_EQ(resources->CopyResource(effect, U16(target)), 2);
  EXPECT_TRUE(FileExists(U16(target + "/pic.jpg")));
  EXPECT_FALSE(FileExists(U16(target + "/lost.png")));
  // The list of seen files and the target folder belong to a single run. Leftovers would make the
  // next run treat its files as already handled.
  EXPECT_EQ(resources->SeenFiles, nullptr);
  EXPECT_EQ(resources->TargetFolder, u"");
  TIniList* section = ini->FindSection(u"effect_fx");
  TIniList* root = section->FindObject(u"Container");
  // Copying leaves the paths as they were.
  EXPECT_EQ(root->FindObject(u"A")->FindIdent(u"ImageName")->GetValue(), U16(present));

  // Without force only the missing file is pointed into the folder.
  EXPECT_EQ(resources->RepairResource(effect, U16(target), false), 2);
  EXPECT_EQ(root->FindObject(u"A")->FindIdent(u"ImageName")->GetValue(), U16(present));
  // The path is redirected although no lost.png exists in the folder: repairing edits the text and
  // copies nothing.
  EXPECT_EQ(root->FindObject(u"B")->FindIdent(u"ImageName")->GetValue(), U16(target + "/lost.png"));
  EXPECT_EQ(root->FindObject(u"C")->FindIdent(u"ImageName")->GetValue(), U16(present));

  // With force every file is, the same file to the same name.
  EXPECT_EQ(resources->RepairResource(effect, U16(target), true), 2);
  EXPECT_EQ(root->FindObject(u"A")->FindIdent(u"ImageName")->GetValue(), U16(target + "/pic.jpg"));
  EXPECT_EQ(root->FindObject(u"C")->FindIdent(u"ImageName")->GetValue(), U16(target + "/pic.jpg"));
}

// The path ends in "..", which is no file name. Joined to the target it would mean the folder
// above, so the path stays as it is even with force.
TEST(EffectResources, PathNamingNoFileIsCountedButNeverRetargeted) {
  test::TTempDir dir;
  const std::string odd = dir.Path() + "/gone/..";
  TRef<TIniFile> ini = Project(EffectWithFiles(odd, odd));
  TRef<TZYLEffectManager> manager = Manager(ini.Get());
  TEffectProp* effect = manager->FindEffect(u"fx");
  TRef<TEffResourceManager> resources = New<TEffResourceManager>();
  // All three images carry the same path, hence a count of 1.
  EXPECT_EQ(resources->RepairResource(effect, U16(dir.File("out")), true), 1);
  TIniList* root = ini->FindSection(u"effect_fx")->FindObject(u"Container");
  EXPECT_EQ(root->FindObject(u"B")->FindIdent(u"ImageName")->GetValue(), U16(odd));
  EXPECT_EQ(resources->CopyResource(effect, U16(dir.File("out"))), 1);
  // With nothing to copy, the target folder is not created either.
  EXPECT_FALSE(FolderExists(U16(dir.File("out"))));
}

// Covers an effect that is not custom and has no sections, and nil in place of an effect; both
// mean no files.
TEST(EffectResources, EffectWithoutFiles) {
  TRef<TIniFile> ini = Project("[Main]\nobject TheEffect:AnEffect\n  object w:Wipes\n  end\nend\n");
  TRef<TZYLEffectManager> manager = Manager(ini.Get());
  TRef<TEffResourceManager> resources = New<TEffResourceManager>();
  EXPECT_FALSE(resources->HasResource(manager->FindEffect(u"w")));
  EXPECT_FALSE(resources->HasResource(nullptr));
  EXPECT_EQ(resources->CopyResource(nullptr, u"/nowhere"), 0);
}

}  // namespace
}  // namespace orv
