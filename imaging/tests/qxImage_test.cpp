/*
 * Exercises the image loader registry and the TImage wrapper around a bitmap store. Stub loaders
 * enter the registry through static unit registrations; a load picks entries by extension and
 * calls them in turn until one gives a store, while each stub writes its name to CallLog. The
 * tests compare that log with the expected route, so it must be cleared before a load whose route
 * is compared. The later tests cover counted freeing, shared stores, pixel formats and the
 * wrapping of bitmaps.
 */
#include "imaging/qxImage.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxUTF8.h"
#include "foundation/qxUnits.h"
#include "imaging/SysImage.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// Stub loaders standing where the decoders register, at the decoders' start ranks, so that the
// registry order comes from the start order. Each logs its call and answers by the stream's text:
// "TAKE:<name>" gives a store (which keeps the stream when it may), "RAISE:<name>" raises.
std::vector<std::string> CallLog;

// A store with a single 2 x 1 level of one known colour, enough to follow a picture from the
// loader to the pixel.
class TStubStore : public TSysBitmapStore {
 public:
  TStubStore(const std::u16string& fileName, TRef<TStream> source, const TLoadFilter& filter)
      : TSysBitmapStore(fileName, TSize{2, 1}, PF_BGRA8, filter), Source(std::move(source)) {}
  TMipLevelResult GetOriginal(int32_t level) override {
    // Level 0 is the only one there is; another level gets a null bitmap.
    if (level != 0) return TMipLevelResult{nullptr, false, level};
    // A new bitmap is made on each call, so when a test finds the same pointer twice, the base
    // class has kept the first one.
    TRef<TSysBitmap> bmp = AllocSysBitmap(2, 1, PF_BGRA8);
    bmp->FillRect(Rect(0, 0, 2, 1), TFColorA{10, 20, 30, 40});
    return TMipLevelResult{std::move(bmp), true, 0};
  }
  TRef<TStream> Source;
};

// The index is the argument N of StubLoader, and the order equals the registry order that the
// ranks produce. A new name in the middle shifts the numbers used in the Register functions below.
constexpr const char* StubNames[] = {"heic",  "gfx", "bmp",      "jpeg", "png",
                                     "audio", "gif", "giffirst", "atlas"};

// Each N makes a separate function with its own address, by which a test can find the stub's entry
// among the registered loaders.
template <int N>
TRef<TBitmapStore> StubLoader(const TRef<TStream>& src, const std::u16string& fileName, bool takeOwnership,
                              const TLoadFilter& filter) {
  const std::string name = StubNames[N];
  CallLog.push_back(src ? name : name + "(nil)");
  // A null stream is logged with "(nil)" first and then declined, before anything is read from it.
  if (!src) return nullptr;
  // The same stream goes on to the next loader, so the position is saved here and put back before
  // the stub answers or raises.
  const int64_t pos = src->GetPosition();
  std::string text(size_t(src->GetCount()), '\0');
  src->ReadFully(std::span<uint8_t>(reinterpret_cast<uint8_t*>(text.data()), text.size()), 0,
                 int32_t(text.size()));
  src->SetPosition(pos);
  // The whole text has to match, so a stream speaks to one stub by name and the others decline it.
  if (text == "RAISE:" + name) throw EStreamReadError(std::string("stub failure"));
  if (text != "TAKE:" + name) return nullptr;
  // The store gets the stream only when the caller offered it; otherwise Source stays null and the
  // caller's reference count does not grow.
  return New<TStubStore>(fileName, takeOwnership ? src : TRef<TStream>(), filter);
}

void RegisterHeic() {
  RegisterImageLoader(StubLoader<0>, {u".heic"});
}
void RegisterGfx() {
  // These extensions overlap those of other stubs, so one name can lead to several entries: .bmp
  // goes to gfx and then, if it declines, to bmp.
  RegisterImageLoader(StubLoader<1>, {u".qxgfx", u".bmp", u".dib", u".png", u".gif|framesatlas"});
}
void RegisterBmp() {
  RegisterImageLoader(StubLoader<2>, {u".bmp", u".dib"});
}
void RegisterJpeg() {
  RegisterImageLoader(StubLoader<3>, {u".jpg", u".jpeg", u".jpe", u".jfif"});
}
void RegisterPng() {
  // Written with a blank and a star and without a dot, so that registration has something to
  // normalise; the entry must end up as .png.
  RegisterImageLoader(StubLoader<4>, {u" *png"});
}
void RegisterAudio() {
  RegisterImageLoader(StubLoader<5>, {u"mp3", u"wma", u"ogg", u"wav", u"m4a", u"flac", u".audiopreview"});
}
// One unit adds three entries, and their order here is the order in which they are tried within
// the same rank.
void RegisterGif() {
  RegisterImageLoader(StubLoader<6>, std::vector<std::u16string>{u".gif"});
  RegisterImageLoader(StubLoader<7>, {u".gif_first_frame"});
  RegisterImageLoader(StubLoader<8>, {u".gif|framesatlas"});
}

