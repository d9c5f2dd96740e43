/*
 * Checks how bitmap stores make, cache and hand out the levels of a picture, turn them on load,
 * keep tags and report bad requests. A counting store supplies a plain level 0 and records how
 * often originals are asked for, so call counts and equal pointers tell a cached bitmap from a
 * remade one. Wrapper stores cover bitmaps passed in by the caller. Reports are read from captured
 * standard output, so the capture has to exist before the call that fails.
 */
#include "imaging/SysImage.h"

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/GoldenPicture.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// A store whose producer delivers a uniform level 0 of the given size and colour and counts how often
// each level is asked for; levels listed in Missing get nothing from GetMipLevel at all.
class TCountingStore : public TSysBitmapStore {
 public:
  TCountingStore(TSize size, TPixelFormat* format, TFColorA color, const TLoadFilter& filter = nullptr)
      : TSysBitmapStore(u"test.img", size, format, filter), FSize(size), FFormat(format), FColor(color) {}

  // Only level 0 has an original. For a deeper level the empty result leaves the base class to
  // derive it by halving, but the request is counted all the same.
  TMipLevelResult GetOriginal(int32_t level) override {
    {
      // Stores are asked from several threads at once, and operator[] may insert into the map.
      // Tests read Calls without the lock, after joining their threads.
      std::lock_guard<std::mutex> guard(FCallsLock);
      ++Calls[level];
    }
    if (level != 0) return TMipLevelResult{nullptr, false, level};
    TRef<TSysBitmap> bmp = AllocDirectSysBitmap(FSize.cx, FSize.cy, FFormat);
    bmp->FillRect(Rect(0, 0, FSize.cx, FSize.cy), FColor);
    // The mark lets a turn be followed. It also blends into pixel (0, 0) of the halved levels, so
    // tests of averaged colours read pixels away from it.
    if (FSize.cx > 1) bmp->FillRect(Rect(0, 0, 1, 1), TFColorA{1, 2, 3, 255});  // marks the corner
    // Taken before the move below empties bmp. It holds no reference, so it is good only while the
    // store keeps the bitmap.
    Delivered = bmp.Get();
    return TMipLevelResult{std::move(bmp), true, 0};
  }

  TMipLevelResult GetMipLevel(int32_t level, TPixelFormat* format, TBitmapClass cls) override {
    // At its default of -1, Missing would also stop a request for level -1 here. The test of bad
    // arguments sets it to 2, so its -1 reaches the check in the base class.
    if (level == Missing) return TMipLevelResult{nullptr, false, level};
    return TSysBitmapStore::GetMipLevel(level, format, cls);
  }

  std::map<int32_t, int32_t> Calls;
  TBitmap* Delivered = nullptr;
  int32_t Missing = -1;

 private:
  std::mutex FCallsLock;
  TSize FSize;
  TPixelFormat* FFormat;
  TFColorA FColor;
};

TEST(BitmapStore, LevelSizesHalveRoundingUp) {
  TRef<TCountingStore> store = New<TCountingStore>(TSize{5, 3}, PF_BGR8, TFColorA{9, 9, 9, 255});
  // (5 + 1) / 2 = 3 and (3 + 1) / 2 = 2, and so on down to 1 x 1, which further levels repeat.
  const std::vector<TSize> sizes = {{5, 3}, {3, 2}, {2, 1}, {1, 1}, {1, 1}};
  // Deepest first: that request makes the levels above it on the way, and the later ones must find
  // them made, which the call counts below confirm.
  for (int32_t level = int32_t(sizes.size()) - 1; level >= 0; --level) {
    TBitmap* bmp = store->GetBitmap(level, nullptr, nullptr);
    ASSERT_NE(bmp, nullptr) << level;
    EXPECT_EQ(bmp->Width, sizes[size_t(level)].cx) << level;
    EXPECT_EQ(bmp->Height, sizes[size_t(level)].cy) << level;
    EXPECT_EQ(bmp->PixelFormat, PF_BGR8);
  }
  for (const auto& [level, calls] : store->Calls) EXPECT_EQ(calls, 1) << level;
}

