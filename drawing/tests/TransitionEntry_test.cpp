// The drawer's transition entry on a recording screen: which slide is drawn plainly, into the
// effecter's buffer or through the filter, with which state, in which order; the filter made for the
// transition record and kept; the effecter's upkeep; and the slide-made transitions with their two
// buffers.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drawing/Dev3DEffects2.h"
#include "drawing/DrawManager3D3.h"
#include "drawing/qxDrawFilter2.h"
#include "drawing/qxDrawFilter3.h"
#include "drawing/tests/DrawingTestSupport.h"
#include "foundation/qxGuards.h"
#include "show/loading/qxZylTypes2.h"

namespace orv {
namespace {

using test::TFakeDrawer;
using test::TTestItem;

using TLog = std::vector<std::string>;

// The comparison is exact, floats included, so an expected state has to be built by the same
// arithmetic as the drawer's, not from rounded decimals. The two trailing members, which the first
// test initialises with 0, are not compared.
bool SameState(const TScreenState& a, const TScreenState& b) {
  return a.PixelRect == b.PixelRect && a.SceneRect.Left == b.SceneRect.Left &&
         a.SceneRect.Top == b.SceneRect.Top && a.SceneRect.Right == b.SceneRect.Right &&
         a.SceneRect.Bottom == b.SceneRect.Bottom && a.SceneSize.CX == b.SceneSize.CX &&
         a.SceneSize.CY == b.SceneSize.CY && a.Origin.X == b.Origin.X && a.Origin.Y == b.Origin.Y;
}

// Yields null for a missing texture or one without a device texture. The result serves only for
// comparing identities with the current render target.
T3DSurface* SurfaceOf(TCustomTexture* t) {
  T3DTexture* d = t ? t->GetTexture() : nullptr;
  return d ? d->GetSurface(0) : nullptr;
}

// A test slide that also tells what it is asked to preload.
class TSlideItem : public TTestItem {
 public:
  // Without a callback the request is silently dropped, so a test that cares about preloading has
  // to set OnPreload.
  void PreloadEx(T3DDrawer*, double time1, double time2) override {
    if (OnPreload) OnPreload(time1, time2);
  }
  std::function<void(double, double)> OnPreload;
};

// The transition between two logging slides on a 64 x 32 recording screen.
struct TEntry {
  // The callbacks hold a bare pointer to this entry, so an entry must stay where it was built: a
  // copy's slides would still log into the first one. Time is 1000, which makes a phase of 250 a
  // quarter of the transition.
  TEntry() {
    for (TRef<TSlideItem>* item : {&Out, &In}) *item = New<TSlideItem>();
    Out->Content = [this](T3DDrawer*) { Note("out", Out.Get()); };
    In->Content = [this](T3DDrawer*) { Note("in", In.Get()); };
    Out->OnPreload = [this](double a, double b) { NotePreload("out", a, b); };
    In->OnPreload = [this](double a, double b) { NotePreload("in", a, b); };
    Record = New<TZylFilter>();
    Record->Time = 1000;
  }

  // Where a slide is drawn: plainly onto the frame, or into buffer 0 or 1 of the effecter.
  void Note(const std::string& name, TDrawItem* item) {
    // The location is read from the render target current during the call, so Note works only from
    // inside a slide's Content. The frame's own surface means plain and another target means
    // buffer.
    T3DSurface* target = F.R()->GetRenderTarget();
    TCustomD3DEffecter* e = F.Drawer->Effecter.Get();
    std::string where = target == F.R()->Own.Get() ? "plain" : "buffer";
    // Once Buffer1 is held, the target is told apart by its surface. Buffer1 has to be there
    // before the first slide is drawn, or that slide would be logged as "buffer" and not
    // "buffer0".
    if (e && e->Buffer1) where = target == SurfaceOf(e->Buffer0.Get()) ? "buffer0" : "buffer1";
    Log.push_back(name + " " + where);
    States.push_back(F.Drawer->CurState);
    // The flags are copied during the drawing because they are down again once the transition
    // returns. Reading them after the frame would show false in either effect mode.
    Flags.push_back(item->InSlideEffect);
    Active.push_back(F.Drawer->SlideEffectActive);
  }

