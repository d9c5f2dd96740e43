#pragma once
// The sound output on SDL2. One SDL audio device per process (16-bit stereo at 44100 or 48000 Hz, a
// period of 10 ms) serves every stream: its callback takes up to a period from the FIFO of each
// started stream, applies the stream's volume, sums with saturation and counts the frames it took as
// the stream's play position. The callback never waits: a FIFO that runs dry gives silence for that
// stream alone, and those frames count as played. A stream in another format is converted by SDL on
// the callback's side.
//
// The unit start starts SDL's audio and installs a TSdlWaveOut as the global device; the device is
// opened with the first stream. A released stream that was paused less than 100 ms before waits in
// the device's pool (silent) until it has been paused that long.
//
// Failing SDL calls write "CoreAudio Error: <function> err:<SDL's text>" to standard output.
//
// A device that SDL reports lost once it plays (the sound server gone, the device unplugged) leaves one
// line in the log, "Sound output lost: <driver>: the show goes on without sound"; SDL goes on calling
// back at the device's pace, so the streams, their positions and the show clock go on, silently.
//
// Threads: the feeder thread of each stream fills its FIFO (lock-free, one writer and one reader)
// and starts, pauses and fades it under SDL's device lock; the SDL callback thread reads; streams
// are released on any thread.

#include <atomic>
#include <cstdint>
#include <vector>

#include "foundation/vuViziriv2.h"
#include "media/MediaPorting.h"

namespace orv {

class TQueueBuffer;
class TSdlWaveOutBuf;

// True for a status of 0; otherwise writes "CoreAudio Error: <callName> err:<SDL's error text>" to
// standard output and gives false.
bool CheckAudioStatus(int32_t status, const char* callName);
// The rate the device plays at for a rate the system reports: 48000 for a positive multiple of
// 48000, else 44100 (also for a failed query, 0).
int32_t ChooseSampleRate(int32_t reported);
// The default output's rate as SDL reports it ("System SampleRate " on the debug output), or def when
// SDL cannot tell.
int32_t QueryDeviceSampleRate(int32_t def);
// Sets the rate devices play at (0: ask the system again at the next use), so that tests can play
// at 48000 Hz on drivers that report no rate. Tests, with no device open.
void SetDeviceSampleRate(int32_t rate);

class TSdlWaveOut : public TWaveOut {
 public:
  // Starts SDL's audio subsystem (stopped again with the device).
  TSdlWaveOut();
  ~TSdlWaveOut() override;
  void Dispose() override;

  // DEFAUDIOFORMAT at the rate chosen on the first call.
  TAudioFormat DefBufferFormat() override;
  TRef<TWaveOutBuf> AllocBuffer(const TAudioFormat& format, int32_t bufferSize) override;
  // Not on SDL's "dummy" driver: it plays nowhere, and waits a period and then whatever its
  // callback took, so that it falls behind real time by the work of every period.
  bool PlaysInRealTime() override;

  // A stream's queue leaves: into the pool when it was paused at most 100 ms ago, else at once.
  void ReleaseBuffer(TRef<TQueueBuffer> queue);
  // Releases the pooled queues paused at least 100 ms ago, or all of them.
  void ClearPool(bool all);
  void Lock();
  void Unlock();

  int32_t GetPoolCount();
  // Streams that are started and not aborted.
  int32_t GetStartedCount();
  // The rate the SDL device plays at; 0 before it is open.
  int32_t GetDeviceRate() const { return FDeviceRate; }
  // Frames the device has rendered since it opened.
  int64_t GetRenderedFrames() const { return FRenderedFrames.load(); }
  // Asks SDL whether the open device was lost and, the first time it was, writes the line of a lost
  // output to the log. The feeders ask with every update. Any thread.
  void CheckDevice();

 protected:
  friend class TSdlWaveOutBuf;
  friend class TQueueBuffer;

  // Opens the SDL device on the first call; false when it cannot be opened.
  bool NeedDevice();
  void Register(TQueueBuffer* queue);
  void Unregister(TQueueBuffer* queue);
  void LockAudio();
  void UnlockAudio();
  static void AudioCallback(void* userData, uint8_t* stream, int len);
  void Mix(int16_t* out, int32_t frames);
  // SDL's word that the open device is gone: it stopped without being closed.
  virtual bool DeviceLost();

  TRef<TCriticalSection> FLock;
  std::vector<TRef<TQueueBuffer>> FPool;
  bool FAudioStarted = false;
  uint32_t FDeviceID = 0;
  int32_t FDeviceRate = 0;
  std::vector<TQueueBuffer*> FQueues;  // what the callback serves; changed under the audio lock
  std::vector<int32_t> FMixBuffer;     // the callback's
  std::atomic<int64_t> FRenderedFrames{0};
  std::atomic<bool> FLossReported{false};
};

class TSdlWaveOutBuf : public TWaveOutBuf {
 public:
  TSdlWaveOutBuf(TSdlWaveOut* device, const TAudioFormat& format, int32_t bufferSize);
  ~TSdlWaveOutBuf() override;
  void Dispose() override;

  // Makes the queue and registers it with the device; false when the device cannot serve it.
  bool Init(TSdlWaveOut* device);

  float GetVolume() override;
  void SetVolume(float value) override;
  bool UpdateData() override;
  void Start() override;
  void Stop() override;
  int64_t GetPlayPos() override;
  // Ramps the volume linearly to 0 over ms; the play position at which the ramp ends.
  int64_t FadeOut(int32_t ms) override;

  // The FIFO's size: max(buffer size, 65536) bytes; 0 without a queue.
  int32_t GetFifoSize() const;
  bool GetStarted() const { return FStarted; }

 protected:
  TSdlWaveOut* FDevice = nullptr;  // the counted reference is the owner's
  float FVolume = 1.0f;
  TRef<TQueueBuffer> FQueue;
  bool FStarted = false;
  TBytes FTransfer;  // zero at first; written only by the pull callback
  uint32_t FStartTick = 0;
};

}  // namespace orv
