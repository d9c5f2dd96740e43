/*
 * Checks that the kind string picks the class of bar AllocNavBar builds, and that both kinds of
 * bar cut an order list to its count in the same way.
 */
#include "engine/CustomNavBar.h"

#include <vector>

#include <gtest/gtest.h>

#include "player/NavBar2.h"
#include "player/VideoNavBar.h"

namespace orv {
namespace {

TEST(NavBarFactory, VideoKindGivesTheVideoBarEveryOtherTheSkinnedBar) {
  ASSERT_NE(AllocNavBar, nullptr);
  TRef<TCustomNavBar> video = AllocNavBar(u"video");
  EXPECT_NE(dynamic_cast<TVideoNavBar*>(video.Get()), nullptr);
  // Near misses of "video": the match is exact, so a capital letter or a trailing blank already
  // gives the skinned bar.
  for (const char16_t* kind : {u"Video", u"", u"x", u"video "}) {
    TRef<TCustomNavBar> bar = AllocNavBar(kind);
    EXPECT_NE(dynamic_cast<TNavBar*>(bar.Get()), nullptr);
    // The returned reference is the sole owner; a higher count would keep the bar alive after it
    // goes.
    EXPECT_EQ(bar->RefCount(), 1);
  }
  // The skinned bar's own factory makes its kind whatever it is asked for.
  EXPECT_NE(dynamic_cast<TNavBar*>(AllocDefaultNavBar(u"video").Get()), nullptr);
}

TEST(NavBarFactory, OrderKeepsTheFirstCountEntries) {
  struct TCase {
    std::vector<int32_t> Array;
    int32_t Count;
    std::vector<int32_t> Order;
  };
  // The count is clamped to the list: 9 on four entries keeps four, -1 keeps none, and the
  // repeated 1 stays.
  const TCase cases[] = {
      {{3, 1, 4, 1}, 0, {}},           {{3, 1, 4, 1}, 2, {3, 1}}, {{3, 1, 4, 1}, 4, {3, 1, 4, 1}},
      {{3, 1, 4, 1}, 9, {3, 1, 4, 1}}, {{3, 1}, -1, {}},          {{}, 3, {}},
  };
  for (const char16_t* kind : {u"", u"video"}) {
    for (const TCase& c : cases) {
      TRef<TCustomNavBar> bar = AllocNavBar(kind);
      bar->SetOrder(c.Array, c.Count);
      EXPECT_EQ(bar->Order, c.Order) << c.Count;
    }
  }
}

}  // namespace
}  // namespace orv