  // A preload has no drawing state, so blanks are stored to keep States, Flags and Active at the
  // same index as Log. The branch test relies on this when it reads States[i] for Log[i]. The
  // times are truncated to whole numbers for the log text.
  void NotePreload(const std::string& name, double a, double b) {
    Log.push_back("preload " + name + " " + std::to_string(int(a)) + " " + std::to_string(int(b)));
    States.push_back(TScreenState{});
    Flags.push_back(false);
    Active.push_back(false);
  }

  // One frame: the root item draws the transition at Phase.
  void Frame(double phase, const TScreenState& state, const TFloatSize& size) {
    // The transition is called from within a root item, so it runs inside a frame that is already
    // open. The lambda borrows state and size by reference, so the root must not be drawn again
    // after this method returns.
    Record->Phase = phase;
    TRef<TTestItem> root = New<TTestItem>();
    root->Content = [&](T3DDrawer* d) {
      d->DrawItemsFiltered(Out.Get(), In.Get(), Record.Get(), state, size);
    };
    F.Drawer->DrawItem(root.Get(), state);
  }
  void Frame(double phase) { Frame(phase, F.Full(), Size); }

  // The incoming scene centred in the viewport.
  TScreenState Local() const {
    // With the default 40 x 20 size on the 64 x 32 screen the origin is (12, 6): half of the 24
    // spare columns and half of the 12 spare rows. The scene rectangle stays that of the full
    // screen.
    TScreenState s = F.Full();
    s.SceneSize = Size;
    s.Origin = TFloatPoint{(64 - Size.CX) / 2, (32 - Size.CY) / 2};
    return s;
  }

  // Caches Filter in the record for the whole-screen rectangle, so that the drawer keeps it.
  void Use(TDrawFilter* filter) {
    // The length of 1000 matches Record->Time. TargetRect has to equal the frame's rounded
    // rectangle, otherwise the drawer takes the filter for outdated and replaces it, and the
    // logging filter would never be called.
    filter->Init(TRect{0, 0, 64, 32}, 1000, 0);
    filter->TargetRect = TRect{0, 0, 64, 32};
    Record->DrawFilter = TRef<TRefObject>(filter);
  }

  TFakeDrawer F;
  TRef<TSlideItem> Out, In;
  TRef<TZylFilter> Record;
  TFloatSize Size{40, 20};
  TLog Log;
  std::vector<TScreenState> States;
  std::vector<bool> Flags, Active;
};

// A filter of the class Base that logs its mesh with the drawer's state then.
template <class Base>
class TLogged : public Base {
 public:
  // The entry comes first and is only borrowed, so it must outlive the filter's last GenPhase; the
  // remaining arguments go to the constructor of Base unchanged.
  template <class... A>
  explicit TLogged(TEntry* entry, A... args) : Base(args...), FEntry(entry) {}
  // Base::GenPhase is deliberately not called: the test needs the moment and state of the call,
  // not the mesh. One entry goes into each parallel list, as in Note, so that indexes keep
  // matching.
  void GenPhase(TEffController* controller) override {
    std::string what = "mesh";
    // The cast goes up to TDrawFilter first so that one run-time check serves whichever Base is
    // given. Push filters add direction and offset because the drawer alters both between its two
    // meshes; "2@700" reads as direction 2 at phase 700.
    if (auto* push = dynamic_cast<TPushFilter*>(static_cast<TDrawFilter*>(this)))
      what += " " + std::to_string(push->Direction) + "@" + std::to_string(int(this->PhaseOffs));
    FEntry->Log.push_back(what);
    FEntry->States.push_back(FEntry->F.Drawer->CurState);
    FEntry->Flags.push_back(false);
    FEntry->Active.push_back(false);
    Controllers.push_back(controller);
  }
  std::vector<TEffController*> Controllers;

