// The scene drawer's control flow on a recording screen: scenes, groups, colour-grade bindings,
// failures, the shader stack, screen-state helpers and frame images.

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drawing/ColorGradeGeneratorTexture.h"
#include "drawing/DrawManager3D3.h"
#include "drawing/tests/DrawingTestSupport.h"
#include "imaging/qxPixelFormat.h"
#include "render3d/BaseShaders.h"

namespace orv {
namespace {

using test::TFakeDrawer;
using test::TStateCall;
using test::TTestItem;

// Checks the drawer's order of work without real graphics: TFakeDrawer puts it on a recording
// screen, and the tests read back the logged scene calls, state bindings and draws. Most of the
// item tests nest the item under test in a root item, because the root opens the scene and the
// nested call then shows only its own effects. The frame image tests swap global allocation
// functions through helper objects that put them back when destroyed. SameState compares two
// screen states field by field with exact equality, for the test that expects a failed item to
// leave no trace.
bool SameState(const TScreenState& a, const TScreenState& b) {
  return a.PixelRect == b.PixelRect && a.SceneRect.Left == b.SceneRect.Left &&
         a.SceneRect.Top == b.SceneRect.Top && a.SceneRect.Right == b.SceneRect.Right &&
         a.SceneRect.Bottom == b.SceneRect.Bottom && a.SceneSize.CX == b.SceneSize.CX &&
         a.SceneSize.CY == b.SceneSize.CY && a.Origin.X == b.Origin.X && a.Origin.Y == b.Origin.Y &&
         a.ShiftX == b.ShiftX && a.ShiftY == b.ShiftY;
}

TEST(DrawerItemFlow, OnlyTheOutermostItemOpensAndClosesTheScene) {
  test::TPaceScope pacing;
  for (TRenderMode mode : {rm_Screen, rm_Bitmap}) {
    TFakeDrawer f;
    f.Drawer->RenderMode = mode;
    TRef<TTestItem> inner = New<TTestItem>();
    // Both start with values that the checks below reject, so the test also fails if the inner
    // content never runs.
    bool innerResult = false;
    int32_t levelInside = -1;
    inner->Content = [&](T3DDrawer*) { levelInside = f.Screen->SceneLevel; };
    TRef<TTestItem> outer = New<TTestItem>();
    outer->Content = [&](T3DDrawer* d) { innerResult = d->DrawItem(inner.Get(), f.Full()); };
    EXPECT_TRUE(f.Drawer->DrawItem(outer.Get(), f.Full()));
    EXPECT_TRUE(innerResult) << "a nested item answers true";
    EXPECT_EQ(levelInside, 1) << "the nested item opened no scene of its own";
    EXPECT_EQ(f.R()->Begins, 1);
    EXPECT_EQ(f.R()->Ends, 1);
    // Only the on-screen mode presents the finished frame; in bitmap mode the scene still begins
    // and ends once, but nothing is shown.
    EXPECT_EQ(f.R()->Presents, mode == rm_Screen ? 1 : 0);
    EXPECT_EQ(f.Screen->SceneLevel, 0);
    EXPECT_EQ(f.Drawer->DrawDepth, 0);
  }
}

// A group is needed only for an opacity strictly between 0 and 100. At both ends the item is drawn
// directly, and even at 0 its content still runs once. Alpha is cut, not rounded: 99.9 x 2.55 =
// 254.745 gives 254.
TEST(DrawerItemFlow, InheritableOpacityGroupsOnlyBetweenNoneAndFull) {
  struct TCase {
    float Opacity;
    bool Group;
    uint8_t Alpha;
  } cases[] = {{100, false, 0}, {50, true, 127}, {0, false, 0}, {99.9f, true, 254}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Opacity);
    TFakeDrawer f;
    TRef<TTestItem> item = New<TTestItem>();
    item->OpacityInheritable = true;
    item->Opacity = c.Opacity;
    bool offscreen = false;
    // While a group is open the renderer's target is the group's texture, so a target other than
    // the renderer's own one shows that the content went offscreen.
    item->Content = [&](T3DDrawer*) { offscreen = f.R()->GetRenderTarget() != f.R()->Own.Get(); };
    TRef<TTestItem> root = New<TTestItem>();
    root->Content = [&](T3DDrawer* d) { d->DrawItem(item.Get(), f.Full()); };
    f.Drawer->DrawItem(root.Get(), f.Full());
    EXPECT_EQ(item->Draws, 1);
    EXPECT_EQ(offscreen, c.Group);
    if (!c.Group) {
      // The content issues no draw calls itself, so a recorded draw can only be the drawer putting
      // a group's target back.
      EXPECT_TRUE(f.R()->Draws.empty());
      continue;
    }
    ASSERT_EQ(f.R()->Draws.size(), 1u) << "the group's target drawn back";
    const test::TDrawCall& back = f.R()->Draws[0];
    EXPECT_EQ(back.TextureCount, 1);
    // Six vertices are the two triangles of the rectangle that covers the target. Opacity travels
    // in the vertex alpha alone, while red stays at 255.
    ASSERT_EQ(back.Vertices.size(), 6u);
    for (const TVertexParams& v : back.Vertices) {
      EXPECT_EQ(v.Color.A, c.Alpha);
      EXPECT_EQ(v.Color.R, 255);
    }
    EXPECT_EQ(f.R()->GetRenderTarget(), f.R()->Own.Get()) << "drawn back onto the frame";
    EXPECT_EQ(f.Drawer->TargetPool->Targets->Count(), 1) << "the target is back in its pool";
  }
}

struct TGradeCase {
  const char* What;
  TColorGradeType Type;
  const char* Shader;  // nil: no grade shader
};

// GoogleTest finds this function by argument-dependent lookup and prints the case's name instead
// of the raw bytes of the struct.
void PrintTo(const TGradeCase& c, std::ostream* os) {
  *os << c.What;
}

class DrawerGradeBindings : public ::testing::TestWithParam<TGradeCase> {};

// A grade surrounds the draw-back with seven state calls: shader, table A on stage 1, table B on
// stage 2 and the blend constant before it, then the shader popped and both stages cleared after
// it. Stages left bound would carry over into later draws.
TEST_P(DrawerGradeBindings, AGradedGroupBindsItsTablesAroundTheDrawBack) {
  const TGradeCase& c = GetParam();
  TFakeDrawer f;
  // The linear grade reads flat tables and the cube grade volume tables. The case without a grade
  // gets volumes too, but binds neither of them.
  const TColoringTexType kind = c.Type == cgt_Linear ? ctt_Flat : ctt_Volume;
  auto lutA = New<TCustomColorGradeTexture>(f.Screen.Get(), kind);
  auto lutB = New<TCustomColorGradeTexture>(f.Screen.Get(), kind);
  TRef<TTestItem> item = New<TTestItem>();
  item->Colorisation = true;
  item->Grade = TColorGradeParams{0.25f, lutA.Get(), lutB.Get(), c.Type};
  TRef<TTestItem> root = New<TTestItem>();
  root->Content = [&](T3DDrawer* d) { d->DrawItem(item.Get(), f.Full()); };
  f.Drawer->DrawItem(root.Get(), f.Full());

  const std::vector<TStateCall>& calls = f.R()->StateCalls;
  ASSERT_EQ(f.R()->Draws.size(), 1u);
  // Colorisation alone still makes a group, so there is one draw-back even when no grade shader is
  // used.
  if (!c.Shader) {
    EXPECT_TRUE(calls.empty()) << "cgt_None binds nothing";
    EXPECT_EQ(f.R()->Draws[0].Shader, BASEPREM1) << "the plain premultiplied draw-back";
    return;
  }
  ASSERT_EQ(calls.size(), 7u);
  EXPECT_EQ(calls[0].Kind, "shader");
  EXPECT_EQ(calls[0].Text, c.Shader);
  EXPECT_EQ(calls[1].Kind, "stage");
  EXPECT_EQ(calls[1].Stage, 1);
  EXPECT_EQ(calls[1].Texture, lutA->Texture.Get());
  EXPECT_EQ(calls[2].Stage, 2);
  EXPECT_EQ(calls[2].Texture, lutB->Texture.Get());
  // Without this check the comparison with lutA's texture would also hold if both pointers were
  // null.
  EXPECT_NE(calls[1].Texture, nullptr);
  EXPECT_EQ(calls[3].Kind, "constant");
  EXPECT_EQ(calls[3].Stage, 0);
  EXPECT_EQ(calls[3].Values, std::vector<float>{0.25f});
  // The draw recorded the shader active at that moment, which places it after the push in calls[0]
  // and before the pop in calls[4].
  EXPECT_EQ(f.R()->Draws[0].Shader, c.Shader) << "the draw-back runs through the grade";
  EXPECT_EQ(calls[4].Kind, "shader");
  EXPECT_EQ(calls[4].Text, "") << "popped: no operator left";
  EXPECT_EQ(calls[5].Kind, "stage");
  EXPECT_EQ(calls[5].Stage, 1);
  EXPECT_EQ(calls[5].Texture, nullptr);
  EXPECT_EQ(calls[6].Stage, 2);
  EXPECT_EQ(calls[6].Texture, nullptr);
  EXPECT_EQ(f.Drawer->ShaderStack->Count(), 0);
}

// The expected shaders are the premultiplied variants, matching BASEPREM1 in the case without a
// grade. The last argument turns What into the test name's suffix, so What must be unique and hold
// only characters that GoogleTest allows in names.
INSTANTIATE_TEST_SUITE_P(Grades, DrawerGradeBindings,
                         ::testing::Values(TGradeCase{"cube", cgt_Cube, COLORGRADEPREM},
                                           TGradeCase{"linear", cgt_Linear, COLORGRADELINEARPREM},
                                           TGradeCase{"none", cgt_None, nullptr}),
                         [](const ::testing::TestParamInfo<TGradeCase>& info) {
                           return std::string(info.param.What);
                         });

// Both table pointers are null here, so the drawer's own identity table of the matching kind has
// to appear on stage 1 and stage 2 alike.
TEST(DrawerItemFlow, AGradeWithoutItsTablesDrawsWithTheIdentityInTheirPlace) {
  for (TColorGradeType type : {cgt_Cube, cgt_Linear}) {
    TFakeDrawer f;
    TRef<TTestItem> item = New<TTestItem>();
    item->Colorisation = true;
    item->Grade = TColorGradeParams{1, nullptr, nullptr, type};
    TRef<TTestItem> root = New<TTestItem>();
    root->Content = [&](T3DDrawer* d) { d->DrawItem(item.Get(), f.Full()); };
    f.Drawer->DrawItem(root.Get(), f.Full());
    TCustomColorGradeTexture* identity =
        (type == cgt_Cube ? f.Drawer->IdentityVolume : f.Drawer->IdentityFlat).Get();
    ASSERT_TRUE(identity && identity->Texture) << type;
    EXPECT_EQ(identity->TexType, type == cgt_Cube ? ctt_Volume : ctt_Flat);
    const std::vector<TStateCall>& calls = f.R()->StateCalls;
    // Only the shader and the two stage bindings are looked at, so three calls are enough;
    // calls[0] is the shader.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[1].Texture, identity->Texture.Get()) << "never an unbound sampler";
    EXPECT_EQ(calls[2].Texture, identity->Texture.Get());
  }
}

// The exception is caught inside the root's content, while the outer scene is still open, so the
// state left behind can be compared with the one stored just before the call. The same item is
// then drawn as the outermost one, where the scene itself must be closed as well.
TEST(DrawerItemFlow, AnItemThatRaisesLeavesTheDrawerAsItWas) {
  for (bool group : {false, true}) {
    SCOPED_TRACE(group ? "group" : "direct");
    TFakeDrawer f;
    TRef<TTestItem> item = New<TTestItem>();
    item->OpacityInheritable = group;
    item->Opacity = 50;
    item->Content = [](T3DDrawer*) { throw std::runtime_error("broken item"); };
    TRef<TTestItem> root = New<TTestItem>();
    TScreenState curBefore{}, screenBefore{};
    int32_t depthBefore = -1, targetsBefore = -1;
    bool caught = false;
    root->Content = [&](T3DDrawer* d) {
      curBefore = d->CurState;
      f.Screen->StoreState(screenBefore);
      depthBefore = d->DrawDepth;
      targetsBefore = f.Screen->GetRTCount();
      TScreenState inner = f.Full();
      // The nested state gets a pixel rectangle of its own; with the root's rectangle, a state
      // that was never restored would go unnoticed.
      inner.PixelRect = TRect{8, 4, 40, 28};
      try {
        d->DrawItem(item.Get(), inner);
      } catch (const std::runtime_error&) {
        caught = true;
      }
      TScreenState screenAfter{};
      f.Screen->StoreState(screenAfter);
      EXPECT_TRUE(SameState(d->CurState, curBefore));
      EXPECT_TRUE(SameState(screenAfter, screenBefore));
      EXPECT_EQ(d->DrawDepth, depthBefore);
      EXPECT_EQ(f.Screen->GetRTCount(), targetsBefore) << "the group's target is unbound";
    };
    f.Drawer->DrawItem(root.Get(), f.Full());
    EXPECT_TRUE(caught) << "the exception passes on";
    // The pool counts a target only once it has been handed back, so 1 shows that the group's
    // target was returned despite the exception; a direct item never borrowed one.
    EXPECT_EQ(f.Drawer->TargetPool->Targets->Count(), group ? 1 : 0) << "the group's target is back";

    // Raised by the outermost item: the scene is closed again.
    EXPECT_THROW(f.Drawer->DrawItem(item.Get(), f.Full()), std::runtime_error);
    EXPECT_EQ(f.Drawer->DrawDepth, 0);
    EXPECT_EQ(f.Screen->SceneLevel, 0);
  }
}

TEST(DrawerItemFlow, WithoutAnInitialisedScreenNothingIsDrawn) {
  // Locals are destroyed in reverse order, so the engine scope declared first outlives the screen
  // and the drawer that depend on it.
  test::TFakeEngineScope engine;
  auto screen = New<T3DScreen>();  // no device: no renderer
  auto drawer = New<T3DDrawer>(screen.Get());
  drawer->Init();
  for (bool group : {false, true}) {
    TRef<TTestItem> item = New<TTestItem>();
    item->OpacityInheritable = group;
    item->Opacity = 50;
    drawer->DrawItem(item.Get(), TScreenState{{0, 0, 64, 32}, {0, 0, 64, 32}, {64, 32}, {0, 0}, 0, 0});
    EXPECT_EQ(item->Draws, 0);
  }
  EXPECT_EQ(drawer->DrawDepth, 0);
  EXPECT_EQ(screen->SceneLevel, 0);
}

// A shader passed to SetShader is pushed and bound, while null pops the top and binds what lies
// beneath. Pushing COLORGRADING and COLORGRADEPREM and then popping twice therefore binds
// COLORGRADING again and finally nothing. Popping an empty stack leaves its count at 0.
TEST(DrawerItemFlow, TheShaderStackBindsItsTop) {
  TFakeDrawer f;
  T3DDrawer* d = f.Drawer.Get();
  std::vector<TStateCall>& calls = f.R()->StateCalls;
  d->SetShader(nullptr);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Text, "") << "an empty stack only clears the operator";
  EXPECT_EQ(d->ShaderStack->Count(), 0);
  calls.clear();
  d->SetShader(d->ColorGradingShader.Get());
  d->SetShader(d->ColorGradePremShader.Get());
  d->SetShader(nullptr);
  d->SetShader(nullptr);
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].Text, COLORGRADING);
  EXPECT_EQ(calls[1].Text, COLORGRADEPREM);
  EXPECT_EQ(calls[2].Text, COLORGRADING) << "the new top";
  EXPECT_EQ(calls[3].Text, "");
}

