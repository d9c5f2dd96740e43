/*
 * Turns a list of prepared slides and one show time into a short list of items, then draws it.
 * SetParams rebuilds the list each frame, slides first and overlay last, and raises the change
 * flags on the way. GetModified weighs those flags against the place and time that DrawTo saved at
 * the last drawing. DrawTo runs DrawFrame once, or several times with MoveSubFrame between for
 * motion blur. Item pointers are borrowed, so the list must be rebuilt before the containers'
 * slides go away.
 */
#include "engine/ZylRootItem.h"

#include <algorithm>

#include "foundation/qxGuards.h"
#include "foundation/zuVed.h"
#include "objects/qxZylSlide.h"
#include "show/loading/qxZylTypes2.h"

namespace orv {

TRootItem::TRootItem(bool hiderEnabled) : HiderEnabled(hiderEnabled) {}

void TRootItem::Dispose() {
  Items.clear();
  PrevItems.clear();
  FFrameContainers.clear();
  Filter = nullptr;
  TDrawItem::Dispose();
}

TDrawItem* TRootItem::GetItem(int32_t index) const {
  return index >= 0 && index < GetCount() ? Items[size_t(index)] : nullptr;
}

void TRootItem::RememberItems() {
  PrevItems = Items;
}

// The old list must be saved before it is emptied, or SetItem would see every non-null item as
// new. FilterPhase is left alone on purpose of the same kind: SetFilter compares the new phase
// with it.
void TRootItem::Clear() {
  RememberItems();
  Items.clear();
  FFrameContainers.clear();
  FFrameTimes.clear();
  Filter = nullptr;
  ModifiedFlag1 = false;
  ModifiedFlag2 = false;
}

// Compares slot by slot with the last frame. A slot the last frame lacked counts as null, so a
// null overlay there raises no flag. The index must not be negative.
void TRootItem::SetItem(int32_t index, TDrawItem* item) {
  const TDrawItem* previous = index < int32_t(PrevItems.size()) ? PrevItems[size_t(index)] : nullptr;
  if (item != previous) ModifiedFlag1 = true;
  if (index >= int32_t(Items.size())) Items.resize(size_t(index) + 1, nullptr);
  Items[size_t(index)] = item;
}

void TRootItem::SetFilter(TZylFilter* filter) {
  if (filter && filter->Phase != FilterPhase) ModifiedFlag1 = true;
  FilterPhase = filter ? filter->Phase : 0;
  Filter = filter;
}

bool TRootItem::SetParams(TDrawContainer* const* slides, int32_t count, TDrawItem* overlay, bool playing) {
  Clear();
  FPlaying = playing;
  if (count <= 0 || !slides) {
    SetFilter(nullptr);
    return false;
  }
  auto timeOf = [this](const TDrawContainer* c) {
    return (c->Timing ? c->Timing->GetTime() : 0.0) + TimeOffset;
  };
  int32_t current = -1;
  // Scanning from the end finds the latest started slide, as the list is sorted. With starts 0,
  // 5000 and 10000 at time 7000, index 2 fails and index 1 is taken.
  for (int32_t i = count - 1; i >= 0; --i)
    if (slides[i] && timeOf(slides[i]) >= slides[i]->Times.StartTime) {
      current = i;
      break;
    }
  // Items is still empty here, so a drawing after this paints at most the hider bars.
  if (current < 0) return false;
  TDrawContainer* cur = slides[current];

  int32_t outgoing = -1;
  // Only the direct predecessor can be outgoing, and only while its own time lies within its span,
  // both ends included. If it ends at 6000, it still counts at 5500 but not at 6001.
  if (current > 0 && cur->Filter && slides[current - 1]) {
    const TDrawContainer* prev = slides[current - 1];
    const double t = timeOf(prev);
    if (t >= prev->Times.StartTime && t <= prev->Times.FullEndTime()) outgoing = current - 1;
  }

  for (int32_t i = outgoing >= 0 ? outgoing : current; i <= current; ++i) {
    TDrawContainer* c = slides[i];
    double t = timeOf(c);
    // A slide held past its end shows its last frame.
    if (i == current) t = std::min(t, c->Times.FullEndTime());
    c->SetItemTime(t, playing);
    FFrameContainers.push_back(c);
    FFrameTimes.push_back(t);
    if (i == current) CurrentTime = t;
  }

  TDrawItem* curSlide = cur->Slide.Get();
  if (outgoing >= 0 && cur->Filter->Effect) {
    SetItem(0, slides[outgoing]->Slide.Get());
    SetItem(1, curSlide);
    SetItem(2, overlay);
    SetFilter(cur->Filter);
    InTransition = true;
  } else if (outgoing >= 0) {
    // Without an effect the new slide shows only once the outgoing one has fully ended.
    SetItem(0, slides[outgoing]->Slide.Get());
    SetItem(1, overlay);
    SetFilter(nullptr);
    InTransition = false;
  } else {
    SetItem(0, curSlide);
    SetItem(1, overlay);
    SetFilter(nullptr);
    InTransition = false;
  }
  return true;
}

bool TRootItem::GetModified() {
  if (ModifiedFlag1 || ModifiedFlag2) return true;
  const TFloatRect& scene = ScreenState.SceneRect;
  if (!(ScreenState.PixelRect == FDrawnPixelRect) || scene.Left != FDrawnSceneRect.Left ||
      scene.Top != FDrawnSceneRect.Top || scene.Right != FDrawnSceneRect.Right ||
      scene.Bottom != FDrawnSceneRect.Bottom)
    return true;
  // Compared so that the first frame, before any drawing, counts as moved.
  const bool timeMoved = !(CurrentTime == FDrawnTime);
  // Null slots are skipped. An item that tells its timed changes is judged by its own GetModified
  // alone, so a moved clock does not force a redraw for it.
  for (TDrawItem* item : Items)
    if (item && (item->GetModified() || (timeMoved && !item->TellsTimedChanges()))) return true;
  return false;
}

void TRootItem::DrawHider(T3DDrawer* drawer) {
  if (HiderEnabled && drawer) drawer->DrawHider(HiderColor);
}

// A slide 1440 wide in a rectangle from 0 to 1920 gets the X origin (1920 - 1440) * 0.5 + 0 = 240.
// Other items keep the frame's state unchanged.
TScreenState TRootItem::GetItemScreenState(TDrawItem* item) const {
  TScreenState state = ScreenState;
  if (auto* slide = dynamic_cast<TZylSlide*>(item)) {
    const TRect& r = ScreenState.PixelRect;
    state.SceneSize = slide->Size;
    state.Origin = TFloatPoint{float((r.Right - r.Left - slide->Size.CX) * 0.5 + r.Left),
                               float((r.Bottom - r.Top - slide->Size.CY) * 0.5 + r.Top)};
  }
  return state;
}

void TRootItem::DrawFrame(T3DDrawer* drawer, bool useSharpen) {
  auto stateFor = [&](TDrawItem* item) {
    const TScreenState s = GetItemScreenState(item);
    return useSharpen ? T3DDrawer::GetStateForRT(s) : s;
  };
  const int32_t count = GetCount();
  {
    // A slide that fails to draw must not leave the drawer inside the sharpening of this frame.
    if (useSharpen) drawer->StartUnsharping();
    const auto unsharp = MakeScopeGuard([&] {
      if (useSharpen) drawer->EndUnsharping(Sharpen);
    });
    int32_t next = 0;
    // The filter draws slots 0 and 1 in one call, so the loop below starts at 2. With outgoing,
    // incoming and overlay the loop then has nothing left; without a filter, a slide and an
    // overlay leave it slot 0.
    if (Filter && count >= 2) {
      TDrawItem* incoming = Items[1];
      const auto* slide = dynamic_cast<TZylSlide*>(incoming);
      const TFloatSize incomingSize = slide ? slide->Size : ScreenState.SceneSize;
      drawer->DrawItemsFiltered(Items[0], incoming, Filter, stateFor(Items[0]), incomingSize);
      next = 2;
    }
    for (int32_t i = next; i < count - 1; ++i)
      if (TDrawItem* item = Items[size_t(i)]) drawer->DrawItem(item, stateFor(item));
  }
  // The overlay comes after the sharpening, so it is never sharpened.
  TDrawItem* overlay = count > 0 ? Items[size_t(count - 1)] : nullptr;
  if (overlay)
    drawer->DrawItem(overlay, GetItemScreenState(overlay));
  else
    DrawHider(drawer);
}

// Works from the saved frame times and the given start phase, not from the last sub-frame, so the
// shifts do not add up. A slide's time is held at its full end before RepOffset is taken off.
void TRootItem::MoveSubFrame(double t, double startPhase) {
  if (Filter) Filter->Phase = startPhase + t;
  for (size_t i = 0; i < FFrameContainers.size(); ++i) {
    TDrawContainer* c = FFrameContainers[i];
    if (c->Slide)
      c->Slide->SetTime(std::min(FFrameTimes[i] + t, c->Times.FullEndTime()) - c->RepOffset, FPlaying, true);
  }
}

void TRootItem::DrawTo(T3DDrawer* drawer) {
  if (!drawer) return;
  // Saved before drawing, so a frame that throws also counts as drawn at this time and place.
  FDrawnTime = CurrentTime;
  FDrawnPixelRect = ScreenState.PixelRect;
  FDrawnSceneRect = ScreenState.SceneRect;
  try {
    const bool shaders = drawer->CanUseShader() == sha_Ok;
    const bool useSharpen = Sharpen > 0 && shaders;
    if (MotionBlurFrames < 2 || !shaders) {
      DrawFrame(drawer, useSharpen);
      return;
    }
    const double weight = MotionBlurFade != 0 ? 1.0 / MotionBlurFade : 1.0;
    // Must be read before the first MoveSubFrame, which overwrites the filter's phase.
    const double startPhase = Filter ? Filter->Phase : 0;
    drawer->StartMotionBlur();
    // Ends the accumulation on every way out, so a failed frame leaves the drawer ready for the next.
    const auto endBlur = MakeScopeGuard([drawer] { drawer->EndMotionBlur(); });
    const double step = double(MotionBlurSpan) / MotionBlurFrames;
    double t = 0;
    // With a span of 20 and 4 frames the step is 5: the loop draws at 0, 5 and 10, and the last
    // sub-frame, at 15, follows it because its blur step takes a different second argument. A span
    // of 0 skips the loop and draws once.
    for (; t < MotionBlurSpan - step; t += step) {
      MoveSubFrame(t, startPhase);
      DrawFrame(drawer, useSharpen);
      drawer->MotionBlurStep(weight, 1.0);
    }
    MoveSubFrame(t, startPhase);
    DrawFrame(drawer, useSharpen);
    drawer->MotionBlurStep(weight, MotionBlurFade / MotionBlurFrames);
  } catch (...) {
    // A frame that fails to draw is skipped; the next one is drawn afresh.
    LogCaughtException("TRootItem.DrawTo");
  }
}

}  // namespace orv
