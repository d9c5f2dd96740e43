#pragma once
// Viewports and masks: a viewport hands two of its children, the stencil (the shape) and the
// content (what shows through it), to the scene drawer's viewport operation, which renders both
// into targets of its own and combines them by the viewport's mode. The stencil's subtree is read,
// laid out, preloaded and drawn for sRGB instead of the show's display profile. The unit chains the
// three kinds into the object factory.
//
// Threads: where every object runs (built on the loader thread, drawn on the main thread). The
// stencil's profile override is the calling thread's own, so slides built meanwhile on another
// thread keep the show's profile.

#include <array>
#include <cstdint>

#include "objects/qxZylObjFactory.h"
#include "objects/qxZylObjects.h"

namespace orv {

class TZylMaskStencil;
class TZylMaskContent;

class TZylViewPort : public TZylObject {
 public:
  using TZylObject::TZylObject;

  void DrawTo(T3DDrawer* drawer) override;
  void InternalDraw(T3DDrawer* drawer) override;
  void ReadParams(TZylObjectProps* props, bool reload) override;
  void InitParams() override;

  // The strength handed to the drawer: DispStrength as a share of the slide's height (a tenth for
  // 100), or unscaled in mode 3.
  TFlatVector GetDrawStrength();

  int32_t MaskMode = 0;
  TFloatPoint DispStrength{0, 0};
  // Red, green, blue; 1 is 100 percent.
  T3DVector ColorStrength{0, 0, 0};
  // Found by the last DrawTo; children, not owned.
  TZylMaskStencil* Stencil = nullptr;
  TZylMaskContent* Content = nullptr;
};

class TZylMaskStencil : public TZylObject {
 public:
  using TZylObject::TZylObject;

  void DrawTo(T3DDrawer* drawer) override;
  void UpdateCoord(bool recursive) override;
  void ReadParams(TZylObjectProps* props, bool reload) override;
  TZylSlideHost* GetHost() override;
  void Preload(T3DDrawer* drawer) override;

  // Kept from the first look-up; not owned.
  TZylSlideHost* CachedHost = nullptr;
};

class TZylMaskContent : public TZylObject {
 public:
  using TZylObject::TZylObject;

  void ReadParams(TZylObjectProps* props, bool reload) override;
};

// Viewports, stencils and contents; every other type goes to the hook this one replaced.
TRef<TZylObject> ViewPortObjFunc(TZylObjectType objType, TZylObject* owner, TZylObjectProps* props);

}  // namespace orv
