#include "engine/ZylSlideEffect.h"

#include <cmath>
#include <mutex>
#include <typeinfo>

#include "drawing/Dev3DEffects2.h"
#include "drawing/qxDrawFilter.h"
#include "foundation/qxGuards.h"
#include "foundation/qxUnits.h"
#include "objects/qxZylImage.h"
#include "render3d/Dev3DApp2.h"
#include "show/loading/qxZylFileAccessor2.h"
#include "storage/qxIni.h"

namespace orv {

namespace {

// The design size a transition section without one of its own is laid out for.
constexpr TSize DefaultEffectDesign{1920, 1080};
// How far (in every coordinate) a corner of a buffer picture may lie from the frame's corner.
constexpr float CoverTolerance = 1.01f;

// Plain image objects only: texts and buttons derive from the image object but never show a buffer.
bool IsPlainImage(TZylObject* obj) {
  return obj && typeid(*obj) == typeid(TZylImage);
}

// Every object of the subtree, an object before its children, children in order.
template <class TVisit>
void WalkDepthFirst(TZylObject* obj, const TVisit& visit) {
  if (!obj) return;
  visit(obj);
  for (int32_t i = 0; i < obj->GetCount(); ++i) WalkDepthFirst(obj->GetItem(i), visit);
}

void InstallSlideFilter() {
  GetSlideFilter = &ZylSlideEffect::GetSlideFilter;
}

void RemoveSlideFilter() {
  if (GetSlideFilter == &ZylSlideEffect::GetSlideFilter) GetSlideFilter = nullptr;
}

const TUnitRegistration SlideEffectUnit(uo_ZylSlideEffect, "ZylSlideEffect", &InstallSlideFilter,
                                        &RemoveSlideFilter);

// Takes Source's background into Slide, in the order the slide's setters expect.
void TakeBackground(TZylSlide* slide, const TBackgroundParams& source) {
  slide->SetTextureName(source.TextureName);
  slide->SetTextureSize(source.TextureSize);
  slide->SetColor1(source.Color1);
  slide->SetColor2(source.Color2);
  slide->SetFillMode(source.FillMode);
}

// The design fields of a show's host that a producer writes when it is made on it.
struct THostDesign {
  explicit THostDesign(TZylSlideHost* host)
      : SlidesCount(host->SlidesCount),
        VirtualSize(host->VirtualSize),
        VideoSwitch1(host->VideoSwitch1),
        VideoSwitch2(host->VideoSwitch2),
        VideoFlag(host->VideoFlag) {}
  void Restore(TZylSlideHost* host) const {
    host->SlidesCount = SlidesCount;
    host->VirtualSize = VirtualSize;
    host->VideoSwitch1 = VideoSwitch1;
    host->VideoSwitch2 = VideoSwitch2;
    host->VideoFlag = VideoFlag;
  }
  int32_t SlidesCount;
  TSize VirtualSize;
  bool VideoSwitch1, VideoSwitch2, VideoFlag;
};

// Depth first over a description's nested objects, key-point blocks and their contents passed
// over: whether one of them answers Match.
template <class TMatch>
bool AnyNestedObject(TIniList* list, const TMatch& match) {
  TObjectList* objects = list ? list->Objects() : nullptr;
  for (int32_t i = 0; objects && i < objects->GetCount(); ++i) {
    TIniList* obj = objects->GetItem(i);
    if (!obj || obj->GetData().CompareStringFoldCase(u"KeyPoint") == 0) continue;
    if (match(obj) || AnyNestedObject(obj, match)) return true;
  }
  return false;
}

bool HasBufferImage(TIniList* section, int32_t buffer) {
  return AnyNestedObject(section, [buffer](TIniList* obj) {
    return obj->GetData().CompareStringFoldCase(u"Image") == 0 &&
           ToInt(obj->FindIdent(u"ReplaceWithEffectBuffer"), 0) == buffer;
  });
}

// Searches the live tree depth first for the first plain image object showing Buffer, and answers
// whether its box lies on the frame W x H; false when there is none.
bool BufferCoversFrame(TZylObject* obj, int32_t buffer, TFloatSize frame) {
  if (!obj) return false;
  if (IsPlainImage(obj) && static_cast<TZylImage*>(obj)->ReplaceWithEffectBuffer == buffer) {
    T3DPoint corners[4];
    obj->GetAroundBox3D(corners, 4, 0);
    const T3DPoint want[4] = {{0, 0, 0}, {frame.CX, 0, 0}, {frame.CX, frame.CY, 0}, {0, frame.CY, 0}};
    for (int32_t i = 0; i < 4; ++i)
      if (!(std::fabs(corners[i].X - want[i].X) < CoverTolerance &&
            std::fabs(corners[i].Y - want[i].Y) < CoverTolerance &&
            std::fabs(corners[i].Z - want[i].Z) < CoverTolerance))
        return false;
    return true;
  }
  for (int32_t i = 0; i < obj->GetCount(); ++i)
    if (BufferCoversFrame(obj->GetItem(i), buffer, frame)) return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TRealSlideFilter

TRealSlideFilter::TRealSlideFilter(TIniList* section) {
  EffectMode = section && ToBool(section->FindIdent(u"TransparentBg"), false);
  CustomEffBg = section ? ToInt(section->FindIdent(u"CustomEffBg"), 0) : 0;
}

void TRealSlideFilter::Dispose() {
  // The slide goes before the producer whose host it was built on.
  EffectItem.Reset();
  Producer.Reset();
  TSlideEffFilter::Dispose();
}

TZylSlide* TRealSlideFilter::GetSlide() const {
  return dynamic_cast<TZylSlide*>(EffectItem.Get());
}

void TRealSlideFilter::PushBuffersIntoImageTags(TCustomD3DEffecter* effecter) {
  if (!effecter) return;
  WalkDepthFirst(GetSlide(), [effecter](TZylObject* obj) {
    if (!IsPlainImage(obj)) return;
    auto* image = static_cast<TZylImage*>(obj);
    const int32_t buffer = image->ReplaceWithEffectBuffer;
    if (buffer != 1 && buffer != 2) return;
    TCustomTexture* texture = effecter->GetBuffer(buffer - 1);
    if (!texture || !image->Image) return;
    // The tags hold a reference of their own.
    image->Image->GetTags()->Add(TRef<TCustomTexture>(texture).Detach());
  });
}

void TRealSlideFilter::RemoveBuffersFromImageTags() {
  WalkDepthFirst(GetSlide(), [](TZylObject* obj) {
    if (!IsPlainImage(obj)) return;
    TImage* image = static_cast<TZylImage*>(obj)->Image.Get();
    if (!image || !image->Tags) return;
    int32_t index = -1;
    if (!image->Tags->FindFirstClass(&IsInstanceOf<TCustomTexture>, index)) return;
    TRef<TRefObject>::Adopt(image->Tags->Extract(index));
  });
}

void TRealSlideFilter::Preload(T3DDrawer* drawer) {
  if (TZylSlide* slide = GetSlide()) slide->Preload(drawer);
}

void TRealSlideFilter::SetPhase(float phase) {
  TZylSlide* slide = GetSlide();
  ORV_ASSERT(slide, "");
  if (!slide) return;
  slide->SetTime(slide->StartTime + double(phase) * (slide->NextEffectBegin - slide->StartTime), true, true);
  Phase = phase;
}

void TRealSlideFilter::SetBGParams(TDrawItem* outgoing, TDrawItem* incoming) {
  TZylSlide* slide = GetSlide();
  auto* out = dynamic_cast<TZylSlide*>(outgoing);
  auto* in = dynamic_cast<TZylSlide*>(incoming);
  ORV_ASSERT(out, "");
  ORV_ASSERT(in, "");
  ORV_ASSERT(slide, "");
  if (!slide || !out || !in) return;
  switch (CustomEffBg) {
    case 1:
      TakeBackground(slide, out->Background);
      slide->SetAdditionalBgItems(out, nullptr);
      break;
    case 2:
      TakeBackground(slide, in->Background);
      slide->SetAdditionalBgItems(in, nullptr);
      break;
    case 3: {
      TakeBackground(slide, out->Background);
      const TBackgroundParams& b = in->Background;
      slide->SetAlphaFone2(Phase, b.FillMode, b.Color1, b.Color2, b.TextureName, b.TextureSize);
      slide->SetAdditionalBgItems(out, in);
      break;
    }
    default:
      // Any other value keeps the transition slide's own background.
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// The hook

TRef<TDrawFilter> ZylSlideEffect::GetSlideFilter(TRefObject* slide, TIniList* section) {
  auto* incoming = dynamic_cast<TZylSlide*>(slide);
  ORV_ASSERT(incoming, "");
  TSlideProducer* p = incoming ? dynamic_cast<TSlideProducer*>(incoming->Owner) : nullptr;
  ORV_ASSERT(p, "");
  // A slide that is no producer's cannot be followed: the transition falls back to a cross-fade.
  if (!p || !section || !p->GetSource() || !p->GetHost()) return New<TAlphaFilter>();
  const bool overdrive = p->GetOverdrive();
  TZylSlideHost* host = p->GetHost();

  // The transition is built on the show's own host, which the producer's making and its design
  // size would otherwise change for every slide of the show; they are put back once the slide is
  // built.
  std::lock_guard<std::recursive_mutex> lock(host->Lock);
  const THostDesign design(host);
  const auto restore = MakeScopeGuard([&] { design.Restore(host); });
  TRef<TSlideProducer> q = New<TSlideProducer>(p->GetSource(), false, false, host, nullptr, nullptr);
  const float sx = incoming->Props ? incoming->Props->Values[af_ScaleX] : 100;
  const float sy = incoming->Props ? incoming->Props->Values[af_ScaleY] : 100;
  q->SetVirtSize(TSize{ToInt(section->FindIdent(u"opt_scr_width"), DefaultEffectDesign.cx),
                       ToInt(section->FindIdent(u"opt_scr_height"), DefaultEffectDesign.cy)});
  q->SetSize(TSize{RoundToInt32(incoming->Size.CX * sx * 0.01), RoundToInt32(incoming->Size.CY * sy * 0.01)},
             sx, sy, overdrive);
  TRef<TZylSlide> t = q->GetEffectSlide(section);
  if (!t) return New<TAlphaFilter>();

  TRef<TRealSlideFilter> f = New<TRealSlideFilter>(section);
  t->IsSlideEffect = true;
  f->EffectItem = TRef<TDrawItem>(t.Get());
  f->Producer = q;
  return f;
}

// ---------------------------------------------------------------------------------------------
// TSlideEffectChecker

TSlideEffectChecker::TSlideEffectChecker(const std::u16string& buttonsPath,
                                         TGetProjSectionCallback onGetProjSection, TFloatSize size)
    : Size(size) {
  TZylSlideHostCallbacks cb;
  cb.OnSlideSize = TSlideSizeCallBack::Of<&TSlideEffectChecker::GetSizeCallback>(this);
  cb.OnGetProjSection = onGetProjSection;
  Host = New<TZylSlideHost>(RealFileAccessor.Get(), false, buttonsPath, cb);
}

void TSlideEffectChecker::Dispose() {
  TestSlide.Reset();
  Host.Reset();
  TRefObject::Dispose();
}

TSize TSlideEffectChecker::GetSizeCallback() {
  return TSize{RoundToInt32(Size.CX), RoundToInt32(Size.CY)};
}

bool TSlideEffectChecker::CheckSlide(TIniList* mainSection, TIniList* slideSection, TIniList* timesSection,
                                     double duration, bool& noClip, bool& coordsOk) {
  TestSlide.Reset();
  TestSlide = New<TZylSlide>(Host.Get(), 1, nullptr);
  TestSlide->IsSlideEffect = true;
  TestSlide->SetSize(Size);
  TestSlide->StartTime = 0;
  TestSlide->NextEffectBegin = duration;
  TestSlide->LoadNew(mainSection, slideSection, timesSection, false, 1, 0, 0, true);

  const bool result = HasBufferImage(slideSection, 1) && HasBufferImage(slideSection, 2);
  noClip = !AnyNestedObject(slideSection, [](TIniList* obj) {
    return obj->GetData().CompareStringFoldCase(u"Video") == 0 &&
           !GetValue(obj->FindIdent(u"ClipGUID")).empty();
  });
  TestSlide->SetTime(0, false, true);
  coordsOk = BufferCoversFrame(TestSlide.Get(), 1, Size);
  if (coordsOk) {
    TestSlide->SetTime(duration, false, true);
    coordsOk = BufferCoversFrame(TestSlide.Get(), 2, Size);
  }
  return result;
}

}  // namespace orv
