#pragma once
// Helpers of the music tests: shows whose files live in memory, an audio player whose clock the test
// moves and whose channels only record what is done to them, and a reply queue the test drains.

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/qxThreadEventList.h"
#include "engine/qxZylMusicLoader2.h"
#include "foundation/qxStream.h"
#include "media/daZeded3.h"
#include "media/qxCompositeClasses.h"
#include "media/tests/BoundedWait.h"
#include "show/loading/qxZylFileAccessor2.h"

namespace orv::test {

// The files of a show, in memory.
class TMemoryFileSource : public TFileSource {
 public:
  TRef<TStream> GetStreamInt(const std::u16string& name) override {
    std::lock_guard<std::mutex> guard(Lock);
    auto it = Files.find(name);
    if (it == Files.end()) return nullptr;
    TRef<TMemoryStream> stream = New<TMemoryStream>();
    stream->WriteBuffer(std::span<const uint8_t>(it->second.data(), it->second.size()));
    stream->SetPosition(0);
    return stream;
  }
  std::mutex Lock;
  std::map<std::u16string, std::vector<uint8_t>> Files;
};

class TFakeAudioPlayer;

// A channel that records its calls.
class TFakeChannel : public TChannel {
 public:
  TFakeChannel(TFakeAudioPlayer* owner, std::u16string name, int32_t startPos, int32_t duration)
      : Owner(owner), Name(std::move(name)), StartPos(startPos), Duration(duration) {}
  TMusicPlayer* GetOwner() override;
  std::u16string GetFileName() override { return Name; }
  float GetVolume() override { return 1; }
  void SetVolume(float) override {}
  int32_t GetDuration() override { return Duration; }
  int32_t GetPosition() override { return StartPos; }
  void SetPosition(int32_t pos) override { StartPos = pos; }
  bool Play(int32_t) override {
    ++Plays;
    Played = true;
    return true;
  }
  bool Stop(int32_t) override {
    StoppedOn = std::this_thread::get_id();
    ++Stops;
    Played = false;
    return true;
  }
  bool Close(int32_t fadeMs) override {
    ++Closes;
    return Stop(fadeMs);
  }
  bool IsPlayed() override { return Played; }

  TFakeAudioPlayer* Owner;
  std::u16string Name;
  int32_t StartPos;
  int32_t Duration;
  std::atomic<int32_t> Plays{0};
  std::atomic<int32_t> Stops{0};   // every stop, also the last one
  std::atomic<int32_t> Closes{0};  // the stops that let the channel go
  std::atomic<bool> Played{false};
  std::thread::id StoppedOn;
};

// An audio player whose clock is Now; a channel for every name whose stream opens, as long as the
// sound's Durations entry says (10 s without one). A composite track is named by its first item.
class TFakeAudioPlayer : public TMusicPlayer {
 public:
  bool GetIsOpen() override { return Open; }
  double GetTime() override { return Now.load(); }
  void SetVolume(float value) override { FVolume = value; }
  TRef<TChannel> CreateChannel(const std::u16string& fileName, int32_t startPos) override {
    // A composite track is named by its first item and lasts its own duration.
    std::u16string name = fileName;
    int32_t duration = -1;
    if (IsCompositeName(fileName)) {
      TRef<TCompositeParams> params = New<TCompositeParams>();
      if (params->SetParamStr(fileName)) {
        name = params->GetItem(0)->FileName;
        duration = params->Duration;
      }
    }
    TRef<TStream> stream = DoGetStream(this, name);
    std::lock_guard<std::mutex> guard(Lock);
    LoaderThread = std::this_thread::get_id();
    Opened.push_back(name);
    if (!stream) return nullptr;
    auto it = Durations.find(name);
    if (duration < 0) duration = it == Durations.end() ? 10000 : it->second;
    TRef<TFakeChannel> channel = New<TFakeChannel>(this, name, startPos, duration);
    Made.push_back(channel);
    return channel;
  }
  // The channels made whose name is name (by the time they were made).
  std::vector<TFakeChannel*> ChannelsOf(const std::u16string& name) {
    std::lock_guard<std::mutex> guard(Lock);
    std::vector<TFakeChannel*> result;
    for (const TRef<TFakeChannel>& c : Made)
      if (c->Name == name) result.push_back(c.Get());
    return result;
  }
  std::vector<std::u16string> OpenedNames() {
    std::lock_guard<std::mutex> guard(Lock);
    return Opened;
  }

  bool Open = true;
  std::atomic<double> Now{0};
  std::mutex Lock;
  std::vector<std::u16string> Opened;
  std::vector<TRef<TFakeChannel>> Made;  // kept, so that the tests may look at them afterwards
  std::map<std::u16string, int32_t> Durations;
  std::thread::id LoaderThread;
};

inline TMusicPlayer* TFakeChannel::GetOwner() {
  return Owner;
}

// The player the engine's music allocator hands out while a TMusicAllocScope lives.
inline TFakeAudioPlayer* AllocatedPlayer = nullptr;
inline TRef<TMusicPlayer> AllocFake() {
  return TRef<TMusicPlayer>(AllocatedPlayer);
}

// While it lives, MUSICALLOC makes the given player (nil: no audio device at all); Restore gives the
// engine its own allocator back early.
class TMusicAllocScope {
 public:
  explicit TMusicAllocScope(TFakeAudioPlayer* player) : FSaved(MUSICALLOC) {
    AllocatedPlayer = player;
    MUSICALLOC = player ? AllocFake : nullptr;
  }
  ~TMusicAllocScope() { Restore(); }
  TMusicAllocScope(const TMusicAllocScope&) = delete;
  TMusicAllocScope& operator=(const TMusicAllocScope&) = delete;
  void Restore() {
    if (FRestored) return;
    FRestored = true;
    MUSICALLOC = FSaved;
    AllocatedPlayer = nullptr;
  }

 private:
  TMusicAllocFunc FSaved;
  bool FRestored = false;
};

// Collects the channels that come back on a reply queue.
class TReplies {
 public:
  TReplies() : Queue(New<TThreadEventList>()) {
    Queue->OnPerform = TThreadPerformEvent::Of<&TReplies::Perform>(this);
  }
  ~TReplies() { Queue->OnPerform = nullptr; }
  void Perform(TThreadEventList*, uint32_t id, TRefObject* data, bool& handled) {
    handled = true;
    auto* container = dynamic_cast<TChannelContainer*>(data);
    if (id == mle_ChannelBack && container) Back.push_back(container->Channel);
  }
  // Drains the queue until count channels came back.
  bool WaitFor(size_t count) {
    return WaitUntil([&] {
      Queue->ProcessEvents();
      return Back.size() >= count;
    });
  }
  TRef<TThreadEventList> Queue;
  std::vector<TRef<TZylChannel>> Back;
};

}  // namespace orv::test