// The fixture has already called Init once, so the call near the end is the second one and must
// keep the existing objects. The premultiplied shaders blend with bf_One because their colour
// already contains alpha; the others use bf_Alpha.
TEST(DrawerItemFlow, InitMakesTheGradingShadersAndTheBlurFilterOnce) {
  TFakeDrawer f;
  T3DDrawer* d = f.Drawer.Get();
  struct TCase {
    TShader* Shader;
    const char* Text;
    TSrcBlendFactor Blend;
  } cases[] = {
      {d->ColorGradingShader.Get(), COLORGRADING, bf_Alpha},
      {d->ColorGradePremShader.Get(), COLORGRADEPREM, bf_One},
      {d->ColorGradeLinearShader.Get(), COLORGRADELINEAR, bf_Alpha},
      {d->ColorGradeLinearPremShader.Get(), COLORGRADELINEARPREM, bf_One},
  };
  for (const TCase& c : cases) {
    ASSERT_TRUE(c.Shader && c.Shader->DevShader);
    // The cast holds because the fake engine installed by the fixture is what creates the device
    // shaders here.
    auto* dev = static_cast<test::TFakeShader*>(c.Shader->DevShader.Get());
    EXPECT_EQ(dev->Source, c.Text);
    EXPECT_EQ(dev->BlendFactor, c.Blend);
    EXPECT_EQ(dev->Attachments, 1);
  }
  ASSERT_TRUE(d->BlurFilter);
  TBlurFilter* blur = d->BlurFilter.Get();
  TShader* grading = d->ColorGradingShader.Get();
  d->Init();
  EXPECT_EQ(d->BlurFilter.Get(), blur);
  EXPECT_EQ(d->ColorGradingShader.Get(), grading);
}

