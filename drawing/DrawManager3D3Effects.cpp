// The scene drawer's offscreen effects: blur and sharpening of one item, blur and sharpening of a
// stretch of the frame, motion blur that sums sub-frames, offscreen backgrounds, and the bookkeeping
// of the pixels an item touches while it is blurred. Every effect renders into pooled targets
// through the screen's target stack and draws the result back one to one; every target goes back to
// its pool before the effect returns, also when an item raises.

#include <algorithm>
#include <cmath>
#include <limits>

#include "drawing/DrawManager3D3.h"
#include "foundation/qxBitUtils.h"
#include "foundation/qxColorTypes.h"
#include "foundation/qxGuards.h"
#include "render3d/ScreenProjection.h"

namespace orv {

namespace {

// A double as a pixel coordinate, within the range of the type (NaN counts as 0).
int32_t ToPixel(double v) {
  // Must come before the clamp: comparisons with NaN are false, so clamp would hand it on
  // unchanged, and casting it to an integer is undefined.
  if (!(v == v)) return 0;
  return int32_t(std::clamp(v, double(std::numeric_limits<int32_t>::min()),
                            double(std::numeric_limits<int32_t>::max())));
}

// The drawer's item blur types beyond the Gaussian ones.
constexpr TDirectionBlurType kDirectionTypes[4] = {tdt_BokehOptimized, tdt_Rectangle, tdt_Fixed,
                                                   tdt_FixedOptim};

}  // namespace

// The result is relative to the viewport's own corner, not to the screen: for a viewport from 100
// to 900, a span of -20 to 950 becomes 0 to 800. A rectangle wholly outside collapses onto an edge
// and has no area. The viewport's right and bottom must not lie before its left and top, as clamp
// needs ordered bounds.
TFloatRect T3DDrawer::ClipToViewport(const TFloatRect& r) const {
  const float w = float(ViewportRect.Right - ViewportRect.Left),
              h = float(ViewportRect.Bottom - ViewportRect.Top);
  return TFloatRect{std::clamp(r.Left, 0.0f, w), std::clamp(r.Top, 0.0f, h), std::clamp(r.Right, 0.0f, w),
                    std::clamp(r.Bottom, 0.0f, h)};
}

// The sign picks the effect and the scale differs: blur counts thousandths of the blur width,
// sharpening hundredths. With a width of 1000, a blur of 20 gives a radius of 20, while -20 gives
// a sharpening amount of 200. Zero takes the sharpening path too.
void T3DDrawer::DrawBlurred(TDrawItem* item, float blur) {
  item->Busy = true;
  const auto idle = MakeScopeGuard([item] { item->Busy = false; });
  const double pixels = GetWidthForBlur();
  if (blur > 0) {
    // While the item is listed, UpdateBlurAroundBox2 merges the boxes reported to it into the
    // item's BlurRect. The guard takes it off the list even when drawing raises, so later boxes
    // don't reach an item that is no longer being blurred.
    BlurItems->Add(item);
    const auto unlist = MakeScopeGuard([&] { BlurItems->Remove(item); });
    // Each reported box is merged into what the rectangle already holds, so the area of an earlier
    // draw has to go first.
    item->BlurRect = EMPTYRECT;
    Make_Blur_Levels(item, float(blur / 1000.0 * pixels));
  } else {
    MakeUnsharp(item, float(-(blur / 100.0) * pixels));
  }
}

// Draws the item into a pooled target, then lets a filter blur just the area gathered in BlurRect
// while it drew. The amount is already in pixels here. The inner block ends before the filter
// runs, so the target is off the stack when it is read and the filter draws into whatever was
// bound before.
void T3DDrawer::Make_Blur_Levels(TDrawItem* item, float amount) {
  if (!item || !GetInited()) return;
  if (!TargetPool) CreateBuffersIfNeeded();
  const double radius =
      LimitBlurRadius(amount, ViewportRect.Right - ViewportRect.Left, ViewportRect.Bottom - ViewportRect.Top);
  Screen->StoreState(item->BlurState);
  TRef<TRenderTargetTexture> t = TargetPool->GetTarget(Screen);
  // Set up before the texture check, so a target without a texture goes back as well. Being
  // declared first, it runs last, after the target is unbound and the filter is done with it.
  const auto back = MakeScopeGuard([&] {
    Screen->SetScreenState(item->BlurState);
    TargetPool->ReturnTarget(std::move(t));
  });
  T3DTexture* device = t->GetTexture();
  if (!device) return;
  {
    Screen->SetRenderTarget(device, 0, 0, false);
    const auto unbind = MakeScopeGuard([this] { Screen->SetRenderTarget(nullptr, 0, 0, false); });
    Screen->Clear(CLA_TRANSPARENT, false);
    DrawItem(item, GetStateForRT(item->BlurState));
  }
  if (IsRectEmpty(item->BlurRect)) return;  // the item drew nothing visible
  const TFloatRect clip = ClipToViewport(item->BlurState.SceneRect);
  // Types 0 and 1, and negative ones, go to the Gaussian filter, with type 1 setting one of its
  // flags. Types 2 to 5 index kDirectionTypes from 0, so 3 picks tdt_Rectangle. A type of 7
  // becomes 1 and never reaches the table, which has no entry for it.
  int32_t type = item->GetBlurType();
  // Types above 5 have no settings of their own: they blur as the default type does.
  if (type > 5) type = 1;
  if (type <= 1) {
    BlurFilter->SetParams(radius, item->BlurRect, clip, type == 1, false, item->IsInEditor());
    BlurFilter->Draw(t.Get(), item->BlurState);
    return;
  }
  DirectionBlurFilter->SetParams(radius, item->BlurRect, clip, kDirectionTypes[type - 2], false, type <= 3,
                                 item->GetBokehCoeff(), item->GetBokehAngle(), item->IsInEditor());
  DirectionBlurFilter->Draw(t.Get(), item->BlurState);
}

// Draws an already unbound target through the sharpening shader at the place given by the state's
// pixel rectangle. The caller keeps the target and has to return it.
void T3DDrawer::DrawUnsharp(TRenderTargetTexture* target, const TScreenState& state, float amount) {
  // The picture's own area in the viewport: the unsharp scene size fitted in with its aspect kept;
  // samples stay inside it, so the sharpening makes no edge at its border.
  const double w = ViewportRect.Right - ViewportRect.Left, h = ViewportRect.Bottom - ViewportRect.Top;
  const double sw = UnsharpSize.CX, sh = UnsharpSize.CY;
  TFloatRect f{0, 0, float(w), float(h)};
  // A viewport of 1000 by 1000 and a scene of 1920 by 1080 compare 1 with 1.78, so the width is
  // filled: the height is 562.5 and the area runs from 218.75 to 781.25. A wider viewport fills
  // the height and centres the width instead. If a size isn't positive, the whole viewport stands
  // and no division by zero occurs.
  if (sw > 0 && sh > 0 && w > 0 && h > 0) {
    if (w / h < sw / sh) {
      const double fh = w * sh / sw;
      f = TFloatRect{0, float((h - fh) / 2), float(w), float((h + fh) / 2)};
    } else {
      const double fw = h * sw / sh;
      f = TFloatRect{float((w - fw) / 2), 0, float((w + fw) / 2), float(h)};
    }
  }
  // Shader coordinates are fractions of the whole texture, so they are divided by TexSize, while
  // the quad below covers the picture's Size. The lower bound of 1 keeps the divisions defined.
  const double dw = std::max(target->TexSize.cx, 1), dh = std::max(target->TexSize.cy, 1);
  SetShader(UnsharpShader.Get());
  const auto pop = MakeScopeGuard([this] { SetShader(nullptr); });
  T3DRenderer* r = Screen->Renderer.Get();
  const float u0[4] = {float(1 / dw), float(1 / dh), 0, amount / 100};
  // The limits sit half a pixel inside the area, on the centres of its outermost pixels, so that
  // filtering at the limit doesn't mix in a neighbour from outside. With a right edge of 800 in a
  // texture 1024 wide, the limit is 799.5 / 1024.
  const float u1[4] = {float((f.Left + 0.5) / dw), float((f.Top + 0.5) / dh), float((f.Right - 0.5) / dw),
                       float((f.Bottom - 0.5) / dh)};
  r->SetShaderConstantF(0, u0, 1, false);
  r->SetShaderConstantF(1, u1, 1, false);
  SetIdentityState(TFloatPoint{float(state.PixelRect.Left), float(state.PixelRect.Top)});
  Screen->DrawQuad(target, ZERROPOINT3D, ZERROPOINT, UNIT3DVECTORX, UNIT3DVECTORY,
                   SizeToFloatRect(target->Size));
  // SetIdentityState has replaced the screen's state for the quad, so the state passed in is put
  // back before returning.
  Screen->SetScreenState(state);
}

// Follows the same course as Make_Blur_Levels, but gathers no area: the whole target is drawn
// back. The target is held in the item while it draws, and the guard clears that reference so the
// item doesn't keep a target that the pool may hand out again.
void T3DDrawer::MakeUnsharp(TDrawItem* item, float amount) {
  if (!item || !GetInited()) return;
  if (!TargetPool) CreateBuffersIfNeeded();
  amount = float(LimitBlurRadius(amount, ViewportRect.Right - ViewportRect.Left,
                                 ViewportRect.Bottom - ViewportRect.Top));
  Screen->StoreState(item->UnsharpState);
  item->UnsharpTarget = TargetPool->GetTarget(Screen);
  const auto back = MakeScopeGuard([&] {
    Screen->SetScreenState(item->UnsharpState);
    TargetPool->ReturnTarget(std::move(item->UnsharpTarget));
    item->UnsharpTarget.Reset();
  });
  T3DTexture* device = item->UnsharpTarget->GetTexture();
  if (!device) return;
  {
    Screen->SetRenderTarget(device, 0, 0, false);
    const auto unbind = MakeScopeGuard([this] { Screen->SetRenderTarget(nullptr, 0, 0, false); });
    Screen->Clear(CLA_TRANSPARENT, false);
    DrawItem(item, GetStateForRT(item->UnsharpState));
  }
  DrawUnsharp(item->UnsharpTarget.Get(), item->UnsharpState, amount);
}

// Leaves a cleared target bound for everything drawn until EndUnsharping. A set FrameUnsharpTarget
// is the mark that the stretch is open; on failure it stays null, which makes the matching end do
// nothing.
void T3DDrawer::StartUnsharping() {
  // One frame sharpening at a time: a second start would lose the first picture.
  if (FrameUnsharpTarget || !GetInited()) return;
  if (!TargetPool) CreateBuffersIfNeeded();
  Screen->StoreState(FrameUnsharpState);
  FrameUnsharpTarget = TargetPool->GetTarget(Screen);
  T3DTexture* device = FrameUnsharpTarget->GetTexture();
  // Nothing has been bound yet, so the mark must be cleared here too, or EndUnsharping would
  // unbind a target that belongs to someone else.
  if (!device) {
    TargetPool->ReturnTarget(std::move(FrameUnsharpTarget));
    FrameUnsharpTarget.Reset();
    return;
  }
  Screen->SetRenderTarget(device, 0, 0, false);
  Screen->Clear(CLA_TRANSPARENT, false);
}

void T3DDrawer::EndUnsharping(float amount) {
  if (!FrameUnsharpTarget) return;
  // The member is emptied before any drawing, so the stretch counts as closed even if the drawing
  // raises, and a new one can start.
  TRef<TRenderTargetTexture> t = std::move(FrameUnsharpTarget);
  FrameUnsharpTarget.Reset();
  const auto back = MakeScopeGuard([&] { TargetPool->ReturnTarget(std::move(t)); });
  if (!GetInited()) return;
  // Takes the picture off the stack first: it is about to be read as a texture, and the result
  // belongs in the target that was bound before the start.
  Screen->SetRenderTarget(nullptr, 0, 0, false);
  amount = float(LimitBlurRadius(amount, ViewportRect.Right - ViewportRect.Left,
                                 ViewportRect.Bottom - ViewportRect.Top));
  DrawUnsharp(t.Get(), FrameUnsharpState, amount);
}

// Opens a stretch whose drawing goes offscreen until EndBlurring. While FrameBlurTarget is set,
// UpdateBlurAroundBox2 also gathers the touched area in FrameBlurRect, which is why that rectangle
// is reset here.
void T3DDrawer::StartBlurring() {
  if (FrameBlurTarget || !GetInited()) return;
  if (!TargetPool) CreateBuffersIfNeeded();
  FrameBlurRect = EMPTYRECT;
  Screen->StoreState(FrameBlurState);
  FrameBlurTarget = TargetPool->GetTarget(Screen);
  T3DTexture* device = FrameBlurTarget->GetTexture();
  if (!device) {
    TargetPool->ReturnTarget(std::move(FrameBlurTarget));
    FrameBlurTarget.Reset();
    return;
  }
  Screen->SetRenderTarget(device, 0, 0, false);
  Screen->Clear(CLA_TRANSPARENT, false);
  // ProjectPoint maps through CurState, so this has to be the offscreen state for the gathered
  // boxes to match the pixels in the target.
  CurState = GetStateForRT(FrameBlurState);
  Screen->SetScreenState(CurState);
}

// The amount is a plain fraction of the blur width, unlike in DrawBlurred: 0.02 of a width of 1000
// is a radius of 20. With whole set, the blur may spread over the full viewport; otherwise it is
// clipped to the scene's rectangle.
void T3DDrawer::EndBlurring(float amount, bool whole) {
  if (!FrameBlurTarget) return;
  TRef<TRenderTargetTexture> t = std::move(FrameBlurTarget);
  FrameBlurTarget.Reset();
  CurState = FrameBlurState;
  const auto back = MakeScopeGuard([&] {
    if (GetInited()) Screen->SetScreenState(FrameBlurState);
    TargetPool->ReturnTarget(std::move(t));
  });
  if (!GetInited()) return;
  // Has to come before the check for an empty area, or a stretch that drew nothing would leave its
  // target on the stack.
  Screen->SetRenderTarget(nullptr, 0, 0, false);
  if (IsRectEmpty(FrameBlurRect)) return;  // nothing was drawn in between
  const TFloatRect clip = whole ? RectToFloatRect(TRect{0, 0, ViewportRect.Right - ViewportRect.Left,
                                                        ViewportRect.Bottom - ViewportRect.Top})
                                : ClipToViewport(FrameBlurState.SceneRect);
  const double radius = LimitBlurRadius(amount * GetWidthForBlur(), ViewportRect.Right - ViewportRect.Left,
                                        ViewportRect.Bottom - ViewportRect.Top);
  BlurFilter->SetParams(radius, FrameBlurRect, clip, false, false, false);
  BlurFilter->Draw(t.Get(), FrameBlurState);
}

// Binds the target that receives the sub-frames. The caller draws one, calls MotionBlurStep to add
// it to the sum, repeats this, and closes with EndMotionBlur.
void T3DDrawer::StartMotionBlur() {
  if (MotionCurrent || !GetInited()) return;
  if (!AccumPool) CreateBuffersIfNeeded();
  Screen->StoreState(MotionState);
  MotionCurrent = AccumPool->GetTarget(Screen);
  T3DTexture* device = MotionCurrent->GetTexture();
  if (!device) {
    AccumPool->ReturnTarget(std::move(MotionCurrent));
    MotionCurrent.Reset();
    return;
  }
  Screen->SetRenderTarget(device, 0, 0, false);
  Screen->Clear(CLA_BLACK, false);
}

// Draws the old sum and the current sub-frame together into a fresh target, with a and b handed to
// the shader as constants. A third target is needed because the old sum can't be read while it is
// being written. If something raises before the swap at the end, the fresh target goes back and
// the old sum is kept.
void T3DDrawer::MotionBlurStep(double a, double b) {
  if (!MotionCurrent || !GetInited()) return;
  TRef<TRenderTargetTexture> n = AccumPool->GetTarget(Screen);
  const auto back = MakeScopeGuard([&] { AccumPool->ReturnTarget(std::move(n)); });
  T3DTexture* device = n->GetTexture();
  if (!device) return;
  {
    Screen->SetRenderTarget(device, 0, 0, false);
    // Back to the current sub-frame's target, whose content stays for the next sub-frame.
    const auto unbind = MakeScopeGuard([this] { Screen->SetRenderTarget(nullptr, 0, 0, false); });
    Screen->Clear(CLA_BLACK, false);
    // The first step has no sum yet, so a black one is made for the shader to read. It is bound on
    // top of the new target only for the clear, and its guard brings the new target back.
    if (!MotionAccum) {
      MotionAccum = AccumPool->GetTarget(Screen);
      if (T3DTexture* accum = MotionAccum->GetTexture()) {
        Screen->SetRenderTarget(accum, 0, 0, false);
        const auto unbindAccum = MakeScopeGuard([this] { Screen->SetRenderTarget(nullptr, 0, 0, false); });
        // The area of the screen, (0, d) to (device width, device height + d) counted from the bottom
        // of a target whose height is a power of two: the target's top rows, where the pictures are.
        const int32_t dw = Screen->DeviceRect.Right - Screen->DeviceRect.Left;
        const int32_t dh = Screen->DeviceRect.Bottom - Screen->DeviceRect.Top;
        // For a device height of 1080 the next power of two is 2048, so d is 968. With a target
        // 2048 high, the cleared rows run from 2048 - (1080 + 968) = 0 to 2048 - 968 = 1080.
        const int32_t d = MinPowerOf2(dh) - dh;
        const int32_t th = MotionAccum->TexSize.cy;
        Screen->ClearEx(CLA_BLACK, TRect{0, th - (dh + d), dw, th - d});
      }
    }
    SetShader(MotionBlurShader.Get());
    const auto pop = MakeScopeGuard([this] { SetShader(nullptr); });
    const float u0[2] = {float(a), float(b)};
    Screen->Renderer->SetShaderConstantF(0, u0, 1, false);
    SetIdentityState(TFloatPoint{float(MotionState.PixelRect.Left), float(MotionState.PixelRect.Top)});
    // The order matters: the sum is the first texture and the sub-frame the second, and the
    // rectangles follow the same order.
    TCustomTexture* both[2] = {MotionAccum.Get(), MotionCurrent.Get()};
    const TFloatRect rects[2] = {SizeToFloatRect(MotionAccum->Size), SizeToFloatRect(MotionCurrent->Size)};
    Screen->DrawColoredQuad(both, 2, rects, ZERROPOINT3D, ZERROPOINT, UNIT3DVECTORX, UNIT3DVECTORY, CLA_WHITE,
                            CLA_WHITE, CLA_WHITE, CLA_WHITE);
  }
  // The new sum replaces the old one, which goes back with the guard.
  std::swap(MotionAccum, n);
}

void T3DDrawer::EndMotionBlur() {
  if (!MotionCurrent) return;
  TRef<TRenderTargetTexture> current = std::move(MotionCurrent);
  MotionCurrent.Reset();
  TRef<TRenderTargetTexture> accum = std::move(MotionAccum);
  MotionAccum.Reset();
  const auto back = MakeScopeGuard([&] {
    AccumPool->ReturnTarget(std::move(current));
    AccumPool->ReturnTarget(std::move(accum));
  });
  if (!GetInited()) return;
  // One unbind is enough, since each step has already undone its own bindings and just the one
  // from StartMotionBlur is left.
  Screen->SetRenderTarget(nullptr, 0, 0, false);
  // A single sub-frame without a step is the picture itself.
  if (!accum) std::swap(accum, current);
  SetIdentityState(TFloatPoint{float(MotionState.PixelRect.Left), float(MotionState.PixelRect.Top)});
  Screen->DrawQuad(accum.Get(), ZERROPOINT3D, ZERROPOINT, UNIT3DVECTORX, UNIT3DVECTORY,
                   SizeToFloatRect(accum->Size));
  Screen->SetScreenState(MotionState);
}

// Hands the bound, cleared target to the caller, who owns it from then on and can give it back
// through DrawTargetWithAlpha. A null result means nothing was bound or counted.
TRef<TRenderTargetTexture> T3DDrawer::StartCustEffBg() {
  if (!GetInited()) return nullptr;
  if (!TargetPool) CreateBuffersIfNeeded();
  TRef<TRenderTargetTexture> t = TargetPool->GetTarget(Screen);
  T3DTexture* device = t->GetTexture();
  if (!device) {
    TargetPool->ReturnTarget(std::move(t));
    return nullptr;
  }
  Screen->SetRenderTarget(device, 0, 0, false);
  Screen->Clear(CLA_TRANSPARENT, false);
  // Counted only after binding has succeeded, so that EndCustEffBg undoes exactly the bindings
  // made here, nested ones included.
  ++FCustEffBgOpen;
  return t;
}

void T3DDrawer::EndCustEffBg() {
  // Only a background that was bound is unbound: the caller's own target stays.
  if (FCustEffBgOpen <= 0 || !GetInited()) return;
  --FCustEffBgOpen;
  Screen->SetRenderTarget(nullptr, 0, 0, false);
}

// Takes over the target and disposes of it on every path, so the caller must not use it
// afterwards. The state passed in only gives the position; the screen returns to the state it had
// on entry.
void T3DDrawer::DrawTargetWithAlpha(TRef<TRenderTargetTexture> target, uint8_t alpha,
                                    const TScreenState& state) {
  if (!target) return;
  const auto back = MakeScopeGuard([&] {
    if (TargetPool)
      TargetPool->ReturnTarget(std::move(target));
    else
      target.Reset();
  });
  if (!GetInited()) return;
  // The opacity travels on the target itself. Pooled targets are used again, so the old value is
  // put back, and this guard must run before the one that gives the target away, which the order
  // of declaration ensures.
  const uint8_t kept = target->Alpha;
  target->Alpha = alpha;
  TScreenState saved{};
  Screen->StoreState(saved);
  const auto restore = MakeScopeGuard([&] {
    target->Alpha = kept;
    Screen->SetScreenState(saved);
  });
  SetIdentityState(TFloatPoint{float(state.PixelRect.Left), float(state.PixelRect.Top)});
  SetShader(Premul4Shader.Get());
  const auto pop = MakeScopeGuard([this] { SetShader(nullptr); });
  Screen->DrawQuad(target.Get(), ZERROPOINT3D, ZERROPOINT, UNIT3DVECTORX, UNIT3DVECTORY,
                   SizeToFloatRect(target->Size));
}

// Clears up after a frame that was broken off, when the matching end calls may not come. Open
// effects are dropped without drawing, the shader stack is emptied, and render targets are unbound
// down to the given depth, but never below one: with five bound and a depth of 3, two are unbound.
void T3DDrawer::AbandonFrame(int32_t targetDepth) {
  FCustEffBgOpen = 0;
  FrameBlurTarget.Reset();
  FrameUnsharpTarget.Reset();
  MotionCurrent.Reset();
  MotionAccum.Reset();
  while (ShaderStack && ShaderStack->Count() > 0) SetShader(nullptr);
  // The references and shaders above are released even without a working screen; only the
  // unbinding needs one.
  if (!Screen || !Screen->GetInited()) return;
  while (Screen->GetRTCount() > std::max(targetDepth, 1)) Screen->SetRenderTarget(nullptr, 0, 0, false);
}

// Projects in scene units, then scales and shifts into the current scene rectangle. With a scene
// 1920 wide shown 960 wide from 100, a projected 400 lands at 100 + 400 * 0.5 = 300. A scene size
// of zero uses a scale of 1 rather than dividing by it.
TFloatPoint T3DDrawer::ProjectPoint(const T3DPoint& p) const {
  const TFloatPoint pr = Dev_ProjectPoint(p, Eye, DEPTHCOEFF);
  const TFloatRect& r = CurState.SceneRect;
  const TFloatSize& s = CurState.SceneSize;
  const double kx = s.CX != 0 ? r.GetW() / s.CX : 1.0, ky = s.CY != 0 ? r.GetH() / s.CY : 1.0;
  return TFloatPoint{float(r.Left + pr.X * kx), float(r.Top + pr.Y * ky)};
}

void T3DDrawer::UpdateBlurAroundBox(const T3DBasis& basis, const TFloatPoint& pivot,
                                    const TFloatRect& srcRect, const T3DVector& xAxis,
                                    const T3DVector& yAxis) {
  // Each corner is the origin plus its offset from the pivot along the two axes, so the axes carry
  // rotation and scale. With unit axes, an origin at 200, 100 and a pivot of 50, 50, the source
  // corner 0, 0 lands at 150, 50.
  auto corner = [&](float x, float y) {
    const float dx = x - pivot.X, dy = y - pivot.Y;
    const T3DPoint& o = basis.Origin;
    return T3DPoint{o.X + xAxis.X * dx + yAxis.X * dy, o.Y + xAxis.Y * dx + yAxis.Y * dy,
                    o.Z + xAxis.Z * dx + yAxis.Z * dy};
  };
  UpdateBlurAroundBox2(corner(srcRect.Left, srcRect.Top), corner(srcRect.Left, srcRect.Bottom),
                       corner(srcRect.Right, srcRect.Top), corner(srcRect.Right, srcRect.Bottom));
}

// Projects four corners and merges their bounds into each area being gathered. The order of the
// corners has no effect, as only the smallest and largest coordinates count.
void T3DDrawer::UpdateBlurAroundBox2(const T3DPoint& p1, const T3DPoint& p2, const T3DPoint& p3,
                                     const T3DPoint& p4) {
  const bool frame = FrameBlurTarget.Get() != nullptr;
  if ((!BlurItems || BlurItems->Count() == 0) && !frame) return;
  const T3DPoint corners[4] = {p1, p2, p3, p4};
  const double eyeZ = Eye.Z;
  double minZ = corners[0].Z;
  for (const T3DPoint& c : corners) minZ = std::min<double>(minZ, c.Z);
  // The nearest depth is held between the eye and the screen plane, and its share of the eye's
  // depth becomes k. With the eye at -1000 and a corner at -250, k is 0.25; behind the screen
  // plane it is 0, and at or behind the eye it is 1.
  const double zNear = std::max(std::min(minZ, 0.0), eyeZ);
  const double vl = ViewportRect.Left, vt = ViewportRect.Top, vr = ViewportRect.Right,
               vb = ViewportRect.Bottom;
  // A point of depth 0 projects onto itself: this is where the eye sits on the screen.
  const TFloatPoint eye = ProjectPoint(T3DPoint{Eye.X, Eye.Y, 0});
  double minX = std::numeric_limits<double>::infinity(), minY = minX;
  double maxX = -minX, maxY = -minX;
  for (const T3DPoint& c : corners) {
    const TFloatPoint pr = ProjectPoint(c);
    double x = pr.X, y = pr.Y;
    // At or behind the camera the projection says nothing: the viewport's edge on its side stands in.
    if (!(c.Z > eyeZ)) {
      x = pr.X > eye.X ? vr : vl;
      y = pr.Y > eye.Y ? vb : vt;
    }
    if (!std::isfinite(x)) x = x > 0 ? vr : vl;  // NaN too: toward the left
    if (!std::isfinite(y)) y = y > 0 ? vb : vt;
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  // Geometry that comes toward the camera widens the area toward the viewport's edges.
  double k = eyeZ != 0 ? std::clamp(zNear / eyeZ, 0.0, 1.0) : 0.0;
  if (!(k == k)) k = 1;  // a corner of no known depth may come as close as anything
  // Rounds outward so that partly covered pixels count, then moves each edge by the share k toward
  // the viewport's border. In a viewport 1000 wide, a span of 200 to 600 with k at 0.25 becomes
  // 150 to 700, and k at 1 covers everything. The widening applies to the merged area, so repeated
  // calls with k above 0 push it further out.
  auto grow = [&](TRect& r) {
    double left = r.Left, top = r.Top, right = r.Right, bottom = r.Bottom;
    left = std::max(std::min(left, std::trunc(minX)), 0.0);
    top = std::max(std::min(top, std::trunc(minY)), 0.0);
    right = std::min(std::max(right, std::ceil(maxX)), vr);
    bottom = std::min(std::max(bottom, std::ceil(maxY)), vb);
    left = std::nearbyint((1 - k) * left);
    top = std::nearbyint((1 - k) * top);
    right += std::nearbyint((vr - right) * k);
    bottom += std::nearbyint((vb - bottom) * k);
    r = TRect{ToPixel(left), ToPixel(top), ToPixel(right), ToPixel(bottom)};
  };
  // Every listed item grows, not just the latest: what a nested blurred item draws also lands in
  // the pictures of the items around it.
  if (BlurItems)
    for (int32_t i = 0; i < BlurItems->Count(); ++i)
      grow(static_cast<TDrawItem*>(BlurItems->GetItems(i))->BlurRect);
  if (frame) grow(FrameBlurRect);
}

}  // namespace orv