 private:
  TEntry* FEntry;
};

// The fields of the state are given uneven values, so a state that was recentred, or whose fields
// were mixed up, would fail the comparison. The size passed along must have no influence here.
TEST(TransitionEntry, WithoutATransitionRecordOnlyTheOutgoingSlideIsDrawnAsItIs) {
  TEntry e;
  TRef<TTestItem> root = New<TTestItem>();
  const TScreenState state{TRect{0, 0, 64, 32}, {2, 1, 60, 30}, {80, 40}, {3, 4}, 0, 0};
  root->Content = [&](T3DDrawer* d) {
    d->DrawItemsFiltered(e.Out.Get(), e.In.Get(), nullptr, state, e.Size);
  };
  e.F.Drawer->DrawItem(root.Get(), state);
  EXPECT_EQ(e.Log, (TLog{"out plain"}));
  ASSERT_EQ(e.States.size(), 1u);
  EXPECT_TRUE(SameState(e.States[0], state));
}

TEST(TransitionEntry, AtTheEndOrBeforeTheStartOnlyTheIncomingSlideIsDrawnCentred) {
  // 1000 equals the record's Time, so the end itself already counts as finished; 2500 lies past it
  // and -1 before the start. Each phase gets a new entry, so no filter is carried over from the
  // previous round.
  for (const double phase : {1000.0, 2500.0, -1.0}) {
    SCOPED_TRACE(phase);
    TEntry e;
    e.Record->Effect = New<TZylEffect>(1);
    e.Frame(phase);
    EXPECT_EQ(e.Log, (TLog{"in plain"}));
    ASSERT_EQ(e.States.size(), 1u);
    EXPECT_TRUE(SameState(e.States[0], e.Local())) << "the incoming scene size, centred";
    EXPECT_TRUE(e.Record->DrawFilter) << "the filter is made all the same";
  }
}

TEST(TransitionEntry, TheFilterIsKeptWhileTheRoundedRectangleStaysAndRemadeWhenItChanges) {
  TEntry e;
  e.Record->Effect = New<TZylEffect>(1);
  e.Record->Smooth = 0.25f;
  // The first frame makes the filter. Its soft width is a share of the rectangle's width: 64 x
  // 0.25 = 16.
  e.Frame(100);
  TRefObject* first = e.Record->DrawFilter.Get();
  // Kept alive for the comparisons below: a released filter's memory may go to the one made next.
  const TRef<TRefObject> firstHeld(first);
  auto* filter = dynamic_cast<TAlphaFilter*>(first);
  ASSERT_TRUE(filter);
  EXPECT_EQ(filter->TargetRect, (TRect{0, 0, 64, 32}));
  EXPECT_EQ(filter->PhaseLength, 1000);
  EXPECT_EQ(filter->SoftWidth, 16) << "the record's smoothing";
  EXPECT_EQ(filter->PhaseOffs, 100);
  TScreenState nudged = e.F.Full();
  // Each edge rounds back to the whole screen: 0.3 and -0.4 to 0, 64.2 to 64, 31.6 to 32.
  // Comparing the unrounded edges would rebuild the filter on every tiny move.
  nudged.SceneRect = TFloatRect{0.3f, -0.4f, 64.2f, 31.6f};
  e.Frame(200, nudged, e.Size);
  EXPECT_EQ(e.Record->DrawFilter.Get(), first) << "the same rectangle once rounded";
  EXPECT_EQ(filter->PhaseOffs, 200);
  TScreenState moved = e.F.Full();
  // Only the right edge changes, from 64 to 48, and that alone is enough to have the filter
  // remade.
  moved.SceneRect = TFloatRect{0, 0, 48, 32};
  e.Frame(300, moved, e.Size);
  auto* remade = dynamic_cast<TDrawFilter*>(e.Record->DrawFilter.Get());
  ASSERT_TRUE(remade);
  EXPECT_NE(remade, first);
  EXPECT_EQ(remade->TargetRect, (TRect{0, 0, 48, 32}));
  // Checked beside TargetRect because the new filter must also be initialised for the new
  // rectangle, not merely labelled with it.
  EXPECT_EQ(remade->FilterRect, (TRect{0, 0, 48, 32}));
}

// A slide-made filter that records what the drawer asks of it.
class TRecSlideFilter : public TSlideEffFilter {
 public:
  explicit TRecSlideFilter(TEntry* e) : FEntry(e) {}
  // The textures are noted at the moment of the push because the effecter has given both buffers
  // back by the time the frame ends.
  void PushBuffersIntoImageTags(TCustomD3DEffecter* effecter) override {
    Pushed = effecter;
    FEntry->Log.push_back("push");
    BuffersAtPush[0] = effecter->GetBuffer(0);
    BuffersAtPush[1] = effecter->GetBuffer(1);
  }
  // The suffix is added only while Buffer0 is still held. It proves the order: the image tags let
  // go of the buffers first, and the effecter returns them afterwards.
  void RemoveBuffersFromImageTags() override {
    FEntry->Log.push_back(std::string("remove") +
                          (FEntry->F.Drawer->Effecter->Buffer0 ? " buffers held" : ""));
  }
  // Logged so that an unexpected call shows up: the expected sequence of the slide-made transition
  // has no "preload" in it.
  void Preload(T3DDrawer*) override { FEntry->Log.push_back("preload"); }
  void SetPhase(float phase) override {
    Phase = phase;
    FEntry->Log.push_back("phase");
  }
  void SetBGParams(TDrawItem* outgoing, TDrawItem* incoming) override {
    Bg[0] = outgoing;
    Bg[1] = incoming;
    FEntry->Log.push_back("bg");
  }

