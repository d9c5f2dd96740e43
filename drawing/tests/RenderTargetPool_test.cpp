/*
 * Checks how a pool lends render targets, takes them back and decides which to keep. A target
 * leaves through GetTarget with the pool as its owner and comes back either through ReturnTarget
 * or by dropping its last reference; free ones wait in Targets. A returned target must match the
 * pool's size and premultiplied flag, or it is destroyed. The tests tell a pooled target from a
 * destroyed one by the number of objects registered on the recording screen, read just before and
 * just after the step in question.
 */
#include <gtest/gtest.h>

#include "drawing/qxRenderTargets.h"
#include "drawing/tests/DrawingTestSupport.h"
#include "render3d/tests/ScreenFakes.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// A recording screen; Objects counts the device objects registered on it.
struct TPoolFixture : test::TFakeDrawer {
  // The screen may hold other objects too, so the tests compare two readings and do not rely on
  // the number itself.
  int32_t Objects() const { return Screen->ObjList->Count(); }
};

TEST(RenderTargetPool, SizesRoundUpAndAChangedRoundedSizeFreesTheFreeTargets) {
  TPoolFixture f;
  struct TCase {
    TSize Next;
    TSize Rounded;
    bool Kept;
  } cases[] = {{{1020, 1000}, {1024, 1024}, true}, {{1100, 1000}, {2048, 1024}, false}};
  // Each case starts with a new pool at 1000 x 1000, rounded up to 1024 x 1024, so the second does
  // not depend on the first.
  for (const TCase& c : cases) {
    auto pool = New<TRenderTargetManager>(true, false, true);
    pool->SetSize(TSize{1000, 1000});
    EXPECT_EQ(pool->Size, (TSize{1024, 1024}));
    // Borrowing and returning at once leaves exactly one free target in the pool, the one the
    // resize then keeps or frees.
    pool->ReturnTarget(pool->GetTarget(f.Screen.Get()));
    ASSERT_EQ(pool->Targets->Count(), 1);
    const int32_t objects = f.Objects();
    // Only the rounded size matters: 1020 still rounds to 1024 and the free target stays usable,
    // while 1100 rounds to 2048 and makes it the wrong size.
    pool->SetSize(c.Next);
    EXPECT_EQ(pool->Size, c.Rounded);
    EXPECT_EQ(pool->Targets->Count(), c.Kept ? 1 : 0) << c.Next.cx;
    EXPECT_EQ(f.Objects(), c.Kept ? objects : objects - 1) << "a freed target leaves its screen";
  }
}

TEST(RenderTargetPool, AFullHdViewportLendsTargetsOfPowersOfTwo) {
  test::TFakeDrawer f(1920, 1080);
  TRef<TRenderTargetTexture> t = f.Drawer->TargetPool->GetTarget(f.Screen.Get());
  // Each side is rounded on its own: 1920 and 1080 both lie between 1024 and 2048.
  EXPECT_EQ(t->Size, (TSize{2048, 2048}));
  EXPECT_EQ(f.Drawer->SmallTargetPool->Size, (TSize{256, 256}));
  EXPECT_EQ(f.Drawer->AccumPool->Size, (TSize{2048, 2048}));
  EXPECT_EQ(f.Drawer->AccumPool->GetTarget(f.Screen.Get())->TextureType, tt_RT64bit);
}

TEST(RenderTargetPool, AnEmptyPoolOfNoSizeMakesATargetOfNoSize) {
  TPoolFixture f;
  auto pool = New<TRenderTargetManager>(true, false, true);
  // SetSize was never called. The loan still succeeds and gives an object with its owner set, just
  // without a device texture.
  TRef<TRenderTargetTexture> t = pool->GetTarget(f.Screen.Get());
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Size, (TSize{0, 0}));
  EXPECT_EQ(t->Owner, pool.Get());
  EXPECT_EQ(t->Texture, nullptr) << "nothing to make on the device";
}

TEST(RenderTargetPool, TargetsAreReusedLastInFirstOut) {
  TPoolFixture f;
  auto pool = New<TRenderTargetManager>(true, false, true);
  pool->SetSize(TSize{64, 32});
  TRef<TRenderTargetTexture> a = pool->GetTarget(f.Screen.Get());
  // Taken while the first is still out, so the pool has to make another target.
  TRef<TRenderTargetTexture> b = pool->GetTarget(f.Screen.Get());
  ASSERT_NE(a, b);
  EXPECT_TRUE(a->Texture) << "lent with its device texture";
  // Plain pointers for comparing identity later, because the moves below empty a and b.
  TRenderTargetTexture* first = a.Get();
  TRenderTargetTexture* second = b.Get();
  pool->ReturnTarget(std::move(a));
  pool->ReturnTarget(std::move(b));
  // The borrowed reference is a temporary that dies at the end of this statement, which puts the
  // target back on top of the pool. That is why the next line gets the same one again.
  EXPECT_EQ(pool->GetTarget(f.Screen.Get()).Get(), second);
  TRef<TRenderTargetTexture> again = pool->GetTarget(f.Screen.Get());
  EXPECT_EQ(again.Get(), second) << "the one just given back comes first";
  // With the second target held by again, only the first is left in the pool.
  EXPECT_EQ(pool->GetTarget(f.Screen.Get()).Get(), first);
}

