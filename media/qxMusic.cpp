#include "media/qxMusic.h"

#include <algorithm>
#include <cmath>

#include "foundation/qxGuards.h"
#include "foundation/qxUnits.h"
#include "foundation/vuZivuvoRadez.h"
#include "foundation/zuVed.h"
#include "media/qxCompositeClasses.h"

namespace orv {

namespace {

// The clock runs on the tick alone this long before it locks to the clock channel.
constexpr double kWarmUpMs = 2000;
// A reading this long after the last one measures the audio afresh instead of correcting.
constexpr double kRemeasureMs = 1000;
// Differences below this are left alone; larger ones are worked off 1 ms per reading.
constexpr double kSlewThresholdMs = 10;
// A difference this large is not worked off but taken at once: the tick ran on while the output
// played nothing (the process stood, the machine slept, the output stalled), or the output played
// what the clock did not count. The sound that was played is the clock.
constexpr double kFollowMs = 150;
// The tick origin moves on by this much, so elapsed times stay far from the tick's wrap.
constexpr int64_t kRebaseMs = 1000000000;

void InitQxMusic() {
  MUSICALLOC = CreateAudioPlayer;
}

void FinalizeQxMusic() {
  MUSICALLOC = nullptr;
}

TUnitRegistration QxMusicUnit(uo_qxMusic, "qxMusic", InitQxMusic, FinalizeQxMusic);

}  // namespace

int32_t TDumbSource::ReadData(uint8_t*, int32_t count) {
  return count;
}

TRef<TMusicPlayer> CreateAudioPlayer() {
  return New<TAudioPlayer>(0);
}

TRef<TAudioSource> GetCompositeAudioSource(const std::u16string& fileName, int32_t rate,
                                           TOnGetAusioSource getAudio, double start,
                                           TRefObject* openerOwner) {
  if (!IsCompositeName(fileName)) return nullptr;
  TRef<TCompositeParams> params = New<TCompositeParams>();
  if (!params->SetParamStr(fileName)) return nullptr;
  if (start >= params->Duration) return nullptr;
  TRef<TCompositeAudioSource> source = New<TCompositeAudioSource>(rate, params->Duration, start);
  source->OnGetAudio = getAudio;
  source->OpenerOwner = TRef<TRefObject>(openerOwner);
  for (int32_t i = 0; i < params->GetCount(); ++i) {
    const TCompositeItem* item = params->GetItem(i);
    TSourceItem* it = source->AddItem(item->FileName, double(uint32_t(item->TimeLine)),
                                      double(uint32_t(item->BeginTime)), double(uint32_t(item->Duration)));
    if (!it) continue;
    if (item->Reverse) it->AddFilter(aft_Reverse, u"");
    for (int32_t e = 0; e < item->Envelopes->GetCount(); ++e) {
      const TDynFloatPointArray points = item->Envelopes->GetItem(e)->GetVolumePointList(1000);
      if (!points.empty()) it->AddVolumes(points, 2147483647);
    }
  }
  return source;
}

// ---------------------------------------------------------------------------------------------
// TAudioPlayer

TAudioPlayer::TAudioPlayer(int32_t rate) : FDevice(WaveOut()), FLock(New<TCriticalSection>()) {
  if (FDevice) {
    FFormat = FDevice->DefBufferFormat();
    if (rate > 0) FFormat.SampleRate = rate;
  }
  TMusicPlayer::SetVolume(1.0f);
}

void TAudioPlayer::Dispose() {
  Stop(FClockChannel.Get(), 1);
  FClockChannel.Reset();
  FDevice.Reset();
  FLock.Reset();
  TMusicPlayer::Dispose();
}

bool TAudioPlayer::GetIsOpen() {
  return FDevice != nullptr;
}

void TAudioPlayer::SetVolume(float value) {
  if (value == FVolume) return;
  TLockGuard guard(FLock.Get());
  FVolume = value;
  for (qxMusic::TAudioChannel* channel : FChannels) channel->UpdateVolume();
}

TRef<TChannel> TAudioPlayer::CreateChannel(const std::u16string& fileName, int32_t startPos) {
  if (!GetIsOpen()) return nullptr;
  return New<qxMusic::TAudioChannel>(this, fileName, startPos);
}

TRef<TAudioSource> TAudioPlayer::DoGetSource(const std::u16string& fileName, double start) {
  if (TRef<TAudioSource> composite =
          GetCompositeAudioSource(fileName, FFormat.SampleRate,
                                  TOnGetAusioSource::Of<&TAudioPlayer::DoGetSource>(this), start, this)) {
    return composite;
  }
  // A composite text that gave no track (it starts after its end) names no file to refuse.
  if (IsCompositeName(fileName)) return nullptr;
  // Music, slide sounds and the sounds of clips all come here: what is refused is said here, once
  // per file and reason, whatever opened it.
  TRefusalScope refusal;
  try {
    TRef<TStream> stream = DoGetStream(this, fileName);
    if (!stream) {
      refusal.Refuse(rf_Sound, fileName, u"not found");
      return nullptr;
    }
    TRef<TAudioSource> source = LoadAudio(stream.Detach(), fileName, true, start);
    if (!source) refusal.Refuse(rf_Sound, fileName, u"neither FFmpeg nor the WAV reader reads it");
    return source;
  } catch (const std::exception& e) {
    // A file cut short or failing under the reader is refused like one nobody reads: the channel
    // stays silent and the music loader goes on.
    NoteRefusal(u"cannot be read (" + OEM2String(e.what()) + u")");
    refusal.Refuse(rf_Sound, fileName, u"cannot be read");
    return nullptr;
  }
}

void TAudioPlayer::AddChannel(qxMusic::TAudioChannel* channel) {
  TLockGuard guard(FLock.Get());
  FChannels.push_back(channel);
}

void TAudioPlayer::RemoveChannel(qxMusic::TAudioChannel* channel) {
  TLockGuard guard(FLock.Get());
  const auto it = std::find(FChannels.begin(), FChannels.end(), channel);
  if (it != FChannels.end()) FChannels.erase(it);
}

int32_t TAudioPlayer::GetChannelCount() {
  TLockGuard guard(FLock.Get());
  return int32_t(FChannels.size());
}

double TAudioPlayer::GetTime() {
  if (FClockState == 0) {
    if (!GetIsOpen()) {
      FClockState = -1;
    } else if (!FDevice->PlaysInRealTime()) {
      // An output that plays nowhere, at a pace of its own, would hold the pictures to that pace:
      // the tick alone is the clock, counted from here.
      FStartTick = MediaTimeGetTime();
      FClockState = 3;
    } else {
      FClockChannel = New<TWaveOutChannel>(FDevice.Get(), FFormat, New<TDumbSource>(FFormat, 0, 0));
      if (!FClockChannel->GetActive()) {
        // An output that never became active has no position to follow: the tick alone is the clock.
        FClockState = -1;
      } else {
        FClockChannel->WaitReady();
        FClockChannel->SetPlay(true);
        FStartTick = MediaTimeGetTime();
        FClockState = 1;
      }
    }
  }
  const uint32_t now = MediaTimeGetTime();
  if (FClockState < 0) return double(now);
  // Modulo 2^32: the rebase below keeps the true difference far below the wrap.
  double elapsed = double(uint32_t(now - FStartTick));
  if (elapsed > double(kRebaseMs) && FClockState != 1) {
    FStartTick = uint32_t(FStartTick + uint32_t(kRebaseMs));
    elapsed -= double(kRebaseMs);
    FOffset += double(kRebaseMs);
  }
  if (FClockState == 3) return elapsed + FOffset;
  double t = elapsed;
  const double position = FClockChannel->GetPosition();
  if (FClockState == 1) {
    // While it warms up the clock goes by the tick, whatever the output does, unless the tick ran on
    // a second or more beyond what the output played since the last reading: the process or the
    // output stood, and the clock goes on from where it stood.
    const double gap = elapsed - FLastTime;
    const double stood = std::min(gap - (position - FLastPosition), gap);
    if (stood >= kRemeasureMs) {
      const auto skipped = uint32_t(stood);
      FStartTick = uint32_t(FStartTick + skipped);
      elapsed -= double(skipped);
      t = elapsed;
    }
    if (elapsed > kWarmUpMs) {
      FPositionDelta = position - elapsed;
      FLastTime = elapsed;
      FClockState = 2;
    }
  } else {
    t = elapsed + FOffset;
    const double p = position - FPositionDelta;
    if (std::abs(t - p) >= kFollowMs) {
      FOffset += p - t;
      t = p;
    } else if (FLastTime + kRemeasureMs <= t) {
      FPositionDelta = position - t;
      FLastTime = t;
    } else if (std::abs(t - p) >= kSlewThresholdMs) {
      FOffset += p >= t ? 1 : -1;
    }
  }
  FLastPosition = position;
  if (t < FLastTime) return FLastTime;
  FLastTime = t;
  return t;
}

// ---------------------------------------------------------------------------------------------
// TAudioChannel

namespace qxMusic {

TAudioChannel::TAudioChannel(TAudioPlayer* player, std::u16string fileName, int32_t startPos)
    : FOwner(player), FFileName(std::move(fileName)) {
  ORV_ASSERT(player != nullptr, "");
  if (!FOwner) return;
  FOwner->AddChannel(this);
  if (OpenChannel(startPos)) FOutput->WaitReady();
}

void TAudioChannel::Dispose() {
  if (FOwner) FOwner->RemoveChannel(this);
  FreeChannel(30);
  FOwner.Reset();
  TChannel::Dispose();
}

TMusicPlayer* TAudioChannel::GetOwner() {
  return FOwner.Get();
}

std::u16string TAudioChannel::GetFileName() {
  return FFileName;
}

float TAudioChannel::GetVolume() {
  return FVolume;
}

void TAudioChannel::SetVolume(float value) {
  if (value == FVolume) return;
  FVolume = value;
  UpdateVolume();
}

int32_t TAudioChannel::GetDuration() {
  return int32_t(FDuration);
}

void TAudioChannel::UpdateVolume() {
  // Under the player's lock: the player's volume change reaches every channel from another thread.
  TLockGuard guard(FOwner ? FOwner->GetLock() : nullptr);
  if (FOutput) FOutput->SetVolume(FVolume * (FOwner ? FOwner->GetVolume() : 1.0f));
}

bool TAudioChannel::OpenChannel(int64_t pos) {
  FreeChannel(30);
  FStartPosition = pos;
  if (!FOwner) return false;
  TRef<TAudioSource> source = FOwner->DoGetSource(FFileName, double(pos));
  if (!source) return false;
  const double duration = source->GetDuration();
  TRef<TWaveOutChannel> output =
      New<TWaveOutChannel>(FOwner->GetDevice(), FOwner->GetFormat(), std::move(source));
  {
    TLockGuard guard(FOwner->GetLock());
    FOutput = std::move(output);
  }
  UpdateVolume();
  if (FOutput) FDuration = int64_t(duration);
  return FOutput != nullptr;
}

bool TAudioChannel::FreeChannel(int32_t fadeMs) {
  TRef<TWaveOutChannel> output;
  {
    TLockGuard guard(FOwner ? FOwner->GetLock() : nullptr);
    output = std::move(FOutput);
  }
  if (!output) return false;
  const bool wasPlaying = output->GetPlaying();
  output->Stop(fadeMs);
  return wasPlaying;
}

bool TAudioChannel::Play(int32_t) {
  if (!FOutput || FOutput->GetPlaying()) return false;
  // An output that never became active has nothing to play.
  if (!FOutput->GetActive()) return false;
  FOutput->WaitReady();
  FOutput->SetPlay(true);
  return true;
}

bool TAudioChannel::Stop(int32_t fadeMs) {
  if (!IsPlayed()) return false;
  const int32_t pos = GetPosition();
  FreeChannel(fadeMs);
  if (FDuration > pos) {
    OpenChannel(pos);
  } else {
    FStartPosition = pos;
  }
  return true;
}

bool TAudioChannel::Close(int32_t fadeMs) {
  if (!IsPlayed()) return false;
  FStartPosition = GetPosition();
  FreeChannel(fadeMs);
  return true;
}

bool TAudioChannel::IsPlayed() {
  return FOutput && FOutput->GetPlaying();
}

void TAudioChannel::SetPosition(int32_t pos) {
  const bool was = IsPlayed();
  OpenChannel(pos);
  if (was) Play(30);
}

int32_t TAudioChannel::GetPosition() {
  if (!FOutput) return int32_t(FStartPosition);
  return int32_t(FStartPosition + FOutput->GetPosition());
}

}  // namespace qxMusic

}  // namespace orv
