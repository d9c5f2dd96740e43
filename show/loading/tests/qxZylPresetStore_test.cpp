/*
 * Tests a preset store that keeps presets by kind and id in two ini files, a local and a global
 * one, and reads them through free functions as well as its own methods. In the calls, false picks
 * the local file and true the global one, matching Modified[0] and Modified[1]. Changes stay in
 * memory until Save runs or the last reference goes, so the persistence test drops its store and
 * opens a new one on the same paths. The later tests need no files: they fill ini sections in
 * memory for the list and the sorter, or check how store paths are joined.
 */
#include "show/loading/qxZylPresetStore.h"

#include <gtest/gtest.h>

#include "foundation/roDeroVidod.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::U;

TByteString Bytes(std::u16string_view s) {
  return StringToByteString(s);
}

class PresetStoreTest : public ::testing::Test {
 protected:
  // Must stay the first member: the two paths below are built from it, and members are initialised
  // in the order they are declared.
  test::TTempDir Dir;
  std::u16string FLocal = U(Dir.File("local/presets.ini"));
  std::u16string FGlobal = U(Dir.File("global/presets.ini"));

  void WriteGlobal(const std::string& text) {
    ForceCreateFolder(U(Dir.File("global")));
    test::MakeFile(Dir.File("global/presets.ini"), text);
  }
  void WriteLocal(const std::string& text) {
    ForceCreateFolder(U(Dir.File("local")));
    test::MakeFile(Dir.File("local/presets.ini"), text);
  }
};

TEST_F(PresetStoreTest, GlobalFileAnswersFirstThenLocal) {
  WriteGlobal("[Glyph]\nobject {A}\nname=global A\ndata={\"g\":1}\nend\n");
  // Ids match regardless of case, so {a} here and {A} in the global file are one preset, and the
  // global name has to win. {B} is only here, so the store has to go on to the second file for it.
  WriteLocal("[Glyph]\nobject {a}\nname=local A\nend\nobject {B}\nname=local B\nend\n");
  TRef<TPresetStore> store = New<TPresetStore>(FLocal, FGlobal);
  EXPECT_EQ(GetString(store.Get(), u"Glyph", u"{A}", pdt_Name), u"global A");
  EXPECT_EQ(GetString(store.Get(), u"Glyph", u"{A}", pdt_Data), u"{\"g\":1}");
  EXPECT_EQ(GetString(store.Get(), u"Glyph", u"{B}", pdt_Name), u"local B");
  EXPECT_EQ(GetString(store.Get(), u"Glyph", u"{B}", pdt_Data), u"");
  EXPECT_EQ(GetString(store.Get(), u"Other", u"{B}", pdt_Name), u"");
  // GetData leaves the caller's buffer alone when neither file has the id, so a default put there
  // beforehand survives.
  TByteString kept = Bytes(u"kept");
  GetData(store.Get(), kept, u"Glyph", u"{C}", pdt_Name);
  EXPECT_EQ(kept.ToString(), u"kept");
  // Reading alone modifies nothing, so the files are not written back.
  std::string before = test::FileContent(Dir.File("local/presets.ini"));
  store = nullptr;
  EXPECT_EQ(test::FileContent(Dir.File("local/presets.ini")), before);
}

TEST_F(PresetStoreTest, NilStoreAndTheTextHookAnswerEmpty) {
  EXPECT_EQ(GetString(nullptr, u"Glyph", u"{A}", pdt_Name), u"");
  EXPECT_EQ(GetList(nullptr, true, u"Glyph").GetCount(), 0);
  // Starts non-empty to show that the hook clears the text when there is no store, unlike GetData
  // above, which keeps what was there.
  std::u16string text = u"x";
  PresetStore_GetString(nullptr, text, u"Glyph", u"{A}", pdt_Name);
  EXPECT_EQ(text, u"");

  WriteGlobal("[TextGlyphStyle]\nobject {S}\nname=Wave\nend\n");
  TRef<TPresetStore> store = New<TPresetStore>(u"", FGlobal);
  PresetStore_GetString(store.Get(), text, u"TextGlyphStyle", u"{S}", pdt_Name);
  EXPECT_EQ(text, u"Wave");
}

