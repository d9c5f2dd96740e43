#pragma once
// The screen-saver hooks a platform may fill: the base answers false everywhere, so the player never
// enters a screen-saver mode unless a back end installs its own kind.

#include "foundation/SysObj.h"

namespace orv {

class TScreenSaverUtils : public TRefObject {
 public:
  virtual bool Start() { return false; }
  virtual bool Stop() { return false; }
  virtual bool IsStarted() { return false; }
};

// The kept instance, the base kind made on first use.
TScreenSaverUtils* ScreenSaver();
// Frees the kept instance and keeps Utils (nil allowed) instead.
void SetScreenSaverUtils(TRef<TScreenSaverUtils> utils);

}  // namespace orv
