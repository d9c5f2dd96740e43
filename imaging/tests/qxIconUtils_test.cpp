/*
 * Exercises the way from an icon id to a picture: through the replaceable icon service, the scale
 * of the first window and the container that the standard service reads. The tests swap
 * process-wide hooks, and the fixtures save and restore them, so a test that changes a hook
 * belongs in the matching fixture. Icons are built in memory, so requests, sizes and exact colours
 * can be compared. The last test reads the generated container from the place where the programs
 * look for it, and fails if the build did not make it.
 */
#include "imaging/qxIconUtils.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxFileUtils.h"
#include "foundation/qxStream.h"
#include "imaging/SysImage.h"
#include "imaging/qxDisplayScale.h"
#include "imaging/qxResIconImages.h"
#include "imaging/tests/IconTestUtils.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/GoldenPicture.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// One flat colour survives resizing unchanged, so a test may probe whichever pixel it likes.
TRef<TImage> SolidImage(int32_t w, int32_t h, const TFColorA& c) {
  TRef<TDirectBitmap> bmp = New<TDirectBitmap>(w, h, PF_BGRA8);
  bmp->FillRect(TRect{0, 0, w, h}, c);
  return AllocImageFromBitmap(TRef<TBitmap>(bmp.Get()), u"");
}

// A service that records what it is asked and answers with a 48 x 48 image, except for "none".
class TRecordingIcons : public TIconUtils {
 public:
  TRef<TImage> GetIcon(const std::u16string& iconID, int32_t width, int32_t height) override {
    Asked.push_back({iconID, width, height});
    // The request is logged before this refusal, so a refused id still counts in Asked.
    if (iconID == u"none") return nullptr;
    return SolidImage(48, 48, FColorA(10, 20, 30, 255));
  }
  // The id is the one GetIcon refuses, which forces the caller on to the type id.
  std::u16string GetFileIconID(const std::u16string&) override { return u"none"; }
  std::u16string GetFileTypeIconID(const std::u16string&) override { return u"type"; }

  struct TAsk {
    std::u16string Id;
    int32_t Width, Height;
  };
  // Requests in call order; tests use the count to show that a call did or did not reach the
  // service.
  std::vector<TAsk> Asked;
};

double RetinaScale() {
  return 2.0;
}

// Installs a service for one test and puts the standard one back afterwards.
class IconService : public ::testing::Test {
 protected:
  void TearDown() override {
    SetIconUtils(nullptr);
    FirstWindowScaleHook = FSavedHook;
  }
  // The returned reference lets the test read Asked after going through the global functions.
  TRef<TRecordingIcons> Install() {
    TRef<TRecordingIcons> icons = New<TRecordingIcons>();
    SetIconUtils(icons.Get());
    return icons;
  }
  // Initialised when the fixture object is built, before the test body runs, so it holds the hook
  // from before the test changed it.
  TFirstWindowScaleFunc FSavedHook = FirstWindowScaleHook;
};

TEST_F(IconService, SizeFollowsThePixelDensity) {
  TRef<TRecordingIcons> icons = Install();
  // With no hook the factor is 1 and a size of 0 asks for 32; with a hook returning 2.0 the same
  // call asks for 64.
  FirstWindowScaleHook = nullptr;
  TIconImage icon = GetIconImage(u"dlg_error", 0, 0);
  ASSERT_EQ(icons->Asked.size(), 1u);
  EXPECT_EQ(icons->Asked[0].Id, u"dlg_error");
  EXPECT_EQ(icons->Asked[0].Width, 32);
  EXPECT_EQ(icons->Asked[0].Height, 32);
  ASSERT_TRUE(icon.Image);
  EXPECT_EQ(icon.Size, (TSize{48, 48}));  // the image's own size, unscaled
  EXPECT_FLOAT_EQ(icon.GetScale(), 1.0f);

  FirstWindowScaleHook = RetinaScale;
  icon = GetIconImage(u"dlg_error", 0, 0);
  EXPECT_EQ(icons->Asked.back().Width, 64);
  EXPECT_EQ(icons->Asked.back().Height, 64);
  // The missing height is taken from the given width without the density factor, so 24 is asked
  // although the scale is 2. Only the given side replaces the image's own 48 in the recorded size,
  // and the scale is 24 / 48 = 0.5.
  icon = GetIconImage(u"dlg_error", 24, 0);
  EXPECT_EQ(icons->Asked.back().Height, 24);
  EXPECT_EQ(icon.Size, (TSize{24, 48}));
  EXPECT_FLOAT_EQ(icon.GetScale(), 0.5f);
  // An empty id gives no image and stops before the service: the count below stays at the three
  // requests made above.
  EXPECT_FALSE(GetIconImage(u"", 0, 0).Image);
  EXPECT_EQ(icons->Asked.size(), 3u);
}

