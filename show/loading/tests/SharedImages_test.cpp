#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/qxGuards.h"
#include "foundation/veVuvaZedada.h"
#include "foundation/zuVed.h"
#include "imaging/SysImage.h"
#include "imaging/qxDisplayScale.h"
#include "imaging/qxPixelFormat.h"
#include "imaging/tests/JpegTestUtils.h"
#include "show/loading/qxZylFileAccessor2.h"
#include "show/loading/qxZylLoader2.h"
#include "show/loading/qxZylUnpack.h"
#include "storage/qxVirtFileResSys.h"
#include "testsupport/AllocationProbe.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"
#include "testsupport/ZylTestShows.h"
#include "text/ft/ftFontLibrary.h"
#include "text/qxTextProducer2.h"
#include "text/qxTextVectorizer.h"

namespace orv {
namespace {

using test::Wide;

std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

std::filesystem::path SuiteFile(const std::string& name) {
  return std::filesystem::path(ORV_SHARED_TESTDATA_DIR) / "pngsuite" / name;
}

bool HaveSuite() {
  return std::filesystem::is_directory(SuiteFile("").parent_path());
}

#define SKIP_WITHOUT_SUITE()                                                       \
  if (!HaveSuite())                                                                \
  GTEST_SKIP() << "PngSuite not found at " << SuiteFile("").parent_path().string() \
               << " (the shared test data beside the source tree)"

std::string SmallJpeg() {
  const TBytes bytes = test::EncodeJpeg(6, 4, 3, [](int32_t x, int32_t y, uint8_t* px) {
    px[0] = uint8_t(40 * x);
    px[1] = uint8_t(60 * y);
    px[2] = 128;
  });
  return std::string(bytes.begin(), bytes.end());
}

// A picture of another size than SmallJpeg's.
std::string SmallerJpeg() {
  const TBytes bytes = test::EncodeJpeg(3, 2, 3, [](int32_t, int32_t, uint8_t* px) {
    px[0] = 200;
    px[1] = 20;
    px[2] = 20;
  });
  return std::string(bytes.begin(), bytes.end());
}

// Files held in memory under exact (case-sensitive) names; counts every opening. A name may be
// gated: its opening then waits until the test opens the gate.
class TMemorySource : public TFileSource {
 public:
  TRef<TStream> GetStreamInt(const std::u16string& name) override {
    std::unique_lock lock(FMutex);
    ++FOpened[name];
    if (name == GatedName) {
      FGateReached = true;
      FChanged.notify_all();
      FChanged.wait(lock, [this] { return FGateOpen; });
    }
    auto it = Files.find(name);
    if (it == Files.end()) return nullptr;
    return New<TStringStream>(it->second);
  }
  void WaitForGate() {
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [this] { return FGateReached; });
  }
  void OpenGate() {
    std::lock_guard lock(FMutex);
    FGateOpen = true;
    FChanged.notify_all();
  }
  int32_t OpenedCount(const std::u16string& name) {
    std::lock_guard lock(FMutex);
    return FOpened[name];
  }

  std::map<std::u16string, std::string> Files;
  std::u16string GatedName;

 private:
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::map<std::u16string, int32_t> FOpened;
  bool FGateReached = false;
  bool FGateOpen = false;
};

TRef<TFileAccessor> AccessorOn(TRef<TMemorySource> source) {
  return New<TFileAccessor>(source.Get());
}

// The error image as it must look: the two lines rendered in the default font, light grey on dark
// grey, at half the display scale.
TRef<TImage> ExpectedErrorImage(const std::u16string& line1, const std::u16string& line2) {
  TRef<TStringList> lines = New<TStringList>();
  lines->Add(line1);
  lines->Add(line2);
  TRef<TTextProducer> producer = New<TTextProducer>();
  producer->SetText(AllocVectorText(DEFFONTPARAMS, lines.Get()), true);
  return producer->GetBitmap(TFColorA{230, 230, 230, 255}, TFColorA{100, 100, 100, 255},
                             GetFirstWindowScaleY() * 0.5);
}

// Level 0 as blue, green, red, alpha, row after row.
std::vector<TFColorA> PixelsOf(TImage* image) {
  auto* bmp = static_cast<TSysBitmap*>(image->Store->GetBitmap(0, PF_BGRA8, TSysBitmap::StaticClass()));
  std::vector<TFColorA> all;
  for (int32_t y = 0; y < bmp->Height; ++y) {
    const auto* row = reinterpret_cast<const TFColorA*>(bmp->ScanLines[size_t(y)]);
    all.insert(all.end(), row, row + bmp->Width);
  }
  return all;
}

bool SamePicture(TImage* a, TImage* b) {
  return a->Params.Size.cx == b->Params.Size.cx && a->Params.Size.cy == b->Params.Size.cy &&
         PixelsOf(a) == PixelsOf(b);
}

class SharedImages : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool fonts = FtUseFontConfigFile(ORV_TEST_FONTS_CONF);
    ASSERT_TRUE(fonts);
    FBaseline = LiveImageHandleCount();
  }
  void TearDown() override { EXPECT_EQ(LiveImageHandleCount(), FBaseline); }
  int32_t FBaseline = 0;
};