// Declared out of order on purpose: the ranks decide.
TUnitRegistration GifStub(uo_SysGifLoader, "stub gif", RegisterGif, nullptr);
TUnitRegistration PngStub(uo_SysPngLoader, "stub png", RegisterPng, nullptr);
TUnitRegistration HeicStub(uo_macHeicLoader, "stub heic", RegisterHeic, nullptr);
TUnitRegistration AudioStub(uo_SysMusIcoLoader, "stub audio", RegisterAudio, nullptr);
TUnitRegistration BmpStub(uo_SysBitmapLoader, "stub bmp", RegisterBmp, nullptr);
TUnitRegistration JpegStub(uo_SysJpegLoader, "stub jpeg", RegisterJpeg, nullptr);
TUnitRegistration GfxStub(uo_SysGfxLoader, "stub gfx", RegisterGfx, nullptr);

TRef<TStream> TextStream(const std::string& text) {
  return New<TStringStream>(text);
}

// Two bytes before the signature: the loaders are offered the stream at its position.
const std::string PngSignature = "xx" + std::string("\x89PNG\r\n\x1a\n", 8) + "rest";

TEST(ImageLoaders, ExtensionsAreNormalised) {
  struct TCase {
    const char16_t* In;
    const char16_t* Out;
  };
  // Leading blanks go, then one star, and a dot is put in front if the rest lacks one: "**x" loses
  // one star and becomes ".*x". Letter case and a part after "|" stay as they are, and when
  // nothing is left, as with "*", no dot is added.
  for (const TCase& c : std::vector<TCase>{{u" *png", u".png"},
                                           {u"mp3", u".mp3"},
                                           {u".gif|framesatlas", u".gif|framesatlas"},
                                           {u"\t*.JPG", u".JPG"},
                                           {u"*", u""},
                                           {u"**x", u".*x"},
                                           {u"", u""}})
    EXPECT_EQ(NormalizeLoaderExt(c.In), c.Out);
  // The real decoders register at the same ranks as the stubs: the stubs' entries are found by function.
  auto extsOf = [](TImageLoadFunc func) {
    for (const TImageLoader& loader : ImageLoaders())
      if (loader.Func == func) return loader.Exts;
    ADD_FAILURE() << "loader not registered";
    return std::vector<std::u16string>{};
  };
  EXPECT_EQ(extsOf(StubLoader<4>), (std::vector<std::u16string>{u".png"}));
  // Ends the test if the list is empty, since the next line reads its first element.
  ASSERT_FALSE(extsOf(StubLoader<5>).empty());
  EXPECT_EQ(extsOf(StubLoader<5>)[0], u".mp3");
  EXPECT_EQ(extsOf(StubLoader<8>), (std::vector<std::u16string>{u".gif|framesatlas"}));
}