TEST(BitmapStore, LevelZeroAsDeliveredAndConversionsCachedOnce) {
  TRef<TCountingStore> store = New<TCountingStore>(TSize{4, 2}, PF_BGR8, TFColorA{10, 20, 30, 255});
  TBitmap* original = store->GetBitmap(0, nullptr, nullptr);
  EXPECT_EQ(original, store->Delivered);
  EXPECT_EQ(store->GetBitmap(0, nullptr, nullptr), original);
  TBitmap* rgba = store->GetBitmap(0, PF_BGRA8, nullptr);
  ASSERT_NE(rgba, nullptr);
  EXPECT_NE(rgba, original);
  EXPECT_EQ(rgba->PixelFormat, PF_BGRA8);
  EXPECT_EQ(test::PixelAt(rgba, 3, 1), (TFColorA{10, 20, 30, 255}));
  EXPECT_EQ(store->GetBitmap(0, PF_BGRA8, nullptr), rgba);
  // The two entries are the delivered BGR8 bitmap and its BGRA8 conversion; repeated requests add
  // none.
  EXPECT_EQ(store->Levels[0].Count(), 2);
  EXPECT_EQ(store->Levels[0].FirstOwned, 0);
  EXPECT_EQ(store->Calls[0], 1);
  // A direct bitmap of the same format: the wrapper of level 0 hands out the bitmap it wraps.
  TBitmap* direct = store->GetBitmap(0, nullptr, ClassOf<TDirectBitmap>());
  EXPECT_EQ(direct, static_cast<TSysDirectWrapper*>(original)->Bitmap.Get());
  EXPECT_EQ(store->Levels[0].Count(), 2);
  TBitmap* directRgba = store->GetBitmap(0, PF_BGRA8, ClassOf<TDirectBitmap>());
  EXPECT_EQ(directRgba, static_cast<TSysDirectWrapper*>(rgba)->Bitmap.Get());
}

TEST(BitmapStore, AlphaLevelsHalveOnPremultipliedPixels) {
  TRef<TCountingStore> store = New<TCountingStore>(TSize{4, 4}, PF_BGRA8, TFColorA{200, 100, 50, 128});
  TBitmap* premul = store->GetBitmap(1, PF_PREMULBGRA8, ClassOf<TSysBitmap>());
  ASSERT_NE(premul, nullptr);
  EXPECT_EQ(premul->PixelFormat, PF_PREMULBGRA8);
  EXPECT_TRUE(InheritsFrom(premul->ClassType(), ClassOf<TSysBitmap>()));
  // Truncated: 200 * 128 / 255 = 100, and likewise 100 gives 50 and 50 gives 25.
  EXPECT_EQ(test::PixelAt(premul, 1, 1), (TFColorA{100, 50, 25, 128}));
  TBitmap* straight = store->GetBitmap(1, nullptr, nullptr);
  ASSERT_NE(straight, nullptr);
  EXPECT_EQ(straight->PixelFormat, PF_BGRA8);
  // The way back truncates too: 100 * 255 / 128 = 199.2 gives 199, so each colour ends one below
  // the 200, 100, 50 put in.
  EXPECT_EQ(test::PixelAt(straight, 1, 1), (TFColorA{199, 99, 49, 128}));
  // A level made without a wish for premultiplied pixels comes straight, deeper levels from it.
  TRef<TCountingStore> other = New<TCountingStore>(TSize{16, 16}, PF_BGRA8, TFColorA{200, 100, 50, 128});
  TBitmap* level2 = other->GetBitmap(2, nullptr, nullptr);
  EXPECT_EQ(level2->PixelFormat, PF_BGRA8);
  EXPECT_EQ(test::PixelAt(level2, 3, 3), (TFColorA{199, 99, 49, 128}));
  EXPECT_EQ(other->GetBitmap(1, PF_PREMULBGRA8, nullptr)->PixelFormat, PF_PREMULBGRA8);
  EXPECT_EQ(other->Levels[1].Count(), 1);  // the premultiplied level the halving worked from
}

TEST(BitmapStore, MissingLevelsAndBadArguments) {
  TRef<TCountingStore> store = New<TCountingStore>(TSize{8, 8}, PF_BGR8, TFColorA{1, 1, 1, 255});
  store->Missing = 2;
  test::TStdOutCapture out;
  EXPECT_EQ(store->GetBitmap(2, nullptr, nullptr), nullptr);
  EXPECT_TRUE(out.Contains("Assertion: \"TCountingStore.GetMipLevel(2)\" Not Assigned")) << out.Text();
  out.Clear();
  EXPECT_EQ(store->GetBitmap(-1, nullptr, nullptr), nullptr);
  EXPECT_TRUE(out.Contains("Assertion: "));
  out.Clear();
  TMipLevelResult res = store->GetMipLevel(-1, nullptr, nullptr);
  EXPECT_FALSE(res.Bitmap);
  EXPECT_TRUE(out.Contains("Assertion: TSysBitmapStore.GetMipLevel - Index<0"));
  out.Clear();
  EXPECT_EQ(store->GetBitmap(0, nullptr, ClassOf<TCropBitmap>()), nullptr);  // no hook makes crops
  EXPECT_TRUE(out.Contains("Assertion: Invalid Combination Of Bitmap Parameters"));
}

