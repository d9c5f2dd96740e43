#include "engine/qxZylMusicPlayer2.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/LogOff.h"
#include "foundation/SysLock.h"
#include "foundation/qxGuards.h"
#include "foundation/viViroDazar.h"

namespace orv {

namespace {

// How far ahead of the show time items are made and channels requested, ms.
constexpr double LookAhead = 5000;
// How often the thread looks at its items while it has any, and at the clock while it has none (ms).
constexpr uint32_t TurnMs = 5;
constexpr uint32_t IdleTurnMs = 100;
static_assert(IdleTurnMs < LookAhead / 10, "music due within the look-ahead is found in time");
// A slide sound stops this much before its end, ms.
constexpr double CommentEndMargin = 10;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Play items

TPlayItem::TPlayItem(TZylMusicPlayer* player) : Player(player), Id(player->GetId()) {}

void TPlayItem::AfterConstruction() {
  TRefObject::AfterConstruction();
  Player->Items.emplace_back(this);
}

void TPlayItem::Stop(bool) {
  Stopped = true;
}

void TPlayComment::Dispose() {
  if (Player->CurComment == this) Player->CurComment = nullptr;
  Stop(true);
  TPlayItem::Dispose();
}

void TPlayComment::Preload(const std::u16string& fileName, int32_t startPos, double startTime,
                           double endTime) {
  ORV_ASSERT(!Channel, "Comment preloaded twice");
  if (Channel) return;
  Channel = New<TZylChannel>(Player->ChannelOperator.Get());
  Channel->Id = Id;
  Channel->FileName = fileName;
  Channel->StartPos = startPos;
  Channel->StartTime = startTime;
  Channel->EndTime = endTime;
  Player->ReqChannel(Channel.Get());
}

void TPlayComment::AddChannel(TZylChannel* channel) {
  ORV_ASSERT(channel == Channel.Get(), "Channel of another comment");
  if (channel != Channel.Get()) return;
  channel->Loaded = true;
  Ready = true;
}

void TPlayComment::Synch(double time, bool running) {
  if (Stopped || !Ready || !Channel) return;
  if (time >= Channel->EndTime - CommentEndMargin) {
    Stop(false);
    return;
  }
  if (Channel->Playing) {
    if (!running && PauseWithShow) Channel->Stop();
  } else if (running && time >= Channel->StartTime) {
    Channel->Play();
    Player->CurComment = this;
  }
}

void TPlayComment::Stop(bool) {
  Stopped = true;
  if (!Channel) return;
  if (Channel->Playing)
    Channel->Close();
  else
    Channel->Id = -1;
  Player->ReleaseChannel(Channel);
}

TPlaySequence::TPlaySequence(TZylMusicPlayer* player, TPlayList* playlist, bool internal, bool random)
    : TPlayItem(player), Playlist(playlist), Internal(internal) {
  // No channel yet is no channel missing.
  Ready = true;
  if (random && playlist) {
    Playlist = New<TPlayList>(playlist->Repeat);
    Playlist->AssignRandom(playlist, playlist->Repeat ? 7 : 1);
  }
  if (!Playlist) Playlist = New<TPlayList>(false);
}

void TPlaySequence::Dispose() {
  Stop(true);
  if (Player->CurSequence == this) Player->CurSequence = nullptr;
  Channels.clear();
  Playlist = nullptr;
  TPlayItem::Dispose();
}

void TPlaySequence::AddChannel(TZylChannel* channel) {
  const bool mine = std::any_of(Channels.begin(), Channels.end(),
                                [&](const TRef<TZylChannel>& c) { return c.Get() == channel; });
  ORV_ASSERT(mine, "Channel of another sequence");
  if (!mine) return;
  channel->Loaded = true;
  Ready = std::all_of(Channels.begin(), Channels.end(), [](const TRef<TZylChannel>& c) { return c->Loaded; });
}

void TPlaySequence::Stop(bool force) {
  if (Stopped) return;
  // Music on its own clock plays on over seeks; only the end of the show stops it. The music of a
  // later pass that has not begun is placed anew by the seek.
  if (Internal && !force && (Started || !PassStart)) return;
  Stopped = true;
  std::vector<TRef<TZylChannel>> channels;
  channels.swap(Channels);
  for (TRef<TZylChannel>& channel : channels) {
    if (channel->Playing)
      channel->Close();
    else
      channel->Id = -1;
    Player->ReleaseChannel(channel);
  }
}

void TPlaySequence::Preload(const TMusicItemInfo& item, double entry) {
  if (entry > item.Duration) return;
  TRef<TZylChannel> channel = New<TZylChannel>(Player->ChannelOperator.Get());
  channel->Id = Id;
  channel->FileName = item.FileName;
  channel->StartPos = int32_t(std::clamp(std::trunc(item.Offset + entry), 0.0, 2147483647.0));
  channel->StartTime = item.StartTime + entry;
  channel->EndTime = item.StartTime + item.Duration;
  Channels.push_back(channel);
  Ready = false;
  Player->ReqChannel(channel.Get());
}

void TPlaySequence::SynchAt(double p) {
  if (!Playlist->Repeat && p >= Playlist->TotalLength) {
    Stop(true);
    return;
  }
  // A repeating list without length would repeat its items at the same place for ever.
  if (Playlist->Repeat && (Playlist->Count == 0 || !(Playlist->TotalLength > 0))) return;
  while (Playlist->Repeat || NextItem < Playlist->Count) {
    const TMusicItemInfo item = Playlist->GetItemRep(NextItem);
    if (item.StartTime >= p + LookAhead) break;
    NextItem = NextItem == INT32_MAX ? 0 : NextItem + 1;
    if (item.StartTime + item.Duration <= p) continue;
    Preload(item, std::max(p - item.StartTime, 0.0));
  }
  if (!Started) return;
  for (size_t i = 0; i < Channels.size();) {
    TZylChannel* channel = Channels[i].Get();
    if (p >= channel->EndTime) {
      TRef<TZylChannel> ended = Channels[i];
      Channels.erase(Channels.begin() + ptrdiff_t(i));
      if (ended->Playing)
        ended->Close();
      else
        ended->Id = -1;
      Player->ReleaseChannel(ended);
      continue;
    }
    if (channel->Loaded && !channel->Playing && p >= channel->StartTime) channel->Play();
    ++i;
  }
}

void TPlaySequence::Synch(double time, bool running) {
  if (Stopped) return;
  if (!Started) {
    if (time < StartTime) {
      SynchAt(Offset);
      return;
    }
    if (running) {
      Started = true;
      if (Internal) StartPersist = Player->GetPersistTime();
    }
    SynchAt(Internal ? Offset : time - StartTime + Offset);
    if ((running || !Internal) && !Stopped && Player->CurSequence != this) {
      TPlaySequence* previous = Player->CurSequence;
      Player->CurSequence = this;
      if (previous) previous->Stop(true);
    }
    return;
  }
  if (!Internal && !running) {
    // The show stands: the music waits where it is.
    for (const TRef<TZylChannel>& channel : Channels)
      if (channel->Playing) channel->Stop();
    Started = false;
    return;
  }
  if (Internal && Player->HeldAtBarrier) {
    // Music on its own clock plays on over pauses and seeks, but not past a slide that waits for the
    // user: its channels keep their places.
    if (!Held) {
      Held = true;
      HeldSince = Player->GetPersistTime();
      for (const TRef<TZylChannel>& channel : Channels)
        if (channel->Playing) channel->Stop();
    }
    return;
  }
  if (Held) {
    // Its clock goes on from where it waited, neither from its start nor from where it would be.
    Held = false;
    StartPersist += Player->GetPersistTime() - HeldSince;
  }
  SynchAt(Internal ? Player->GetPersistTime() - StartPersist + Offset : time - StartTime + Offset);
}

// ---------------------------------------------------------------------------------------------
// The player

TZylMusicPlayer::TZylMusicPlayer(TZylSource* source, bool ownsSource)
    : ChannelOperator(New<TChannelOperator>()), ClockLock(New<TSafeCriticalSection>()) {
  ORV_ASSERT(source, "No ZylSource for ZylMusicPlayer");
  Source = TRef<TZylSource>(source);
  if (source && ownsSource) source->_Release();
  if (Source && Source->Accessor) FileAccessor = Source->Accessor->Duplicate();
  if (Source) {
    MusicSource = New<TZylMusicSource>(Source.Get());
    SyncMode = MusicSource->SyncMode;
    InitMusicParams(FileAccessor.Get(), Source->Ini.Get());
  }
  if (MUSICALLOC) {
    AudioPlayer = MUSICALLOC();
    if (AudioPlayer && !AudioPlayer->GetIsOpen()) AudioPlayer = nullptr;
  }
  MusicLoader = New<TMusicLoader>(FileAccessor.Get(), AudioPlayer.Get(), Queue.Get());
  New<TPlaySequence>(this, MusicSource ? MusicSource->Playlist.Get() : nullptr, !SyncMode,
                     MusicSource && MusicSource->ShuffleSequences);
  SetTimeInt(0, false);
}

void TZylMusicPlayer::Dispose() {
  Stop();
  TZylThread::Dispose();
  Items.clear();
  MusicLoader = nullptr;
  MusicSource = nullptr;
  FileAccessor = nullptr;
  ChannelOperator = nullptr;
  ClockLock = nullptr;
  Source = nullptr;
}

bool TZylMusicPlayer::Start() {
  // A loader without its thread reads no music, and a player would wait on it for ever.
  if (MusicLoader && !MusicLoader->StartLoad()) return false;
  return TZylThread::Start();
}

void TZylMusicPlayer::Stop() {
  if (MusicLoader) MusicLoader->StopLoad();
  TZylThread::Stop();
  {
    // Detached first: items that go do not look for themselves in the list.
    std::vector<TRef<TPlayItem>> items;
    items.swap(Items);
  }
  CurSequence = nullptr;
  CurComment = nullptr;
  // The loader's thread has ended: the audio player's last channels went with the items.
  Sleep(15);
  {
    TLockGuardOf<TSafeCriticalSection> guard(ClockLock.Get());
    AudioPlayer = nullptr;
  }
  Sleep(15);
}

// --- engine thread ---

void TZylMusicPlayer::SetEnabled(bool value) {
  if (value == Enabled) return;
  Enabled = value;
  Queue->Post(value ? mpe_StartClock : mpe_StopClock, nullptr);
}

void TZylMusicPlayer::SetTimeEx(double time, double barrier) {
  SendTime(time, barrier, false);
}

void TZylMusicPlayer::PauseAtBarrier(double time, double barrier) {
  SendTime(time, barrier, true);
}

void TZylMusicPlayer::SendTime(double time, double barrier, bool hold) {
  if (time >= 0) Enabled = false;
  Ready = false;
  if (barrier >= 0) LastBarrier = barrier;
  TRef<TTimeData> data = New<TTimeData>(time, barrier, hold);
  if (!GetStarted() && GetThreadID() == 0) {
    // No music thread yet: nobody else touches the items.
    PerformSetTime(data.Get());
    return;
  }
  // A music thread that has ended closed its queue, and the send returns at once.
  Queue->Send(mpe_SetTime, data.Get());
}

double TZylMusicPlayer::GetCurTime() {
  double t;
  {
    TLockGuardOf<TSafeCriticalSection> guard(ClockLock.Get());
    t = Running ? GetPersistTime() - TimeOffset : TimeOffset;
  }
  return std::min(t, Barrier.load());
}

float TZylMusicPlayer::GetVolume() {
  TLockGuardOf<TSafeCriticalSection> guard(ClockLock.Get());
  return AudioPlayer ? AudioPlayer->GetVolume() : 0;
}

void TZylMusicPlayer::SetVolume(float value) {
  TLockGuardOf<TSafeCriticalSection> guard(ClockLock.Get());
  if (AudioPlayer) AudioPlayer->SetVolume(value);
}

int32_t TZylMusicPlayer::GetCurSlide() {
  return FindMusicIndexFrom(CurSlide, GetCurTime());
}

void TZylMusicPlayer::SetSlideIndex(int32_t n) {
  if (!Source) return;
  TSlideTimes times;
  Source->GetSlideTimesWithRep(n, times);
  SetTime(std::max(times.StartTime, 0.0));
}

double TZylMusicPlayer::GetDXTime() {
  TLockGuardOf<TSafeCriticalSection> guard(ClockLock.Get());
  return AudioPlayer ? AudioPlayer->GetTime() : 0;
}

void TZylMusicPlayer::ReversTimeIndirect(double delta) {
  TLockGuardOf<TSafeCriticalSection> guard(ClockLock.Get());
  if (Running)
    TimeOffset += delta;
  else
    TimeOffset -= delta;
}

// --- music thread ---

double TZylMusicPlayer::GetPersistTime() {
  TLockGuardOf<TSafeCriticalSection> guard(ClockLock.Get());
  return AudioPlayer ? AudioPlayer->GetTime() : double(TimeGetTime());
}

int32_t TZylMusicPlayer::GetId() {
  const int32_t id = NextId;
  NextId = NextId == INT32_MAX ? 0 : NextId + 1;
  return id;
}

TPlayItem* TZylMusicPlayer::GetItem(int32_t i) const {
  return i >= 0 && i < GetItemCount() ? Items[size_t(i)].Get() : nullptr;
}

void TZylMusicPlayer::ReqChannel(TZylChannel* channel) {
  if (!channel || !MusicLoader) return;
  MusicLoader->GetQueue()->Post(mle_OpenChannel, New<TChannelContainer>(channel));
}

void TZylMusicPlayer::ReleaseChannel(TRef<TZylChannel>& channel) {
  if (!channel) return;
  TRef<TChannelContainer> container = New<TChannelContainer>(channel.Get());
  channel = nullptr;
  if (MusicLoader) MusicLoader->GetQueue()->Post(mle_ReleaseChannel, std::move(container));
}

int32_t TZylMusicPlayer::FindMusicIndexFrom(int32_t from, double time) {
  if (!Source || Source->SlidesCount < 1 || !(Source->ShowLength > 0) || std::isnan(time)) return -1;
  int32_t i = std::max(from, -1);
  TSlideTimes times;
  Source->GetSlideTimesWithRep(i, times);
  if (time >= times.StartTime) {
    // A far jump starts from the show source's own answer instead of walking every slide.
    if (time >= times.EndTime + Source->ShowLength) {
      const int32_t near = Source->GetSlideIndex(time);
      if (near > i) {
        i = near;
        Source->GetSlideTimesWithRep(i, times);
      }
    }
    while (time >= times.EndTime && i < INT32_MAX) Source->GetSlideTimesWithRep(++i, times);
    return i;
  }
  if (time >= 0 && i > Source->SlidesCount) {
    const int32_t near = Source->GetSlideIndex(time);
    if (near >= 0 && near < i) {
      i = near;
      Source->GetSlideTimesWithRep(i, times);
    }
  }
  while (i >= 0 && times.StartTime > time) Source->GetSlideTimesWithRep(--i, times);
  return i;
}

int32_t TZylMusicPlayer::FindMusicIndex(double time) {
  return FindMusicIndexFrom(CurSlide, time);
}

TSlideMusicInfo* TZylMusicPlayer::GetSlideMusic(int32_t n, double& start) {
  start = 0;
  const int32_t count = MusicSource ? MusicSource->GetSlideCount() : 0;
  if (n < 0 || count == 0) return nullptr;
  TSlideMusicInfo* info = MusicSource->GetSlideInfo(n % count);
  start = double(n / count) * MusicSource->GetShowTime() + info->Times.StartTime;
  return info;
}

void TZylMusicPlayer::ScanTimeInterval(double from, double to, bool restart) {
  if (!MusicSource || !MusicSource->MusicEnabled) return;
  const double length = MusicSource->GetShowTime();
  if (MusicSource->Playlist->Count > 0 && length > 0) {
    const double last = Source->RepMode == rm_Repeat ? std::trunc(to / length) : 0;
    if (SyncMode) {
      const double first = std::trunc(from / length) + (restart ? 0 : 1);
      for (double p = first; p <= last; ++p) {
        TRef<TPlaySequence> sequence =
            New<TPlaySequence>(this, MusicSource->Playlist.Get(), false, MusicSource->ShuffleSequences);
        if (from > p * length) {
          sequence->StartTime = from;
          sequence->Offset = from - p * length;
        } else {
          sequence->StartTime = p * length;
        }
      }
    } else {
      // Music on its own clock starts again from its beginning with every later pass of a repeating
      // show, cutting what still plays; the pass that holds From keeps the music it has, over seeks
      // too.
      for (double p = std::trunc(from / length) + 1; p <= last; ++p) {
        TRef<TPlaySequence> sequence =
            New<TPlaySequence>(this, MusicSource->Playlist.Get(), true, MusicSource->ShuffleSequences);
        sequence->StartTime = p * length;
        sequence->PassStart = true;
      }
    }
  }
  CurSlide = FindMusicIndex(from);
  const int32_t count = MusicSource->GetSlideCount();
  const int32_t first = restart ? std::max(CurSlide - count, 0) : CurSlide + 1;
  const int32_t last = FindMusicIndex(to);
  for (int32_t n = std::max(first, 0); n <= last; ++n) {
    double start = 0;
    TSlideMusicInfo* info = GetSlideMusic(n, start);
    if (!info || info->Sound.FileName.empty()) continue;
    double entry = 0;
    if (from > start) {
      entry = from - start;
      start = from;
    }
    if (entry >= info->Sound.Duration) continue;
    TRef<TPlayComment> comment = New<TPlayComment>(this);
    comment->PauseWithShow = true;
    comment->Preload(info->Sound.FileName,
                     int32_t(std::clamp(std::nearbyint(info->Sound.Offset + entry), 0.0, 2147483647.0)),
                     start, start + info->Sound.Duration - entry);
    if (n == INT32_MAX) break;
  }
}

void TZylMusicPlayer::SetEnabledInt(bool value) {
  TLockGuardOf<TSafeCriticalSection> guard(ClockLock.Get());
  if (value == Running) return;
  TimeOffset = GetPersistTime() - TimeOffset;
  Running = value;
  // The show goes on from the barrier it waited at (or from wherever it was moved meanwhile).
  if (value) HeldAtBarrier = false;
}

void TZylMusicPlayer::SetTimeInt(double time, bool stopItems) {
  {
    TLockGuardOf<TSafeCriticalSection> guard(ClockLock.Get());
    Running = false;
    TimeOffset = time;
  }
  if (stopItems) StopSynched();
  ScanEnd = time + LookAhead;
  ScanTimeInterval(time, ScanEnd, true);
}

void TZylMusicPlayer::StopSynched() {
  for (size_t i = 0; i < Items.size(); ++i) Items[i]->Stop(false);
}

void TZylMusicPlayer::PerformSetTime(TTimeData* data) {
  if (!data) return;
  if (data->Hold) HeldAtBarrier = true;
  if (data->Barrier >= 0) Barrier = data->Barrier;
  if (data->Time >= 0) SetTimeInt(data->Time, true);
  // A turn that was under way when the engine asked may have called the old items ready after the
  // engine cleared the flag: only a turn after this one may say so.
  Ready = false;
}

void TZylMusicPlayer::DoPerformEvent(TThreadEventList*, uint32_t id, TRefObject* data, bool& handled) {
  handled = true;
  switch (id) {
    case mpe_ChannelBack: {
      auto* container = dynamic_cast<TChannelContainer*>(data);
      TZylChannel* channel = container ? container->Channel.Get() : nullptr;
      if (!channel) return;
      // A channel whose item is gone is dropped with its container.
      for (size_t i = 0; i < Items.size(); ++i) {
        if (Items[i]->Id != channel->Id) continue;
        Items[i]->AddChannel(channel);
        return;
      }
      return;
    }
    case mpe_StartClock:
      SetEnabledInt(true);
      return;
    case mpe_StopClock:
      SetEnabledInt(false);
      return;
    case mpe_SetTime:
      PerformSetTime(dynamic_cast<TTimeData*>(data));
      return;
    default:
      ORV_ASSERT_FAIL("Unknown EventID");
  }
}

void TZylMusicPlayer::MainLoop() {
  Queue->ProcessEvents();
  const double t = std::min(GetCurTime(), Barrier.load() - 1);
  const bool running = Running;
  if (running) {
    ScanTimeInterval(ScanEnd, t + LookAhead, false);
    ScanEnd = t + LookAhead;
  }
  for (size_t i = 0; i < Items.size(); ++i)
    if (!Items[i]->Stopped) Items[i]->Synch(t, running);
  ChannelOperator->Process();
  // Taken out of the list before they go: an item's last release may look at the player.
  std::vector<TRef<TPlayItem>> stopped;
  std::erase_if(Items, [&](TRef<TPlayItem>& item) {
    if (!item->Stopped) return false;
    stopped.push_back(std::move(item));
    return true;
  });
  stopped.clear();
  Ready = Running ||
          std::all_of(Items.begin(), Items.end(), [](const TRef<TPlayItem>& item) { return item->Ready; });
  // Sound that plays or is due within the look-ahead is kept in step every few milliseconds. With
  // none the thread wakes for its messages (a start, a stop, a new time, a loaded channel) and, while
  // the clock runs, for the scan ahead: the look-ahead is many such turns long.
  WaitForMessage(Items.empty() && ChannelOperator->Count() == 0 ? IdleTurnMs : TurnMs);
}

}  // namespace orv
