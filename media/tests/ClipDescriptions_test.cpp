// Clip descriptions of video objects: finding the clip (own keys or a shared "VideoClip"), opening it
// through the show's file accessor with its open options, the speed and reverse wrappers, refreshes
// that keep the source, identities, captions and copies of track keys.

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "foundation/qxGuards.h"
#include "foundation/qxStream.h"
#include "foundation/qxUTF8.h"
#include "foundation/zuVed.h"
#include "media/MediaPorting.h"
#include "media/ReverseVideoSource.h"
#include "media/SpeedVideoSource.h"
#include "media/ZylVideoSource.h"
#include "media/tests/MediaTestSupport.h"
#include "show/loading/qxZylFileAccessor2.h"
#include "storage/qxIni.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestSupport.h"
#include "testsupport/ZylTestShows.h"

namespace orv {
namespace {

// Names the show's sources hold, and the names asked of them.
class TTestFileSource : public TFileSource {
 public:
  TRef<TStream> GetStreamInt(const std::u16string& name) override {
    Asked.push_back(name);
    if (name == Raising) throw EStreamError(u"Insufficient Source Size");
    if (!Names.count(name)) return nullptr;
    return New<TStringStream>(std::string("clip bytes"));
  }
  std::map<std::u16string, int> Names;
  std::vector<std::u16string> Asked;
  std::u16string Raising;  // a name whose item reaches past the end of its container
};

// What the opener chain was asked, and a test source for every name not ending in ".bad".
struct TOpened {
  std::u16string FileName;
  qxVideoSource::TVideoExtParams Options;
  int32_t Count = 0;
  std::string Bytes;  // what the stream held
};
TOpened Opened;

TRef<TFrameSource> TestOpener(TStream* stream, bool ownsStream, const std::u16string& fileName,
                              const qxVideoSource::TVideoExtParams& options) {
  Opened.FileName = fileName;
  Opened.Options = options;
  ++Opened.Count;
  Opened.Bytes = test::ReadAll(stream);
  if (ownsStream) Free(stream);
  if (fileName.ends_with(u".bad")) return nullptr;
  return New<test::TTestFrameSource>(100);
}

class ClipDescriptions : public ::testing::Test {
 protected:
  void SetUp() override {
    FSavedOpen = OPENVIDEOFUNC;
    FSavedCheck = CHECKVIDEOFUNC;
    OPENVIDEOFUNC = TestOpener;
    CHECKVIDEOFUNC = nullptr;
    Opened = {};
    Source->Names[u"own.mp4"] = 1;
    Source->Names[u"shared.mp4"] = 1;
    Source->Names[u"x.bad"] = 1;
  }
  void TearDown() override {
    OPENVIDEOFUNC = FSavedOpen;
    CHECKVIDEOFUNC = FSavedCheck;
  }
  TRef<TIniFile> Show(const std::string& text) {
    TRef<TIniFile> ini = New<TIniFile>();
    TRef<TStringStream> stream = New<TStringStream>(text);
    ini->LoadFromStream(stream.Get());
    return ini;
  }
  TIniList* Object(TIniFile* ini) { return ini->FindSection(u"Slide")->FindObject(u"Video"); }
  TIniList* Tracks(TIniFile* ini) { return ini->FindSection(u"Tracks"); }

  TRef<TTestFileSource> Source = New<TTestFileSource>();
  TRef<TFileAccessor> Accessor = New<TFileAccessor>(Source.Get());

