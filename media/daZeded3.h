#pragma once
// The music interface of the player: the abstract music player (volume, the stream opener, the show
// clock, channels) and its channels, made through the MUSICALLOC factory, which the audio player's
// unit fills at its start. The playback engine creates its player once through MUSICALLOC, asks it
// for one channel per track, slide sound or clip sound, plays, stops and moves them, and reads the
// show time from GetTime.

#include <cstdint>
#include <string>

#include "foundation/SysObj.h"
#include "foundation/qxStream.h"
#include "foundation/ziZevod.h"

namespace orv {

class TChannel;

// Opens a named sound for reading; nil when it cannot.
using TOnGetStreamEvent = TMethod<TRef<TStream>(TRefObject* sender, const std::u16string& name)>;

class TMusicPlayer : public TRefObject {
 public:
  TMusicPlayer() = default;

  // Whether the player has an output device.
  virtual bool GetIsOpen() = 0;
  // The master volume that multiplies every channel's volume.
  virtual void SetVolume(float value);
  // The show clock in milliseconds.
  virtual double GetTime() = 0;
  // A channel prepared at startPos ms, or nil.
  virtual TRef<TChannel> CreateChannel(const std::u16string& fileName, int32_t startPos) = 0;

  // The stream opener when it is set, else the ReadFile hook.
  TRef<TStream> DoGetStream(TRefObject* sender, const std::u16string& fileName);
  float GetVolume() const { return FVolume; }

  // Set by the engine's music loader before channels are made.
  TOnGetStreamEvent OnGetStream;

 protected:
  float FVolume = 0;
};

class TChannel : public TRefObject {
 public:
  virtual TMusicPlayer* GetOwner() = 0;
  virtual std::u16string GetFileName() = 0;
  virtual float GetVolume() = 0;
  virtual void SetVolume(float value) = 0;
  // The whole sound, ms.
  virtual int32_t GetDuration() = 0;
  // Where the sound is, ms.
  virtual int32_t GetPosition() = 0;
  virtual void SetPosition(int32_t pos) = 0;
  virtual bool Play(int32_t fadeMs) = 0;
  virtual bool Stop(int32_t fadeMs) = 0;
  // Stops for good: the channel is let go of and will not play again, so nothing is prepared to play
  // on from where it stopped (which Stop does). Whether it was playing.
  virtual bool Close(int32_t fadeMs) { return Stop(fadeMs); }
  virtual bool IsPlayed() = 0;
};

// Makes the player of the program; nil until a player unit installs one.
using TMusicAllocFunc = TRef<TMusicPlayer> (*)();
extern TMusicAllocFunc MUSICALLOC;

// The sound's length in whole ms (ties to even), 0 when it cannot be opened.
int32_t GetMusicFileDuration(const std::u16string& fileName);
int32_t GetMusicFileDuration(TStream* stream, const std::u16string& fileName);

}  // namespace orv
