#pragma once
// How much background loading may take from playback. Long loading and image-making loops call
// LoadCallback between steps and stop when it answers false; the playback engine picks the mode:
// realtime runs the loops without pause, normal and high yield or sleep 1 ms at most once per 6 ms
// (counted across every background thread together), abort asks them all to stop.
//
// Workers read the callback while the main thread changes the mode, so the callback, the mode and
// the last pause tick are atomics: a worker sees the old or the new callback, both valid.

#include <atomic>
#include <cstdint>

namespace orv {

enum TPreloadMode : uint8_t { pm_Realtime = 0, pm_Normal = 1, pm_High = 2, pm_Abort = 3 };

// Sender is the object running the loop; false asks it to stop.
using TPreloadCallBack = bool (*)(void* Sender);

// The callbacks of the four modes.
struct TDefCallBack {
  static bool RealtimeCallback(void* Sender);
  static bool NormalCallback(void* Sender);
  static bool HighCallback(void* Sender);
  static bool AbortCallback(void* Sender);
};

extern std::atomic<TPreloadCallBack> LoadCallback;
extern std::atomic<TPreloadMode> CurrentMode;
extern std::atomic<uint32_t> LastTick;

// The callback in force, called for Sender.
inline bool LOADCALLBACK(void* Sender) {
  return LoadCallback.load(std::memory_order_relaxed)(Sender);
}

// Nothing when Mode is already in force (LastTick stays). Otherwise LastTick becomes now and the
// mode's callback takes over; a value outside the enumeration is reported and changes no callback.
void SetPreloadMode(TPreloadMode mode);

// The millisecond tick and the pause the callbacks use; replaceable so tests can drive time.
using TPreloadTickFunc = uint32_t (*)();
using TPreloadSleepFunc = void (*)(int32_t milliseconds);
extern TPreloadTickFunc PreloadTimeGetTime;
extern TPreloadSleepFunc PreloadSleep;

}  // namespace orv