TEST_F(SharedImages, OneDecodePerNameAndSourceWhateverTheCase) {
  TRef<TMemorySource> source = New<TMemorySource>();
  source->Files[u"a.jpg"] = SmallJpeg();
  TRef<TFileAccessor> files = AccessorOn(source);
  TRef<TImage> lower = files->GetImage(u"a.jpg");
  TRef<TImage> upper = files->GetImage(u"A.JPG");
  ASSERT_TRUE(lower);
  ASSERT_TRUE(upper);
  EXPECT_NE(lower.Get(), upper.Get());
  EXPECT_EQ(lower->Store.Get(), upper->Store.Get());
  EXPECT_EQ(source->OpenedCount(u"a.jpg"), 1);
  EXPECT_EQ(source->OpenedCount(u"A.JPG"), 0);
  EXPECT_EQ(lower->Params.Size.cx, 6);
  EXPECT_EQ(lower->Params.Size.cy, 4);
  EXPECT_FALSE(IsAccessorErrorImage(lower.Get()));
  EXPECT_TRUE(lower->Store->OnProgress);
  EXPECT_TRUE(lower->Store->OnProgress(0.5f));  // the progress callback always goes on

  // Duplicates of the image and of the accessor share the same decoded store.
  TRef<TImage> copy = lower->Duplicate();
  ASSERT_TRUE(dynamic_cast<TAccessorImage*>(copy.Get()));
  EXPECT_EQ(copy->Store.Get(), lower->Store.Get());
  TRef<TImage> viaDuplicate = files->Duplicate()->GetImage(u"a.jpg");
  EXPECT_EQ(viaDuplicate->Store.Get(), lower->Store.Get());
  EXPECT_EQ(ImageHandleShares(source.Get(), u"a.JPG"), 4);

  // A second show (another source) decodes the same name on its own.
  TRef<TMemorySource> other = New<TMemorySource>();
  other->Files[u"a.jpg"] = source->Files[u"a.jpg"];
  TRef<TImage> elsewhere = AccessorOn(other)->GetImage(u"a.jpg");
  ASSERT_TRUE(elsewhere);
  EXPECT_NE(elsewhere->Store.Get(), lower->Store.Get());
  EXPECT_EQ(other->OpenedCount(u"a.jpg"), 1);
  EXPECT_TRUE(SamePicture(elsewhere.Get(), lower.Get()));

  // While one image of the name lives nothing is read again; after the last one goes, it is.
  lower = nullptr;
  upper = nullptr;
  copy = nullptr;
  TRef<TImage> again = files->GetImage(u"a.jpg");
  EXPECT_EQ(again->Store.Get(), viaDuplicate->Store.Get());
  EXPECT_EQ(source->OpenedCount(u"a.jpg"), 1);
  again = nullptr;
  viaDuplicate = nullptr;
  EXPECT_EQ(ImageHandleShares(source.Get(), u"a.jpg"), 0);
  TRef<TImage> fresh = files->GetImage(u"A.jpg");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(source->OpenedCount(u"A.jpg"), 1);  // decoded anew, under the name now asked for
  EXPECT_EQ(source->OpenedCount(u"a.jpg"), 1);
}

