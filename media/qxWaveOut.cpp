#include "media/qxWaveOut.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "foundation/SysLock.h"
#include "foundation/qxGuards.h"
#include "foundation/qxUnits.h"
#include "foundation/ziZevod.h"

namespace orv {

std::atomic<TMediaTickProc> MediaTickProc{nullptr};

uint32_t MediaTimeGetTime() {
  const TMediaTickProc proc = MediaTickProc.load();
  return proc ? proc() : TimeGetTime();
}

namespace {

std::atomic<TWaveOut*> CurrentWaveOut{nullptr};
std::atomic<int32_t> ChannelCounter{0};

// The stream's volume never reaches 0: a silent stream stays a playing stream on every device.
constexpr float kMinVolume = 0.00001f;
// The feeder tops the stream up and reports the device's position at least this often while it plays.
constexpr uint32_t kFeedPeriodMs = 100;
// The tick since the feeder's last report is added to the position only while the report is younger
// than this: an older one tells nothing of what the device played since (the process stood, or the
// feeder did, and the device with it).
constexpr uint32_t kFreshReportMs = 2 * kFeedPeriodMs;
// A stop waits for its fade to be played, but never longer than the fade and this margin: a device
// that stopped calling back must not keep the feeder alive.
constexpr uint32_t kFadeWaitMargin = 1000;

void FinalizeQxWaveOut() {
  SetWaveOut(nullptr);
}

TUnitRegistration QxWaveOutUnit(uo_qxWaveOut, "qxWaveOut", nullptr, FinalizeQxWaveOut);

const TPortingHook WaveOutFilled("WaveOut", [] { return WaveOut() != nullptr; });

}  // namespace

// ---------------------------------------------------------------------------------------------
// The device and its streams

TWaveOut* WaveOut() {
  return CurrentWaveOut.load();
}

void SetWaveOut(TWaveOut* device) {
  Free(CurrentWaveOut.exchange(device));
}

TAudioFormat TWaveOut::DefBufferFormat() {
  return DEFAUDIOFORMAT;
}

bool TWaveOut::PlaysInRealTime() {
  return true;
}

TRef<TWaveOutChannel> TWaveOut::AllocChannel(TRef<TAudioSource> source) {
  return New<TWaveOutChannel>(this, DefBufferFormat(), std::move(source));
}

TWaveOutBuf::TWaveOutBuf(TWaveOut* owner, const TAudioFormat& format, int32_t bufferSize)
    : FOwner(owner), FFormat(format), FBufferSize(bufferSize), FStep(format.GetStep()) {
  ORV_ASSERT(owner != nullptr, "");
}

void TWaveOutBuf::Dispose() {
  OnGetData = nullptr;
  FOwner.Reset();
  TRefObject::Dispose();
}

int64_t TWaveOutBuf::FadeOut(int32_t) {
  return GetPlayPos();
}

// ---------------------------------------------------------------------------------------------
// TWaveOutChannel

TWaveOutChannel::TWaveOutChannel(TWaveOut* device, const TAudioFormat& format, TRef<TAudioSource> source)
    : FDevice(device) {
  FName = IntToStr(ChannelCounter.fetch_add(1));
  FWakeEvent = New<TEventMPSemaphore>();
  if (!FDevice) return;
  FFormat = format;
  FSource = ConvertAudioSource(std::move(source), format);
  const int64_t size =
      int64_t(format.SampleRate) * 2 * format.ChannelLayout.Count * format.SampleType.Bits / 8;
  FBufferSize = int32_t(std::clamp<int64_t>(size, 0, 0x7FFFFFFF));
  FBuffer = FDevice->AllocBuffer(format, FBufferSize);
}

void TWaveOutChannel::AfterConstruction() {
  TActiveMonitor::AfterConstruction();
  // The thread starts once the object is whole; it holds its own reference on the channel.
  if (FBuffer) FActive = StartActivity(TProcedure::Of<&TWaveOutChannel::Feed>(this), false);
  if (!FActive) {
    FBuffer.Reset();
    FSource.Reset();
  }
}

void TWaveOutChannel::Dispose() {
  FWakeEvent.Reset();
  FBuffer.Reset();
  FSource.Reset();
  TActiveMonitor::Dispose();
}

void TWaveOutChannel::Abort() {
  Lock();
  TActiveMonitor::Abort();
  if (FWakeEvent) FWakeEvent->SetEvent();
  Unlock();
}

void TWaveOutChannel::SetPlay(bool value) {
  if (FPlaying == value) return;
  Lock();
  FPlaying = value;
  FWakeEvent->SetEvent();
  Unlock();
}

void TWaveOutChannel::Stop(int32_t fadeMs) {
  Lock();
  FStopFade = fadeMs;
  FPlaying = false;
  Unlock();
  Abort();
}

void Stop(TWaveOutChannel* channel, int32_t fadeMs) {
  if (channel) channel->Stop(fadeMs);
}

void TWaveOutChannel::SetVolume(float value) {
  if (GetVolume() == value) return;
  Lock();
  FVolume = value;
  Unlock();
}

float TWaveOutChannel::GetVolume() {
  Lock();
  const float value = FVolume;
  Unlock();
  return value;
}

int32_t TWaveOutChannel::GetPosition() {
  Lock();
  const int64_t bytes = FPlayedBytes;
  const uint32_t tick = FPositionTick;
  const bool moving = FRunning && !FStanding;
  Unlock();
  const int64_t bitsPerSecond =
      int64_t(FFormat.SampleType.Bits) * FFormat.ChannelLayout.Count * FFormat.SampleRate;
  int64_t result = bitsPerSecond > 0 ? bytes * 8000 / bitsPerSecond : 0;
  if (moving) {
    const uint32_t age = MediaTimeGetTime() - tick;
    if (age <= kFreshReportMs) result += age;
  }
  return int32_t(result);
}

void TWaveOutChannel::WaitReady() {
  if (!FActive) return;
  Lock();
  // An activity that ended without becoming ready (it raised) also ends the wait.
  while (!FReady && !GetAborted() && GetState() == as_Working) Await();
  Unlock();
}

int32_t TWaveOutChannel::GetData(uint8_t* data, int32_t count) {
  int32_t n = 0;
  if (FSource) {
    try {
      n = FSource->GetData(data, count);
    } catch (const Exception&) {
      // A source that fails goes quiet; the stream plays on.
      FSource.Reset();
      n = 0;
    }
  }
  n = std::clamp(n, 0, std::max(count, 0));
  if (n < count) std::memset(data + n, 0, size_t(count - n));
  return count;
}

void TWaveOutChannel::ApplyVolume(float value) {
  FAppliedVolume = value;
  FBuffer->SetVolume(std::max(value, kMinVolume));
}

void TWaveOutChannel::Feed() {
  // The source and the stream are the thread's from here on; they go when it ends.
  auto release = MakeScopeGuard([this] {
    FSource.Reset();
    FBuffer.Reset();
  });
  FBuffer->OnGetData = TOnGetData::Of<&TWaveOutChannel::GetData>(this);
  const float initial = GetVolume();
  FAppliedVolume = initial;
  if (FBuffer->GetVolume() != std::max(initial, kMinVolume)) ApplyVolume(initial);
  FBuffer->UpdateData();
  for (;;) {
    Lock();
    FReady = true;
    while (!GetAborted() && !FPlaying) Await();
    const bool aborted = GetAborted();
    const float volume = FVolume;
    Unlock();
    if (aborted) break;
    // A volume set while the channel waited is in place before the first sample sounds.
    if (volume != FAppliedVolume) ApplyVolume(volume);
    FBuffer->Start();
    while (!GetAborted() && FPlaying) {
      FBuffer->UpdateData();
      const int64_t pos = FBuffer->GetPlayPos();
      const uint32_t tick = MediaTimeGetTime();
      Lock();
      const float wanted = FVolume;
      if (!FRunning || pos != FPlayedBytes) {
        FPlayedBytes = pos;
        FPositionTick = tick;
        FStanding = false;
      } else {
        // The device has played nothing for a whole period: its output stalls, the tick runs alone.
        FStanding = uint32_t(tick - FPositionTick) >= kFeedPeriodMs;
      }
      FRunning = true;
      FWakeEvent->ResetEvent();
      Unlock();
      if (wanted != FAppliedVolume) ApplyVolume(wanted);
      FWakeEvent->Wait(kFeedPeriodMs);
    }
    Lock();
    const int32_t fade = FStopFade;
    Unlock();
    const int64_t target = FBuffer->FadeOut(fade);
    const uint32_t fadeStart = TimeGetTime();
    while (FBuffer->GetPlayPos() < target &&
           uint32_t(TimeGetTime() - fadeStart) < uint32_t(std::max(fade, 0)) + kFadeWaitMargin) {
      Sleep(10);
    }
    FBuffer->Stop();
    Lock();
    FRunning = false;
    Unlock();
  }
}

}  // namespace orv
