#pragma once
// Transitions made of a slide of the show's own making: a library transition's section describes a
// small slide whose picture objects marked "ReplaceWithEffectBuffer" 1 and 2 show the outgoing and
// the incoming slide, moved, turned and faded by their key frames. The unit start installs the
// scene drawer's hook for such transitions; the checker tells an editor whether a description can
// serve as one.
//
// Threads: the hook runs where the drawer asks for a transition filter (the incoming slide's
// preload, on the slide loader thread, or the main thread's frame); the filter is then driven by
// the drawer on the main thread. The checker belongs to one thread.

#include <cstdint>
#include <string>

#include "drawing/DrawManager3D3.h"
#include "engine/qxZylSlideUtils3.h"
#include "foundation/SysObj.h"
#include "objects/qxZylSlide.h"
#include "objects/qxZylSlideHost.h"

namespace orv {

class TIniList;

// A transition whose picture is a slide. The base's EffectItem is the transition slide and its
// EffectMode the section's transparent-background switch.
class TRealSlideFilter : public TSlideEffFilter {
 public:
  // "TransparentBg" (0) and "CustomEffBg" (0) of Section; a nil section reads both as 0.
  explicit TRealSlideFilter(TIniList* section);
  void Dispose() override;

  // Depth first over the transition slide: pictures of plain image objects marked for buffer 1 or
  // 2 carry the effecter's buffer 0 or 1 as their first texture tag.
  void PushBuffersIntoImageTags(TCustomD3DEffecter* effecter) override;
  // The same walk: the first texture tag of every plain image object's picture goes.
  void RemoveBuffersFromImageTags() override;
  void Preload(T3DDrawer* drawer) override;
  // The transition slide at Phase of its own length.
  void SetPhase(float phase) override;
  // The transition slide's background by CustomEffBg: 1 the outgoing slide's, 2 the incoming one's,
  // 3 the outgoing one's with the incoming one's over it at the phase's alpha; else its own.
  void SetBGParams(TDrawItem* outgoing, TDrawItem* incoming) override;

  // The transition slide; nil when none was set.
  TZylSlide* GetSlide() const;

  int32_t CustomEffBg = 0;
  float Phase = 0;
  // The producer that built the transition slide.
  TRef<TSlideProducer> Producer;
};

namespace ZylSlideEffect {

// The drawer's hook: a slide-made transition for the incoming Slide (a slide made by a slide
// producer) from the transition's Section; a cross-fade for a nil section or for a slide that is
// not a producer's (the latter also a failed internal check).
TRef<TDrawFilter> GetSlideFilter(TRefObject* slide, TIniList* section);

}  // namespace ZylSlideEffect

// Whether a slide description can serve as a slide-made transition, tested on a slide of its own
// size over the program's plain file accessor.
class TSlideEffectChecker : public TRefObject {
 public:
  TSlideEffectChecker(const std::u16string& buttonsPath, TGetProjSectionCallback onGetProjSection,
                      TFloatSize size);
  void Dispose() override;

  // True when SlideSection holds an image object for buffer 1 and one for buffer 2; NoClip: no video
  // object names a clip; CoordsOk: the buffer-1 picture covers the frame at time 0 and the buffer-2
  // picture at Duration.
  bool CheckSlide(TIniList* mainSection, TIniList* slideSection, TIniList* timesSection, double duration,
                  bool& noClip, bool& coordsOk);
  // The host's size callback: Size rounded.
  TSize GetSizeCallback();

  TRef<TZylSlideHost> Host;
  TFloatSize Size{0, 0};
  TRef<TZylSlide> TestSlide;
};

}  // namespace orv