TEST_F(IconService, FileIconsAreResizedAndFallBackToTheType) {
  TRef<TRecordingIcons> icons = Install();
  // A side of 0 is refused here before the service is asked, while in GetIconImage it stands for
  // the default.
  EXPECT_FALSE(GetFileIcon(u"/a.txt", 0, 16));
  EXPECT_FALSE(GetFileIcon(u"/a.txt", 16, 0));
  EXPECT_TRUE(icons->Asked.empty());

  // The file's own id "none" is refused, so the type id is asked next, and its 48 x 48 answer is
  // resized to 20 x 12. Pixel 19, 11 is the last one, which shows that the resize reached the far
  // corner.
  TRef<TImage> image = GetFileIcon(u"/a.txt", 20, 12);
  ASSERT_TRUE(image);
  ASSERT_EQ(icons->Asked.size(), 2u);
  EXPECT_EQ(icons->Asked[0].Id, u"none");
  EXPECT_EQ(icons->Asked[1].Id, u"type");
  EXPECT_EQ(image->Params.Size, (TSize{20, 12}));
  EXPECT_EQ(test::PixelAt(image->GetOriginalBitmap(), 19, 11), FColorA(10, 20, 30, 255));
  // Already the wanted size: the service's image itself.
  EXPECT_EQ(GetIconByIconID(u"x", true, 48, 48)->Params.Size, (TSize{48, 48}));
}

TEST(IconImage, ScaleAndRecordedSize) {
  TRef<TImage> wide = SolidImage(64, 40, CLA_TRANSPARENT);
  struct Case {
    TImage* Image;
    int32_t W, H;
    TSize Size;
    float Scale;
  };
  // The scale is the wanted width over the image's own width: 32 / 64 = 0.5 and 128 / 64 = 2. A
  // side of zero or less keeps the image's own side, and a null image gives 0 x 0 with scale 1
  // whatever size is asked.
  const Case cases[] = {
      {wide.Get(), 32, 20, {32, 20}, 0.5f},
      {wide.Get(), 0, -1, {64, 40}, 1.0f},
      {wide.Get(), 128, 0, {128, 40}, 2.0f},
      {nullptr, 32, 32, {0, 0}, 1.0f},
  };
  for (const Case& c : cases) {
    const TIconImage icon = IconImage(c.Image, c.W, c.H);
    EXPECT_EQ(icon.Size, c.Size);
    EXPECT_FLOAT_EQ(icon.GetScale(), c.Scale);
  }
}