TEST(RenderTargetPool, FlagsChooseTheKindAndThePremultipliedFlag) {
  TPoolFixture f;
  struct TCase {
    bool Alpha, Bit64, Transparent;
    TTextureType Type;
  } cases[] = {
      {true, false, true, tt_AlphaRenderTargetTransparent},
      {true, false, false, tt_AlphaRenderTarget},
      {true, true, false, tt_RT64bit},
      {false, false, false, tt_RenderTarget},
  };
  for (const TCase& c : cases) {
    auto pool = New<TRenderTargetManager>(c.Alpha, c.Bit64, c.Transparent);
    pool->SetSize(TSize{16, 16});
    TRef<TRenderTargetTexture> t = pool->GetTarget(f.Screen.Get());
    // The 64-bit flag selects its own kind, and the transparent flag tells the two alpha kinds
    // apart.
    EXPECT_EQ(t->TextureType, c.Type) << c.Alpha << c.Bit64 << c.Transparent;
    // The alpha flag alone decides premultiplication, on the target as well as on its device
    // texture.
    EXPECT_EQ(t->Premultiplied, c.Alpha);
    EXPECT_EQ(t->Texture->Premultiplied, c.Alpha);
  }
}

TEST(RenderTargetPool, ATargetOfAnotherSizeIsReportedAndFreedNotPooled) {
  TPoolFixture f;
  auto pool = New<TRenderTargetManager>(true, false, true);
  pool->SetSize(TSize{64, 32});
  auto other = New<TRenderTargetManager>(true, false, true);
  other->SetSize(TSize{128, 128});
  TRef<TRenderTargetTexture> foreign = other->GetTarget(f.Screen.Get());
  // Read while the foreign target is alive, so its destruction shows as one object less.
  const int32_t objects = f.Objects();
  {
    test::TStdOutCapture out;
    pool->ReturnTarget(std::move(foreign));
    ASSERT_EQ(out.Lines().size(), 1u) << out.Text();
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the line and leaves the line number open.
    EXPECT_EQ(out.Lines()[0].rfind("Assertion:  at qxRenderTargets.cpp line:", 0), 0u) << out.Text();
  }
  EXPECT_EQ(pool->Targets->Count(), 0);
  EXPECT_EQ(f.Objects(), objects - 1) << "the target is gone";
  // Its own pool does not get it back either: a refused target is destroyed, not passed on.
  EXPECT_EQ(other->Targets->Count(), 0);

  // A target whose premultiplied flag differs from the pool's is refused the same way.
  auto straight = New<TRenderTargetManager>(false, false, false);
  straight->SetSize(TSize{64, 32});
  test::TStdOutCapture out;
  // The size is the same 64 x 32 here, which leaves the premultiplied flag as the only difference.
  pool->ReturnTarget(straight->GetTarget(f.Screen.Get()));
  EXPECT_TRUE(out.Contains("Assertion:  at qxRenderTargets.cpp")) << out.Text();
  EXPECT_EQ(pool->Targets->Count(), 0);

  pool->ReturnTarget(nullptr);  // nothing
  EXPECT_EQ(pool->Targets->Count(), 0);
}

TEST(RenderTargetPool, ALentTargetGivenUpGoesBackToItsPool) {
  TPoolFixture f;
  auto pool = New<TRenderTargetManager>(true, false, true);
  pool->SetSize(TSize{64, 32});
  TRef<TRenderTargetTexture> t = pool->GetTarget(f.Screen.Get());
  // The plain pointer stays valid after the reset below because the pool then holds the target.
  TRenderTargetTexture* lent = t.Get();
  const int32_t objects = f.Objects();
  t.Reset();  // the last reference: Dispose
  ASSERT_EQ(pool->Targets->Count(), 1);
  EXPECT_EQ(pool->Targets->GetItems(0), lent);
  EXPECT_EQ(f.Objects(), objects) << "still a texture of its screen";
  // The owner is set only while a target is lent; a free one in the pool has none.
  EXPECT_EQ(lent->Owner, nullptr);
  EXPECT_TRUE(lent->Texture) << "keeps its device texture for the next loan";
  EXPECT_EQ(pool->GetTarget(f.Screen.Get()).Get(), lent);

  // A target made outside a pool is destroyed.
  TRef<TRenderTargetTexture> loose =
      New<TRenderTargetTexture>(f.Screen.Get(), TSize{8, 8}, true, false, true);
  // The count includes the loose target. It has no owner to go back to, so the reset removes it
  // from the screen.
  const int32_t before = f.Objects();
  loose.Reset();
  EXPECT_EQ(f.Objects(), before - 1);
}

TEST(RenderTargetPool, APoolThatGoesFirstLetsItsLentTargetsGoUnpooled) {
  TPoolFixture f;
  auto pool = New<TRenderTargetManager>(true, false, true);
  pool->SetSize(TSize{64, 32});
  TRef<TRenderTargetTexture> t = pool->GetTarget(f.Screen.Get());
  // The pool goes while one of its targets is still lent. It has to clear that target's owner,
  // otherwise the release below would try to return it to a pool that no longer exists.
  pool.Reset();
  EXPECT_EQ(t->Owner, nullptr);
  // Read after the pool is gone, so the drop by one belongs to the target alone.
  const int32_t before = f.Objects();
  t.Reset();
  EXPECT_EQ(f.Objects(), before - 1);
}

}  // namespace
}  // namespace orv
