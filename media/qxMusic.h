#pragma once
// The music player on the wave output: TAudioPlayer owns the output format and a silent clock
// channel, TAudioChannel plays one sound (a file or a composite track) through one feeder channel,
// TDumbSource is the endless silence of the clock channel. GetCompositeAudioSource builds the mixer
// of a composite text. The unit start sets MUSICALLOC to make a TAudioPlayer.
//
// The show clock (GetTime) is the millisecond tick, locked after two seconds to the play position of
// the clock channel and moved toward it by 1 ms per reading, so pictures follow the sound that the
// device really plays. When the two part by 150 ms or more the clock takes the sound's place at once:
// the tick runs on while the process stands (Ctrl+Z, a machine asleep) or the output stalls, the
// sound does not, and the show goes on from where it stood. On an output that plays nowhere, at a
// pace of its own, the tick alone is the clock. It takes no lock of its own: the engine reads it
// under its music lock.
//
// Threads: channels are made on the engine's music loader thread (creation waits until the output
// is prefilled) and driven from its music thread; the channel list and the master volume are
// guarded by the player's lock.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/vuViziriv2.h"
#include "media/daZeded3.h"
#include "media/qxAudioSource.h"
#include "media/qxCompositeAudioSource.h"
#include "media/qxWaveOut.h"

namespace orv {

// The player's channel class shares its name with the speaker positions of the PCM layer, so it
// lives in a namespace named for this unit.
namespace qxMusic {
class TAudioChannel;
}

// Silence for ever: every read answers the count asked and writes nothing (the output's buffers
// start zero-filled).
class TDumbSource : public TAudioSource {
 public:
  using TAudioSource::TAudioSource;
  int32_t ReadData(uint8_t* buffer, int32_t count) override;
};

class TAudioPlayer : public TMusicPlayer {
 public:
  // Takes the global output device; a rate above 0 replaces the device's rate.
  explicit TAudioPlayer(int32_t rate);
  void Dispose() override;

  bool GetIsOpen() override;
  void SetVolume(float value) override;
  double GetTime() override;
  TRef<TChannel> CreateChannel(const std::u16string& fileName, int32_t startPos) override;
  // A composite text through the mixer (its items opened here again), else the stream of the name.
  virtual TRef<TAudioSource> DoGetSource(const std::u16string& fileName, double start);

  void AddChannel(qxMusic::TAudioChannel* channel);
  void RemoveChannel(qxMusic::TAudioChannel* channel);

  TWaveOut* GetDevice() const { return FDevice.Get(); }
  const TAudioFormat& GetFormat() const { return FFormat; }
  TCriticalSection* GetLock() const { return FLock.Get(); }
  int32_t GetChannelCount();
  int32_t GetClockState() const { return FClockState; }

 protected:
  TRef<TWaveOut> FDevice;
  TAudioFormat FFormat{};
  std::vector<qxMusic::TAudioChannel*> FChannels;  // no references: channels hold their player
  TRef<TCriticalSection> FLock;
  TRef<TWaveOutChannel> FClockChannel;
  // 0 not started, 1 warming up, 2 locked, 3 the tick alone (an output that keeps no real time), -1
  // no output
  int32_t FClockState = 0;
  uint32_t FStartTick = 0;
  double FOffset = 0;
  double FPositionDelta = 0;
  double FLastTime = 0;
  double FLastPosition = 0;  // the clock channel's position at the last reading
};

namespace qxMusic {

class TAudioChannel : public TChannel {
 public:
  // Opens the output at startPos and waits until it is prefilled.
  TAudioChannel(TAudioPlayer* player, std::u16string fileName, int32_t startPos);
  void Dispose() override;

  TMusicPlayer* GetOwner() override;
  std::u16string GetFileName() override;
  float GetVolume() override;
  void SetVolume(float value) override;
  int32_t GetDuration() override;
  int32_t GetPosition() override;
  void SetPosition(int32_t pos) override;
  // Starts a prepared output at full volume; false without one or when it plays already.
  bool Play(int32_t fadeMs) override;
  // Ends the output with a fade and prepares a new one where it stopped.
  bool Stop(int32_t fadeMs) override;
  bool Close(int32_t fadeMs) override;
  bool IsPlayed() override;

  // The output's volume: channel volume times player volume.
  void UpdateVolume();
  // A new prepared output at pos ms (the old one fades out over 30 ms).
  bool OpenChannel(int64_t pos);
  // Stops and releases the output; whether it was playing.
  bool FreeChannel(int32_t fadeMs);

  TWaveOutChannel* GetOutput() const { return FOutput.Get(); }

 protected:
  TRef<TAudioPlayer> FOwner;
  std::u16string FFileName;
  int64_t FStartPosition = 0;
  int64_t FDuration = 0;
  TRef<TWaveOutChannel> FOutput;
  float FVolume = 1.0f;
};

}  // namespace qxMusic

// The mixer of a composite text at the rate, its items opened through getAudio, from start ms; nil
// for a text that is no composite, does not parse or ends at or before start. openerOwner, when
// given, is kept alive as long as the mixer may open items.
TRef<TAudioSource> GetCompositeAudioSource(const std::u16string& fileName, int32_t rate,
                                           TOnGetAusioSource getAudio, double start,
                                           TRefObject* openerOwner = nullptr);

// TAudioPlayer.Create(0): the MUSICALLOC of the program.
TRef<TMusicPlayer> CreateAudioPlayer();

}  // namespace orv