TEST(ScreenStateHelpers, StatesForTargetsAndFilters) {
  const TScreenState s{{100, 50, 900, 650}, {10, 20, 410, 320}, {800, 600}, {500, 350}, 3, 4};
  // The state for a target moves the pixel rectangle to zero, giving 900 - 100 = 800 by 650 - 50 =
  // 600, and shifts the origin by the same corner: 500 - 100 = 400 and 350 - 50 = 300. The scene
  // rectangle and size stay as they were.
  const TScreenState rt = T3DDrawer::GetStateForRT(s);
  EXPECT_EQ(rt.PixelRect, (TRect{0, 0, 800, 600}));
  EXPECT_EQ(rt.Origin.X, 400);
  EXPECT_EQ(rt.Origin.Y, 300);
  EXPECT_EQ(rt.SceneRect.Left, 10);
  EXPECT_EQ(rt.SceneSize.CX, 800);
  // The state for a filter keeps the pixel rectangle and takes its corner as origin. The scene
  // size becomes the old rectangle's extent, 410 - 10 = 400 by 320 - 20 = 300, and a rectangle of
  // that extent is centred in the old scene size.
  const TScreenState fs = T3DDrawer::GetStateForFilter(s);
  EXPECT_EQ(fs.PixelRect, s.PixelRect);
  EXPECT_EQ(fs.Origin.X, 100);
  EXPECT_EQ(fs.Origin.Y, 50);
  EXPECT_EQ(fs.SceneRect.Left, 200);  // (800 - 400) / 2
  EXPECT_EQ(fs.SceneRect.Top, 150);   // (600 - 300) / 2
  EXPECT_EQ(fs.SceneRect.Right, 600);
  EXPECT_EQ(fs.SceneRect.Bottom, 450);
  EXPECT_EQ(fs.SceneSize.CX, 400);
  EXPECT_EQ(fs.SceneSize.CY, 300);
}

