#pragma once
// The device-independent half of the sound output. TWaveOut (the device) and TWaveOutBuf (one of
// its streams) are the back end's interface, declared in media/MediaPorting.h with the global device
// (WaveOut, SetWaveOut). TWaveOutChannel is the feeder: a thread of its own converts a source to the
// device format, keeps the stream's buffer filled, starts and pauses it, passes volume changes on
// and reports the play position in milliseconds. Every playing sound, and the silent clock channel
// of the music player, is one channel.
//
// Threads: the owner (music threads, main thread) calls SetPlay, Stop, SetVolume, GetPosition and
// WaitReady; only the feeder thread calls into the stream and the source once the channel exists.
// The fields shared by both sides are read and written under the channel's monitor.

#include <atomic>
#include <cstdint>
#include <string>

#include "foundation/qxMonitors.h"
#include "foundation/vuViziriv2.h"
#include "media/MediaPorting.h"
#include "media/qxAudioSource.h"

namespace orv {

class TWaveOutChannel : public TActiveMonitor {
 public:
  // The source is converted to the format; without a device, a stream or a thread the channel is
  // inactive: never ready, never playing, position 0.
  TWaveOutChannel(TWaveOut* device, const TAudioFormat& format, TRef<TAudioSource> source);
  void AfterConstruction() override;
  void Dispose() override;
  // Sets the abort flag and wakes the feeder.
  void Abort() override;

  // Plays or pauses; nothing when already so.
  void SetPlay(bool value);
  // Ends the channel for good after fading over fadeMs; the feeder finishes on its own.
  void Stop(int32_t fadeMs);
  // The channel's volume; the feeder hands it to the stream (never below 0.00001).
  void SetVolume(float value);
  float GetVolume();
  // Milliseconds played since the stream was made: the device's position at the feeder's last
  // report, plus the tick since the report while the stream runs, the device moved at the last report
  // and the report is at most two feeding periods old.
  int32_t GetPosition();
  // Returns once the feeder has filled the stream and waits to play, or the channel ends; at once
  // for an inactive channel.
  void WaitReady();
  // The stream's pull callback: the source's bytes, then zeros; always count bytes.
  int32_t GetData(uint8_t* data, int32_t count);

  bool GetActive() const { return FActive; }
  bool GetPlaying() const { return FPlaying; }
  const std::u16string& GetName() const { return FName; }
  const TAudioFormat& GetFormat() const { return FFormat; }

 protected:
  void Feed();
  void ApplyVolume(float value);

  TWaveOut* FDevice = nullptr;  // no reference: the owner of the channel keeps the device
  TAudioFormat FFormat{};
  TRef<TAudioSource> FSource;  // the feeder's once the thread runs
  int32_t FBufferSize = 0;
  TRef<TWaveOutBuf> FBuffer;  // the feeder's once the thread runs
  bool FActive = false;
  bool FReady = false;
  std::atomic<bool> FPlaying{false};
  TRef<TEventMPSemaphore> FWakeEvent;
  float FVolume = 1.0f;
  float FAppliedVolume = 1.0f;  // the feeder's: what the stream was last given
  int64_t FPlayedBytes = 0;
  uint32_t FPositionTick = 0;  // when the device was first found at FPlayedBytes
  bool FRunning = false;
  bool FStanding = false;  // the device stayed at FPlayedBytes for a feeding period or more
  int32_t FStopFade = 0;
  std::u16string FName;
};

// Nil-safe Stop.
void Stop(TWaveOutChannel* channel, int32_t fadeMs);

}  // namespace orv