TEST_F(SharedImages, LoadCallbackImageWinsOverTheFile) {
  TRef<TMemorySource> source = New<TMemorySource>();
  source->Files[u"pic.jpg"] = SmallJpeg();
  TRef<TImage> supplied =
      AllocImageWrapper(TRef<TBitmap>(AllocDirectSysBitmap(3, 2, PF_BGRA8).Get()), u"supplied");
  struct TSupplier {
    TRef<TImage> Image;
    TRef<TImage> Answer(TFileSource*, const std::u16string& name) {
      return name == u"pic.jpg" ? Image : nullptr;
    }
  } supplier{supplied};
  TRef<TCallbackHandle> handle =
      source->RegisterLoadCallback(TLoadCallback::Of<&TSupplier::Answer>(&supplier));
  TRef<TImage> image = AccessorOn(source)->GetImage(u"pic.jpg");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->Store.Get(), supplied->Store.Get());
  EXPECT_EQ(image->Params.Size.cx, 3);
  EXPECT_FALSE(IsAccessorErrorImage(image.Get()));
  EXPECT_FALSE(IsAccessorErrorImage(supplied.Get()));
  EXPECT_EQ(source->OpenedCount(u"pic.jpg"), 0);
}

TEST_F(SharedImages, TwoThreadsAskingForOneImageDecodeItOnce) {
  TRef<TMemorySource> source = New<TMemorySource>();
  source->Files[u"slow.jpg"] = SmallJpeg();
  source->GatedName = u"slow.jpg";
  TRef<TFileAccessor> files = AccessorOn(source);
  TRef<TImage> first;
  TRef<TImage> second;
  std::thread decoder([&] { first = files->GetImage(u"slow.jpg"); });
  source->WaitForGate();  // the first thread holds the handle and reads the file
  std::thread waiter([&] { second = files->GetImage(u"SLOW.JPG"); });
  // The second thread has joined the handle (its reference shows) and waits for the decoding.
  // The wait is bounded by steps, not time, so a fault that keeps the second thread out fails
  // instead of hanging.
  int64_t steps = 0;
  while (ImageHandleShares(source.Get(), u"slow.jpg") < 2 && ++steps < 100000000) std::this_thread::yield();
  EXPECT_EQ(ImageHandleShares(source.Get(), u"slow.jpg"), 2);
  source->OpenGate();
  decoder.join();
  waiter.join();
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_EQ(first->Store.Get(), second->Store.Get());
  EXPECT_EQ(source->OpenedCount(u"slow.jpg") + source->OpenedCount(u"SLOW.JPG"), 1);
}

// A picture made by a load callback from another picture of the show (as shadows are made from their
// source): while the callback waits for that picture, another thread decoding it asks the callbacks
// too, and both must get through.
TEST_F(SharedImages, ACallbackMayAskForAPictureAnotherThreadIsDecoding) {
  TRef<TMemorySource> source = New<TMemorySource>();
  TRef<TFileAccessor> files = AccessorOn(source);
  struct TMaker {
    TFileAccessor* Files = nullptr;
    std::mutex Lock;
    std::condition_variable Changed;
    bool InOuter = false, InInner = false, Go = false;
    TRef<TImage> Answer(TFileSource*, const std::u16string& name) {
      std::unique_lock guard(Lock);
      if (name == u"inner") {
        InInner = true;
        Changed.notify_all();
        return AllocImageWrapper(TRef<TBitmap>(AllocDirectSysBitmap(2, 2, PF_BGRA8).Get()), u"inner");
      }
      if (name != u"outer") return nullptr;
      InOuter = true;
      Changed.notify_all();
      Changed.wait_for(guard, std::chrono::seconds(20), [this] { return Go; });
      guard.unlock();
      TRef<TImage> inner = Files->GetImage(u"inner");
      return inner ? AllocImageWrapper(TRef<TBitmap>(AllocDirectSysBitmap(3, 3, PF_BGRA8).Get()), u"outer")
                   : nullptr;
    }
    bool WaitFor(bool& flag) {
      std::unique_lock guard(Lock);
      return Changed.wait_for(guard, std::chrono::seconds(20), [&] { return flag; });
    }
    void Release() {
      std::lock_guard guard(Lock);
      Go = true;
      Changed.notify_all();
    }
  } maker;
  maker.Files = files.Get();
  TRef<TCallbackHandle> handle = source->RegisterLoadCallback(TLoadCallback::Of<&TMaker::Answer>(&maker));
  TRef<TImage> outer, inner;
  std::thread outerThread([&] { outer = files->GetImage(u"outer"); });
  ASSERT_TRUE(maker.WaitFor(maker.InOuter));
  // The second thread holds the inner picture's handle and asks the callbacks while the first one is
  // inside its callback.
  std::thread innerThread([&] { inner = files->GetImage(u"inner"); });
  const bool reached = maker.WaitFor(maker.InInner);
  maker.Release();
  if (!reached) {
    // The threads are stuck on each other: leave them rather than hang the test program.
    outerThread.detach();
    innerThread.detach();
    FAIL() << "the callback of one picture kept another thread from decoding";
  }
  innerThread.join();
  outerThread.join();
  ASSERT_TRUE(inner);
  ASSERT_TRUE(outer);
  EXPECT_EQ(outer->Params.Size.cx, 3);
  EXPECT_FALSE(IsAccessorErrorImage(outer.Get()));
}