  TCustomD3DEffecter* Pushed = nullptr;
  TCustomTexture* BuffersAtPush[2] = {nullptr, nullptr};
  TDrawItem* Bg[2] = {nullptr, nullptr};
  // Starts outside the range 0 to 1, so a phase that was never set cannot pass for a real one.
  float Phase = -1;

 private:
  TEntry* FEntry;
};

// Runs with EffectMode on and off. The sequence is the same in both; only the InSlideEffect flag
// that the two slides see while being drawn differs.
TEST(TransitionEntry, ASlideMadeTransitionFillsBothBuffersThenDrawsItsSlide) {
  for (const bool mode : {true, false}) {
    SCOPED_TRACE(mode);
    TEntry e;
    auto f = New<TRecSlideFilter>(&e);
    f->EffectMode = mode;
    TRef<TTestItem> slide = New<TTestItem>();
    slide->Content = [&](T3DDrawer* d) {
      // This callback adds to Log and States but not to Flags or Active, and the filter's own
      // calls add to Log alone. Indexes therefore agree only for the first two entries: the effect
      // slide is entry 5 of Log but entry 2 of States.
      e.Log.push_back("effect slide");
      e.States.push_back(d->CurState);
    };
    f->EffectItem = slide;
    f->Init(TRect{0, 0, 1, 1}, 1000, 0);
    f->TargetRect = TRect{5, 5, 9, 9};  // another rectangle: a slide-made filter is kept all the same
    e.Record->DrawFilter = f;
    TScreenState state = e.F.Full();
    // 50 x 25 differs from the 40 x 20 scene, so the buffers' rectangle and the image scale cannot
    // be confused with the scene size.
    state.SceneRect = TFloatRect{0, 0, 50, 25};
    e.Frame(250, state, e.Size);
    EXPECT_EQ(e.Record->DrawFilter.Get(), f.Get());
    // Both buffers must be filled before the push, because the effect slide drawn next shows them
    // through its image tags. The tags are emptied only after that slide is done.
    EXPECT_EQ(e.Log, (TLog{"out buffer0", "in buffer1", "phase", "bg", "push", "effect slide",
                           "remove buffers held"}));
    ASSERT_GE(e.States.size(), 3u);
    // Each slide in its buffer with the state for the target, its rectangle the transition's size.
    TScreenState outState = T3DDrawer::GetStateForRT(state);
    // The state for the target is taken first and its rectangle is then replaced by one that
    // starts at 0, 0 with the transition's size.
    outState.SceneRect = TFloatRect{0, 0, 50, 25};
    TScreenState inState = T3DDrawer::GetStateForRT(e.Local());
    inState.SceneRect = TFloatRect{0, 0, 50, 25};
    EXPECT_TRUE(SameState(e.States[0], outState));
    EXPECT_TRUE(SameState(e.States[1], inState));
    TScreenState local = e.Local();
    local.SceneRect = state.SceneRect;
    EXPECT_TRUE(SameState(e.States[2], local)) << "the transition's slide with the incoming state";
    EXPECT_EQ(e.Flags[0], mode);
    EXPECT_EQ(e.Flags[1], mode);
    // SlideEffectActive is up for both slides whatever the mode, unlike InSlideEffect.
    EXPECT_TRUE(e.Active[0]);
    EXPECT_TRUE(e.Active[1]);
    EXPECT_FALSE(e.Out->InSlideEffect);
    EXPECT_FALSE(e.In->InSlideEffect);
    EXPECT_FALSE(e.F.Drawer->SlideEffectActive);
    EXPECT_EQ(e.F.Drawer->EffectDrawItem, nullptr);
    // The filter receives a fraction and not the record's raw phase: 250 / 1000 = 0.25.
    EXPECT_FLOAT_EQ(f->Phase, 0.25f);
    EXPECT_EQ(f->Bg[0], e.Out.Get());
    EXPECT_EQ(f->Bg[1], e.In.Get());
    EXPECT_EQ(f->Pushed, e.F.Drawer->Effecter.Get());
    EXPECT_TRUE(f->BuffersAtPush[0] && f->BuffersAtPush[1]);
    // The scale is scene size over transition size, 40 / 50 and 20 / 25, so 0.8 both ways.
    EXPECT_DOUBLE_EQ(e.F.Drawer->ImageScaleX, 40.0 / 50);
    EXPECT_DOUBLE_EQ(e.F.Drawer->ImageScaleY, 20.0 / 25);
    // Both buffers went back to the drawer's pool.
    EXPECT_FALSE(e.F.Drawer->Effecter->Buffer0);
    EXPECT_FALSE(e.F.Drawer->Effecter->Buffer1);
    EXPECT_EQ(e.F.Drawer->TargetPool->LentCount(), 0);
    EXPECT_FALSE(e.F.Drawer->Effecter->Swapped);
  }
}

TEST(TransitionEntry, ASlideThatRaisesInItsBufferLeavesNoFlagSetAndNoBufferLent) {
  TEntry e;
  auto f = New<TRecSlideFilter>(&e);
  f->EffectMode = true;
  f->Init(TRect{0, 0, 64, 32}, 1000, 0);
  e.Record->DrawFilter = f;
  // The incoming slide raises, not the outgoing one, so the failure comes after one buffer has
  // been filled and while the other is the target. This is the point where most state is waiting
  // to be undone.
  e.In->Content = [](T3DDrawer*) { throw std::runtime_error("broken slide"); };
  EXPECT_THROW(e.Frame(100), std::runtime_error);
  EXPECT_FALSE(e.Out->InSlideEffect);
  EXPECT_FALSE(e.In->InSlideEffect);
  EXPECT_FALSE(e.F.Drawer->SlideEffectActive);
  EXPECT_EQ(e.F.Drawer->EffectDrawItem, nullptr);
  EXPECT_EQ(e.F.Drawer->TargetPool->LentCount(), 0);
  EXPECT_FALSE(e.F.Drawer->Effecter->Swapped);
  // The depth must return to 0 on the way out of the exception, or the drawer would take the next
  // call for one nested in a frame still open.
  EXPECT_EQ(e.F.Drawer->DrawDepth, 0);
}

struct TBranchCase {
  const char* What;
  // A function and not a finished filter, because the logging filter needs the entry, which exists
  // only once the test body runs.
  std::function<TRef<TDrawFilter>(TEntry*)> Make;
  double Phase;
  TLog Expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TBranchCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const TBranchCase& c, std::ostream* os) {
  *os << c.What;
}

class TransitionEntryBranches : public ::testing::TestWithParam<TBranchCase> {};

TEST_P(TransitionEntryBranches, EachFilterKindDrawsItsSlidesInItsOrder) {
  const TBranchCase& c = GetParam();
  TEntry e;
  // Held here as well as in the record, so that the push can still be examined after the frame.
  TRef<TDrawFilter> filter = c.Make(&e);
  e.Use(filter.Get());
  e.Frame(c.Phase);
  EXPECT_EQ(e.Log, c.Expected);
  // Plain slides with their own state; buffered ones with the state for the target; meshes with the
  // filter state of the slide before them.
  const TScreenState full = e.F.Full(), local = e.Local();
  for (size_t i = 0; i < e.Log.size(); ++i) {
    const std::string& l = e.Log[i];
    // rfind with position 0 is a starts-with test. "mesh" and "preload in" begin with neither name
    // and are skipped, as their states are checked through the slide before them or not at all.
    const bool isOut = l.rfind("out", 0) == 0, isIn = l.rfind("in", 0) == 0;
    if (!isOut && !isIn) continue;
    const TScreenState& own = isOut ? full : local;
    if (l.find("plain") != std::string::npos) {
      EXPECT_TRUE(SameState(e.States[i], own)) << l;
    } else {
      EXPECT_TRUE(SameState(e.States[i], T3DDrawer::GetStateForRT(own))) << l;
      // An assertion and not an expectation, since the next line reads element i + 1. It also
      // states the rule that a buffered slide is followed at once by its mesh.
      ASSERT_LT(i + 1, e.Log.size());
      EXPECT_TRUE(SameState(e.States[i + 1], T3DDrawer::GetStateForFilter(own))) << "the mesh after " << l;
    }
  }
  EXPECT_EQ(e.F.Drawer->Effecter->OwnPool->LentCount(), 0) << "the buffer went back";
  EXPECT_FALSE(e.F.Drawer->Effecter->Buffer0);
  if (auto* push = dynamic_cast<TPushFilter*>(filter.Get())) {
    // A forward push draws the outgoing slide with direction 2 at 1000 - 300 = 700, then the
    // incoming one with 1 at 300. The filter is kept between frames, so leftover changes would
    // spoil the next one.
    EXPECT_EQ(push->Direction, 1) << "the push is restored";
    EXPECT_FLOAT_EQ(push->PhaseOffs, float(c.Phase));
  }
}

template <class T, class... A>
std::function<TRef<TDrawFilter>(TEntry*)> Maker(bool reverse, A... args) {
  // The arguments are captured by value because the maker outlives this call: it is stored in the
  // parameter list and run later. Each run builds a new filter, so cases share nothing.
  return [=](TEntry* e) -> TRef<TDrawFilter> {
    auto f = New<TLogged<T>>(e, args...);
    f->Reverse = reverse;
    return f;
  };
}

// Cross-fade and broom draw one slide plainly and lay the other over it; Reverse swaps the two. A
// forward push sends both through the filter. Overturn draws one slide per half, and in the first
// half preloads the other for 500, the middle of 1000. In the two-slides cases the outgoing slide
// is drawn last in the first half, reversed or not, and the incoming one last from 500 on. The
// pairs at 499 and 500 pin the middle to the second half. Names become test names, so they must be
// unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Branches, TransitionEntryBranches,
    ::testing::Values(
        TBranchCase{"crossfade", Maker<TAlphaFilter>(false), 300, {"out plain", "in buffer", "mesh"}},
        TBranchCase{"crossfade_reversed", Maker<TAlphaFilter>(true), 300, {"in plain", "out buffer", "mesh"}},
        TBranchCase{
            "broom_reversed", Maker<TBroomEffect>(true, 3, 5.0f), 700, {"in plain", "out buffer", "mesh"}},
        TBranchCase{"push",
                    Maker<TPushFilter>(false, 1),
                    300,
                    {"out buffer", "mesh 2@700", "in buffer", "mesh 1@300"}},
        TBranchCase{
            "push_reversed", Maker<TPushFilter>(true, 1), 300, {"in plain", "out buffer", "mesh 1@300"}},
        TBranchCase{"overturn_first_half",
                    Maker<TOverturnEffect>(false, 1, 0.5f, false, false),
                    499,
                    {"out buffer", "mesh", "preload in 500 500"}},
        TBranchCase{"overturn_second_half",
                    Maker<TOverturnEffect>(false, 1, 0.5f, false, false),
                    500,
                    {"in buffer", "mesh"}},
        TBranchCase{"overturn_reversed_first_half",
                    Maker<TOverturnEffect>(true, 1, 0.5f, false, false),
                    200,
                    {"in buffer", "mesh", "preload out 500 500"}},
        TBranchCase{"overturn_reversed_second_half",
                    Maker<TOverturnEffect>(true, 1, 0.5f, false, false),
                    800,
                    {"out buffer", "mesh"}},
        TBranchCase{"twoslides_first_half",
                    Maker<TTwoSlidesEffect>(false, 1, 4.0f, 1.0f, 60.0f),
                    499,
                    {"in buffer", "mesh", "out buffer", "mesh"}},
        TBranchCase{"twoslides_second_half",
                    Maker<TTwoSlidesEffect>(false, 1, 4.0f, 1.0f, 60.0f),
                    500,
                    {"out buffer", "mesh", "in buffer", "mesh"}},
        TBranchCase{"twoslides_reversed",
                    Maker<TTwoSlidesEffect>(true, 1, 4.0f, 1.0f, 60.0f),
                    100,
                    {"in buffer", "mesh", "out buffer", "mesh"}}),
    [](const ::testing::TestParamInfo<TBranchCase>& info) { return std::string(info.param.What); });

TEST(TransitionEntry, ADescriptionWithoutAFilterShowsTheIncomingSlideAndIsAskedAgainEachFrame) {
  static int32_t asked = 0;
  // A static keeps its value when the tests are repeated in one process, so the count is reset
  // here. Being static, it can be reached by the hook without a capture.
  asked = 0;
  GetSlideFilter = [](TRefObject*, TIniList*) -> TRef<TDrawFilter> {
    ++asked;
    return nullptr;
  };
  // The hook is global. The guard clears it on every way out, including a failed assertion, so
  // that later tests do not meet it.
  const auto restore = MakeScopeGuard([] { GetSlideFilter = nullptr; });
  TEntry e;
  e.Record->Effect = New<TZylEffect>(12);
  for (int32_t frame = 0; frame < 3; ++frame) {
    e.Log.clear();
    e.Frame(100 + frame * 200);
    EXPECT_EQ(e.Log, (TLog{"in plain"}));
  }
  // A nil result is not remembered in the record, so three frames mean three questions.
  EXPECT_EQ(asked, 3);
  EXPECT_FALSE(e.Record->DrawFilter);
  // A description whose tested flags are all clear makes no filter either.
  TEntry hourhand;
  hourhand.Record->Effect = New<TZylEffect>(2);
  hourhand.Record->Effect->Flags.assign(11, false);
  // Flag 1 only reverses the hourhand; it names no cell, so no filter follows.
  hourhand.Record->Effect->Flags[1] = true;
  hourhand.Frame(500);
  EXPECT_EQ(hourhand.Log, (TLog{"in plain"}));
}

TEST(TransitionEntry, TheEffecterLendsFromTheTargetPoolSpansTheTargetAndSeesTheViewport) {
  TFakeDrawer f;
  TCustomD3DEffecter* e = f.Drawer->Effecter.Get();
  ASSERT_TRUE(e) << "made with the buffers";
  EXPECT_EQ(e->SharedPool.Get(), f.Drawer->TargetPool.Get());
  EXPECT_EQ(e->Rect, f.Drawer->ViewportRect);
  // Two lines, at the edges 0 and 64, mean a grid that is still a single cell across the whole
  // target.
  EXPECT_EQ(e->Controller->XLines, (std::vector<float>{0, 64}));
  TRef<TTestItem> item = New<TTestItem>();
  TScreenState state = f.Full();
  // The edges round to 2, 4, 50 and 30. The 50.5 matters: a half goes to the even neighbour 50,
  // where rounding up would give 51.
  state.SceneRect = TFloatRect{2.4f, 3.6f, 50.5f, 30};
  f.Drawer->DrawItem(item.Get(), state);
  EXPECT_EQ(e->Viewport, (TRect{2, 4, 50, 30})) << "the drawer's viewport of the frame";
  // A changed rectangle is brought back at the next frame; the same one is left alone.
  e->Init(TRect{0, 0, 10, 10});
  f.Drawer->DrawItem(item.Get(), state);
  EXPECT_EQ(e->Rect, (TRect{0, 0, 64, 32}));
  // The rectangle is corrected in the existing effecter, so pointers to it stay valid from one
  // frame to the next.
  EXPECT_EQ(f.Drawer->Effecter.Get(), e) << "one effecter for the drawer's life";
}

TEST(TransitionEntry, OutsideAFrameTheTransitionDrawsOneOfItsOwn) {
  TEntry e;
  auto f = New<TLogged<TAlphaFilter>>(&e);
  e.Use(f.Get());
  e.Record->Phase = 400;
  // Called directly, with no root item around it, so the drawer has to begin and end a frame
  // itself. One begin and one end show that the slides are nested in that frame and do not open
  // their own.
  e.F.Drawer->DrawItemsFiltered(e.Out.Get(), e.In.Get(), e.Record.Get(), e.F.Full(), e.Size);
  EXPECT_EQ(e.Log, (TLog{"out plain", "in buffer", "mesh"}));
  EXPECT_EQ(e.F.R()->Begins, 1);
  EXPECT_EQ(e.F.R()->Ends, 1);
  EXPECT_EQ(e.F.Drawer->DrawDepth, 0);
}

}  // namespace
}  // namespace orv