TEST(IconIds, DialogKindsFilesAndFolders) {
  TRef<TDefIconUtils> icons = New<TDefIconUtils>();
  const std::pair<TDlgIconType, const char16_t*> kinds[] = {{dit_None, u""},
                                                            {dit_Error, u"dlg_error"},
                                                            {dit_Warning, u"dlg_warning"},
                                                            {dit_Question, u"dlg_question"},
                                                            {dit_Information, u"dlg_information"},
                                                            {dit_File, u"file"},
                                                            {dit_Folder, u"folder"}};
  for (const auto& [kind, id] : kinds) EXPECT_EQ(icons->GetDlgIconID(kind), id);
  {
    // A value outside the listed kinds gives an empty id and a message on standard output, not an
    // exception, so the output has to be captured.
    test::TStdOutCapture out;
    EXPECT_EQ(icons->GetDlgIconID(TDlgIconType(7)), u"");
    EXPECT_TRUE(out.Contains("Unknown TDlgIconType"));
  }

  test::TTempDir dir;
  test::MakeFile(dir.File("a.txt"));
  const std::u16string folder = test::U(dir.Path());
  const std::u16string file = test::U(dir.File("a.txt"));
  const std::u16string missing = test::U(dir.File("gone"));
  // The state on disk decides: an existing folder gives "folder", a path that does not exist gives
  // "file". An empty folder name still counts as a folder.
  EXPECT_EQ(GetFileIconID(folder, false), u"folder");
  EXPECT_EQ(GetFileIconID(file, true), u"file");
  EXPECT_EQ(GetFileIconID(missing, false), u"file");
  EXPECT_EQ(GetFolderIconID(u""), u"folder");
  EXPECT_EQ(GetFolderIconID(folder), u"folder");
  EXPECT_EQ(GetFolderIconID(missing), u"file");
  EXPECT_EQ(GetTypeIconID(file), u"file");

  std::u16string caption;
  // The result tells whether the caller brought a caption. An empty one is filled with the last
  // part of the path and gives false; a given one is left alone and gives true.
  EXPECT_FALSE(GetFolderCaption(u"/home/me/Holiday Pictures", caption));
  EXPECT_EQ(caption, u"Holiday Pictures");
  caption = u"Given";
  EXPECT_TRUE(GetFolderCaption(u"/home/me/x", caption));
  EXPECT_EQ(caption, u"Given");
  std::u16string id;
  caption = u"kept";
  EXPECT_TRUE(GetFolderIconEx(folder, id, caption));
  EXPECT_EQ(id, u"folder");
  EXPECT_EQ(caption, u"kept");

  // The base service has no ids and no icons.
  TRef<TIconUtils> base = New<TIconUtils>();
  // A filled start value shows that the failing call clears id and does not merely leave it alone.
  id = u"x";
  caption = u"y";
  EXPECT_FALSE(base->GetFolderIconID(folder, id));
  EXPECT_EQ(id, u"");
  EXPECT_EQ(base->GetFileIconID(file), u"");
  EXPECT_FALSE(base->GetIcon(u"file", 32, 32));
}

// The file reader the standard service goes through, replaced for a test: it serves Container for
// any name and records the names asked.
std::string Container;
std::vector<std::u16string> Requested;

// The name is recorded before the possible raise, so failed attempts are counted too. Each call
// builds a new stream, and it is rewound because writing leaves the position at the end.
TRef<TStream> ServeContainer(const std::u16string& fileName) {
  Requested.push_back(fileName);
  if (Container.empty()) throw EStreamError(u"cannot open");
  TRef<TMemoryStream> s = New<TMemoryStream>();
  s->WriteBuffer(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(Container.data()), Container.size()));
  s->SetPosition(0);
  return s;
}

class IconContainer : public ::testing::Test {
 protected:
  // Until a test fills Container, the swapped reader raises for each name it is asked.
  void SetUp() override {
    Requested.clear();
    Container.clear();
    ReadFile = ServeContainer;
  }
  void TearDown() override {
    ReadFile = FSavedRead;
    ALTPRODUCTBASE = FSavedBase;
    Container.clear();
  }
  // These two members copy the globals while the fixture is constructed, ahead of SetUp, so
  // TearDown puts back the values from before the swap.
  TReadFileProc FSavedRead = ReadFile;
  std::u16string FSavedBase = ALTPRODUCTBASE;
};

