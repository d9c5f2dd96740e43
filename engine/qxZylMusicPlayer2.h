#pragma once
// The sound side of one opened show: a worker thread that keeps the music clock the show clock
// follows, and every 5 ms looks 5 s ahead on the show's time line and makes play items for what
// starts there: the show music (a play sequence over the music source's play list) and every slide's
// sound (a play comment). Each item asks the music loader thread for its channels ahead of their
// start, and starts and stops them at their times.
//
// Threads: the engine's thread calls SetEnabled, SetTimeEx and PauseAtBarrier (which wait until the
// music thread performed them, or return at once when that thread is gone), GetCurTime and the
// volume calls, and reads Ready and LastBarrier. The music thread runs MainLoop and every event;
// items and channels are its own. ClockLock guards Running and TimeOffset (and every reading of the
// audio clock, which takes no lock of its own), so GetCurTime sees a consistent pair.

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/qxThreadEventList.h"
#include "engine/qxZylMusicLoader2.h"
#include "engine/qxZylMusicSource2.h"
#include "engine/qxZylThreads.h"
#include "foundation/SysObj.h"
#include "foundation/vuViziriv2.h"
#include "media/daZeded3.h"
#include "show/loading/qxZylSource2.h"

namespace orv {

class TZylMusicPlayer;
class TPlaySequence;
class TPlayComment;

// Events of the music player's queue.
enum : uint32_t {
  mpe_ChannelBack = 2,
  mpe_StartClock = 10,
  mpe_StopClock = 11,
  mpe_SetTime = 12,
};

// The payload of mpe_SetTime; a negative value leaves that value unchanged. Hold: the show stops at a
// pause barrier here.
class TTimeData : public TRefObject {
 public:
  TTimeData(double time, double barrier, bool hold = false) : Time(time), Barrier(barrier), Hold(hold) {}
  double Time;
  double Barrier;
  bool Hold;
};

// Something that sounds along the time line. A new item joins the player's Items, which holds it
// until it has stopped.
class TPlayItem : public TRefObject {
 public:
  explicit TPlayItem(TZylMusicPlayer* player);
  void AfterConstruction() override;

  virtual void Stop(bool force);
  // A requested channel is back from the loader.
  virtual void AddChannel(TZylChannel* channel) = 0;
  // Follows the show time (or the item's own clock).
  virtual void Synch(double time, bool running) = 0;

  TZylMusicPlayer* Player;
  int32_t Id;
  bool Ready = false;
  bool Stopped = false;
};

// A slide's sound.
class TPlayComment : public TPlayItem {
 public:
  using TPlayItem::TPlayItem;
  void Dispose() override;

  void Preload(const std::u16string& fileName, int32_t startPos, double startTime, double endTime);
  void AddChannel(TZylChannel* channel) override;
  void Synch(double time, bool running) override;
  void Stop(bool force) override;

  TRef<TZylChannel> Channel;
  bool PauseWithShow = true;
};

// A play list played along a time line: from StartTime of the show (external, following the show
// time) or on its own clock from the moment it first ran (internal). An internal sequence that waits
// for a later pass of a repeating show (PassStart) belongs to the show time until it has begun. While
// the show waits at a pause barrier an internal sequence that has begun waits too (Held), and its
// clock goes on from there.
class TPlaySequence : public TPlayItem {
 public:
  // With random, a shuffled copy of the list is played (7 rounds for a repeating list, else 1).
  TPlaySequence(TZylMusicPlayer* player, TPlayList* playlist, bool internal, bool random);
  void Dispose() override;

  void AddChannel(TZylChannel* channel) override;
  void Synch(double time, bool running) override;
  void Stop(bool force) override;

  // Preloads what starts within 5 s of position p of the list, and once started plays and ends its
  // channels.
  void SynchAt(double p);
  void Preload(const TMusicItemInfo& item, double entry);

