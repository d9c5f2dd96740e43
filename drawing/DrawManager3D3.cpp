/*
 * Places draw items on a 3D screen and opens and closes the frame around them. DrawItem sets the
 * item's screen state and passes it to DrawItemWithoutScreenState, which chooses between blurring,
 * an offscreen group and a direct draw; these paths meet in InFrame, where DrawDepth lets the
 * outermost call alone open and close the scene. CurState, Eye and the screen's own state must
 * agree while an item draws, so scope guards put states and render targets back when a draw
 * throws. Init makes the shaders and filters, and each outermost frame refreshes the buffers from
 * the current viewport.
 */
#include "drawing/DrawManager3D3.h"

#include <cmath>

#include "drawing/DrawerShaders.h"
#include "drawing/UnsharpShaders.h"
#include "foundation/qxColorTypes.h"
#include "foundation/qxGuards.h"
#include "imaging/qxPixelFormat.h"

namespace orv {

TAllocYUVProc ALLOCYUV = nullptr;
TReleaseYUVProc RELEASEYUV = nullptr;

namespace {

// One row of the shader table of Init: the field, its source text, blending and parameter buffers.
struct TDrawerShaderDef {
  // A pointer to the drawer's field lets Init fill and Dispose clear the shaders by walking the
  // same table.
  TRef<TShader> T3DDrawer::*Field;
  // The address of the text pointer, not the pointer itself: the text is read when Init makes the
  // shader, so the table does not depend on the texts being initialised first.
  const char* const* Text;
  TSrcBlendFactor Blend;
  int32_t BufferCount;
};

// The shaders Init makes, in the order it makes them; the post filters are made right after
// ColorGradePremShader. A shader joins the table with the drawing that uses it.
const TDrawerShaderDef kShaderTable[] = {
    {&T3DDrawer::UnsharpShader, &UNSHARPSHADER, bf_One, 2},
    {&T3DDrawer::ColorGradingShader, &COLORGRADING, bf_Alpha, 1},
    {&T3DDrawer::ColorGradePremShader, &COLORGRADEPREM, bf_One, 1},
    {&T3DDrawer::VideoMaskShader, &VIDEOMASK, bf_Alpha, 1},
    {&T3DDrawer::ColorGradeLinearShader, &COLORGRADELINEAR, bf_Alpha, 1},
    {&T3DDrawer::ColorGradeLinearPremShader, &COLORGRADELINEARPREM, bf_One, 1},
    {&T3DDrawer::MotionBlurShader, &MOTIONBLUR, bf_Alpha, 1},
    {&T3DDrawer::Premul4Shader, &PREMUL4, bf_One, 1},
    {&T3DDrawer::Premul3Shader, &PREMUL3, bf_Alpha, 1},
    {&T3DDrawer::GradMaskShader, &GRADMASK, bf_Alpha, 1},
    {&T3DDrawer::HeightMapShader, &HEIGHTMAP, bf_Alpha, 1},
    {&T3DDrawer::ChromaMapShader, &CHROMAMAP, bf_Alpha, 2},
    {&T3DDrawer::NormalMapShader, &NORMALMAP, bf_Alpha, 1},
};

// Under the default rounding mode ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundEven(double v) {
  return int32_t(std::nearbyint(v));
}

TScreenState OneToOne(const TRect& viewport, float w, float h, const TFloatPoint& center) {
  return TScreenState{viewport, TFloatRect{0, 0, w, h}, TFloatSize{w, h}, center, 0, 0};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TDrawItem

void TDrawItem::Dispose() {
  UnsharpTarget.Reset();
  TRefObject::Dispose();
}

bool TDrawItem::GetModified() {
  return ModifiedFlag1 || ModifiedFlag2;
}

bool TDrawItem::TellsTimedChanges() {
  return false;
}

float TDrawItem::GetBlur() {
  return 0;
}

// Together with the two false answers below, this default keeps an item out of DrawGroup.
float TDrawItem::GetOpacity() {
  return 100;
}

bool TDrawItem::IsOpacityInheritable() {
  return false;
}

bool TDrawItem::IsColorisationInheritable() {
  return false;
}

bool TDrawItem::IsInEditor() {
  return false;
}

int32_t TDrawItem::GetBlurType() {
  return 1;
}

double TDrawItem::GetBokehCoeff() {
  return 0.5;
}

double TDrawItem::GetBokehAngle() {
  return 0;
}

TColorGradeParams TDrawItem::GetColorGrade(T3DDrawer*) {
  return DEFCOLORGRADEPARAMS;
}

void TDrawItem::PreloadEx(T3DDrawer*, double, double) {}

// ---------------------------------------------------------------------------------------------
// T3DDrawer

T3DDrawer::T3DDrawer(T3DScreen* screen)
    : FLock(New<TCriticalSection>()),
      Screen(screen),
      TextureSource(New<TTextureSource>(screen)),
      BlurItems(New<TList>()),
      ShaderStack(New<TList>()),
      YUVImages(New<TList>()) {}

void T3DDrawer::Dispose() {
  // Frame images outliving the drawer must not tell it of their end.
  if (YUVImages) {
    // The list is moved out of the field first, so a RemoveYUV call arriving during the release
    // finds no list and cannot shift the entries under this loop.
    TRef<TList> images = std::move(YUVImages);
    for (int32_t i = 0; i < images->Count(); ++i)
      if (RELEASEYUV) RELEASEYUV(images->GetItems(i));
    images->Clear();
  }
  BlurItems.Reset();
  ShaderStack.Reset();
  for (const TDrawerShaderDef& d : kShaderTable) (this->*d.Field).Reset();
  UnsharpShader.Reset();
  VideoMaskShader.Reset();
  MotionBlurShader.Reset();
  NormalMapShader.Reset();
  ChromaMapShader.Reset();
  HeightMapShader.Reset();
  Premul4Shader.Reset();
  Premul3Shader.Reset();
  GradMaskShader.Reset();
  BlurFilter.Reset();
  DirectionBlurFilter.Reset();
  NormalMapFilter.Reset();
  BoxAntialiaser.Reset();
  // The effecter was made with a plain pointer to TargetPool, so it goes before the pool does.
  Effecter.Reset();
  EffectDrawItem = nullptr;
  IdentityVolume.Reset();
  IdentityFlat.Reset();
  FrameUnsharpTarget.Reset();
  FrameBlurTarget.Reset();
  MotionCurrent.Reset();
  MotionAccum.Reset();
  TargetPool.Reset();
  AccumPool.Reset();
  SmallTargetPool.Reset();
  TextureSource.Reset();
  Screen = nullptr;
  FLock.Reset();
  TRefObject::Dispose();
}

// Each object is made only when its field is empty, so a repeated call fills gaps and keeps what
// exists. Without a screen no shader or filter is made.
void T3DDrawer::Init() {
  TLockGuard guard(FLock.Get());
  for (const TDrawerShaderDef& d : kShaderTable) {
    TRef<TShader>& shader = this->*d.Field;
    if (!shader && Screen) shader = New<TShader>(Screen, std::string(*d.Text), d.Blend, d.BufferCount);
    if (d.Field == &T3DDrawer::ColorGradePremShader && Screen) {
      if (!BlurFilter) BlurFilter = New<TBlurFilter>(Screen);
      if (!DirectionBlurFilter) DirectionBlurFilter = New<TDirectionBlurFilter>(Screen);
      if (!NormalMapFilter) NormalMapFilter = New<TNormalMapEnlargeFilter>(Screen);
    }
  }
  // Must come after the loop, because it also calls Init on the filters made there.
  CreateBuffersIfNeeded();
}

void T3DDrawer::Lock() {
  FLock->Enter();
}

void T3DDrawer::Unlock() {
  FLock->Leave();
}

bool T3DDrawer::GetInited() const {
  return Screen && Screen->GetInited();
}

TShaderAwaliability T3DDrawer::CanUseShader() const {
  T3DEngine* engine = D3D();
  return engine && Screen ? engine->CanUseShader(Screen->MonitorIndex) : sha_None;
}

void T3DDrawer::Clear(const TFColorA& color, bool flag) {
  if (Screen) Screen->Clear(color, flag);
}

void T3DDrawer::ClearEx(const TFColorA& color, const TRect& r) {
  if (Screen) Screen->ClearEx(color, r);
}

// Runs at the start of each outermost frame, which is how a changed viewport reaches the pools,
// the filters and the effecter. An inverted viewport rectangle counts as size 0.
void T3DDrawer::CreateBuffersIfNeeded() {
  if (!Screen) return;
  const TRect v = Screen->PixelRect;
  const int32_t w = std::max(v.Right - v.Left, 0), h = std::max(v.Bottom - v.Top, 0);
  ViewportRect = TRect{0, 0, w, h};
  // The camera looks at the centre from one viewport height away: 800 x 600 gives (400, 300,
  // -600). InFrame replaces this default with the item's own camera.
  Eye = T3DPoint{w * 0.5f, h * 0.5f, float(-h)};
  if (!TargetPool) TargetPool = New<TRenderTargetManager>(true, false, true);
  TargetPool->SetSize(TSize{w, h});
  if (!AccumPool) AccumPool = New<TRenderTargetManager>(true, true, false);
  AccumPool->SetSize(TSize{w, h});
  if (!SmallTargetPool) SmallTargetPool = New<TRenderTargetManager>(true, false, true);
  SmallTargetPool->SetSize(TSize{256, 256});
  if (BlurFilter) BlurFilter->Init();
  if (DirectionBlurFilter) DirectionBlurFilter->Init();
  if (NormalMapFilter) NormalMapFilter->Init();
  // The transition effecter lends its two-buffer pictures from TargetPool and spans the target.
  if (!Effecter) Effecter = New<TCustomD3DEffecter>(Screen, TargetPool.Get());
  // Two empty rectangles count as equal whatever their coordinates, so an empty viewport does not
  // initialise the effecter again on each frame.
  if (!(Effecter->Rect == ViewportRect) && !(IsRectEmpty(Effecter->Rect) && IsRectEmpty(ViewportRect)))
    Effecter->Init(ViewportRect);
  // Set on each call, since it follows CurState, which can change while the effecter's rectangle
  // stays the same.
  Effecter->SetViewport(GetViewport());
}

void T3DDrawer::BeginDraw() {
  CreateBuffersIfNeeded();
  if (Screen) Screen->BeginScene();
}

bool T3DDrawer::EndDraw() {
  return Screen ? Screen->EndScene(RenderMode == rm_Screen) : false;
}

template <class TBody>
bool T3DDrawer::InFrame(TBody body) {
  // Counted before the scene opens, so draws made from within the body see a depth above 1 and
  // simply run inside the open frame. The guard lowers the count on exceptions too.
  ++DrawDepth;
  const auto depth = MakeScopeGuard([this] { --DrawDepth; });
  if (DrawDepth > 1) {
    body();
    return true;
  }
  TScreenState state{};
  // Read before BeginDraw, because starting the scene replaces the screen's state.
  if (Screen) Screen->StoreState(state);
  const T3DPoint eye = Eye;
  BeginDraw();
  Eye = eye;  // the camera of the item's state, not the frame's default
  // An item that raises must not leave the scene open: every later frame would nest inside it.
  const int32_t targetDepth = Screen ? Screen->GetRTCount() : 0;
  auto close = MakeScopeGuard([this, targetDepth] {
    AbandonFrame(targetDepth);
    if (Screen) Screen->EndScene(false);
  });
  // The renderer starts a frame on its whole target; the state of the item is set again on it.
  if (Screen) Screen->SetScreenState(state);
  body();
  // From here EndDraw closes the scene; without the dismissal the guard would close it a second
  // time.
  close.Dismiss();
  return EndDraw();
}

bool T3DDrawer::DrawItem(TDrawItem* item, const TScreenState& state) {
  if (!item || !Screen) return false;
  TScreenState saved{};
  Screen->StoreState(saved);
  // Set together with the screen's state, since GetViewport and GetWidthForBlur answer from
  // CurState and not from the screen.
  CurState = state;
  if (FrameUnsharpTarget || item->UnsharpTarget)
    UnsharpSize = item->IsInEditor() ? TFloatSize{float(ViewportRect.Right - ViewportRect.Left),
                                                  float(ViewportRect.Bottom - ViewportRect.Top)}
                                     : state.SceneSize;
  const auto restore = MakeScopeGuard([&] {
    CurState = saved;
    Screen->SetScreenState(saved);
  });
  Screen->SetScreenState(state);
  // A scene of 1920 x 1080 puts the camera at (960, 540, -1080), which shows the plane at depth 0
  // in scene units.
  Eye = T3DPoint{state.SceneSize.CX * 0.5f, state.SceneSize.CY * 0.5f, -state.SceneSize.CY};
  return DrawItemWithoutScreenState(item);
}

bool T3DDrawer::DrawItemWithoutScreenState(TDrawItem* item) {
  if (!item) return false;
  // Blur values in [0, 0.00001) count as none; negative ones sharpen. The item's own draw inside the
  // effect finds it Busy and is drawn plainly.
  const float blur = item->GetBlur();
  // A blur of 0.000001 falls through to the plain paths, while -5 enters here and sharpens.
  // Without the Busy test, the item's own offscreen draw would start its blur again without end.
  if (!item->Busy && (blur >= 0.00001f || blur < 0)) {
    if (!GetInited()) return DrawItemInt(item);
    if (DrawDepth > 0) {
      DrawBlurred(item, blur);
    } else {
      // An outermost blurred item needs the scene open before its target is bound.
      InFrame([&] { DrawBlurred(item, blur); });
    }
    return true;
  }
  const float opacity = item->GetOpacity();
  // An inheritable opacity of 50 makes a group; 0 and 100 do not on that ground alone. An
  // inheritable colour grade makes one at any opacity.
  const bool group =
      item->IsColorisationInheritable() || (item->IsOpacityInheritable() && opacity > 0 && opacity < 100);
  if (!group || !GetInited()) return DrawItemInt(item);
  if (DrawDepth > 0) return DrawGroup(item, opacity);
  // An outermost group needs the scene open before its target is bound.
  return InFrame([&] { DrawGroup(item, opacity); });
}

bool T3DDrawer::DrawItemInt(TDrawItem* item) {
  if (!item) return false;
  return InFrame([&] {
    // Tested inside the frame, after BeginDraw has run, so items draw only with a usable renderer.
    if (GetInited()) item->DrawTo(this);
  });
}

// Renders the item into a transparent pooled target, then draws that target back as one quad.
// Overlapping parts of the item are thus faded or graded once, as a single picture.
bool T3DDrawer::DrawGroup(TDrawItem* item, float opacity) {
  if (!TargetPool) CreateBuffersIfNeeded();
  TScreenState outer{};
  Screen->StoreState(outer);
  TRef<TRenderTargetTexture> target = TargetPool->GetTarget(Screen);
  // The target goes back to its pool however the group ends.
  const auto back = MakeScopeGuard([&] { TargetPool->ReturnTarget(std::move(target)); });
  T3DTexture* device = target->GetTexture();
  if (!device) return false;  // an empty viewport: nothing to draw into

  bool result = false;
  {
    Screen->SetRenderTarget(device, 0, 0, false);
    // Guards run in reverse order: the one below puts the state back first, then this one unbinds
    // the target. Both must be done before the target is sampled.
    const auto unbind = MakeScopeGuard([this] { Screen->SetRenderTarget(nullptr, 0, 0, false); });
    // Pixels the item does not cover must keep alpha 0, or the quad would hide what lies behind
    // the group.
    Screen->Clear(CLA_TRANSPARENT, false);
    const TScreenState inner = GetStateForRT(outer);
    TScreenState bound{};
    Screen->StoreState(bound);
    const TScreenState savedCur = CurState;
    CurState = inner;
    const auto restore = MakeScopeGuard([&] {
      CurState = savedCur;
      Screen->SetScreenState(bound);
    });
    Screen->SetScreenState(inner);
    Eye = T3DPoint{inner.SceneSize.CX * 0.5f, inner.SceneSize.CY * 0.5f, -inner.SceneSize.CY};
    result = DrawItemInt(item);
  }
  // The item was drawn with its viewport moved to (0, 0), so the quad's state is shifted back by
  // the outer viewport's corner. An outer corner at (100, 50) puts the target's first pixel there.
  SetIdentityState(TFloatPoint{float(outer.PixelRect.Left), float(outer.PixelRect.Top)});

  TFColorA color = CLA_WHITE;
  // Scales percent to 0..255 and cuts the fraction: 50 becomes 127. An opacity of 100 keeps the
  // full alpha of white.
  if (item->IsOpacityInheritable() && opacity < 100) color.A = uint8_t(std::trunc(opacity * 2.55));
  // Stays null for a grade of type cgt_None, and the quad is then drawn plainly. PopGrade runs
  // only after a push, so the shader stack stays paired.
  TShader* grade = nullptr;
  if (item->IsColorisationInheritable()) {
    const TColorGradeParams g = item->GetColorGrade(this);
    if (g.Type == cgt_Cube) grade = ColorGradePremShader.Get();
    if (g.Type == cgt_Linear) grade = ColorGradeLinearPremShader.Get();
    if (grade) PushGrade(grade, g);
  }
  {
    const auto pop = MakeScopeGuard([&] {
      if (grade) PopGrade();
    });
    TCustomTexture* textures[1] = {target.Get()};
    const TFloatRect whole{0, 0, float(target->Size.cx), float(target->Size.cy)};
    Screen->DrawColoredQuad(textures, 1, std::span<const TFloatRect>(&whole, 1), T3DPoint{0, 0, 0},
                            TFloatPoint{0, 0}, T3DVector{1, 0, 0}, T3DVector{0, 1, 0}, color, color, color,
                            color);
  }
  Screen->SetScreenState(outer);
  return result;
}

TRef<T3DTexture> T3DDrawer::GradeTable(TCustomColoringTexture* table, TColorGradeType type) {
  TRef<T3DTexture> t;
  if (table && table->Lock) {
    // Under the screen's lock: another thread may drop the table's texture (a new filter).
    TLockGuard guard(table->Lock.Get());
    // Takes a counted reference while the lock is held, so the texture stays alive after the guard
    // releases it.
    t = TRef<T3DTexture>(table->GetTexture());
  }
  if (t || !Screen) return t;
  // A reference to the field, so an identity table made here is kept for later calls. Types other
  // than cgt_Cube take the flat one.
  TRef<TCustomColorGradeTexture>& identity = type == cgt_Cube ? IdentityVolume : IdentityFlat;
  if (!identity) identity = New<TCustomColorGradeTexture>(Screen, type == cgt_Cube ? ctt_Volume : ctt_Flat);
  return identity->AcquireTexture();
}

// Shifts the viewport to (0, 0) and the origin by the same amount: with the corner at (100, 50),
// an origin of (420, 230) becomes (320, 180), so the picture itself is unchanged.
TScreenState T3DDrawer::GetStateForRT(const TScreenState& state) {
  TScreenState s = state;
  const TRect& v = state.PixelRect;
  s.PixelRect = TRect{0, 0, v.Right - v.Left, v.Bottom - v.Top};
  s.Origin = TFloatPoint{state.Origin.X - float(v.Left), state.Origin.Y - float(v.Top)};
  return s;
}

TScreenState T3DDrawer::GetStateForFilter(const TScreenState& state) {
  TScreenState s = state;
  const TRect& v = state.PixelRect;
  s.Origin = TFloatPoint{float(v.Left), float(v.Top)};
  const float w = state.SceneRect.GetW(), h = state.SceneRect.GetH();
  // A 640 x 480 scene rectangle in an 800 x 600 viewport gives left 80 and top 60, so it spans
  // (80, 60) to (720, 540). A larger scene gives negative margins.
  const float left = (float(v.Right - v.Left) - w) / 2, top = (float(v.Bottom - v.Top) - h) / 2;
  s.SceneRect = TFloatRect{left, top, left + w, top + h};
  s.SceneSize = TFloatSize{w, h};
  return s;
}

void T3DDrawer::SetStateForRect(const TFloatRect& r, const TFloatPoint& center) {
  if (!Screen) return;
  const float w = r.GetW(), h = r.GetH();
  const int32_t left = RoundEven(r.Left + center.X), top = RoundEven(r.Top + center.Y);
  // The size is rounded apart from the position, so a moving rectangle keeps its pixel size: a
  // left edge of 10.4 and a width of 3.4 give 10 to 13, where rounding the right edge itself would
  // give 14.
  const TRect viewport{left, top, left + RoundEven(w), top + RoundEven(h)};
  Screen->SetScreenState(OneToOne(viewport, w, h, center));
}

void T3DDrawer::SetIdentityState(const TFloatPoint& offset) {
  if (!Screen) return;
  // Takes its size from ViewportRect, so CreateBuffersIfNeeded must have run; until then the size
  // is 0.
  const int32_t w = ViewportRect.Right - ViewportRect.Left, h = ViewportRect.Bottom - ViewportRect.Top;
  const int32_t left = RoundEven(offset.X), top = RoundEven(offset.Y);
  Screen->SetScreenState(OneToOne(TRect{left, top, left + w, top + h}, float(w), float(h), offset));
}

TRect T3DDrawer::GetViewport() const {
  const TFloatRect& r = CurState.SceneRect;
  return TRect{RoundEven(r.Left), RoundEven(r.Top), RoundEven(r.Right), RoundEven(r.Bottom)};
}

double T3DDrawer::GetWidthForBlur() const {
  const double w = CurState.SceneSize.CX;
  // A scene 1920 wide shown 960 pixels wide gives 0.5.
  return w > 0 ? CurState.SceneRect.GetW() / w : 1.0;
}

// Calls must come in pairs. After pushing A and then B, one null call makes A current again and a
// second leaves no shader; a further null call on the empty stack does no harm. The stack is kept
// even without a renderer, so the pairing holds.
void T3DDrawer::SetShader(TShader* shader) {
  T3DRenderer* r = Screen ? Screen->Renderer.Get() : nullptr;
  if (shader) {
    ShaderStack->Add(shader);
    if (r) r->SetShader(shader->GetOperator());
    return;
  }
  if (ShaderStack->Count() > 0) ShaderStack->Delete(ShaderStack->Count() - 1);
  auto* top = static_cast<TShader*>(ShaderStack->Count() > 0 ? ShaderStack->GetItems(ShaderStack->Count() - 1)
                                                             : nullptr);
  if (r) r->SetShader(top ? top->GetOperator() : nullptr);
}

bool T3DDrawer::GetBuffer(TSysBitmap* bitmap) {
  // True here does not mean the bitmap was filled: outside rm_Bitmap nothing is read into it.
  if (RenderMode != rm_Bitmap) return true;
  T3DRenderer* r = Screen ? Screen->Renderer.Get() : nullptr;
  T3DSurface* back = nullptr;
  if (!r || !bitmap || !r->GetBackBuffer(back) || !back) return false;
  return back->GetData(bitmap);
}

TRef<TImage> T3DDrawer::GetImage() {
  if (!Screen) return nullptr;
  const TRect& d = Screen->DeviceRect;
  const int32_t w = d.Right - d.Left, h = d.Bottom - d.Top;
  if (w < 1 || h < 1) return nullptr;
  TRef<TSysBitmap> bitmap = AllocSysBitmap(w, h, PF_BGR8);
  // A bitmap that could not be filled goes with its reference here.
  if (!bitmap || !GetBuffer(bitmap.Get()) || !AllocImageFromBitmap) return nullptr;
  return AllocImageFromBitmap(std::move(bitmap), u"");
}

TRef<TRefObject> T3DDrawer::AllocYUV(int32_t width, int32_t height, bool isRGBA, bool is16Bit) {
  if (!ALLOCYUV || !Screen || !YUVImages) return nullptr;
  TRef<TRefObject> image =
      ALLOCYUV(Screen, width, height, isRGBA, is16Bit, TYUVDisposeEvent::Of<&T3DDrawer::RemoveYUV>(this));
  // The list keeps a bare pointer, so an image must be taken off it by RemoveYUV when it ends. The
  // notification is bound to this drawer, which is why Dispose releases the images still listed.
  if (image) YUVImages->Add(image.Get());
  return image;
}

void T3DDrawer::RemoveYUV(TRefObject*, TRefObject* image) {
  // The list is already gone once Dispose has begun, and a late notification is then ignored.
  if (YUVImages) YUVImages->Remove(image);
}

}  // namespace orv