TEST_F(SharedImages, DecodablePicturesOfThePngSuite) {
  SKIP_WITHOUT_SUITE();
  TRef<TMemorySource> source = New<TMemorySource>();
  TRef<TFileAccessor> files = AccessorOn(source);
  for (const char* name : {"basn2c08.png", "basn6a08.png", "basn0g01.png", "basi3p02.png", "s09n3p02.png"}) {
    source->Files[Wide(name)] = FileBytes(SuiteFile(name));
    ASSERT_FALSE(source->Files[Wide(name)].empty()) << name;
    TRef<TImage> image = files->GetImage(Wide(name));
    ASSERT_TRUE(image) << name;
    const int32_t side = std::string(name).starts_with("s09") ? 9 : 32;
    EXPECT_EQ(image->Params.Size.cx, side) << name;
    EXPECT_EQ(image->Params.Size.cy, side) << name;
    EXPECT_TRUE(image->GetOriginalBitmap()) << name;
  }
}

struct TErrorCase {
  std::string Name;     // the name asked for
  std::string Content;  // empty: no such file
  std::u16string Line1;
  std::u16string Line2;
};

// Each case must come back as the grey picture with its two lines.
void ExpectErrorImages(const std::vector<TErrorCase>& cases) {
  TRef<TMemorySource> source = New<TMemorySource>();
  for (const TErrorCase& c : cases)
    if (!c.Content.empty()) source->Files[Wide(c.Name)] = c.Content;
  TRef<TFileAccessor> files = AccessorOn(source);
  for (const TErrorCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRef<TImage> image = files->GetImage(Wide(c.Name));
    ASSERT_TRUE(image);
    // The stand-in says what it is, so that no one takes it for the picture (a shadow's shape, say).
    EXPECT_TRUE(IsAccessorErrorImage(image.Get()));
    EXPECT_TRUE(IsAccessorErrorImage(files->GetImage(Wide(c.Name)).Get()));
    TRef<TImage> expected = ExpectedErrorImage(c.Line1, c.Line2);
    ASSERT_TRUE(expected);
    EXPECT_TRUE(SamePicture(image.Get(), expected.Get()));
    const std::vector<TFColorA> pixels = PixelsOf(image.Get());
    const TFColorA back{100, 100, 100, 255};
    const TFColorA ink{230, 230, 230, 255};
    EXPECT_EQ(std::memcmp(&pixels.front(), &back, 4), 0);
    EXPECT_TRUE(std::any_of(pixels.begin(), pixels.end(),
                            [&](const TFColorA& p) { return std::memcmp(&p, &ink, 4) == 0; }));
  }
}

// A picture the show's source holds is decoded from it, whatever file of that name lies beside the
// show; a picture it lacks is read from beside the show when a regular file is there, and a pipe of
// that name gives the error picture unopened, with the reason.
TEST_F(SharedImages, APictureTheSourceHoldsComesFromItAndOnlyOthersFromBesideTheShow) {
  test::TTempDir dir;
  const std::string beside = SmallerJpeg();
  test::WriteFileBytes(dir.File("held.jpg"), beside);
  test::WriteFileBytes(dir.File("lacking.jpg"), beside);
  ASSERT_EQ(mkfifo(dir.File("piped.jpg").c_str(), 0600), 0);
  TRef<TMemorySource> source = New<TMemorySource>();
  source->Files[u"pics/held.jpg"] = SmallJpeg();
  TRef<TFileAccessor> files = AccessorOn(source);
  files->BaseFolder = Wide(dir.Path() + "/");
  SetLog(New<TStdLog>().Detach());
  const auto quiet = MakeScopeGuard([] { ResetLog(); });
  test::TStdOutCapture capture;
  TRef<TImage> held = files->GetImage(u"pics/held.jpg");
  TRef<TImage> lacking = files->GetImage(u"pics/lacking.jpg");
  TRef<TImage> piped = files->GetImage(u"pics/piped.jpg");
  ASSERT_TRUE(held && lacking && piped);
  EXPECT_FALSE(IsAccessorErrorImage(held.Get()));
  EXPECT_EQ(held->Params.Size.cx, 6) << "the show's own picture";
  EXPECT_FALSE(IsAccessorErrorImage(lacking.Get()));
  EXPECT_EQ(lacking->Params.Size.cx, 3) << "the picture beside the show";
  EXPECT_TRUE(IsAccessorErrorImage(piped.Get()));
  EXPECT_EQ(capture.Lines(), std::vector<std::string>{"Picture refused: pics/piped.jpg: not a regular file"});
}

