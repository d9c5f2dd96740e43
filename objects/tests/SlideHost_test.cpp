/*
 * Checks how a slide host turns generated picture names into images and how it keeps its own
 * shared state. The picture tests ask either the accessor or the host's OnLoadImageCallback for a
 * name; the accessor answers a failed name with an error image, the callback with null, so the two
 * are checked differently. Small helpers read single pixels and measure ink, which lets the tests
 * compare decoded content. The pixel budget, the load callback and the glyph storage are
 * process-wide: the first two are saved and put back, the last is set to a known value before a
 * host is built.
 */
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "drawing/tests/DrawingTestSupport.h"
#include "imaging/PixelBudget.h"
#include "imaging/qxPixelFormat.h"
#include "imaging/tests/JpegTestUtils.h"
#include "imaging/wpLoadCallBack.h"
#include "objects/tests/ObjectsTestSupport.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestSupport.h"
#include "text/qxGlyphCache.h"
#include "text/qxTextVectorizer.h"

namespace orv {
namespace {

// One pixel of level 0 as it is stored (24-bit pixels with alpha 255).
TFColorA PixelAt(TBitmap* b, int32_t x, int32_t y) {
  // GetPixels24 and GetPixels32 fill arrays of different pixel types, so the bitmap's format picks
  // the call. The 24-bit branch supplies 255 as alpha, which lets callers compare both formats as
  // TFColorA.
  if (b->PixelFormat == PF_BGR8) {
    TFColor p[1];
    b->GetPixels24(p, 0, x, y, 1);
    return TFColorA{p[0].B, p[0].G, p[0].R, 255};
  }
  TFColorA p[1];
  b->GetPixels32(p, 0, x, y, 1);
  return p[0];
}

TFColorA PixelOf(TImage* image, int32_t x, int32_t y) {
  return PixelAt(image->GetOriginalBitmap(), x, y);
}

// Every pixel's alpha against the largest of its colour channels (or the source's alpha).
void ExpectMaskAlpha(TImage* mask, TImage* source, bool keepsAlpha) {
  // ASSERT leaves just this helper, not the calling test, so a null image is reported here and the
  // caller's next statement still runs.
  ASSERT_TRUE(mask && source);
  TBitmap* m = mask->GetOriginalBitmap();
  ASSERT_EQ(m->PixelFormat, PF_BGRA8);
  // The source is asked for as 32-bit pixels because its own alpha is needed when keepsAlpha is
  // set; PixelAt on a 24-bit bitmap would report 255 everywhere.
  TBitmap* s = source->Store->GetBitmap(0, PF_BGRA8, nullptr);
  ASSERT_EQ(m->Width, s->Width);
  ASSERT_EQ(m->Height, s->Height);
  for (int32_t y = 0; y < m->Height; ++y)
    for (int32_t x = 0; x < m->Width; ++x) {
      const TFColorA p = PixelOf(mask, x, y);
      const TFColorA src = PixelAt(s, x, y);
      // A source pixel with channels 200, 60 and 40 must give mask alpha 200, unless the source
      // brings its own alpha, which then goes over unchanged.
      const uint8_t want = keepsAlpha ? src.A : std::max({src.B, src.G, src.R});
      ASSERT_EQ(p.A, want) << x << "," << y << " src " << int(src.B) << " " << int(src.G) << " " << int(src.R)
                           << " " << int(src.A) << " mask " << int(p.B) << " " << int(p.G) << " " << int(p.R);
    }
}

// A colour gradient written as the JPEG file Name in Dir; its path.
std::string WriteGradientJpeg(test::TTempDir& dir, const std::string& name) {
  // With x up to 23 and y up to 15 the products stay at 230 and 180, so no channel wraps. The
  // brightest channel changes over the picture: the third (40) at 0,0, the first (230) at 23,0 and
  // the second (180) at 0,15. JPEG is lossy, so tests compare with the decoded source and not with
  // these formulas.
  const TBytes jpeg = test::EncodeJpeg(24, 16, 3, [](int32_t x, int32_t y, uint8_t* p) {
    p[0] = uint8_t(x * 10);
    p[1] = uint8_t(y * 12);
    p[2] = uint8_t(40);
  });
  const std::string path = dir.File(name);
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before its path is handed out.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
  return path;
}

TEST(PictureNames, MasksTakeTheirAlphaFromTheBrightestChannel) {
  test::TTempDir dir;
  test::TTestHost h;
  const std::string path = WriteGradientJpeg(dir, "m.jpg");
  TRef<TImage> mask = h.Accessor->GetImage(u"Mask: " + test::U(path));
  ASSERT_TRUE(mask);
  // The mask carries the whole generated name, prefix included, which keeps it apart from the
  // plain source image requested next.
  EXPECT_EQ(mask->Params.FileName, u"Mask: " + test::U(path));
  TRef<TImage> source = h.Accessor->GetImage(test::U(path));
  ExpectMaskAlpha(mask.Get(), source.Get(), false);
  // Another letter case is no generated name: the file is looked for and not found.
  TRef<TImage> lower = h.Accessor->GetImage(u"mask: x.jpg");
  // The accessor hands back its error image for a file it can't find, so a null check would not
  // notice the failure. The host's resolver returns null for the same name.
  EXPECT_TRUE(IsAccessorErrorImage(lower.Get()));
  EXPECT_FALSE(h.Host->OnLoadImageCallback(nullptr, u"mask: x.jpg"));
}

// A picture with its own alpha keeps it; an RGB one gets the brightest channel.
TEST(PictureNames, MasksOfPngSuitePicturesWithAndWithoutAlpha) {
  const std::string suite = std::string(ORV_SHARED_TESTDATA_DIR) + "/pngsuite/";
  // The suite is shared data that may be absent; the test is then skipped and not failed.
  if (!std::filesystem::is_directory(suite))
    GTEST_SKIP() << "PngSuite not found at " << suite << " (the shared test data beside the source tree)";
  test::TTestHost h;
  TRef<TImage> rgba = h.Accessor->GetImage(u"Mask: " + test::U(suite + "basn6a08.png"));
  // The source's temporary reference lives until the end of the full statement, so the raw pointer
  // stays valid while the helper runs.
  ExpectMaskAlpha(rgba.Get(), h.Accessor->GetImage(test::U(suite + "basn6a08.png")).Get(), true);
  TRef<TImage> rgb = h.Accessor->GetImage(u"Mask: " + test::U(suite + "basn2c08.png"));
  ExpectMaskAlpha(rgb.Get(), h.Accessor->GetImage(test::U(suite + "basn2c08.png")).Get(), false);
}

// A mask is made from its source picture while the accessor holds the mask's lock; a thread that
// decodes the source itself meanwhile holds the source's lock and asks the host's name resolver. The
// two must never wait for each other's locks. Every round decodes both anew, from both threads at once.
TEST(PictureNames, MaskAndItsSourceDecodedOnTwoThreadsAtOnce) {
  test::TTempDir dir;
  test::TTestHost h;
  const std::u16string name = test::U(WriteGradientJpeg(dir, "source.jpg"));
  for (int32_t round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    // The start gate holds both threads back until they exist, so that the two decodes overlap as
    // closely as possible. The other two gates report completion and can be waited for with a time
    // limit, which join can't.
    test::TGate start, maskDone, sourceDone;
    TRef<TImage> mask, source;
    std::thread a([&] {
      if (start.Wait()) mask = h.Accessor->GetImage(u"Mask: " + name);
      maskDone.Open();
    });
    std::thread b([&] {
      if (start.Wait()) source = h.Accessor->GetImage(name);
      sourceDone.Open();
    });
    start.Open();
    if (!maskDone.Wait(std::chrono::seconds(30)) || !sourceDone.Wait(std::chrono::seconds(30))) {
      // Both threads wait for each other's locks: joining them would hang the run.
      std::fprintf(stderr, "the mask and its source blocked each other\n");
      // Returning from the test would not work either: destroying a std::thread that is still
      // joinable calls std::terminate. Aborting after the message at least names the cause.
      std::abort();
    }
    // The threads write mask and source through captured references, so both are joined before the
    // images are read and before the round's locals go away.
    a.join();
    b.join();
    ExpectMaskAlpha(mask.Get(), source.Get(), false);
    EXPECT_FALSE(IsAccessorErrorImage(source.Get()));
  }
}

TEST(PictureNames, EffectResourcesAndTheEffectBuffer) {
  test::TTestHost h;
  EXPECT_FALSE(h.Host->OnLoadImageCallback(nullptr, u"EffectResource:3"));
  test::TTestHost withRes;
  // The visible size differs from the 10 x 10 resource below and from the 1920 x 1080 in the
  // buffer's name, so the expected 320 x 200 can come from the slide size callback alone.
  withRes.Visible = TSize{320, 200};
  withRes.EffResImage = AllocImageFromBitmap(AllocSysBitmap(10, 10, PF_BGRA8), u"res");
  TZylSlideHostCallbacks cb;
  // The callbacks hold a pointer to withRes, so it must outlive the host. It is declared first and
  // therefore destroyed last.
  cb.OnSlideSize = TSlideSizeCallBack::Of<&test::TTestHost::SlideSize>(&withRes);
  cb.OnGetProjSection = TGetProjSectionCallback::Of<&test::TTestHost::Section>(&withRes);
  cb.OnGetEffRes = TGetEffResCallBack::Of<&test::TTestHost::EffRes>(&withRes);
  TRef<TZylSlideHost> host = New<TZylSlideHost>(withRes.Accessor.Get(), false, u"", cb);
  // What follows the colon has to be a number: a letter and an empty rest both give null. With 7
  // the callback receives that number, as LastEffRes shows.
  EXPECT_FALSE(host->OnLoadImageCallback(nullptr, u"EffectResource:x"));
  EXPECT_FALSE(host->OnLoadImageCallback(nullptr, u"EffectResource:"));
  TRef<TImage> res = host->OnLoadImageCallback(nullptr, u"EffectResource:7");
  ASSERT_TRUE(res);
  EXPECT_EQ(withRes.LastEffRes, 7);
  EXPECT_EQ(res->Params.FileName, u"effect resource");
  // The resource went in as 32-bit, 10 x 10 and named "res"; the result is 24-bit, slide-sized and
  // has a fixed name, so it is a new picture and not the resource itself.
  EXPECT_EQ(res->GetOriginalBitmap()->PixelFormat, PF_BGR8);
  EXPECT_EQ(res->Params.Size, (TSize{320, 200}));
  TRef<TImage> buffer = host->OnLoadImageCallback(nullptr, u"SlideEffectBuffer:2, 1920, 1080");
  ASSERT_TRUE(buffer);
  EXPECT_EQ(buffer->Params.FileName, u"zaglushka for slide-effect buffer");
  EXPECT_EQ(buffer->Params.Size, (TSize{320, 200}));
  EXPECT_EQ(buffer->GetOriginalBitmap()->PixelFormat, PF_BGR8);
  EXPECT_FALSE(host->OnLoadImageCallback(nullptr, u"Unknown: x"));
}

// The picture as PNG beside the test output; answers its 32-bit copy.
TRef<TSysBitmap> SaveView(TImage* image, const std::string& name) {
  TBitmap* b = image->GetOriginalBitmap();
  TRef<TSysBitmap> view = AllocSysBitmap(b->Width, b->Height, PF_BGRA8);
  // Assign brings the 24-bit placeholder into the 32-bit bitmap, the form in which the view is
  // saved and later compared with the reference picture.
  view->Assign(b);
  test::SaveFrame(view.Get(), name);
  return view;
}

// The ink's extent: columns and rows of the inner area that differ from its fill.
TRect InkBounds(TImage* image) {
  // The rectangle starts inside out, so the first ink pixel sets all four sides. Without ink the
  // width comes out hugely negative and the lower-bound checks of the caller fail.
  TRect r{1 << 30, 1 << 30, -1, -1};
  TBitmap* b = image->GetOriginalBitmap();
  for (int32_t y = 0; y < b->Height; ++y)
    for (int32_t x = 0; x < b->Width; ++x) {
      const TFColorA p[1] = {PixelAt(b, x, y)};
      // Red 100 is the field's fill. The 15-pixel margin leaves out the light frame, which is 12
      // pixels wide, and a little of the field beside it.
      if (p[0].R == 100 || x < 15 || y < 15 || x >= b->Width - 15 || y >= b->Height - 15) continue;
      r.Left = std::min(r.Left, x);
      r.Top = std::min(r.Top, y);
      // Right and Bottom lie one past the last ink pixel, so their difference to Left and Top is
      // the size in pixels.
      r.Right = std::max(r.Right, x + 1);
      r.Bottom = std::max(r.Bottom, y + 1);
    }
  return r;
}

TEST(PictureNames, SizedTextPlaceholders) {
  test::TTestHost h;
  TRef<TImage> img =
      h.Host->OnLoadImageCallback(nullptr, u"TextWithSize:800:600:A rather long line of placeholder text");
  ASSERT_TRUE(img);
  EXPECT_EQ(img->Params.FileName, u"Sized Text Zaglushka");
  EXPECT_EQ(img->Params.Size, (TSize{800, 600}));
  EXPECT_EQ(img->GetOriginalBitmap()->PixelFormat, PF_BGR8);
  const TFColorA outer = PixelOf(img.Get(), 5, 5);
  EXPECT_EQ(outer.R, 170);
  EXPECT_EQ(outer.G, 170);
  const TFColorA inner = PixelOf(img.Get(), 12, 12);
  EXPECT_EQ(inner.R, 100);
  // Pixel 11,11 still belongs to the frame and 12,12 to the field, which pins the frame's width at
  // exactly 12.
  EXPECT_EQ(PixelOf(img.Get(), 11, 11).R, 170);
  SaveView(img.Get(), "long");
  // The long text fills 90 % of the width.
  const TRect wide = InkBounds(img.Get());
  // 90 % of 800 is 720, plus one pixel of tolerance. The ink may be narrower because letters have
  // side bearings.
  EXPECT_LE(wide.Right - wide.Left, 721);
  EXPECT_GE(wide.Right - wide.Left, 660);
  // One letter fills 20 % of the height.
  TRef<TImage> one = h.Host->OnLoadImageCallback(nullptr, u"TextWithSize:800:600:H");
  ASSERT_TRUE(one);
  // The whole placeholder: the light frame, the darker field and the letter in it.
  EXPECT_TRUE(test::MatchesReference(SaveView(one.Get(), "one").Get(), "placeholder_one_letter.png", {2, 0}));
  const TRect tall = InkBounds(one.Get());
  // 20 % of 600 is 120, again with one pixel of tolerance.
  EXPECT_LE(tall.Bottom - tall.Top, 121);
  EXPECT_GE(tall.Bottom - tall.Top, 60);  // the capital's ink within its 120-pixel line
  // Sizes outside the canvas limits make nothing.
  const int64_t budget = MaxImagePixels;
  // The lowered budget makes the area limit testable with small pictures: 2000 x 1000 exceeds it,
  // while 1000 x 1000 meets it exactly and is still allowed. 16385 x 10 stays well below it, so
  // that name is refused for its width.
  MaxImagePixels = 1000000;
  for (const char16_t* bad : {u"TextWithSize:0:600:x", u"TextWithSize:800:-1:x", u"TextWithSize:16385:10:x",
                              u"TextWithSize:2000:1000:x", u"TextWithSize:x"}) {
    SCOPED_TRACE(test::N(bad));
    EXPECT_FALSE(h.Host->OnLoadImageCallback(nullptr, bad));
  }
  EXPECT_TRUE(h.Host->OnLoadImageCallback(nullptr, u"TextWithSize:1000:1000:x"));
  // The checks since the budget was lowered are EXPECTs, which don't leave the test, so a failure
  // among them still reaches this line. An ASSERT there could leave the small budget to later
  // tests.
  MaxImagePixels = budget;
}

TEST(PictureNames, ButtonSkinPathsUseTheDelimiterOfTheButtonsFolder) {
  test::TTempDir dir;
  test::TTestHost h;
  std::filesystem::create_directories(dir.File("skins/aqua"));
  ASSERT_TRUE(test::WritePngFile(AllocSysBitmap(3, 2, PF_BGRA8).Get(), dir.File("skins/aqua/part.png")));
  TZylSlideHostCallbacks cb;
  cb.OnSlideSize = TSlideSizeCallBack::Of<&test::TTestHost::SlideSize>(&h);
  cb.OnGetProjSection = TGetProjSectionCallback::Of<&test::TTestHost::Section>(&h);
  TRef<TZylSlideHost> host = New<TZylSlideHost>(h.Accessor.Get(), false, test::U(dir.File("skins/")), cb);
  // The host got its folder with a forward slash at the end, while the part is named with a
  // backslash. Finding the 3 x 2 picture shows that the separator was adapted to the folder's.
  TRef<TImage> part = host->FGetBtnBmp(u"aqua\\part.png");
  ASSERT_TRUE(part);
  EXPECT_FALSE(IsAccessorErrorImage(part.Get()));
  EXPECT_EQ(part->Params.Size, (TSize{3, 2}));
}

// Show files from memory: "ExeGUID" holds what the test gives.
class TMemSource : public TFileSource {
 public:
  // Null stands for a file that does not exist, whereas empty Bytes give an existing stream of
  // length zero. Writing leaves the position at the end, hence the rewind before a reader gets the
  // stream.
  TRef<TStream> GetStreamInt(const std::u16string& name) override {
    if (name != u"ExeGUID" || !Present) return nullptr;
    TRef<TMemoryStream> s = New<TMemoryStream>();
    if (!Bytes.empty()) s->WriteBuffer(Bytes);
    s->SetPosition(0);
    return s;
  }
  bool Present = true;
  TBytes Bytes;
};

// Builds a 4-byte length followed by UTF-16 text, low byte first. The length is written as given
// and not taken from the text, so a test can make the two disagree.
TBytes GuidFile(int32_t length, std::u16string_view text) {
  TBytes b(4);
  std::memcpy(b.data(), &length, 4);
  for (char16_t c : text) {
    b.push_back(uint8_t(c & 0xFF));
    b.push_back(uint8_t(c >> 8));
  }
  return b;
}

TEST(SlideHost, ExeGUIDNamesTheGlyphStorage) {
  // The length counts characters, not bytes: 3 before "ABCDE" yields "ABC". A length of 6 needs 12
  // bytes where 10 follow, and 2147483647 would overflow a 32-bit int when doubled. Those, a
  // negative length and a missing file give an empty GUID.
  const struct {
    bool Present;
    int32_t Length;
    const char16_t* Text;
    const char16_t* Want;
  } cases[] = {{true, 5, u"ABCDE", u"ABCDE"},     {false, 0, u"", u""},     {true, -1, u"ABCDE", u""},
               {true, 2147483647, u"ABCDE", u""}, {true, 6, u"ABCDE", u""}, {true, 0, u"", u""},
               {true, 3, u"ABCDE", u"ABC"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Length);
    {
      // The storage outlives the single host, so a known value goes in first; an expected empty
      // GUID then proves that the constructor replaced it. The block ends the guard, leaving the
      // lock free while the host is built.
      TSysLockGuard guard(GLYPHSTORAGELOCK);
      GLYPHSTORAGE->SetGUID(u"before");
    }
    TRef<TMemSource> source = New<TMemSource>();
    source->Present = c.Present;
    source->Bytes = GuidFile(c.Length, c.Text);
    TRef<TFileAccessor> accessor = New<TFileAccessor>(source.Get());
    test::TTestHost h;
    TZylSlideHostCallbacks cb;
    cb.OnSlideSize = TSlideSizeCallBack::Of<&test::TTestHost::SlideSize>(&h);
    cb.OnGetProjSection = TGetProjSectionCallback::Of<&test::TTestHost::Section>(&h);
    TRef<TZylSlideHost> host = New<TZylSlideHost>(accessor.Get(), false, u"", cb);
    // Declared last in the loop body, this guard is released before the host and the accessor are
    // destroyed.
    TSysLockGuard guard(GLYPHSTORAGELOCK);
    EXPECT_EQ(GLYPHSTORAGE->GetGUID(), c.Want);
  }
}

TEST(SlideHost, VideoHostsAreSharedByExactName) {
  test::TTestHost h;
  TRef<TAbstractExtractorWrapper> w = New<TAbstractExtractorWrapper>();
  w->Name = u"Clip";
  h.Host->AddVideoHost(w.Get());
  EXPECT_FALSE(h.Host->FindVideoHost(u"clip"));
  TRef<TAbstractExtractorWrapper> found = h.Host->FindVideoHost(u"Clip");
  EXPECT_EQ(found.Get(), w.Get());
  // The two references are w and found: the host's list adds none, so being registered does not
  // keep a wrapper alive.
  EXPECT_EQ(w->RefCount(), 2);
  // Releasing one holder keeps it for the other; the last one's teardown takes it off the list.
  w.Reset();
  EXPECT_TRUE(h.Host->FindVideoHost(u"Clip"));
  found.Reset();
  EXPECT_TRUE(h.Host->VideoHosts.empty());
  EXPECT_FALSE(h.Host->FindVideoHost(u"Clip"));
}

TEST(SlideHost, CallbacksAndProgress) {
  test::TTestHost h;
  EXPECT_EQ(h.Host->GetSlideVisibleSize(), (TSize{1920, 1080}));
  EXPECT_EQ(h.Host->GetFactory(), nullptr);
  EXPECT_FLOAT_EQ(float(h.Host->ImageScaleCoeff), 1.3333f);
  // Starting with true shows that OnProgress writes the flag even when nothing asks for an abort.
  bool abort = true;
  h.Host->OnProgress(nullptr, abort);
  EXPECT_FALSE(abort);
  // LoadCallback is a process-wide atomic. It is put back before the result is checked, so the
  // abort callback can't reach other tests.
  const TPreloadCallBack saved = LoadCallback.load();
  LoadCallback = &TDefCallBack::AbortCallback;
  h.Host->OnProgress(nullptr, abort);
  LoadCallback = saved;
  EXPECT_TRUE(abort);
  test::TStdOutCapture out;
  TRef<TZylSlideHost> bare = New<TZylSlideHost>(h.Accessor.Get(), false, u"", TZylSlideHostCallbacks{});
  // Counted before the size is asked for, so the two lines come from constructing a host without
  // callbacks. Such a host remains usable and reports a size of 0 x 0.
  EXPECT_EQ(out.Lines().size(), 2u);
  EXPECT_EQ(bare->GetSlideVisibleSize(), (TSize{0, 0}));
}

}  // namespace
}  // namespace orv