// The blur width is the scene rectangle's width divided by the scene's width, 400 / 800 = 0.5, and
// falls back to 1 when the scene's width is zero or negative. Viewport edges round halves to the
// even number: 0.5 gives 0, while 1.5 and 2.5 both give 2. The eye sits over the scene's centre,
// at a distance equal to its height.
TEST(ScreenStateHelpers, EyeWidthForBlurAndViewportFollowTheState) {
  TFakeDrawer f(64, 32);
  struct TCase {
    TFloatRect Rect;
    TFloatSize Size;
    double Width;
    TRect Viewport;
  } cases[] = {
      {{10, 20, 410, 320}, {800, 600}, 0.5, {10, 20, 410, 320}},
      {{0.5f, 1.5f, 2.5f, 3.49f}, {4, 2}, 0.5, {0, 2, 2, 3}},
      {{0, 0, 30, 20}, {0, 10}, 1, {0, 0, 30, 20}},
      {{0, 0, 30, 20}, {-5, 10}, 1, {0, 0, 30, 20}},
  };
  for (const TCase& c : cases) {
    TRef<TTestItem> item = New<TTestItem>();
    T3DPoint eye{};
    double width = 0;
    TRect viewport{};
    // The values are taken during the draw because the drawer holds the item's state only for that
    // time.
    item->Content = [&](T3DDrawer* d) {
      eye = d->Eye;
      width = d->GetWidthForBlur();
      viewport = d->GetViewport();
    };
    f.Drawer->DrawItem(item.Get(), TScreenState{{0, 0, 64, 32}, c.Rect, c.Size, {0, 0}, 0, 0});
    EXPECT_EQ(eye.X, c.Size.CX / 2);
    EXPECT_EQ(eye.Y, c.Size.CY / 2);
    EXPECT_EQ(eye.Z, -c.Size.CY);
    EXPECT_DOUBLE_EQ(width, c.Width);
    EXPECT_EQ(viewport, c.Viewport);
  }
}