// A picture that is there but cannot be opened is no missing file: the refusal gives the system's
// reason. A file of the system's that nobody may read, root included; and one that cannot be opened
// because every descriptor of the process is taken (a limit on open files, a show of many clips). The
// descriptors are taken only around that one request, once requests that run the same code have run
// (the sanitizer's checks of the objects it meets need a descriptor the first time they meet a kind).
TEST_F(SharedImages, APictureThatCannotBeOpenedIsRefusedWithTheSystemsReason) {
  test::TTempDir dir;
  test::WriteFileBytes(dir.File("dawn.jpg"), SmallJpeg());
  test::WriteFileBytes(dir.File("dusk.jpg"), SmallJpeg());
  TRef<TFileAccessor> files = New<TFileAccessor>(New<TRealFileSource>().Get());
  SetLog(New<TStdLog>().Detach());
  const auto quiet = MakeScopeGuard([] { ResetLog(); });
  ASSERT_TRUE(files->GetImage(Wide(dir.File("dusk.jpg"))));
  ASSERT_TRUE(files->GetImage(Wide(dir.File("missing.jpg"))));
  EXPECT_THROW(New<TFileStream>(Wide(dir.Path()), am_Read, dm_DenyNone, om_OpenExisting), EFileOpenError);
  test::TStdOutCapture capture;
  std::vector<std::string> lines;
  // Root reads a file of mode 0; this one takes only writing, which nobody may read.
  const std::string writeOnly = "/proc/sys/vm/compact_memory";
  errno = 0;
  if (access(writeOnly.c_str(), F_OK) == 0 && access(writeOnly.c_str(), R_OK) != 0 && errno == EACCES) {
    TRef<TImage> unreadable = files->GetImage(Wide(writeOnly));
    ASSERT_TRUE(unreadable);
    EXPECT_TRUE(IsAccessorErrorImage(unreadable.Get()));
    lines.push_back("Picture refused: " + writeOnly + ": cannot be opened (Permission denied)");
  }
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  std::vector<int> taken;
  TRef<TImage> image;
  {
    // A low limit, so that taking every descriptor is quick; given back before anything is asserted.
    rlimit low = saved;
    low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 256);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const auto giveBack = MakeScopeGuard([&] {
      for (const int fd : taken) close(fd);
      setrlimit(RLIMIT_NOFILE, &saved);
    });
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
    ASSERT_EQ(errno, EMFILE);
    image = files->GetImage(Wide(dir.File("dawn.jpg")));
  }
  ASSERT_TRUE(image);
  EXPECT_TRUE(IsAccessorErrorImage(image.Get()));
  lines.push_back("Picture refused: " + dir.File("dawn.jpg") + ": cannot be opened (Too many open files)");
  EXPECT_EQ(capture.Lines(), lines);
}

TEST_F(SharedImages, MissingAndBrokenFilesGiveGreyImagesNamingThem) {
  ExpectErrorImages({
      {"pic.jpg", "", u" Image not found ", u" pic.jpg "},
      {"photos/trip/", "", u" Image not found ", u" trip "},
      {"folder/broken.jpg", "these bytes are no picture", u" Image load error: ", u" broken.jpg "},
      {"noise.png", std::string("\x89PNG\r\n\x1a\n", 8) + "garbage", u" Image load error: ", u" noise.png "},
  });
}