TEST(BitmapStore, MipLevelIndexAndScaleFactors) {
  struct TCase {
    TSize Size;
    int32_t W, H, Level;
  };
  // The deepest level larger than the wish in both directions is taken: 1000 x 800 for 300 x 300
  // gives level 1 (500 x 400), as level 2 is 250 x 200. Equal is not enough: a wish 500 wide stays
  // at level 0, and 100 x 100 stops at level 2 because level 3 is 125 x 100. With no larger level
  // the answer is 0.
  const std::vector<TCase> cases = {
      {{1000, 800}, 300, 300, 1}, {{100, 100}, 300, 300, 0},  {{1000, 800}, 100, 100, 2},
      {{1000, 800}, 499, 399, 1}, {{1000, 800}, 500, 300, 0}, {{1, 1}, 1, 1, 0},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(GetMipLevelIndex(c.Size, c.W, c.H), c.Level) << c.Size.cx << "x" << c.Size.cy << " " << c.W;
  test::TStdOutCapture out;
  EXPECT_EQ(GetMipLevelIndex(TSize{100, 100}, 0, 5), 0);
  EXPECT_TRUE(out.Contains("Assertion: "));
  const std::vector<int32_t> factors = {50, 100, 200};
  EXPECT_EQ(GetScaleFactorIndex(0.994f, factors, 3), 1);
  EXPECT_EQ(GetScaleFactorIndex(0.2f, factors, 3), 0);
  EXPECT_EQ(GetScaleFactorIndex(3.0f, factors, 3), 2);
  // The last argument limits how many factors count, so this stops at 100, index 1. A count of 9,
  // beyond the list's end, still gives a valid index.
  EXPECT_EQ(GetScaleFactorIndex(3.0f, factors, 2), 1);
  EXPECT_EQ(GetScaleFactorIndex(1.5f, factors, 9), 2);
}

TEST(BitmapStore, EightThreadsGetOneBitmapAndOneHalving) {
  TRef<TCountingStore> store = New<TCountingStore>(TSize{64, 48}, PF_BGRA8, TFColorA{5, 6, 7, 255});
  std::vector<TBitmap*> got(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] { got[size_t(t)] = store->GetBitmap(3, PF_BGRA8, ClassOf<TSysBitmap>()); });
  for (auto& th : threads) th.join();
  ASSERT_NE(got[0], nullptr);
  for (TBitmap* b : got) EXPECT_EQ(b, got[0]);
  EXPECT_EQ(got[0]->Width, 8);
  EXPECT_EQ(got[0]->Height, 6);
  // One call per level shows that the threads shared the whole way down, not just the last bitmap.
  for (int32_t level = 0; level <= 3; ++level) EXPECT_EQ(store->Calls[level], 1) << level;
  EXPECT_EQ(store->Levels[3].Count(), 1);
}