TEST(ScreenStateHelpers, IdentityAndRectangleStatesAreOneToOne) {
  TFakeDrawer f(64, 32);
  TRef<TTestItem> item = New<TTestItem>();
  TScreenState identity{}, rect{};
  item->Content = [&](T3DDrawer* d) {
    d->SetIdentityState(TFloatPoint{10, 20});
    // Each state is stored right after it is set, since the next setter replaces it.
    f.Screen->StoreState(identity);
    d->SetStateForRect(TFloatRect{2.5f, 3, 12.5f, 9}, TFloatPoint{1, 2});
    f.Screen->StoreState(rect);
  };
  f.Drawer->DrawItem(item.Get(), f.Full());
  // The identity state spans the 64 x 32 device from the given point: 10 + 64 = 74 and 20 + 32 =
  // 52.
  EXPECT_EQ(identity.PixelRect, (TRect{10, 20, 74, 52}));
  EXPECT_EQ(identity.SceneRect.Right, 64);
  EXPECT_EQ(identity.SceneSize.CY, 32);
  EXPECT_EQ(identity.Origin.X, 10);
  EXPECT_EQ(identity.Origin.Y, 20);
  // Left 2.5 + 1 = 3.5 rounds to 4, width 10.
  EXPECT_EQ(rect.PixelRect, (TRect{4, 5, 14, 11}));
  EXPECT_EQ(rect.SceneRect.Right, 10);
  EXPECT_EQ(rect.SceneSize.CY, 6);
  // The origin is the given point itself, not the corner of the rounded pixel rectangle, which
  // lies at 4.
  EXPECT_EQ(rect.Origin.X, 1);
}