TEST(ImageLoaders, ExtensionChoosesTheEntriesInRegistrationOrder) {
  struct TCase {
    const char16_t* Name;
    std::string Content;
    std::vector<std::string> Calls;
  };
  // A .bmp name over data with the PNG signature follows the .png entries, so gfx and png are
  // called. That test of the name is case-sensitive, so photo.BMP stays with gfx and bmp, although
  // matching against the entries ignores case. A name without an extension is offered to each
  // stub.
  const std::vector<TCase> cases = {
      {u"photo.bmp", PngSignature, {"gfx", "png"}},
      {u"photo.BMP", PngSignature, {"gfx", "bmp"}},
      {u"photo.bmp", "BM not png", {"gfx", "bmp"}},
      {u"song.MP3", "", {"audio"}},
      {u"anim.gif|framesatlas", "", {"gfx", "atlas"}},
      {u"dir.d/picture.Jpeg", "", {"jpeg"}},
      {u"noext", "", {"heic", "gfx", "bmp", "jpeg", "png", "audio", "gif", "giffirst", "atlas"}},
      {u"", "", {"heic", "gfx", "bmp", "jpeg", "png", "audio", "gif", "giffirst", "atlas"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(WideStringToUTF8(c.Name) + " holding " + c.Content);
    CallLog.clear();
    TRef<TStream> stream = TextStream(c.Content);
    // Starting at 2 skips the "xx" and makes the position test below meaningful, as a rewind to 0
    // would show.
    stream->SetPosition(c.Content.empty() ? 0 : 2);
    EXPECT_FALSE(LoadStore(stream, c.Name, false, nullptr));
    EXPECT_EQ(CallLog, c.Calls);
    EXPECT_EQ(stream->GetPosition(), c.Content.empty() ? 0 : 2);
  }
  CallLog.clear();
  EXPECT_FALSE(LoadStore(nullptr, u"photo.bmp", false, nullptr));  // no peek into a missing stream
  EXPECT_EQ(CallLog, (std::vector<std::string>{"gfx(nil)", "bmp(nil)"}));
}

TEST(ImageLoaders, FirstStoreEndsTheSearchAndTheImageHoldsIt) {
  CallLog.clear();
  TRef<TStream> stream = TextStream("TAKE:bmp");
  TRef<TImage> image = LoadImage(stream.Get(), u"c:/x/photo.bmp");
  ASSERT_TRUE(image);
  EXPECT_EQ(CallLog, (std::vector<std::string>{"gfx", "bmp"}));
  EXPECT_EQ(image->Params.FileName, u"c:/x/photo.bmp");
  EXPECT_EQ(image->Params.Size, (TSize{2, 1}));
  EXPECT_EQ(image->Store->RefCount(), 1);  // the image holds the only reference
  EXPECT_EQ(stream->RefCount(), 1);        // not taken over: the loader did not keep it
  // Here ownership is offered, so the store keeps the very stream object that was passed in.
  TRef<TImage> kept = LoadImageEx(stream, u"photo.bmp", true);
  ASSERT_TRUE(kept);
  // The cast holds because the text "TAKE:bmp" makes the bmp stub the maker of this store.
  EXPECT_EQ(static_cast<TStubStore*>(kept->Store.Get())->Source.Get(), stream.Get());
  TBitmap* original = image->GetOriginalBitmap();
  ASSERT_NE(original, nullptr);
  EXPECT_EQ(original, image->Store->GetBitmap(0, nullptr, nullptr));
  TDirectBitmap* direct = GetDirectBitmap(image.Get());
  ASSERT_NE(direct, nullptr);
  EXPECT_EQ(direct->Rows32[0][1], (TFColorA{10, 20, 30, 40}));
  EXPECT_EQ(GetDirectBitmap(nullptr), nullptr);
}

TEST(ImageLoaders, FailuresGiveNilOrPassTheException) {
  test::TTempDir dir;
  EXPECT_FALSE(LoadImageFromFile(UTF8ToWideString(dir.File("missing.png"))));
  const std::u16string raising = UTF8ToWideString(dir.File("bad.png"));
  // For a .png name gfx is the first entry called, so the raise comes at once. Loading from a file
  // turns it into null, while loading from a stream lets the exception through.
  const std::string text = "RAISE:gfx";
  ASSERT_TRUE(WriteBytesToFile(raising, ByteSpan(text)));
  EXPECT_FALSE(LoadImageFromFile(raising));
  TRef<TStream> stream = TextStream(text);
  EXPECT_THROW(LoadImage(stream.Get(), u"bad.png"), EStreamReadError);
  // The count is back at 1, so the load that raised left no reference behind.
  EXPECT_EQ(stream->RefCount(), 1);
  const std::u16string good = UTF8ToWideString(dir.File("good.png"));
  ASSERT_TRUE(WriteBytesToFile(good, ByteSpan(std::string("TAKE:png"))));
  TRef<TImage> image = LoadImageFromFile(good);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->Params.FileName, good);
  EXPECT_TRUE(LoadImageFromStrRes(TByteString("TAKE:jpeg"), u"res.jpg"));
  EXPECT_FALSE(LoadImageFromStrRes(TByteString("RAISE:jpeg"), u"res.jpg"));
  // The data answers only the jpeg stub, but a .png name leads to gfx and png, which both decline.
  EXPECT_FALSE(LoadImageFromStrRes(TByteString("TAKE:jpeg"), u"res.png"));
}

TEST(Images, FreeImagesCountsAndBounds) {
  // Freeing empties slots of the vector, so each case starts from a new set of three.
  auto make = [] {
    std::vector<TRef<TImage>> images;
    for (int i = 0; i < 3; ++i)
      images.push_back(AllocImageFromBitmap(AllocDirectSysBitmap(1, 1, PF_BGR8), u"x"));
    return images;
  };
  struct TCase {
    int32_t Count;
    int32_t Result;
    int32_t Left;
  };
  // The count is held within the vector: 7 frees the 3 there are, and -1 frees none. A freed slot
  // becomes a null reference, so asking for 2 leaves 1 to be counted.
  for (const TCase& c : std::vector<TCase>{{0, 0, 3}, {2, 2, 1}, {7, 3, 0}, {-1, 0, 3}}) {
    std::vector<TRef<TImage>> images = make();
    EXPECT_EQ(FreeImages(images, c.Count), c.Result) << c.Count;
    int32_t left = 0;
    for (const auto& im : images) left += im ? 1 : 0;
    EXPECT_EQ(left, c.Left) << c.Count;
  }
  TRef<TImage> none;
  EXPECT_FALSE(FreeImage(none));
}

TEST(Images, DuplicateSharesTheStore) {
  TRef<TImage> first = AllocImageFromBitmap(AllocDirectSysBitmap(3, 2, PF_BGRA8), u"a.png");
  // The first image is given a tag so that null Tags in the duplicate prove that tags are not
  // carried over.
  first->GetTags()->Add(New<TList>().Detach());
  TRef<TImage> second = first->Duplicate();
  EXPECT_EQ(second->Store.Get(), first->Store.Get());
  EXPECT_EQ(second->Params.Size, (TSize{3, 2}));
  EXPECT_FALSE(second->Tags);
  // The raw pointer is taken while the first image lives. Dropping that image must leave the
  // bitmap in place, because the duplicate now holds the last reference to the shared store.
  TBitmap* bmp = first->GetOriginalBitmap();
  first = nullptr;
  EXPECT_EQ(second->GetOriginalBitmap(), bmp);
  EXPECT_EQ(second->Store->RefCount(), 1);
  test::TStdOutCapture out;
  // An image without a store is still constructed: the assertion prints its message and the code
  // goes on, after which the original bitmap is null.
  TRef<TImage> empty = New<TImage>(TRef<TBitmapStore>());
  EXPECT_TRUE(out.Contains("Assertion: TImage.Create - Store not Assigned"));
  EXPECT_EQ(empty->GetOriginalBitmap(), nullptr);
}

TEST(Images, SysBitmapOfAnImage) {
  TRef<TSysBitmap> rgba = AllocDirectSysBitmap(2, 1, PF_BGRA8);
  rgba->FillRect(Rect(0, 0, 2, 1), TFColorA{200, 100, 50, 128});
  TRef<TImage> image = AllocImageFromBitmap(rgba, u"a.png");
  struct TCase {
    bool UseAlpha, Allow, Premul;
    TPixelFormat* Format;
    TFColorA Pixel;  // of 32-bit results
  };
  // Without alpha the result is 24-bit whatever the other flags say. Premultiplying scales each
  // colour by alpha / 255: 200 x 128 / 255 = 100.4 gives 100, 100 gives 50 and 50 gives 25, while
  // alpha stays 128.
  const std::vector<TCase> cases = {
      {false, true, true, PF_BGR8, {}},
      {true, false, false, PF_BGRA8, {200, 100, 50, 128}},
      {true, true, false, PF_BGRA8, {200, 100, 50, 128}},  // the image is straight
      {true, false, true, PF_PREMULBGRA8, {100, 50, 25, 128}},
  };
  // The cases share one image, so a conversion made for one must not change what the next
  // receives.
  for (const TCase& c : cases) {
    TSysBitmap* bmp = GetImageSysBitmap(image.Get(), c.UseAlpha, c.Allow, c.Premul);
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bmp->PixelFormat, c.Format);
    // The 24-bit result has no 32-bit pixels to read, so only its format is compared.
    if (c.Format != PF_BGR8) {
      EXPECT_EQ(bmp->Pixels32[0][1], c.Pixel);
    }
  }
  TRef<TSysBitmap> premul = AllocDirectSysBitmap(2, 1, PF_PREMULBGRA8);
  TRef<TImage> premulImage = AllocImageFromBitmap(premul, u"p.png");
  // With Allow set, a premultiplied original is returned itself, although Premul is false; without
  // Allow the caller gets a straight form.
  EXPECT_EQ(GetImageSysBitmap(premulImage.Get(), true, true, false), premul.Get());
  EXPECT_EQ(GetImageSysBitmap(premulImage.Get(), true, false, false)->PixelFormat, PF_BGRA8);
  EXPECT_EQ(GetImageSysBitmap(nullptr, true, true, true), nullptr);
}

TEST(Images, AllocImageFromBitmapWrapsEachClass) {
  TRef<TDirectBitmap> direct = New<TDirectBitmap>(2, 2, PF_BGR8);
  TRef<TImage> a = AllocImageFromBitmap(direct, u"d.bmp");
  ASSERT_TRUE(a);
  // A direct bitmap is reached through a wrapper that refers to the very bitmap passed in, whereas
  // the system bitmap below comes back itself.
  auto* wrapper = dynamic_cast<TSysDirectWrapper*>(a->GetOriginalBitmap());
  ASSERT_NE(wrapper, nullptr);
  EXPECT_EQ(wrapper->Bitmap.Get(), direct.Get());
  EXPECT_EQ(a->Params.FileName, u"d.bmp");
  TRef<TSysBitmap> sys = AllocDirectSysBitmap(2, 2, PF_BGR8);
  TRef<TImage> b = AllocImageFromBitmap(sys, u"s.bmp");
  EXPECT_EQ(b->GetOriginalBitmap(), sys.Get());
  EXPECT_FALSE(AllocImageFromBitmap(nullptr, u"n.bmp"));
}

}  // namespace
}  // namespace orv