TEST(BitmapStore, LoadFilterTurnsLevelsAndParams) {
  struct TCase {
    const char* Name;
    bool Quarter;
    TBitmapFilter* Filter;
    TSize Size;
    TFColorA Corner;  // the pixel at (0, 0) of level 0
  };
  const std::vector<TCase> cases = {
      {"clockwise", true, &Rotate90CW, {2, 4}, {9, 9, 9, 255}},
      {"counter-clockwise", true, &Rotate90CCW, {2, 4}, {9, 9, 9, 255}},
      {"half", false, &Rotate180, {4, 2}, {9, 9, 9, 255}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A quarter turn swaps the sides, so the filter swaps the size in params as well, and the
    // store's Params match its turned level 0. Holding c by reference works because the store ends
    // with this pass of the loop.
    TLoadFilter filter = [&c](TImageParams& params) {
      if (c.Quarter) std::swap(params.Size.cx, params.Size.cy);
      return *c.Filter;
    };
    TRef<TCountingStore> store = New<TCountingStore>(TSize{4, 2}, PF_BGR8, TFColorA{9, 9, 9, 255}, filter);
    EXPECT_EQ(store->Params.Size, c.Size);
    EXPECT_EQ(New<TImage>(TRef<TBitmapStore>(store))->Params.Size, c.Size);
    TBitmap* level0 = store->GetBitmap(0, nullptr, nullptr);
    ASSERT_NE(level0, nullptr);
    EXPECT_EQ((TSize{level0->Width, level0->Height}), c.Size);
    EXPECT_TRUE(InheritsFrom(level0->ClassType(), ClassOf<TSysBitmap>()));
    TBitmap* level1 = store->GetBitmap(1, nullptr, nullptr);
    EXPECT_EQ((TSize{level1->Width, level1->Height}), (TSize{(c.Size.cx + 1) / 2, (c.Size.cy + 1) / 2}));
  }
  // Where the marked corner pixel (0, 0) of a 4 x 2 picture goes.
  TRef<TCountingStore> cw = New<TCountingStore>(TSize{4, 2}, PF_BGRA8, TFColorA{9, 9, 9, 255},
                                                [](TImageParams&) { return Rotate90CW; });
  TBitmap* turned = cw->GetBitmap(0, nullptr, nullptr);
  EXPECT_EQ(turned->PixelFormat, PF_BGRA8);
  // Clockwise, (x, y) goes to (height - 1 - y, x), so the corner of a picture 2 high lands at (1,
  // 0).
  EXPECT_EQ(test::PixelAt(turned, 1, 0), (TFColorA{1, 2, 3, 255}));
  TRef<TCountingStore> half = New<TCountingStore>(TSize{4, 2}, PF_BGRA8, TFColorA{9, 9, 9, 255},
                                                  [](TImageParams&) { return Rotate180; });
  EXPECT_EQ(test::PixelAt(half->GetBitmap(0, nullptr, nullptr), 3, 1), (TFColorA{1, 2, 3, 255}));
}

TEST(WrapperStore, ServesItsBitmapAndLeavesItUnturned) {
  TRef<TSysDirectWrapper> bmp = AllocDirectSysBitmap(3, 2, PF_BGRA8);
  bmp->Pixels32[0][0] = TFColorA{1, 2, 3, 4};
  TRef<TWrapperBitmapStore> store = New<TWrapperBitmapStore>(u"a.png", TRef<TSysBitmap>(bmp), nullptr);
  EXPECT_EQ(store->Params.Size, (TSize{3, 2}));
  EXPECT_EQ(store->Params.PixelFormat, PF_BGRA8);
  EXPECT_EQ(store->GetBitmap(0, nullptr, nullptr), bmp.Get());
  // Entry 0 is the caller's bitmap, so the owned entries begin at 1. The counting store gives its
  // bitmap away, and there they begin at 0.
  EXPECT_EQ(store->Levels[0].FirstOwned, 1);
  EXPECT_EQ(store->GetBitmap(0, nullptr, ClassOf<TDirectBitmap>()), bmp->Bitmap.Get());
  EXPECT_EQ(TBitmapStore::FindTag<TList>(store.Get()), nullptr);
  EXPECT_EQ(TBitmapStore::FindTag<TList>(nullptr), nullptr);
  // A half turn of a bitmap the store does not own works on a copy.
  TRef<TWrapperBitmapStore> turned =
      New<TWrapperBitmapStore>(u"b.png", TRef<TSysBitmap>(bmp), [](TImageParams&) { return Rotate180; });
  TBitmap* level0 = turned->GetBitmap(0, nullptr, nullptr);
  EXPECT_NE(level0, bmp.Get());
  // In a 3 x 2 picture the half turn takes (0, 0) to (2, 1).
  EXPECT_EQ(test::PixelAt(level0, 2, 1), (TFColorA{1, 2, 3, 4}));
  EXPECT_EQ(bmp->Pixels32[0][0], (TFColorA{1, 2, 3, 4}));
  test::TStdOutCapture out;
  // The constructor reports a null bitmap but still completes, leaving a store of size 0 x 0.
  TRef<TWrapperBitmapStore> empty = New<TWrapperBitmapStore>(u"c.png", TRef<TSysBitmap>(), nullptr);
  EXPECT_TRUE(out.Contains("Assertion: TWrapperBitmapStore.Create - Bitmap not Assigned"));
  EXPECT_EQ(empty->Params.Size, (TSize{0, 0}));
}

TEST(WrapperStore, TagsAreKeptFoundAndRemoved) {
  TRef<TWrapperBitmapStore> store =
      New<TWrapperBitmapStore>(u"a.png", TRef<TSysBitmap>(AllocDirectSysBitmap(1, 1, PF_BGR8)), nullptr);
  TRef<TList> tag = New<TList>();
  store->AddTag(TRef<TRefObject>(tag));
  store->AddTag(New<TCriticalSection>());
  EXPECT_EQ(TBitmapStore::FindTag<TList>(store.Get()), tag.Get());
  // One reference is the test's and one the store's; the lookup above added none.
  EXPECT_EQ(tag->RefCount(), 2);
  TRef<TRefObject> removed = store->RemoveTag(tag.Get());
  EXPECT_EQ(removed.Get(), tag.Get());
  // The first removal handed over the store's reference, so a second finds nothing and returns an
  // empty one.
  EXPECT_FALSE(store->RemoveTag(tag.Get()));
  EXPECT_EQ(TBitmapStore::FindTag<TList>(store.Get()), nullptr);
  EXPECT_NE(TBitmapStore::FindTag<TCriticalSection>(store.Get()), nullptr);
}

}  // namespace
}  // namespace orv
