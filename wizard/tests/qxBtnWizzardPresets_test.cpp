// Button presets: preset files read, written through the INI tree's safe save and read back, the
// list operations (replace by name in any letter case, delete, identity removal, growth), files of
// any content (other objects, broken JSON, huge values, thousands of presets, a folder in place of
// the file), names that look like paths or markers; and the preset rows in a real window: sample
// picture, delete button and its request, the saved-presets row opening after its hover delay.
#include "wizard/qxBtnWizzardPresets.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editorkit/qxZylDialogTheme.h"
#include "foundation/qxLocal.h"
#include "foundation/qxUTF8.h"
#include "generators/qxBtnWizzard.h"
#include "imaging/qxBitmap.h"
#include "imaging/qxImage.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestSupport.h"
#include "toolkit/qxCommFrameControls.h"
#include "toolkit/qxFrameCaption.h"
#include "toolkit/qxStdFrameControls.h"
#include "toolkit/tests/ControlTestSupport.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// The text is joined without escaping, so name and colour must hold no quotes, backslashes or
// control characters; NamesStayNamesAndNeverMoveTheFile builds its trees node by node for that
// reason. The result has no line break, so it can stand as one value line of a preset file.
std::string Preset(const std::string& name, const std::string& color1) {
  return "{\"Name\":\"" + name + "\",\"None\":{\"FillColor\":{\"FillType\":0,\"Color1\":\"" + color1 +
         "\"},\"Border\":{\"Radius\":0.2,\"Width\":0.1,\"Color\":\"FF000000\"}}}";
}

TRef<TJSONItem> Json(const std::string& text) {
  return ParseJSONStr(text);
}

std::u16string NameOf(TButtonPresetList* list, int32_t i) {
  return GetPresetName(list->GetItems(i));
}

// The preset folders live under the test's own cache folder; the globals go back afterwards.
class PresetFolders : public ::testing::Test {
 protected:
  // The globals are saved before they are replaced, so that TearDown can put them back. Neither
  // folder exists after this step: WriteFile makes the one it needs, and a test that saves first
  // depends on SaveButtonPresetList creating the whole path.
  void SetUp() override {
    FEnv.Set("XDG_CACHE_HOME", FTemp.Path());
    FSavedReadOnly = STOREPATH_READONLY;
    FSavedUser = STOREPATH_USER;
    STOREPATH_READONLY = test::U(FTemp.File("readonly"));
    STOREPATH_USER = test::U(FTemp.File("user/presets"));
  }
  void TearDown() override {
    STOREPATH_READONLY = FSavedReadOnly;
    STOREPATH_USER = FSavedUser;
  }
  std::string PresetFile(const std::u16string& folder) { return test::N(GetButtonThemeFileName(folder)); }
  // Creates the parent folders first, since nothing else has made them, and writes the text to the
  // same path GetButtonThemeFileName gives the loader. A second call for the same folder replaces
  // the content, which the table of file contents below relies on.
  void WriteFile(const std::u16string& folder, const std::string& text) {
    const std::string path = PresetFile(folder);
    fs::create_directories(fs::path(path).parent_path());
    test::MakeFile(path, text);
  }

  // Declared before FEnv and therefore destroyed after it, so the folder outlives the override
  // that names it.
  test::TTempDir FTemp;
  test::TEnvOverride FEnv;
  std::u16string FSavedReadOnly, FSavedUser;
};

TEST_F(PresetFolders, TheFileOfAFolderIsButtonThemesButtonThemeIni) {
  EXPECT_EQ(GetButtonThemeFileName(u"/a/b"), u"/a/b/ButtonThemes/ButtonTheme.ini");
  EXPECT_EQ(GetButtonThemeFileName(u"/a/b/"), u"/a/b/ButtonThemes/ButtonTheme.ini");
  EXPECT_EQ(GetButtonThemeFileName(u""), u"");
  // An empty folder name gives no list at all. A missing file in a named folder gives an empty
  // list instead, which can be filled and saved.
  EXPECT_EQ(LoadButtonPresetList(u"", true), nullptr);
}