TEST_F(SharedImages, BrokenFilesOfThePngSuiteGiveGreyImages) {
  SKIP_WITHOUT_SUITE();
  std::vector<TErrorCase> cases;
  for (const auto& entry : std::filesystem::directory_iterator(SuiteFile("").parent_path())) {
    const std::string file = entry.path().filename().string();
    // The PNG reader does not check CRCs, so the two files whose only fault is one decode.
    if (file == "xcsn0g01.png" || file == "xhdn0g08.png") continue;
    if (file.starts_with("x") && file.ends_with(".png"))
      cases.push_back({file, FileBytes(entry.path()), u" Image load error: ", u" " + Wide(file) + u" "});
  }
  ASSERT_GT(cases.size(), 6u);
  ExpectErrorImages(cases);
}

// A deflated item that inflates far past the item bound: reading it stops at the bound with an error
// naming the item, takes little more memory than the bound, and its picture is the error picture;
// the other items of the show still open.
TEST_F(SharedImages, AnItemInflatingPastItsBoundGivesTheErrorPicture) {
  constexpr int64_t kBound = int64_t(4) << 20;
  const std::string jpeg = SmallJpeg();
  const std::vector<test::TPackItem> items = {
      {"Project.zyl", test::Deflated("[Main]\r\nZylVersion=12\r\n"), 1},
      {"photo.jpg", test::Deflated(std::string(size_t(64) << 20, '\0')), 1},
      {"beach.jpg", test::Deflated(jpeg), 1},
  };
  test::TTempDir dir;
  const std::string path = dir.Path() + "/bomb.orvandel";
  test::WriteFileBytes(path, test::BuildPackedShow(items, {}));
  const int64_t savedBound = ZylUnpackSettings.MaxItemSize;
  ZylUnpackSettings.MaxItemSize = kBound;
  TRef<TZylUnpack> reader = New<TZylUnpack>(Wide(path));
  ZylUnpackSettings.MaxItemSize = savedBound;
  ASSERT_TRUE(reader->GetOpend());
  TRef<TPackedFileSource> source = New<TPackedFileSource>(reader.Get(), false);

  {
    test::TAllocationProbe probe;
    try {
      source->GetStream(u"photo.jpg");
      ADD_FAILURE() << "the item was handed out";
    } catch (const EZylUnpackError& e) {
      EXPECT_NE(std::string(e.what()).find("size limit: photo.jpg"), std::string::npos) << e.what();
    }
    EXPECT_LT(probe.PeakBytes(), kBound + (int64_t(1) << 20));
  }

  TRef<TFileAccessor> files = New<TFileAccessor>(source.Get());
  TRef<TImage> bomb = files->GetImage(u"photo.jpg");
  ASSERT_TRUE(bomb);
  EXPECT_TRUE(SamePicture(bomb.Get(), ExpectedErrorImage(u" Image load error: ", u" photo.jpg ").Get()));

  TRef<TImage> beach = files->GetImage(u"beach.jpg");
  ASSERT_TRUE(beach);
  EXPECT_EQ(beach->Params.Size.cx, 6);
  EXPECT_EQ(beach->Params.Size.cy, 4);
  EXPECT_EQ(test::ReadAll(files->GetStream(u"Project.zyl").Get()), "[Main]\r\nZylVersion=12\r\n");
}

TEST(PackedItems, TheDefaultBoundCanBeHeldInMemory) {
  // A bound above what an item's memory can hold would never fire: the read would fail on the
  // memory instead, with an error that names no item.
  EXPECT_LE(TZylUnpackSettings{}.MaxItemSize, TMemoryStream::MaxSize);
  EXPECT_GE(TZylUnpackSettings{}.MaxItemSize, int64_t(256) << 20);
}

TEST_F(SharedImages, ErrorImageTextsAndScale) {
  TRef<TImage> video = CreateErrorBitmap(u"clips/movie.mp4", false, true);
  TRef<TImage> broken = CreateErrorBitmap(u"clips/movie.mp4", true, true);
  ASSERT_TRUE(video);
  ASSERT_TRUE(broken);
  EXPECT_TRUE(SamePicture(video.Get(), ExpectedErrorImage(u" Video not found ", u" movie.mp4 ").Get()));
  EXPECT_TRUE(SamePicture(broken.Get(), ExpectedErrorImage(u" Video load error: ", u" movie.mp4 ").Get()));

  // On a display with twice the pixels the picture is drawn at twice the size.
  TRef<TImage> normal = CreateErrorBitmap(u"a.jpg", false, false);
  const TFirstWindowScaleFunc saved = FirstWindowScaleHook;
  FirstWindowScaleHook = [] { return 2.0; };
  TRef<TImage> retina = CreateErrorBitmap(u"a.jpg", false, false);
  FirstWindowScaleHook = saved;
  ASSERT_TRUE(retina);
  EXPECT_NEAR(retina->Params.Size.cx, 2 * normal->Params.Size.cx, 2);
  EXPECT_NEAR(retina->Params.Size.cy, 2 * normal->Params.Size.cy, 2);
}