TEST_F(PresetStoreTest, NewItemIdMakesThenRenamesAndIsSavedOnRelease) {
  std::u16string first, second;
  {
    TRef<TPresetStore> store = New<TPresetStore>(FLocal, FGlobal);
    first = store->NewItemID(false, u"Glyph", u"Wave");
    // 38 characters is the length of a GUID in braces: 32 digits, 4 hyphens and 2 braces.
    ASSERT_EQ(first.size(), 38u);
    EXPECT_EQ(first.front(), u'{');
    EXPECT_TRUE(store->Modified[0]);
    EXPECT_FALSE(store->Modified[1]);
    EXPECT_EQ(GetString(store.Get(), u"Glyph", first, pdt_Name), u"Wave");
    // Asking again with a name that already exists gives that preset a new id instead of adding a
    // second one. The first id stops answering and the list still has one entry.
    second = store->NewItemID(false, u"Glyph", u"Wave");
    EXPECT_NE(second, first);
    EXPECT_EQ(GetString(store.Get(), u"Glyph", first, pdt_Name), u"");
    EXPECT_EQ(GetString(store.Get(), u"Glyph", second, pdt_Name), u"Wave");
    EXPECT_EQ(GetList(store.Get(), false, u"Glyph").GetCount(), 1);
  }
  // The test never made the local folder, so the save on release has to create it along with the
  // file. The global side was not modified and gets no file.
  EXPECT_TRUE(test::Exists(test::N(FLocal)));
  EXPECT_FALSE(test::Exists(test::N(FGlobal)));
  std::u16string third;
  {
    TRef<TPresetStore> again = New<TPresetStore>(FLocal, FGlobal);
    EXPECT_EQ(again->GetString(u"Glyph", second, pdt_Name), u"Wave");
    // A rename alone must reach the file, or the id handed out would be lost.
    third = again->NewItemID(false, u"Glyph", u"Wave");
    EXPECT_TRUE(again->Modified[0]);
  }
  TRef<TPresetStore> last = New<TPresetStore>(FLocal, FGlobal);
  // The second store was released with nothing but the changed id to save. Finding the preset
  // under the third id proves that change was written.
  EXPECT_EQ(last->GetString(u"Glyph", third, pdt_Name), u"Wave");
  EXPECT_EQ(last->GetList(false, u"Glyph").GetCount(), 1);
}

TEST_F(PresetStoreTest, SetDataNeedsAnExistingPreset) {
  TRef<TPresetStore> store = New<TPresetStore>(FLocal, FGlobal);
  // SetData does not create what it can't find: it answers false, adds no entry and leaves the
  // file unmodified. NewItem has to come first.
  EXPECT_FALSE(store->SetData(true, u"Glyph", u"{X}", pdt_Data, Bytes(u"d")));
  EXPECT_EQ(GetList(store.Get(), true, u"Glyph").GetCount(), 0);
  EXPECT_FALSE(store->Modified[1]);
  EXPECT_TRUE(store->NewItem(true, u"Glyph", u"{X}", u"Named"));
  EXPECT_TRUE(store->SetData(true, u"Glyph", u"{x}", pdt_Data, Bytes(u"payload")));
  EXPECT_EQ(GetString(store.Get(), u"Glyph", u"{X}", pdt_Data), u"payload");
  EXPECT_EQ(GetString(store.Get(), u"Glyph", u"{X}", pdt_Name), u"Named");
  EXPECT_TRUE(store->Save());
  EXPECT_FALSE(store->Modified[1]);
  // Save answers true only when it wrote something, so false means either that nothing was
  // modified, as here, or that the write failed.
  EXPECT_FALSE(store->Save());
  EXPECT_TRUE(store->RemoveItem(true, u"Glyph", u"{X}"));
  EXPECT_FALSE(store->RemoveItem(true, u"Glyph", u"{X}"));
  EXPECT_EQ(GetString(store.Get(), u"Glyph", u"{X}", pdt_Name), u"");
}

TEST_F(PresetStoreTest, EmptyFileNamesGiveNoTrees) {
  {
    TRef<TPresetStore> store = New<TPresetStore>(u"", u"");
    EXPECT_EQ(GetString(store.Get(), u"Glyph", u"{A}", pdt_Name), u"");
    // With no tree to write to, creating fails quietly: NewItem answers false and NewItemID an
    // empty id. Releasing the store then makes no folder either.
    EXPECT_FALSE(store->NewItem(false, u"Glyph", u"{A}", u"n"));
    EXPECT_FALSE(store->NewItem(true, u"Glyph", u"{A}", u"n"));
    EXPECT_EQ(store->NewItemID(true, u"Glyph", u"n"), u"");
    EXPECT_FALSE(store->Save());
  }
  EXPECT_FALSE(test::Exists(Dir.File("local")));
  EXPECT_FALSE(test::Exists(Dir.File("global")));
}