// Six objects go in and two presets come out. The panel is passed over for its type, the others
// for an empty value, broken JSON and a missing Value key. The type and the key match in any
// letter case, as "Button" and "value" of the second preset show. Skipped objects leave no gap:
// "Second" follows "First" at index 1.
TEST_F(PresetFolders, ReadingTakesButtonObjectsWithJsonValuesInFileOrder) {
  WriteFile(STOREPATH_READONLY,
            "Version = 3\r\n"
            "object button:description\r\n  Value = " +
                Preset("First", "FF0000FF") +
                "\r\nend\r\n"
                "object panel:description\r\n  Value = " +
                Preset("Panel", "FF00FF00") +
                "\r\nend\r\n"
                "object Button:description\r\n  value = " +
                Preset("Second", "FFFF0000") +
                "\r\nend\r\n"
                "object button:description\r\n  Value =\r\nend\r\n"
                "object button:description\r\n  Value = {not json\r\nend\r\n"
                "object button:description\r\n  Other = " +
                Preset("NoValue", "FF000000") + "\r\nend\r\n");
  TRef<TButtonPresetList> list = LoadButtonPresetList(STOREPATH_READONLY, true);
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->ReadOnly);
  ASSERT_EQ(list->GetCount(), 2);
  EXPECT_EQ(NameOf(list.Get(), 0), u"First");
  EXPECT_EQ(NameOf(list.Get(), 1), u"Second");
  // An index equal to the count and a negative one both give null, so a caller must test the
  // result before using it.
  EXPECT_EQ(list->GetItems(2), nullptr);
  EXPECT_EQ(list->GetItems(-1), nullptr);
  EXPECT_EQ(list->FileName, GetButtonThemeFileName(STOREPATH_READONLY));
}

TEST_F(PresetFolders, SavingWritesOneDescriptionBlockPerPresetAndReadsBack) {
  TRef<TButtonPresetList> list = LoadButtonPresetList(STOREPATH_USER, false);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetCount(), 0);  // no file yet
  ASSERT_TRUE(list->AddItemEx(UTF8ToWideString(Preset("Mine", "FF123456"))));
  ASSERT_TRUE(list->AddItemEx(UTF8ToWideString(Preset("Yours", "FF654321"))));
  ASSERT_TRUE(SaveButtonPresetList(list.Get()));  // makes ".../user/presets/ButtonThemes"

  const std::string path = PresetFile(STOREPATH_USER);
  EXPECT_EQ(path, FTemp.File("user/presets/ButtonThemes/ButtonTheme.ini"));
  std::string text = test::FileContent(path);
  ASSERT_GE(text.size(), 3u);
  EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
  text = text.substr(3);
  // An INI value ends with its line, so the JSON has to be written in its compact form; a line
  // feed inside it would cut the preset in two.
  const std::string compact1 = JSONItemToCompactStr(list->GetItems(0));
  const std::string compact2 = JSONItemToCompactStr(list->GetItems(1));
  EXPECT_EQ(compact1.find('\n'), std::string::npos);
  // The whole file is compared, so spacing, line ends and block order are all fixed here. The
  // writer puts no spaces round the equals sign, while the hand-written files of the other tests
  // have them; the loader takes both.
  EXPECT_EQ(text, "object button:description\r\n  Value=" + compact1 +
                      "\r\nend\r\nobject button:description\r\n  Value=" + compact2 + "\r\nend\r\n");

  TRef<TButtonPresetList> again = LoadButtonPresetList(STOREPATH_USER, false);
  ASSERT_EQ(again->GetCount(), 2);
  // Comparing the compact text of the whole tree shows that every field survives the round trip,
  // not just the name.
  EXPECT_EQ(JSONItemToCompactStr(again->GetItems(0)), compact1);
  EXPECT_EQ(JSONItemToCompactStr(again->GetItems(1)), compact2);
}