 private:
  TOpenVideoFunc FSavedOpen = nullptr;
  TCheckVideoFunc FSavedCheck = nullptr;
};

const std::string kTracks =
    "[Tracks]\nobject C1:VideoClip\nClipGUID={C1}\nClipCaption=shared\nFileName=shared.mp4\nUseSpeeds=1\n"
    "Speeds=0,2\nDoDenoise=1\nDenoiseStrength=1\nend\n";

TEST_F(ClipDescriptions, TheObjectOrItsSharedClipIsOpenedWithItsOptions) {
  struct TCase {
    const char* Guid;
    const char16_t* File;
  };
  for (const TCase& c :
       {TCase{"{C1}", u"shared.mp4"}, TCase{"{MISSING}", u"own.mp4"}, TCase{"", u"own.mp4"}}) {
    SCOPED_TRACE(c.Guid);
    TRef<TIniFile> ini = Show(kTracks + "[Slide]\nobject Video:Video\nClipGUID=" + c.Guid +
                              "\nFileName=own.mp4\nDoStabilize=1\nFFZoom=7\nend\n");
    TRef<TFrameSource> source;
    EXPECT_TRUE(
        GetZylObjectVideoSource(source, Accessor.Get(), Object(ini.Get()), Tracks(ini.Get()), true, false));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(Opened.FileName, c.File);
    const qxVideoSource::TVideoExtParams& o = Opened.Options;
    EXPECT_TRUE(o.UseHardware);
    EXPECT_FALSE(o.UseThreads);
    EXPECT_TRUE(o.FilterGraph.empty());
    if (std::u16string(c.File) == u"shared.mp4") {
      EXPECT_NE(dynamic_cast<TSpeedVideoSource*>(source.Get()), nullptr);
      EXPECT_FALSE(o.DoStabilize);
      EXPECT_TRUE(o.DoDenoise);
      EXPECT_EQ(o.DenoiseStrength, 1);
      EXPECT_EQ(o.Zoom, 0);
    } else {
      EXPECT_NE(dynamic_cast<test::TTestFrameSource*>(source.Get()), nullptr);
      EXPECT_TRUE(o.DoStabilize);
      EXPECT_FALSE(o.DoDenoise);
      EXPECT_EQ(o.DenoiseStrength, 0);
      EXPECT_EQ(o.Zoom, 7);
    }
    EXPECT_EQ(o.StabilizeStrength, 10);
  }
}

TEST_F(ClipDescriptions, SpeedChangesRefreshAndSwitchesRebuild) {
  TRef<TIniFile> ini = Show(kTracks + "[Slide]\nobject Video:Video\nClipGUID={C1}\nend\n");
  TIniList* clip = Tracks(ini.Get())->FindObject(u"C1");
  TRef<TFrameSource> source;
  ASSERT_TRUE(
      GetZylObjectVideoSource(source, Accessor.Get(), Object(ini.Get()), Tracks(ini.Get()), false, true));
  auto* speed = dynamic_cast<TSpeedVideoSource*>(source.Get());
  ASSERT_NE(speed, nullptr);
  EXPECT_DOUBLE_EQ(speed->Curve->Time2ModTime(100), 200);
  // New speeds: the same source with the new curve.
  clip->SetString(u"Speeds", u"0,3");
  TFrameSource* before = source.Get();
  EXPECT_FALSE(
      GetZylObjectVideoSource(source, Accessor.Get(), Object(ini.Get()), Tracks(ini.Get()), false, true));
  EXPECT_EQ(source.Get(), before);
  EXPECT_DOUBLE_EQ(speed->Curve->Time2ModTime(100), 300);
  EXPECT_EQ(Opened.Count, 1);
  // Speeds off: rebuilt, and with "Reverse" played backwards.
  clip->SetString(u"UseSpeeds", u"0");
  clip->SetString(u"Reverse", u"1");
  EXPECT_TRUE(
      GetZylObjectVideoSource(source, Accessor.Get(), Object(ini.Get()), Tracks(ini.Get()), false, true));
  EXPECT_NE(dynamic_cast<TReverseSource*>(source.Get()), nullptr);
  // Still off: kept.
  EXPECT_FALSE(
      GetZylObjectVideoSource(source, Accessor.Get(), Object(ini.Get()), Tracks(ini.Get()), false, true));
  // Speeds on again, with "Reverse" still set: the speed wrapper wins.
  clip->SetString(u"UseSpeeds", u"1");
  EXPECT_TRUE(
      GetZylObjectVideoSource(source, Accessor.Get(), Object(ini.Get()), Tracks(ini.Get()), false, true));
  EXPECT_NE(dynamic_cast<TSpeedVideoSource*>(source.Get()), nullptr);
  EXPECT_EQ(Opened.Count, 3);
}

TEST_F(ClipDescriptions, FilesFromDiskAndFilesThatDoNotOpen) {
  test::TTempDir dir;
  test::MakeFile(dir.File("disk.mp4"), "bytes on disk");
  Accessor->BaseFolder = UTF8ToWideString(dir.Path());
  TRef<TIniFile> ini =
      Show("[Slide]\nobject Video:Video\nFileName=elsewhere/disk.mp4\nLoadFromDisk=1\nend\n");
  TRef<TFrameSource> source;
  EXPECT_TRUE(GetZylObjectVideoSource(source, Accessor.Get(), Object(ini.Get()), nullptr, false, false));
  ASSERT_NE(source, nullptr);
  // The file found in the base folder, read from the disk under the show's name; the show's sources
  // were not asked.
  EXPECT_EQ(Opened.Bytes, "bytes on disk");
  EXPECT_EQ(Opened.FileName, u"elsewhere/disk.mp4");
  EXPECT_TRUE(Source->Asked.empty());
  // A file the opener refuses, and one nobody has: no source, reported as rebuilt.
  for (const char* name : {"x.bad", "absent.mp4"}) {
    source = nullptr;
    TRef<TIniFile> bad = Show(std::string("[Slide]\nobject Video:Video\nFileName=") + name + "\nend\n");
    EXPECT_TRUE(GetZylObjectVideoSource(source, Accessor.Get(), Object(bad.Get()), nullptr, false, false))
        << name;
    EXPECT_EQ(source, nullptr) << name;
  }
}

// A clip of the show's own storage (a packed show's item) is read from it, whatever file of that name
// lies beside the show; only a name the storage lacks is read from the disk, the name as the show
// gives it going to the opener either way. A storage that raises while it opens the item (an item
// past its container's end) gives no source and one refusal line, and nothing passes out.
TEST_F(ClipDescriptions, TheShowsOwnStorageComesFirstAndTheDiskOnlyForNamesItLacks) {
  test::TTempDir dir;
  Source->Names[u"packed.mp4"] = 1;
  Accessor->BaseFolder = UTF8ToWideString(dir.Path() + "/");
  test::MakeFile(dir.File("packed.mp4"), "bytes beside the show");
  test::MakeFile(dir.File("beside.mp4"), "bytes of a clip the show lacks");
  struct TCase {
    const char* Name;
    const char* Bytes;
  };
  for (const TCase& c :
       {TCase{"packed.mp4", "clip bytes"}, TCase{"beside.mp4", "bytes of a clip the show lacks"}}) {
    SCOPED_TRACE(c.Name);
    TRef<TIniFile> ini = Show(std::string("[Slide]\nobject Video:Video\nFileName=") + c.Name + "\nend\n");
    Source->Asked.clear();
    TRef<TFrameSource> source;
    ASSERT_TRUE(GetZylObjectVideoSource(source, Accessor.Get(), Object(ini.Get()), nullptr, false, false));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(Opened.Bytes, c.Bytes);
    EXPECT_EQ(Opened.FileName, UTF8ToWideString(c.Name));
    EXPECT_EQ(Source->Asked, std::vector<std::u16string>{UTF8ToWideString(c.Name)});
  }

  TRef<TFrameSource> source;
  Source->Raising = u"past-the-end.mp4";
  TRef<TIniFile> raising = Show("[Slide]\nobject Video:Video\nFileName=past-the-end.mp4\nend\n");
  SetLog(New<TStdLog>().Detach());
  const auto quiet = MakeScopeGuard([] { ResetLog(); });
  test::TStdOutCapture capture;
  source = nullptr;
  EXPECT_NO_THROW(
      GetZylObjectVideoSource(source, Accessor.Get(), Object(raising.Get()), nullptr, false, false));
  EXPECT_EQ(source, nullptr);
  EXPECT_EQ(
      capture.Lines(),
      std::vector<std::string>{"Clip refused: past-the-end.mp4: cannot be read (Insufficient Source Size)"});
}

TEST_F(ClipDescriptions, IdentitiesAndCaptions) {
  TRef<TIniFile> ini = Show(
      "[Tracks]\nobject A:VideoClip\nClipCaption=clip\nend\nobject B:VideoClip\nClipCaption=clip (2)\nend\n"
      "[Slide]\nobject Video:Video\nFileName=a/b.mp4\nend\nobject "
      "Other:Video\nFileName=media/clip.mov\nend\n");
  EXPECT_EQ(GetZylVideoID(Object(ini.Get()), Tracks(ini.Get())), u"4pm.b/a");
  TIniList* other = ini->FindSection(u"Slide")->FindObject(u"Other");
  EXPECT_EQ(GetZylVideoCaption(other, Tracks(ini.Get())), u"clip (3)");
  EXPECT_EQ(GetZylVideoCaption(Object(ini.Get()), Tracks(ini.Get())), u"b");
  EXPECT_EQ(GetZylVideoCaption(other, nullptr), u"clip");
}

TEST_F(ClipDescriptions, CopiesOfTrackKeys) {
  TRef<TIniList> src = New<TIniList>();
  TRef<TIniList> dst = New<TIniList>();
  src->SetString(u"FileName", u"a.mp4");
  src->SetString(u"Speeds", u"0,2");
  dst->SetString(u"Mute", u"1");
  dst->SetString(u"FileName", u"a.mp4");
  dst->SetString(u"Private", u"kept");
  EXPECT_FALSE(CopyVideoParm(dst.Get(), src.Get(), u"FileName"));  // the same bytes
  EXPECT_TRUE(CopyVideoParams(dst.Get(), src.Get()));
  EXPECT_EQ(dst->GetString(u"Speeds", u""), u"0,2");
  EXPECT_EQ(dst->GetString(u"Mute", u"x"), u"");  // the source lacks it: emptied
  EXPECT_EQ(dst->GetString(u"Private", u""), u"kept");
  EXPECT_FALSE(CopyVideoParams(dst.Get(), src.Get()));
  EXPECT_FALSE(CopyVideoParm(dst.Get(), src.Get(), u"Duration"));
}

}  // namespace
}  // namespace orv