TEST_F(PresetStoreTest, AFailedWriteAnswersFalseAndStaysModified) {
  // A folder where the file should be cannot be written over.
  ForceCreateFolder(FGlobal);
  TRef<TPresetStore> store = New<TPresetStore>(u"", FGlobal);
  EXPECT_TRUE(store->NewItem(true, u"Glyph", u"{A}", u"n"));
  EXPECT_FALSE(store->Save());
  // The new preset exists only in memory at this point. Clearing the flag would make a later Save
  // skip it.
  EXPECT_TRUE(store->Modified[1]);
}

TEST(PresetList, FindByNameAndFindById) {
  TRef<TIniFile> ini = New<TIniFile>();
  TIniSection* s = ini->GetSection(u"K");
  const char16_t* presets[][2] = {{u"{1}", u"Name"}, {u"{2}", u"name"}, {u"{3}", u"Name"}};
  for (auto& p : presets) TIniObject::Create(s, p[0], u"")->SetString(u"name", p[1]);
  TPresetList list{s};
  // The name sits at 0 and 2 and the later entry wins. Names are compared with case, unlike ids in
  // the store, so "name" finds only entry 1 and "NAME" finds none.
  EXPECT_EQ(list.FindByName(u"Name"), 2);
  EXPECT_EQ(list.FindByName(u"name"), 1);
  EXPECT_EQ(list.FindByName(u"NAME"), -1);
  EXPECT_EQ(list.Find(u"{2}"), 1);
  EXPECT_EQ(list.Find(u"{9}"), -1);
  EXPECT_EQ(list.GetID(5), u"");
  EXPECT_EQ(list.GetObject(-1), nullptr);
  int32_t index = 0;
  // GetItem answers true only when it had to add an entry, and sets the index either way: "name"
  // is found at 1, "Fresh" is appended at 3.
  EXPECT_FALSE(list.GetItem(u"name", index));
  EXPECT_EQ(index, 1);
  EXPECT_TRUE(list.GetItem(u"Fresh", index));
  EXPECT_EQ(index, 3);
  EXPECT_EQ(list.GetName(3), u"Fresh");
  TPresetList empty;
  // A list without a section can't add anything, so false comes with index -1. Callers have to
  // look at the index to tell this from an entry that was found.
  EXPECT_FALSE(empty.GetItem(u"x", index));
  EXPECT_EQ(index, -1);
  EXPECT_FALSE(empty.SetID(0, u"x"));
}

TEST(PresetList, SorterOrdersNamesNumerically) {
  TRef<TIniFile> ini = New<TIniFile>();
  TIniSection* s = ini->GetSection(u"K");
  const char16_t* presets[][2] = {{u"a", u"style10"}, {u"b", u"style2"}, {u"c", u"Alpha"}, {u"d", u"style2"}};
  for (auto& p : presets) TIniObject::Create(s, p[0], u"")->SetString(u"name", p[1]);
  TRef<TPresetListSorter> sorter = New<TPresetListSorter>(TPresetList{s});
  sorter->Sort();
  ASSERT_EQ(sorter->Count(), 4);
  // Digits compare by value, so style2 comes before style10, which a plain character compare would
  // reverse. The two equal names keep the order they were added in, b before d.
  const char16_t* ids[] = {u"c", u"b", u"d", u"a"};
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(sorter->GetID(i), ids[i]);
  EXPECT_EQ(sorter->GetName(1), u"style2");
  EXPECT_EQ(sorter->GetName(4), u"");
}

TEST(PresetPaths, BasePathJoinsFolderNameAndExtension) {
  // The store paths are globals shared by the whole test program, so they are put back at the end.
  // The checks between are EXPECT and not ASSERT, so a failure doesn't return before that.
  std::u16string savedLocal = LocalStorePath, savedGlobal = GlobalStorePath;
  LocalStorePath = u"/tmp/local";
  // Ends in a slash where the local path does not; both must give exactly one separator before the
  // file name.
  GlobalStorePath = u"/tmp/global/";
  EXPECT_EQ(qxZylPresetStore::GetBasePath(u"styles", false), u"/tmp/local/styles.ini");
  EXPECT_EQ(qxZylPresetStore::GetBasePath(u"styles", true), u"/tmp/global/styles.ini");
  LocalStorePath = savedLocal;
  GlobalStorePath = savedGlobal;
}

}  // namespace
}  // namespace orv
