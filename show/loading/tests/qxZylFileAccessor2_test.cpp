#include "show/loading/qxZylFileAccessor2.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "foundation/qxByteStringLists.h"
#include "foundation/qxGuards.h"
#include "foundation/qxUTF8.h"
#include "foundation/zuVed.h"
#include "imaging/SysBitmap.h"
#include "imaging/SysImage.h"
#include "storage/qxVirtFileResSys.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"
#include "testsupport/ZylTestShows.h"

namespace orv {
namespace {

using test::ReadAll;
using test::Wide;
class FileAccess : public ::testing::Test {
 protected:
  void SetUp() override { ReadPathModifiersList(FSaved); }
  void TearDown() override {
    SetPathModifiersList(FSaved);
    ClearVirtFileSystem();
  }
  std::string MakeFile(const std::string& rel, const std::string& bytes = "x") {
    const std::string path = FDir.File(rel);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    test::WriteFileBytes(path, bytes);
    return path;
  }
  test::TTempDir FDir;
  TPathModifiersList FSaved;
};

TEST_F(FileAccess, ShowVariablesPreferAnExistingFileThenTheLastDefault) {
  const std::string a = FDir.File("A");
  const std::string b = FDir.File("B");
  TPathModifiersList list;
  list.Add(u"%pics%", Wide(a), false);
  list.Add(u"%PICS%", Wide(b), true);
  SetPathModifiersList(list);
  EXPECT_EQ(FilePathModifier(u"%pics%/x.jpg"), Wide(b + "/x.jpg"));  // no file: the default
  MakeFile("A/x.jpg");
  EXPECT_EQ(FilePathModifier(u"%pics%/x.jpg"), Wide(a + "/x.jpg"));
  EXPECT_EQ(FilePathModifier(u"%Pics%/x.jpg|3"), Wide(a + "/x.jpg|3"));
  EXPECT_TRUE(FileExistsEx(u"%pics%/x.jpg"));

  TPathModifiersList onlyMissing;
  onlyMissing.Add(u"%pics%", Wide(FDir.File("C")), false);
  SetPathModifiersList(onlyMissing);
  EXPECT_EQ(FilePathModifier(u"%pics%/x.jpg"), u"%pics%/x.jpg");
  EXPECT_EQ(FilePathModifier(u"%nothing%/y.jpg"), u"%nothing%/y.jpg");
}

TEST_F(FileAccess, ResourceVariablesGoToTheVirtualFolders) {
  const std::string root = FDir.File("store");
  MakeFile("store/Frames/a.png");
  MakeFile("store/Slide Styles/Blue/x.png");
  MakeFile("store/Transitions/t.zylf");
  InitVirtFileSystem(StringToCommaList(Wide(root), '|'), -1);
  struct Case {
    std::u16string Name;
    std::string Expected;
  };
  const Case cases[] = {
      {u"%STORE%/Frames/a.png|2", root + "/Frames/a.png|2"},
      {u"%styles%/Blue/x.png", root + "/Slide Styles/Blue/x.png"},
      {u"%effects%/t.zylf", root + "/Transitions/t.zylf"},
  };
  for (const Case& c : cases) EXPECT_EQ(FilePathModifier(c.Name), Wide(c.Expected));
}

TEST_F(FileAccess, DiskSourceCutsSuffixesAndMissesQuietly) {
  const std::string photo = MakeFile("photo.jpg", "JPEGDATA");
  TRef<TFileAccessor> accessor = AllocRealFileAccessor();
  TRef<TStream> s = accessor->GetStream(Wide(photo + "|frame"));
  ASSERT_TRUE(s);
  EXPECT_EQ(ReadAll(s.Get()), "JPEGDATA");
  EXPECT_FALSE(accessor->GetStream(Wide(FDir.File("missing.jpg"))));
  EXPECT_FALSE(accessor->GetStream(Wide(FDir.Path())));  // a folder is no file
}

TEST_F(FileAccess, FindDirectFileFallsBackToTheBaseFolder) {
  const std::string song = MakeFile("Shows/song.mp3", "ID3");
  TRef<TFileAccessor> accessor = AllocRealFileAccessor();
  accessor->BaseFolder = Wide(FDir.File("Shows/"));
  std::u16string name = u"/old/place/song.mp3";
  ASSERT_TRUE(accessor->FindDirectFile(name));
  EXPECT_EQ(name, Wide(song));
  EXPECT_EQ(ReadAll(accessor->GetStreamDirect(u"/old/place/song.mp3").Get()), "ID3");
  std::u16string none = u"/old/place/other.mp3";
  EXPECT_FALSE(accessor->FindDirectFile(none));
  EXPECT_EQ(none, u"/old/place/other.mp3");
  EXPECT_FALSE(accessor->GetStreamDirect(none));
}

// Only a regular file is a file on the disk to read: a pipe of the name (which would hold its
// reader until a writer comes) is passed over, for the show's own copy or a later try, and a name
// that leads to nothing else is refused with that reason; no source opens it either.
TEST_F(FileAccess, FilesOnTheDiskAreOnlyRegularFiles) {
  MakeFile("Shows/clip.mp4", "CLIP");
  ASSERT_EQ(mkfifo(FDir.File("pipe.mp4").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(FDir.File("Shows/pipe.mp4").c_str(), 0600), 0);
  TRef<TFileAccessor> accessor = AllocRealFileAccessor();
  accessor->BaseFolder = Wide(FDir.File("Shows/"));
  // The pipe where the name points is passed over for the regular file in the base folder ...
  std::u16string name = Wide(FDir.File("clip.mp4"));
  ASSERT_EQ(mkfifo(FDir.File("clip.mp4").c_str(), 0600), 0);
  bool passedOver = false;
  ASSERT_TRUE(accessor->FindDirectFile(name, passedOver));
  EXPECT_EQ(name, Wide(FDir.File("Shows/clip.mp4")));
  EXPECT_EQ(ReadAll(accessor->GetStreamDirect(Wide(FDir.File("clip.mp4"))).Get()), "CLIP");
  // ... and with pipes only, nothing is found.
  name = Wide(FDir.File("pipe.mp4"));
  EXPECT_FALSE(accessor->FindDirectFile(name, passedOver));
  EXPECT_TRUE(passedOver);
  EXPECT_EQ(name, Wide(FDir.File("pipe.mp4")));
  SetLog(New<TStdLog>().Detach());
  const auto quiet = MakeScopeGuard([] { ResetLog(); });
  test::TStdOutCapture capture;
  {
    TRefusalScope refusal;
    EXPECT_FALSE(accessor->GetStreamDirect(name));
    refusal.Refuse(rf_Clip, name, u"not found");
  }
  {
    TRefusalScope refusal;
    EXPECT_FALSE(accessor->GetStream(name));
    refusal.Refuse(rf_Sound, name, u"not found");
  }
  EXPECT_EQ(capture.Lines(),
            (std::vector<std::string>{"Clip refused: " + FDir.File("pipe.mp4") + ": not a regular file",
                                      "Sound refused: " + FDir.File("pipe.mp4") + ": not a regular file"}));
}

// The items a show's own source holds (a packed show's), by exact name.
class THeldItems : public TFileSource {
 public:
  TRef<TStream> GetStreamInt(const std::u16string& name) override {
    Asked.push_back(name);
    auto it = Items.find(name);
    return it == Items.end() ? nullptr : TRef<TStream>(New<TStringStream>(it->second));
  }
  std::map<std::u16string, std::string> Items;
  std::vector<std::u16string> Asked;
};

// A medium is read from the show's own source whenever it holds the name, whatever lies beside the
// show under that name (a different file, a pipe, a folder); the disk serves only names the source
// lacks, and then only a regular file. The pipe is never opened, so no case waits for a writer.
TEST_F(FileAccess, MediaComeFromTheShowsOwnSourceFirstAndFromTheDiskOnlyForNamesItLacks) {
  MakeFile("Shows/held.wav", "beside");
  MakeFile("Shows/lacking.wav", "beside, not held");
  ASSERT_EQ(mkfifo(FDir.File("Shows/heldpipe.wav").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(FDir.File("Shows/pipe.wav").c_str(), 0600), 0);
  std::filesystem::create_directories(FDir.File("Shows/heldfolder.wav"));
  std::filesystem::create_directories(FDir.File("Shows/folder.wav"));
  TRef<THeldItems> source = New<THeldItems>();
  for (const char16_t* name : {u"media/held.wav", u"media/heldpipe.wav", u"media/heldfolder.wav"})
    source->Items[name] = "held";
  TRef<TFileAccessor> accessor = New<TFileAccessor>(source.Get());
  accessor->BaseFolder = Wide(FDir.File("Shows/"));
  struct TCase {
    const char16_t* Name;
    const char* Bytes;   // nullptr: none
    const char* Reason;  // what a refusal says, when there is none
  };
  const TCase cases[] = {
      {u"media/held.wav", "held", ""},
      {u"media/heldpipe.wav", "held", ""},
      {u"media/heldfolder.wav", "held", ""},
      {u"media/lacking.wav", "beside, not held", ""},
      {u"media/pipe.wav", nullptr, "not a regular file"},
      {u"media/folder.wav", nullptr, "not found"},
      {u"media/nowhere.wav", nullptr, "not found"},
  };
  SetLog(New<TStdLog>().Detach());
  const auto quiet = MakeScopeGuard([] { ResetLog(); });
  for (const TCase& c : cases) {
    SCOPED_TRACE(test::Utf8(c.Name));
    source->Asked.clear();
    test::TStdOutCapture capture;
    {
      TRefusalScope refusal;
      TRef<TStream> stream = accessor->GetMediaStream(c.Name);
      if (c.Bytes) {
        ASSERT_TRUE(stream);
        EXPECT_EQ(ReadAll(stream.Get()), c.Bytes);
      } else {
        EXPECT_FALSE(stream);
        refusal.Refuse(rf_Sound, c.Name, u"not found");
      }
    }
    EXPECT_EQ(source->Asked, std::vector<std::u16string>{c.Name}) << "the show's source is asked first";
    const std::vector<std::string> lines = capture.Lines();
    if (c.Bytes)
      EXPECT_TRUE(lines.empty());
    else
      EXPECT_EQ(lines, std::vector<std::string>{"Sound refused: " + test::Utf8(c.Name) + ": " + c.Reason});
  }
}

TEST(PathModifiers, InsertKeepsOrderAndRefusesOutsideIndices) {
  TPathModifiersList list;
  EXPECT_EQ(list.Add(u"%A%", u"/a/", false), 0);
  EXPECT_EQ(list.Add(u"%c%", u"/c", true), 1);
  EXPECT_FALSE(list.Insert(3, u"%x%", u"/x", false));
  EXPECT_FALSE(list.Insert(-1, u"%x%", u"/x", false));
  EXPECT_EQ(list.Count, 2);
  EXPECT_TRUE(list.Insert(1, u"%b%", u"/b", true));
  ASSERT_EQ(list.Count, 3);
  EXPECT_EQ(list.Items[0].Name, u"%a%");  // names are case-folded
  EXPECT_EQ(list.Items[0].Path, u"/a");   // one trailing "/" dropped
  EXPECT_EQ(list.Items[1].Name, u"%b%");
  EXPECT_EQ(list.Items[2].Name, u"%c%");
  EXPECT_EQ(list.GetDefaultIndex(u"%c%"), 2);
  EXPECT_EQ(list.GetDefaultIndex(u"%a%"), -1);
  for (int i = 0; i < 20; ++i) list.Add(u"%more%", u"/m", false);
  EXPECT_EQ(list.Count, 23);
  EXPECT_EQ(list.Items[2].Name, u"%c%");
}

// A source that answers for one name with a fixed image and counts its calls.
struct TCallbackOwner {
  std::u16string Name;
  TRef<TImage> Image;
  int32_t Calls = 0;
  TRef<TImage> Answer(TFileSource*, const std::u16string& name) {
    ++Calls;
    return name == Name ? Image : nullptr;
  }
};

TEST(LoadCallbacks, AskedInOrderAndGoneWithTheirHandle) {
  TRef<TFileAccessor> accessor = AllocRealFileAccessor();
  TFileSource* source = accessor->Source();
  TCallbackOwner first{u"a", nullptr};
  TCallbackOwner second{u"b", nullptr};
  TRef<TCallbackHandle> h1 = source->RegisterLoadCallback(TLoadCallback::Of<&TCallbackOwner::Answer>(&first));
  TRef<TCallbackHandle> h2 =
      source->RegisterLoadCallback(TLoadCallback::Of<&TCallbackOwner::Answer>(&second));
  EXPECT_FALSE(source->LoadCallbacks(u"b"));  // neither has an image yet
  EXPECT_EQ(first.Calls, 1);
  EXPECT_EQ(second.Calls, 1);
  // The first callback that gives an image answers; later ones are not asked.
  TRef<TImage> picture = AllocImageWrapper(TRef<TBitmap>(AllocDirectSysBitmap(2, 2, PF_BGRA8).Get()), u"b");
  second.Image = picture;
  TCallbackOwner third{u"b", picture};
  TRef<TCallbackHandle> h3 = source->RegisterLoadCallback(TLoadCallback::Of<&TCallbackOwner::Answer>(&third));
  EXPECT_EQ(source->LoadCallbacks(u"b").Get(), picture.Get());
  EXPECT_EQ(second.Calls, 2);
  EXPECT_EQ(third.Calls, 0);
  h1 = nullptr;  // freeing the handle unregisters it
  source->LoadCallbacks(u"b");
  EXPECT_EQ(first.Calls, 2);
  EXPECT_EQ(second.Calls, 3);
  // The source may go first: the handle then forgets it.
  accessor = nullptr;
  EXPECT_EQ(h2->Source(), nullptr);
}

}  // namespace
}  // namespace orv