TEST_F(PresetFolders, AReadOnlyListIsNeverSaved) {
  WriteFile(STOREPATH_READONLY,
            "object button:description\r\n  Value = " + Preset("Kept", "FF0000FF") + "\r\nend\r\n");
  const std::string before = test::FileContent(PresetFile(STOREPATH_READONLY));
  TRef<TButtonPresetList> list = LoadButtonPresetList(STOREPATH_READONLY, true);
  // The deletion works in memory even on a read-only list. It makes the list differ from its file,
  // so a save that went through would show up in the comparison below.
  list->DeleteItem(0);
  EXPECT_FALSE(SaveButtonPresetList(list.Get()));
  EXPECT_EQ(test::FileContent(PresetFile(STOREPATH_READONLY)), before);
  EXPECT_FALSE(SaveButtonPresetList(nullptr));
}

TEST_F(PresetFolders, OtherContentIsDroppedOnSave) {
  // A block after a section header belongs to that section: only the top-level one is a preset.
  WriteFile(STOREPATH_USER, "; comment\r\nobject panel:x\r\nend\r\nobject button:description\r\n  Value = " +
                                Preset("Only", "FF0000FF") +
                                "\r\nend\r\n[Section]\r\nA = 1\r\nobject button:description\r\n  Value = " +
                                Preset("InSection", "FF0000FF") + "\r\nend\r\n");
  TRef<TButtonPresetList> list = LoadButtonPresetList(STOREPATH_USER, false);
  ASSERT_EQ(list->GetCount(), 1);
  // The file is rebuilt from the presets in the list, not patched, so the comment line, the panel
  // object and the section with its block are all gone afterwards.
  ASSERT_TRUE(SaveButtonPresetList(list.Get()));
  const std::string text = test::FileContent(PresetFile(STOREPATH_USER));
  EXPECT_EQ(text.find("panel"), std::string::npos);
  EXPECT_EQ(text.find("Section"), std::string::npos);
  EXPECT_EQ(text.find("InSection"), std::string::npos);
  EXPECT_NE(text.find("Only"), std::string::npos);
}

TEST_F(PresetFolders, FilesOfAnyContentGiveSkippedPresetsOrAnEmptyList) {
  struct Case {
    const char* name;
    std::string text;
    int32_t count;
  };
  // The names P0 to P2999 all differ, so replacement by name could not lower the count.
  std::string many;
  for (int32_t i = 0; i < 3000; ++i)
    many += "object button:description\r\n  Value = " + Preset("P" + std::to_string(i), "FF0000FF") +
            "\r\nend\r\n";
  // Well-formed JSON with extreme values: a radius close to the largest double, a negative width
  // of the same size, a fill type beyond 32 bits and a colour text of 100000 digits. Loading has
  // to keep it as a preset; the values matter once a picture is drawn from it.
  const std::string huge =
      "object button:description\r\n  Value = {\"Name\":\"Huge\",\"None\":{\"Border\":{\"Radius\":1e308,"
      "\"Width\":-1e308},\"FillColor\":{\"FillType\":99999999999,\"Color1\":\"" +
      std::string(100000, 'F') + "\"}}}\r\nend\r\n";
  // Any value that parses counts as a preset, even the bare number 12, so code that walks a list
  // cannot assume an object with a name. A block cut off by the end of the file counts like a
  // closed one. The binary text is given with its length because it starts with a zero byte, which
  // would otherwise end the string at once.
  const Case cases[] = {
      {"empty file", "", 0},
      {"binary", std::string("\x00\xFF\xFE\x01object\x00", 10), 0},
      {"unterminated object", "object button:description\r\n  Value = " + Preset("Open", "FF0000FF"), 1},
      {"broken json only", "object button:description\r\n  Value = {\"Name\":\r\nend\r\n", 0},
      {"a scalar is json too", "object button:description\r\n  Value = 12\r\nend\r\n", 1},
      {"huge values", huge, 1},
      {"thousands", many, 3000},
      {"nested button is not top level",
       "object outer:x\r\n  object button:description\r\n    Value = {}\r\n  end\r\nend\r\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(STOREPATH_USER, c.text);
    TRef<TButtonPresetList> list = LoadButtonPresetList(STOREPATH_USER, false);
    // Unusable content gives an empty list rather than null.
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), c.count);
  }
  // Drawing the huge preset's sample stays within the generator's limits.
  WriteFile(STOREPATH_USER, huge);
  TRef<TButtonPresetList> list = LoadButtonPresetList(STOREPATH_USER, false);
  ASSERT_EQ(list->GetCount(), 1);
  TRef<TImage> picture = GenerateButtonImage(list->GetItems(0), bsNone);
  EXPECT_NE(picture, nullptr);
}