TEST_F(IconContainer, FolderIsRecolouredOnlyUnderItsExactId) {
  TRef<TMemoryResSource> src = New<TMemoryResSource>();
  const std::vector<TFColorA> pixels = {FColorA(200, 100, 10, 255), FColorA(50, 60, 70, 0),
                                        FColorA(255, 128, 0, 128), FColorA(1, 2, 3, 255)};
  // Both groups lead to the one picture stored as "1", so a difference in the results can only
  // come from the id, which differs only in case.
  src->Put(RESTYPE_ICONGROUP, u"folder", test::GroupData({{2, 32, 1}}));
  src->Put(RESTYPE_ICONGROUP, u"Folder", test::GroupData({{2, 32, 1}}));
  src->Put(RESTYPE_ICON, u"1", test::IconBitmapOf(2, 2, pixels));
  Container = test::ContainerBytes(src.Get(), {u"folder", u"Folder"});
  ASSERT_FALSE(Container.empty());

  TRef<TDefIconUtils> icons = New<TDefIconUtils>();
  TRef<TImage> folder = icons->GetIcon(u"folder", 32, 32);
  ASSERT_TRUE(folder);
  ASSERT_EQ(Requested.size(), 1u);
  EXPECT_EQ(Requested[0], RestorePath(DEFICONSPATH));
  // The first and third channels change places, giving 10, 100, 200. Then 10 x 200 / 256 = 7.8 is
  // cut to 7, 78.1 to 78 and 156.25 to 156, while alpha stays 255.
  EXPECT_EQ(test::PixelAt(folder->GetOriginalBitmap(), 0, 0),
            FColorA(7, 78, 156, 255));  // exchanged, then x 200 / 256
  EXPECT_EQ(test::PixelAt(folder->GetOriginalBitmap(), 1, 0), FColorA(70, 60, 50, 0));  // only exchanged
  // A half transparent pixel is darkened like an opaque one: 0, 128, 255 after the exchange
  // becomes 0, 100 and 199.2 cut to 199. Only alpha 0 skips that step.
  EXPECT_EQ(test::PixelAt(folder->GetOriginalBitmap(), 0, 1), FColorA(0, 100, 199, 128));
  TRef<TImage> plain = icons->GetIcon(u"Folder", 32, 32);
  ASSERT_TRUE(plain);
  EXPECT_EQ(test::PixelAt(plain->GetOriginalBitmap(), 0, 0), FColorA(200, 100, 10, 255));
  EXPECT_FALSE(icons->GetIcon(u"missing", 32, 32));
  EXPECT_FALSE(icons->GetIcon(u"", 32, 32));
  EXPECT_EQ(Requested.size(), 1u);  // the container is opened once
}

TEST_F(IconContainer, MissingContainerIsSearchedOnce) {
  test::TTempDir dir;
  // The second name asked below lies beside this build folder, not inside it: the last part of the
  // root is dropped before Common/Resources is added.
  ALTPRODUCTBASE = test::U(dir.Path() + "/build/");
  TRef<TDefIconUtils> icons = New<TDefIconUtils>();
  // Three ids but two reads: the first lookup tries both places, and its failure is remembered for
  // the later calls, NeedIcons included.
  for (const char16_t* id : {u"dlg_error", u"folder", u"file"}) EXPECT_FALSE(icons->GetIcon(id, 32, 32));
  EXPECT_FALSE(icons->NeedIcons());
  ASSERT_EQ(Requested.size(), 2u);
  EXPECT_EQ(Requested[1], test::U(dir.Path() + "/Common/Resources/icons.qxres"));

  // Without a build-tree root only the program's folder is searched, never the current folder.
  Requested.clear();
  ALTPRODUCTBASE.clear();
  // A new service is needed because the earlier one remembers its failed search and would not ask
  // for a name again.
  TRef<TDefIconUtils> plain = New<TDefIconUtils>();
  EXPECT_FALSE(plain->GetIcon(u"file", 32, 32));
  EXPECT_EQ(Requested.size(), 1u);
}

TEST(IconContainerFile, HoldsTheSixIdsAtSeveralSizes) {
  // The container the build draws, where the programs find it.
  const std::u16string path = RestorePath(DEFICONSPATH);
  // This test runs outside the IconContainer fixture, whose TearDown restores the former reader,
  // so the file on disk is what gets opened.
  TRef<TResSource> source = OpenRes(path);
  ASSERT_TRUE(source) << "icons.qxres was not generated";
  for (const char16_t* id :
       {u"dlg_error", u"dlg_warning", u"dlg_question", u"dlg_information", u"file", u"folder"}) {
    TRef<TResIconGroup> group = New<TResIconGroup>(source.Get(), false);
    ASSERT_TRUE(group->OpenGroup(id));
    EXPECT_GE(group->Count(), 3);
    for (int32_t want : {16, 32, 64}) {
      TRef<TImage> image = GetNearestImage(group.Get(), want, want);
      ASSERT_TRUE(image);
      EXPECT_EQ(image->Params.Size, (TSize{want, want}));
      // Drawn pictures: a transparent corner and an opaque middle.
      EXPECT_EQ(test::PixelAt(image->GetOriginalBitmap(), 0, 0).A, 0);
      // The opaque probe lies below the centre: for 32 it is pixel 16, 21.
      EXPECT_EQ(test::PixelAt(image->GetOriginalBitmap(), want / 2, want * 2 / 3).A, 255);
    }
  }
  // The service reads the same file.
  SetIconUtils(nullptr);
  EXPECT_TRUE(GetIconImage(u"dlg_information", 0, 0).Image);
}

}  // namespace
}  // namespace orv