  std::vector<TRef<TZylChannel>> Channels;
  TRef<TPlayList> Playlist;
  int32_t NextItem = 0;
  bool Started = false;
  bool Internal;
  bool PassStart = false;
  bool Held = false;
  double HeldSince = 0;  // persist time at which it began to wait
  double StartPersist = 0;
  double StartTime = 0;
  double Offset = 0;
};

class TZylMusicPlayer : public TZylThread {
 public:
  // A nil source asserts "No ZylSource for ZylMusicPlayer" (the player then stays silent and its
  // clock runs on the system tick). With ownsSource the caller's reference passes to the player.
  TZylMusicPlayer(TZylSource* source, bool ownsSource);
  void Dispose() override;

  // The loader's thread, then the player's.
  bool Start() override;
  // Stops both threads, releases every item and the audio player.
  void Stop() override;

  // Engine thread.
  void SetEnabled(bool value);
  void SetTimeEx(double time, double barrier);
  void SetBarier(double barrier) { SetTimeEx(-2147483647, barrier); }
  void SetTime(double time) { SetTimeEx(time, -2147483647); }
  // The show stopped at a pause barrier: as SetTimeEx, and the music on its own clock waits there with
  // the picture until the clock runs again (a seek meanwhile leaves it waiting where it was).
  void PauseAtBarrier(double time, double barrier);
  double GetCurTime();
  float GetVolume();
  void SetVolume(float value);
  // Offered for other hosts.
  int32_t GetCurSlide();
  void SetSlideIndex(int32_t n);
  double GetDXTime();
  void ReversTimeIndirect(double delta);

  // Music thread (and the creating thread before the thread starts).
  double GetPersistTime();
  int32_t GetId();
  TPlayItem* GetItem(int32_t i) const;
  int32_t GetItemCount() const { return int32_t(Items.size()); }
  void ReqChannel(TZylChannel* channel);
  // Gives up the caller's reference: the channel dies on the loader thread.
  void ReleaseChannel(TRef<TZylChannel>& channel);
  int32_t FindMusicIndex(double time);
  TSlideMusicInfo* GetSlideMusic(int32_t n, double& start);
  void ScanTimeInterval(double from, double to, bool restart);
  void SetEnabledInt(bool value);
  void SetTimeInt(double time, bool stopItems);
  void StopSynched();
  void DoPerformEvent(TThreadEventList* sender, uint32_t id, TRefObject* data, bool& handled) override;
  void MainLoop() override;

  double GetBarrier() const { return Barrier.load(); }
  bool GetRunning() const { return Running.load(); }
  bool GetHeldAtBarrier() const { return HeldAtBarrier.load(); }
  TMusicPlayer* GetAudioPlayer() const { return AudioPlayer.Get(); }

  TRef<TZylSource> Source;
  TRef<TFileAccessor> FileAccessor;
  TRef<TZylMusicSource> MusicSource;
  TRef<TMusicPlayer> AudioPlayer;
  int32_t NextId = 0;
  TRef<TMusicLoader> MusicLoader;
  TRef<TChannelOperator> ChannelOperator;
  std::vector<TRef<TPlayItem>> Items;
  TPlaySequence* CurSequence = nullptr;
  TPlayComment* CurComment = nullptr;
  std::atomic<int32_t> CurSlide{-1};  // read by GetCurSlide on any thread
  bool Enabled = false;
  std::atomic<bool> Running{false};
  TRef<TSafeCriticalSection> ClockLock;
  double TimeOffset = 0;
  double ScanEnd = 0;
  std::atomic<bool> Ready{false};
  std::atomic<double> Barrier{2147483647};
  bool SyncMode = false;
  std::atomic<double> LastBarrier{0};
  // The show waits at a pause barrier: set with the time there, cleared when the clock runs again.
  // Written on the music thread.
  std::atomic<bool> HeldAtBarrier{false};

 private:
  void SendTime(double time, double barrier, bool hold);
  // The slide index holding time, walked from the slide index from.
  int32_t FindMusicIndexFrom(int32_t from, double time);
  void PerformSetTime(TTimeData* data);
};

}  // namespace orv