TEST_F(PresetFolders, AFolderInPlaceOfTheFileGivesAnEmptyListAndIsNotSavedOver) {
  // The full file path is created as a folder, so ButtonTheme.ini itself is a directory.
  fs::create_directories(PresetFile(STOREPATH_USER));
  TRef<TButtonPresetList> list = LoadButtonPresetList(STOREPATH_USER, false);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetCount(), 0);
  // With one preset in it the list has something to write, so the refusal below comes from the
  // folder in the way and not from an empty list.
  list->AddItem(Json(Preset("X", "FF0000FF")));
  EXPECT_FALSE(SaveButtonPresetList(list.Get()));
  EXPECT_TRUE(fs::is_directory(PresetFile(STOREPATH_USER)));
}

TEST_F(PresetFolders, NamesStayNamesAndNeverMoveTheFile) {
  // The names strain different layers: quotes and backslashes the JSON escaping, the line feed and
  // the control character the line-based INI format, "object button:description" the block header,
  // the path forms the file name, and the last one the UTF-8 conversion, with a character that
  // takes two UTF-16 units.
  const std::vector<std::u16string> names = {u"Say \"hi\"",
                                             u"../../etc/passwd",
                                             u"a/b\\c",
                                             u"## and ##",
                                             u"tab\there\nline\x01",
                                             u"object button:description",
                                             u"Kn\u00f6pfe \u2713 \U0001F600"};
  TRef<TButtonPresetList> list = LoadButtonPresetList(STOREPATH_USER, false);
  for (const std::u16string& name : names) {
    // The tree is built directly because text put together by Preset would break at the first
    // quote.
    TRef<TJSONObject> json = New<TJSONObject>();
    TJSONItem::SetValue(json.Get(), u"Name", New<TJSONValue>(StringToByteString(name), jit_String));
    list->AddItem(TRef<TJSONItem>(json.Get()));
  }
  // No two names are equal when letter case is ignored, so none has replaced another.
  ASSERT_EQ(list->GetCount(), int32_t(names.size()));
  ASSERT_TRUE(SaveButtonPresetList(list.Get()));
  // One file in one folder, whatever the names.
  std::vector<std::string> entries;
  for (const auto& e : fs::recursive_directory_iterator(FTemp.File("user")))
    entries.push_back(fs::relative(e.path(), FTemp.Path()).string());
  // A directory iterator gives its entries in no fixed order, so they are sorted before the
  // comparison.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"user/presets", "user/presets/ButtonThemes",
                                               "user/presets/ButtonThemes/ButtonTheme.ini"}));
  TRef<TButtonPresetList> again = LoadButtonPresetList(STOREPATH_USER, false);
  ASSERT_EQ(again->GetCount(), int32_t(names.size()));
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(NameOf(again.Get(), int32_t(i)), names[i]);
}

