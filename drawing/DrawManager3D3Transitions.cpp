// The drawer's transition entry: the filter of a slide change is made for the transition record (and
// kept while the scene rectangle stays the same), the slides are rendered into the effecter's buffers
// and the filter's mesh shows them; which slide is drawn plainly, through the filter, or both depends
// on the filter's kind, its reverse flag and the phase.

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "drawing/DrawManager3D3.h"
#include "drawing/qxDrawFilter2.h"
#include "foundation/qxGuards.h"
#include "show/loading/qxZylTypes2.h"

namespace orv {

namespace {

// An item that runs a piece of the drawer's own work inside a frame.
class TFrameItem : public TDrawItem {
 public:
  explicit TFrameItem(std::function<void()> body) : FBody(std::move(body)) {}
  void DrawTo(T3DDrawer*) override { FBody(); }

 private:
  std::function<void()> FBody;
};

// Each edge rounded to the nearest integer, ties to even.
TRect Rounded(const TFloatRect& r) {
  const auto round = [](float v) { return int32_t(std::nearbyint(v)); };
  return TRect{round(r.Left), round(r.Top), round(r.Right), round(r.Bottom)};
}

}  // namespace

void TEffectItem::DrawTo(T3DDrawer*) {
  if (Filter) Filter->GenPhase(Controller);
}

void TSlideEffFilter::Dispose() {
  EffectItem.Reset();
  TDrawFilter::Dispose();
}

TEffController* T3DDrawer::GetEffController(TDrawItem* item, bool expandEdges, const TScreenState& state) {
  if (!Effecter) CreateBuffersIfNeeded();
  if (!Effecter) return nullptr;
  EffectDrawItem = item;
  EffectState = GetStateForRT(state);
  const auto clear = MakeScopeGuard([this] { EffectDrawItem = nullptr; });
  return Effecter->GetEffectController(TOnDrawScreen::Of<&T3DDrawer::_OnDrawScreen>(this), expandEdges);
}

void T3DDrawer::_OnDrawScreen(const TPoint&, const TPoint&) {
  if (EffectDrawItem) DrawItem(EffectDrawItem, EffectState);
}

void T3DDrawer::DrawItemsFiltered(TDrawItem* outgoing, TDrawItem* incoming, TZylFilter* filter,
                                  const TScreenState& state, const TFloatSize& incomingSize) {
  if (!Screen) return;
  if (DrawDepth == 0) {
    // The buffers are filled inside a scene: outside a frame the transition draws one of its own.
    TRef<TFrameItem> frame =
        New<TFrameItem>([&] { DrawItemsFiltered(outgoing, incoming, filter, state, incomingSize); });
    DrawItem(frame.Get(), state);
    return;
  }
  // The incoming slide's scene, centred in the viewport.
  const TRect& v = state.PixelRect;
  TScreenState local = state;
  local.SceneSize = incomingSize;
  local.Origin = TFloatPoint{float(v.Left + ((double(v.Right) - v.Left) - incomingSize.CX) / 2),
                             float(v.Top + ((double(v.Bottom) - v.Top) - incomingSize.CY) / 2)};
  if (!filter) {
    DrawItem(outgoing, state);
    return;
  }

  const TRect r = Rounded(state.SceneRect);
  TRef<TDrawFilter> f(dynamic_cast<TDrawFilter*>(filter->DrawFilter.Get()));
  const bool keep = f && (dynamic_cast<TSlideEffFilter*>(f.Get()) || f->TargetRect == r ||
                          (IsRectEmpty(f->TargetRect) && IsRectEmpty(r)));
  if (!keep) {
    // A missing filter is asked for again: the record keeps nil until a description yields one.
    f = nullptr;
    filter->DrawFilter = nullptr;
    f = GetFilter(r, filter->Effect.Get(), filter->Time, filter->Smooth, incoming);
    if (f) f->TargetRect = r;
    filter->DrawFilter = f;
  }
  if (f) f->SetPhaseOffs(float(filter->Phase));
  if (!f || !(filter->Phase >= 0) || !(filter->Phase < f->PhaseLength) || !Effecter) {
    DrawItem(incoming, local);
    return;
  }
  const double p = std::clamp(f->PhaseOffs * f->PhaseScale, 0.0, 1.0);
  if (auto* slideFilter = dynamic_cast<TSlideEffFilter*>(f.Get()))
    DrawSlideEffect(slideFilter, outgoing, incoming, state, local, r, incomingSize, p);
  else
    DrawThroughFilter(f.Get(), outgoing, incoming, state, local, p);
}

void T3DDrawer::DrawSlideEffect(TSlideEffFilter* filter, TDrawItem* outgoing, TDrawItem* incoming,
                                const TScreenState& state, const TScreenState& local, const TRect& r,
                                const TFloatSize& incomingSize, double p) {
  const auto mark = [&](bool on) {
    for (TDrawItem* item : {outgoing, incoming})
      if (item) item->InSlideEffect = on && filter->EffectMode;
  };
  const auto unmark = [&] {
    EffectDrawItem = nullptr;
    SlideEffectActive = false;
    mark(false);
  };
  mark(true);
  SlideEffectActive = true;
  auto unmarkOnRaise = MakeScopeGuard(unmark);
  Effecter->InitCells(true);
  // The buffers go back and the buffer order is as before, however the frame ends.
  const bool swapped = Effecter->Swapped;
  const auto cells = MakeScopeGuard([this, swapped] {
    Effecter->ClearCells();
    Effecter->Swapped = swapped;
  });
  const float w = float(r.Right - r.Left), h = float(r.Bottom - r.Top);
  const auto fill = [&](TDrawItem* item, TScreenState s) {
    s.SceneRect = TFloatRect{0, 0, w, h};
    EffectDrawItem = item;
    EffectState = GetStateForRT(s);
    Effecter->DrawToBuffer(TOnDrawScreen::Of<&T3DDrawer::_OnDrawScreen>(this));
    Effecter->Swap();
  };
  fill(outgoing, state);
  fill(incoming, local);
  unmarkOnRaise.Dismiss();
  unmark();

  filter->SetPhase(float(p));
  filter->SetBGParams(outgoing, incoming);
  filter->PushBuffersIntoImageTags(Effecter.Get());
  ImageScaleX = w > 0 ? double(incomingSize.CX) / w : 1.0;
  ImageScaleY = h > 0 ? double(incomingSize.CY) / h : 1.0;
  const auto remove = MakeScopeGuard([filter] { filter->RemoveBuffersFromImageTags(); });
  if (filter->EffectItem) DrawItem(filter->EffectItem.Get(), local);
}

void T3DDrawer::DrawThroughFilter(TDrawFilter* filter, TDrawItem* outgoing, TDrawItem* incoming,
                                  const TScreenState& state, const TScreenState& local, double p) {
  TRef<TEffectItem> mesh = New<TEffectItem>();
  mesh->Filter = filter;
  Effecter->InitCells(false);
  const auto cells = MakeScopeGuard([this] { Effecter->ClearCells(); });
  const auto through = [&](TDrawItem* item, const TScreenState& s) {
    mesh->Controller = GetEffController(item, filter->ExpandEdges, s);
    DrawItem(mesh.Get(), GetStateForFilter(s));
  };
  const bool firstHalf = p < 0.5;
  if (dynamic_cast<TOverturnEffect*>(filter)) {
    // The card's front until half way, its back from then on; the back is uploaded ahead.
    TDrawItem* front = filter->Reverse ? incoming : outgoing;
    TDrawItem* back = filter->Reverse ? outgoing : incoming;
    const TScreenState& frontState = filter->Reverse ? local : state;
    const TScreenState& backState = filter->Reverse ? state : local;
    if (firstHalf) {
      through(front, frontState);
      const double half = filter->PhaseLength / 2.0;
      if (back) back->PreloadEx(this, half, half);
    } else {
      through(back, backState);
    }
  } else if (dynamic_cast<TTwoSlidesEffect*>(filter)) {
    // The card nearer its final place is drawn second, in front.
    if (firstHalf) {
      through(incoming, local);
      through(outgoing, state);
    } else {
      through(outgoing, state);
      through(incoming, local);
    }
  } else if (filter->Reverse) {
    DrawItem(incoming, local);
    through(outgoing, state);
  } else if (auto* push = dynamic_cast<TPushFilter*>(filter)) {
    // The outgoing slide leaves towards the opposite side through the same filter.
    push->RevDirOffs();
    {
      const auto restore = MakeScopeGuard([push] { push->RevDirOffs(); });
      through(outgoing, state);
    }
    through(incoming, local);
  } else {
    DrawItem(outgoing, state);
    through(incoming, local);
  }
}

}  // namespace orv