TEST_F(SharedImages, WithoutTextRenderingTheStandInIsPlainGrey) {
  TRef<TMemorySource> source = New<TMemorySource>();
  TRef<TFileAccessor> files = AccessorOn(source);
  const TAllocVectorizerFunc saved = ALLOCVECTORIZER;
  ALLOCVECTORIZER = nullptr;
  TRef<TImage> plain = files->GetImage(u"pic.jpg");
  ALLOCVECTORIZER = saved;
  ASSERT_TRUE(plain);
  // No font: the picture still stands in, a small grey box without text.
  for (const TFColorA& p : PixelsOf(plain.Get())) ASSERT_EQ(p, (TFColorA{100, 100, 100, 255}));
}

// A loader for ".boom" files that always raises, as one does whose file is cut short under it.
int32_t BoomCalls = 0;
TRef<TBitmapStore> LoadBoom(const TRef<TStream>&, const std::u16string&, bool, const TLoadFilter&) {
  ++BoomCalls;
  throw EStreamError("boom");
}

TEST_F(SharedImages, ALoaderThatRaisesGivesTheLoadErrorPictureAndALaterRequestTriesAgain) {
  static const bool registered = [] {
    RegisterImageLoader(&LoadBoom, {u".boom"});
    return true;
  }();
  ASSERT_TRUE(registered);
  TRef<TMemorySource> source = New<TMemorySource>();
  source->Files[u"x.boom"] = "anything";
  TRef<TFileAccessor> files = AccessorOn(source);
  BoomCalls = 0;
  SetLog(New<TStdLog>().Detach());
  const auto quiet = MakeScopeGuard([] { ResetLog(); });
  test::TStdOutCapture capture;
  // The picture stands in for the file, as for bytes no loader reads, and nothing passes out: the
  // slide that shows it is still built.
  TRef<TImage> first;
  ASSERT_NO_THROW(first = files->GetImage(u"x.boom"));
  ASSERT_TRUE(first);
  EXPECT_TRUE(IsAccessorErrorImage(first.Get()));
  EXPECT_TRUE(SamePicture(first.Get(), ExpectedErrorImage(u" Image load error: ", u" x.boom ").Get()));
  EXPECT_EQ(capture.Lines(), std::vector<std::string>{"Picture refused: x.boom: cannot be read (boom)"});
  // While it stands in, the name shares it.
  TRef<TImage> second = files->GetImage(u"x.boom");
  ASSERT_TRUE(second);
  EXPECT_EQ(BoomCalls, 1);
  // Once nothing shows it, the next request reads the file again.
  first = nullptr;
  second = nullptr;
  EXPECT_EQ(ImageHandleShares(source.Get(), u"x.boom"), 0);
  TRef<TImage> again = files->GetImage(u"x.boom");
  ASSERT_TRUE(again);
  EXPECT_EQ(BoomCalls, 2);
  EXPECT_EQ(source->OpenedCount(u"x.boom"), 2);
}

TEST_F(SharedImages, ProjectShowsServeTheirPictures) {
  SKIP_WITHOUT_SUITE();
  test::TTempDir dir;
  std::filesystem::copy_file(SuiteFile("basn2c08.png"), dir.File("pic.png"));
  test::WriteFileBytes(dir.File("Project.zyl"), "[Main]\nZylVersion=1\n");
  TRef<TZylShowLocator> show = GetFileShow(Wide(dir.File("Project.zyl")));
  ASSERT_TRUE(show);
  TRef<TImage> found = show->Accessor()->GetImage(Wide(dir.File("pic.png")));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Params.Size.cx, 32);
  TRef<TImage> missing = show->Accessor()->GetImage(Wide(dir.File("gone.jpg")));
  ASSERT_TRUE(missing);
  EXPECT_TRUE(SamePicture(missing.Get(), ExpectedErrorImage(u" Image not found ", u" gone.jpg ").Get()));
  show = nullptr;
  ClearVirtFileSystem();
}

}  // namespace
}  // namespace orv