TEST(PresetList, AddItemReplacesTheSameNameInAnyLetterCaseInPlace) {
  TRef<TButtonPresetList> list = New<TButtonPresetList>(false, u"");
  list->AddItem(Json(Preset("Alpha", "FF000001")));
  list->AddItem(Json(Preset("Beta", "FF000002")));
  list->AddItem(Json(Preset("Gamma", "FF000003")));
  // "bETA" matches "Beta" at index 1 and takes its place, so the count stays 3 and "Gamma" keeps
  // index 2. The whole tree is exchanged: both the spelling of the name and the colour come from
  // the new preset.
  list->AddItem(Json(Preset("bETA", "FF0000AA")));
  ASSERT_EQ(list->GetCount(), 3);
  EXPECT_EQ(NameOf(list.Get(), 1), u"bETA");
  EXPECT_EQ(TJSONItem::ToString(TJSONItem::Find(list->GetItems(1), u"None.FillColor.Color1")), u"FF0000AA");
  EXPECT_EQ(list->IndexOf(u"GAMMA"), 2);
  EXPECT_EQ(list->IndexOf(u"Delta"), -1);
  // No name: always appended.
  list->AddItem(Json("{\"None\":{}}"));
  list->AddItem(Json("{\"None\":{}}"));
  EXPECT_EQ(list->GetCount(), 5);
  // A null item is ignored and takes no slot.
  list->AddItem(TRef<TJSONItem>());
  EXPECT_EQ(list->GetCount(), 5);
}

TEST(PresetList, DeleteRemoveAndSetKeepTheOrder) {
  TRef<TButtonPresetList> list = New<TButtonPresetList>(false, u"");
  for (const char* n : {"A", "B", "C"}) list->AddItem(Json(Preset(n, "FF000000")));
  list->DeleteItem(1);
  ASSERT_EQ(list->GetCount(), 2);
  EXPECT_EQ(NameOf(list.Get(), 0), u"A");
  EXPECT_EQ(NameOf(list.Get(), 1), u"C");
  // An index outside the list is ignored, above the end as well as below zero.
  list->DeleteItem(5);
  list->DeleteItem(-1);
  EXPECT_EQ(list->GetCount(), 2);

  TRef<TJSONItem> stranger = Json(Preset("C", "FF000000"));
  EXPECT_FALSE(list->RemoveItem(stranger.Get()));  // equal, but not the same tree
  // Removal goes by the address of the tree, so the caller must pass the item the list itself
  // holds.
  EXPECT_TRUE(list->RemoveItem(list->GetItems(0)));
  ASSERT_EQ(list->GetCount(), 1);
  EXPECT_EQ(NameOf(list.Get(), 0), u"C");

  list->SetItems(0, Json(Preset("D", "FF000000")), true);
  EXPECT_EQ(NameOf(list.Get(), 0), u"D");
  // Setting past the end does not extend the list; index 3 with a count of 1 changes nothing.
  list->SetItems(3, Json(Preset("E", "FF000000")), true);
  EXPECT_EQ(list->GetCount(), 1);
  // Deleting by name ignores letter case too: "d" removes "D".
  list->DeleteItemEx(u"d");
  EXPECT_EQ(list->GetCount(), 0);
  // Text that does not parse is reported by the result and leaves the list as it was.
  EXPECT_FALSE(list->AddItemEx(u"{\"Name\":"));
  EXPECT_EQ(list->GetCount(), 0);
}

TEST(PresetList, IndexOfWithoutNamesIsMinusOne) {
  // Items can be added although the list is read-only: the flag stops saving, not changes in
  // memory.
  TRef<TButtonPresetList> list = New<TButtonPresetList>(true, u"");
  list->AddItem(Json("{\"None\":{}}"));
  list->AddItem(Json("{\"Name\":5}"));
  // A preset without a name does not match an empty search text, which agrees with AddItem
  // appending nameless presets instead of replacing one by the next.
  EXPECT_EQ(list->IndexOf(u""), -1);
  EXPECT_EQ(list->IndexOf(u"x"), -1);
}

