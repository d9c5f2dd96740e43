/*
 * Paces background loops through one exchangeable callback. SetPreloadMode picks it, and the loops
 * then call it between steps: realtime and abort answer at once, while normal and high first go
 * through PauseWhenDue, which measures against the shared LastTick.
 */
#include "imaging/wpLoadCallBack.h"

#include "foundation/SysLock.h"
#include "foundation/SysObj.h"

namespace orv {

TPreloadTickFunc PreloadTimeGetTime = &TimeGetTime;
TPreloadSleepFunc PreloadSleep = &Sleep;

// Callback and mode must start out matching, because SetPreloadMode returns early when asked for
// the mode already recorded.
std::atomic<TPreloadCallBack> LoadCallback{&TDefCallBack::RealtimeCallback};
std::atomic<TPreloadMode> CurrentMode{pm_Realtime};
std::atomic<uint32_t> LastTick{0};

namespace {

// One pause per 6 ms across all callers: more than 5 ms since the last one, in wrapping 32-bit
// arithmetic so the tick's wrap-around is harmless.
void PauseWhenDue(int32_t milliseconds) {
  const uint32_t now = PreloadTimeGetTime();
  if (now - LastTick.load(std::memory_order_relaxed) > 5) {
    PreloadSleep(milliseconds);
    LastTick.store(now, std::memory_order_relaxed);
  }
}

}  // namespace

bool TDefCallBack::RealtimeCallback(void*) {
  return true;
}

bool TDefCallBack::NormalCallback(void*) {
  PauseWhenDue(0);
  return true;
}

bool TDefCallBack::HighCallback(void*) {
  PauseWhenDue(1);
  return true;
}

bool TDefCallBack::AbortCallback(void*) {
  return false;
}

void SetPreloadMode(TPreloadMode mode) {
  if (mode == CurrentMode.load()) return;
  // Stored before the new callback takes over, so its first pause is counted from the switch and
  // not from some older tick.
  LastTick.store(PreloadTimeGetTime());
  CurrentMode.store(mode);
  switch (mode) {
    case pm_Realtime:
      LoadCallback.store(&TDefCallBack::RealtimeCallback);
      break;
    case pm_Normal:
      LoadCallback.store(&TDefCallBack::NormalCallback);
      break;
    case pm_High:
      LoadCallback.store(&TDefCallBack::HighCallback);
      break;
    case pm_Abort:
      LoadCallback.store(&TDefCallBack::AbortCallback);
      break;
    default:
      ORV_ASSERT_FAIL("Invalid preload mode");
  }
}

}  // namespace orv