// Frame images of a test's making, recording what the drawer asks of them.
struct TYUVHooks {
  // The hooks below capture nothing and share these statics, so only one TYUVHooks should live at
  // a time.
  static inline std::vector<TRefObject*> Released;
  static inline TYUVDisposeEvent LastNotify;
  static inline TSize LastSize{0, 0};
  class TImage : public TRefObject {
   public:
    void Dispose() override {
      // The notification goes out before the base class disposes of the image, so the drawer can
      // take it off its list while the object still exists.
      if (Notify) Notify(nullptr, this);
      TRefObject::Dispose();
    }
    TYUVDisposeEvent Notify;
  };
  TYUVHooks() {
    Released.clear();
    ALLOCYUV = [](T3DScreen*, int32_t w, int32_t h, bool, bool, const TYUVDisposeEvent& notify) {
      TRef<TImage> image = New<TImage>();
      image->Notify = notify;
      LastSize = TSize{w, h};
      return TRef<TRefObject>(image);
    };
    RELEASEYUV = [](TRefObject* image) {
      Released.push_back(image);
      // Dropping the callback lets an image outlive its drawer: a later Dispose then has nobody to
      // notify.
      static_cast<TImage*>(image)->Notify = nullptr;
    };
  }
  ~TYUVHooks() {
    // Null means that no maker is installed, the condition in which AllocYUV answers null.
    ALLOCYUV = nullptr;
    RELEASEYUV = nullptr;
  }
};