TEST(PresetList, TheArrayGrowsFromFourByDoubling) {
  struct Case {
    int32_t add;
    int32_t count;
    size_t capacity;
  };
  TRef<TButtonPresetList> list = New<TButtonPresetList>(false, u"");
  // The counts add up from row to row while the capacity doubles when it is too small: 5 needs 8,
  // 15 needs 16, and 35 passes over 32 to 64. Items is thus longer than the list, and loops must
  // stop at GetCount.
  const Case cases[] = {{1, 1, 4}, {3, 4, 4}, {1, 5, 8}, {10, 15, 16}, {20, 35, 64}};
  for (const Case& c : cases) {
    list->AllocItem(c.add);
    EXPECT_EQ(list->GetCount(), c.count);
    EXPECT_EQ(list->Items.size(), c.capacity);
  }
  // The new slots stay empty until filled; freeing an unfilled list is safe.
  EXPECT_EQ(list->GetItems(34), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Rows in a window

void Translate(void*, std::u16string& result, const std::u16string& prefix, const std::u16string& ident,
               const std::u16string& def) {
  // One identifier is translated and all others fall back to the default, so a row shows whether
  // its preset name went through the translation with the right prefix.
  result = prefix == u"ButtonPresets" && ident == u"Blue" ? u"Blau" : def;
}

class PresetRows : public test::TControlWindowTest {
 protected:
  void SetUp() override {
    TControlWindowTest::SetUp();
    // When the base fixture skips, no window is opened and List stays null, so each test asks
    // IsSkipped again before it touches a row.
    if (IsSkipped()) return;
    test::UseTestFonts();
    Open(300, 240, false, 1.0, test::Rgb(255, 255, 255));
    List = AllocFrameList(Root()->AddFrame(), u"list");
    List->SetBoundsRect(TRect{0, 0, 300, 240});
  }
  void TearDown() override {
    // The list is released before the base class takes the window down. TRANSLATE is a global and
    // is cleared so that the callback does not reach later tests.
    List = nullptr;
    TRANSLATE = nullptr;
    TControlWindowTest::TearDown();
  }
  TButtonListItem* Row(int32_t i) { return dynamic_cast<TButtonListItem*>(List->GetItem(i)); }

 public:
  // Public because the tests are derived classes that name it as &PresetRows::OnOpen; C++ lets a
  // derived class form a pointer to a protected member only through its own class.
  void OnOpen(TButtonSubListItem* item) { FOpened.push_back(item); }

 protected:
  TRef<TFrameList> List;
  std::vector<TButtonSubListItem*> FOpened;
};

TEST_F(PresetRows, RowsShowNameSamplePictureAndDeleteButton) {
  if (IsSkipped()) GTEST_SKIP();
  TRANSLATE = TTranslateProc::FromProc(&Translate, nullptr);
  TRef<TButtonPresetList> user = New<TButtonPresetList>(false, u"");
  user->AddItemEx(DEF_BTNPRESET);
  user->AddItem(Json(Preset("Blue", "FFFF0000")));
  user->AddItem(Json("{\"None\":{\"FillColor\":{\"Color1\":\"FF00FF00\"}}}"));
  TRef<TButtonPresetList> fixed = New<TButtonPresetList>(true, u"");
  fixed->AddItem(Json(Preset("Fixed", "FF0000FF")));
  TRef<test::TEventLog> log = New<test::TEventLog>();
  user->InitList(List.Get(), log.Get());
  // The second list appends to the rows of the first: the user presets are rows 0 to 2 and the
  // fixed one is row 3.
  fixed->InitList(List.Get(), log.Get());
  ASSERT_EQ(List->GetCount(), 4);
  TRef<TSysBitmap> frame = PaintAndKeep("preset_rows.png");

  EXPECT_EQ(Row(1)->GetCaption()->GetText(), u"Blau");  // translated through "ButtonPresets"
  // A preset without a name gets a single space as its caption, not an empty text.
  EXPECT_EQ(Row(2)->GetCaption()->GetText(), u" ");
  EXPECT_EQ(Row(3)->GetCaption()->GetText(), u"Fixed");
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    TButtonListItem* row = Row(i);
    ASSERT_NE(row, nullptr);
    // The addresses are compared: a row refers to the very tree in its preset list, which is what
    // RemoveItem needs to find it.
    EXPECT_EQ(row->GetJSON(), (i < 3 ? user->GetItems(i) : fixed->GetItems(0)));
    ASSERT_NE(row->SampleImage, nullptr);
    ASSERT_NE(row->SampleImage->Image, nullptr);
    // The normal state's picture halved until it is at most a button high: 402 -> 201 -> 101 -> 51 -> 26.
    EXPECT_LE(row->SampleImage->GetHeight(), CDEFBTNHEIGHT);
    // The lower bound shows that halving stops at the first size that fits; one more step, from 26
    // to 13, would fail here.
    EXPECT_GT(row->SampleImage->GetHeight(), CDEFBTNHEIGHT / 2);
    // Rows of the read-only list get no delete button.
    EXPECT_EQ(row->DelButton != nullptr, i < 3);
    ASSERT_NE(row->SampleCaption, nullptr);
    EXPECT_FALSE(row->SampleCaption->GetVisible());
  }
  // The sample of "Blue" shows its colour in the middle of its picture on the window.
  ASSERT_NE(frame, nullptr);
  const TPoint c = Row(1)->SampleImage->ClientToAbsolute(Row(1)->SampleImage->GetWidth() / 2,
                                                         Row(1)->SampleImage->GetHeight() / 2);
  // ClientToAbsolute counts from outside the window, so the origin of the root is subtracted to
  // get pixel positions in the painted frame.
  const TPoint o = Root()->ClientToAbsolute(0, 0);
  const TFColorA px = test::PixelAt(frame.Get(), c.X - o.X, c.Y - o.Y);
  // "FFFF0000" comes out blue, not red: the colour text of a preset holds blue ahead of green and
  // red, unlike the text ColorToARGBText makes for the panel.
  EXPECT_GT(px.B, 200);
  EXPECT_LT(px.R, 60);
  EXPECT_LT(px.G, 60);
  // The whole sample of "Blue" as drawn.
  TFrameControl* blue = Row(1)->SampleImage;
  const TPoint from = blue->ClientToAbsolute(0, 0);
  EXPECT_TRUE(test::MatchesReference(
      test::CropBgra(frame.Get(), from.X - o.X, from.Y - o.Y, blue->GetWidth(), blue->GetHeight()).Get(),
      "preset_blue_sample.png", {2, 0}));
  // The delete button stands at the right edge, centred in its row.
  TFrameSpeedButton* del = Row(0)->DelButton;
  EXPECT_EQ(del->GetBounds().Right, Row(0)->GetWidth() - CICONSPACE);
  EXPECT_GE(Row(0)->GetHeight(), del->GetHeight());
}

TEST_F(PresetRows, TheDeleteButtonAsksTheRowToDelete) {
  if (IsSkipped()) GTEST_SKIP();
  TRef<TButtonPresetList> user = New<TButtonPresetList>(false, u"");
  user->AddItem(Json(Preset("A", "FF0000FF")));
  user->AddItem(Json(Preset("B", "FF00FF00")));
  TRef<test::TEventLog> log = New<test::TEventLog>();
  user->InitList(List.Get(), log.Get());
  Paint();
  TFrameSpeedButton* del = Row(1)->DelButton;
  ASSERT_NE(del, nullptr);
  const TPoint a = del->ClientToAbsolute(del->GetWidth() / 2, del->GetHeight() / 2);
  const TPoint o = Root()->ClientToAbsolute(0, 0);
  // Drops whatever was logged while the rows were made and painted, so the counts below come from
  // the mouse alone.
  log->Clear();
  Hover(a.X - o.X, a.Y - o.Y);
  Click(a.X - o.X, a.Y - o.Y);
  ASSERT_EQ(log->Count(101), 1);
  for (size_t i = 0; i < log->Ids.size(); ++i) {
    if (log->Ids[i] == 101) {
      // The request names the row as its sender, not the button inside it, so a listener can take
      // the preset from the row's GetJSON.
      EXPECT_EQ(log->Senders[i], Row(1));
    }
  }
  EXPECT_GE(log->Count(11), 1);  // moves over the row and over its delete button are heard
  // A click on the row itself is a click, not a delete request.
  log->Clear();
  // The point lies 20 pixels from the left, well away from the delete button at the right edge.
  const TPoint r = Row(0)->ClientToAbsolute(20, Row(0)->GetHeight() / 2);
  Click(r.X - o.X, r.Y - o.Y);
  EXPECT_EQ(log->Count(101), 0);
  EXPECT_EQ(log->Count(13), 1);
}

TEST_F(PresetRows, TheSavedPresetsRowOpensAfterItsHoverDelayOrAtOnceOnClick) {
  if (IsSkipped()) GTEST_SKIP();
  TRef<TButtonSubListItem> item = New<TButtonSubListItem>(List.Get(), 0, u"Saved presets?");
  item->OnOpenSubList = TOpenSubListEvent::Of<&PresetRows::OnOpen>(this);
  // A second row gives the pointer somewhere to go when it leaves the first.
  List->AddString(u"below");
  PaintAndKeep("saved_presets_row.png");
  EXPECT_EQ(item->Caption->GetText(), u"Saved presets?");
  // The caption sits left of the middle by the arrow's room, centred in height.
  const TRect b = item->Caption->GetBounds();
  EXPECT_GT(b.Right - b.Left, 0);
  EXPECT_EQ(b.Left, (item->GetWidth() - (b.Right - b.Left)) / 2 - CCTRLSPACE - CDEFICONIMAGE - CICONSPACE);
  EXPECT_EQ(b.Top, (item->GetHeight() - (b.Bottom - b.Top)) / 2);
  EXPECT_GE(item->GetHeight(), CDEFBTNHEIGHT);
  ASSERT_NE(item->Arrow, nullptr);
  const TPoint o = Root()->ClientToAbsolute(0, 0);
  const TPoint on = item->ClientToAbsolute(item->GetWidth() / 2, item->GetHeight() / 2);
  const TPoint below = List->GetItem(1)->ClientToAbsolute(10, List->GetItem(1)->GetHeight() / 2);

  // 499 ms, then the pointer leaves: nothing opens.
  PulseAt(10000);
  // The clock is set before the pointer moves, so the delay runs from 10000 and would end at
  // 10500.
  Hover(on.X - o.X, on.Y - o.Y);
  ASSERT_TRUE(item->HoverPending);
  PulseAt(10499);
  EXPECT_TRUE(FOpened.empty());
  Hover(below.X - o.X, below.Y - o.Y);
  // Leaving the row cancels the delay, so the pulse at 11000, well past its end, finds nothing to
  // open.
  EXPECT_FALSE(item->HoverPending);
  PulseAt(11000);
  EXPECT_TRUE(FOpened.empty());

  // Resting 500 ms opens it once.
  PulseAt(20000);
  Hover(on.X - o.X, on.Y - o.Y);
  PulseAt(20499);
  EXPECT_TRUE(FOpened.empty());
  // The limit is inclusive: exactly 500 ms after the move is enough.
  PulseAt(20500);
  ASSERT_EQ(FOpened.size(), 1u);
  EXPECT_EQ(FOpened[0], item.Get());
  // A pointer that goes on resting does not open the row again a second later.
  PulseAt(21500);
  EXPECT_EQ(FOpened.size(), 1u);

  // A move on the row starts the delay again.
  FOpened.clear();
  PulseAt(30000);
  Hover(on.X - o.X, on.Y - o.Y);
  PulseAt(30400);
  // One pixel aside makes it a real move. The delay now runs from 30400 to 30900, so the pulse at
  // 30600 opens nothing although the first delay would have ended at 30500.
  Hover(on.X - o.X + 1, on.Y - o.Y);
  PulseAt(30600);
  EXPECT_TRUE(FOpened.empty());
  PulseAt(30900);
  EXPECT_EQ(FOpened.size(), 1u);

  // A click opens it at once.
  FOpened.clear();
  Click(on.X - o.X, on.Y - o.Y);
  EXPECT_EQ(FOpened.size(), 1u);
  // The click leaves no delay running; one left over would open the row a second time.
  EXPECT_FALSE(item->HoverPending);
}

}  // namespace
}  // namespace orv