TEST(DrawerFrameImages, FrameImagesAreListedUntilFreedAndReleasedWithTheDrawer) {
  {
    TFakeDrawer f;
    EXPECT_FALSE(f.Drawer->AllocYUV(16, 8, false, false)) << "no maker installed";
  }
  TYUVHooks hooks;
  TFakeDrawer f;
  TRef<TRefObject> freed = f.Drawer->AllocYUV(16, 8, false, false);
  TRef<TRefObject> kept = f.Drawer->AllocYUV(32, 16, true, false);
  ASSERT_TRUE(freed && kept);
  EXPECT_EQ(TYUVHooks::LastSize, (TSize{32, 16}));
  EXPECT_EQ(f.Drawer->YUVImages->Count(), 2);
  freed.Reset();
  ASSERT_EQ(f.Drawer->YUVImages->Count(), 1) << "a freed image leaves the list";
  EXPECT_EQ(f.Drawer->YUVImages->GetItems(0), kept.Get());
  TRefObject* image = kept.Get();
  // Destroying the drawer must release the images still listed, although the test holds a
  // reference to this one. The image freed earlier must not appear among them.
  f.Drawer.Reset();
  ASSERT_EQ(TYUVHooks::Released.size(), 1u);
  EXPECT_EQ(TYUVHooks::Released[0], image);
  kept.Reset();  // outlives the drawer without calling back into it
}

// Records the 24-bit bitmaps made while it lives (keeping one reference of its own on each).
struct TBitmapRecorder {
  static inline TAllocBitmapFunc Previous = nullptr;
  static inline std::vector<TRef<TBitmap>> Made;
  TBitmapRecorder() {
    // The replacement calls through Previous, so it has to be saved first. Two recorders must not
    // overlap: the second would store the replacement itself in Previous, and that would then call
    // itself without end.
    Previous = AllocBitmap;
    Made.clear();
    AllocBitmap = [](int32_t w, int32_t h, TPixelFormat* format, TBitmapClass cls, TBitmap* src,
                     const TOnBitmapProgress& progress) {
      TRef<TBitmap> b = Previous(w, h, format, cls, src, progress);
      // Failed allocations and other formats are passed on unrecorded, which keeps the counts in
      // the tests to 24-bit bitmaps.
      if (b && format == PF_BGR8) Made.push_back(b);
      return b;
    };
  }
  ~TBitmapRecorder() {
    AllocBitmap = Previous;
    Made.clear();
  }
};

TEST(DrawerFrameImages, AFailedReadBackAnswersNoImageAndFreesItsBitmap) {
  TFakeDrawer f(48, 24);
  f.Drawer->RenderMode = rm_Bitmap;
  {
    TBitmapRecorder recorder;
    EXPECT_FALSE(f.Drawer->GetImage()) << "the recording surface reads nothing back";
    ASSERT_EQ(TBitmapRecorder::Made.size(), 1u);
    EXPECT_EQ(TBitmapRecorder::Made[0]->RefCount(), 1) << "only the recorder holds it";
  }
  f.Screen->Clear3DObjects();  // the renderer is gone
  TBitmapRecorder recorder;
  TRef<TSysBitmap> b = AllocSysBitmap(48, 24, PF_BGR8);
  EXPECT_FALSE(f.Drawer->GetBuffer(b.Get()));
  EXPECT_FALSE(f.Drawer->GetImage());
  // Made[0] is the bitmap b that the test allocated itself; Made[1] is the one GetImage made and
  // had to let go of after the failure.
  ASSERT_EQ(TBitmapRecorder::Made.size(), 2u);
  EXPECT_EQ(TBitmapRecorder::Made[1]->RefCount(), 1);
}

// In on-screen mode GetBuffer answers true even though the recording surface can read nothing
// back, so the success comes from the mode alone. The image has the right size and format, but its
// pixels are not checked.
TEST(DrawerFrameImages, OnScreenTheImageIsMadeWithoutReadingTheFrame) {
  TFakeDrawer f(48, 24);
  // The fixture leaves the mode alone, so this confirms the default that the rest of the test
  // relies on.
  ASSERT_EQ(f.Drawer->RenderMode, rm_Screen);
  TRef<TSysBitmap> b = AllocSysBitmap(48, 24, PF_BGR8);
  EXPECT_TRUE(f.Drawer->GetBuffer(b.Get()));
  TRef<TImage> image = f.Drawer->GetImage();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->Params.Size, (TSize{48, 24}));
  EXPECT_EQ(image->Params.PixelFormat, PF_BGR8);
}

}  // namespace
}  // namespace orv
