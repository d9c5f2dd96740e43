#pragma once
// Sound channels opened off the music thread. A play item of the music player asks for each piece of
// sound it needs with a TZylChannel; the music loader thread opens the audio channel on the audio
// player (reading the file takes time) and sends the request back, and the music thread starts the
// loaded channel at its time through the channel operator.
//
// Threads: a channel crosses between the music thread and the loader thread only inside a
// TChannelContainer, which holds a reference on it, so it is never freed while in flight. The loader
// reads FileName, StartPos and StartTime and may lower EndTime only while the request is in flight;
// Playing, Halted, Loaded and the operator's list belong to the music thread. Id is the one value both
// threads touch at once (cancelling a request in flight), and it is atomic. A channel whose last
// reference the loader gives up is destroyed (its audio channel stopped and freed) on the loader
// thread.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/qxThreadEventList.h"
#include "engine/qxZylThreads.h"
#include "foundation/SysObj.h"
#include "foundation/qxStream.h"
#include "media/daZeded3.h"
#include "show/loading/qxZylFileAccessor2.h"
#include "storage/qxIni.h"

namespace orv {

class TChannelOperator;

// Events of the loader's queue.
enum : uint32_t {
  mle_OpenChannel = 1,
  mle_ChannelBack = 2,  // of the reply queue
  mle_ReleaseChannel = 3,
};

class TZylChannel : public TRefObject {
 public:
  explicit TZylChannel(TChannelOperator* op) : Operator(op) {}
  void Dispose() override;

  // A loaded channel that does not play yet is queued for starting at the operator's next Process.
  void Play();
  // A playing channel stops: taken off the operator's list when it was still waiting there, else its
  // audio channel stops (keeping its place).
  void Stop();
  // A channel let go of: a playing one stops for good, its sound not prepared again.
  void Close();

  TChannelOperator* Operator;
  TRef<TChannel> AudioChannel;
  bool Halted = false;
  std::atomic<int32_t> Id{0};  // the owning play item; -1 cancelled
  bool Loaded = false;
  bool Playing = false;
  std::u16string FileName;
  int32_t StartPos = 0;
  double StartTime = 0;
  double EndTime = 0;
};

// The channels waiting to be started on the music thread.
class TChannelOperator : public TRefObject {
 public:
  void Dispose() override;
  void Add(TZylChannel* channel);
  // Whether it was listed.
  bool Remove(TZylChannel* channel);
  int32_t Count() const { return int32_t(FItems.size()); }
  // Starts every listed channel that has an audio channel, then empties the list. Music thread.
  void Process();

 protected:
  std::vector<TRef<TZylChannel>> FItems;
};

class TChannelContainer : public TRefObject {
 public:
  explicit TChannelContainer(TZylChannel* channel) : Channel(channel) {}
  void Dispose() override;
  TRef<TZylChannel> Channel;
};

class TMusicLoader : public TZylThread {
 public:
  // A nil accessor asserts (nothing opens then). With an audio player, it opens its sounds through
  // DoGetStream of this loader, which must outlive the audio player's channels.
  TMusicLoader(TFileAccessor* fileAccessor, TMusicPlayer* audioPlayer, TThreadEventList* replyQueue);
  void Dispose() override;

  bool StartLoad() { return Start(); }
  void StopLoad() { Stop(); }

  // The longest the thread sleeps between looks at its queue (a message wakes it at once), ms.
  static constexpr uint32_t IdleWaitMs = 1000;

  void MainLoop() override;
  void DoPerformEvent(TThreadEventList* sender, uint32_t id, TRefObject* data, bool& handled) override;
  // The channel back to the music player (nothing for nil).
  void ReturnChannel(TZylChannel* channel);
  // "LoadFromDisk:" names from disk, others as files of the show; nil when it cannot be opened.
  TRef<TStream> DoGetStream(TRefObject* sender, const std::u16string& name);

  TRef<TCriticalSection> Lock;
  TMusicPlayer* AudioPlayer;  // the music player's; it outlives the loader's thread
  TRef<TThreadEventList> ReplyQueue;
  TRef<TFileAccessor> FileAccessor;
};

// The place where the player could set up its sound before it makes the audio player; nothing to do
// here.
void InitMusicParams(TFileAccessor* fileAccessor, TIniFile* project);

// Copies a file of the show into a temporary folder of this unit's own (made on first use, kept for
// the process), under the file's own name; the copy's path, or empty when it cannot be made.
std::u16string CopyShowFileToTempFolder(TFileAccessor* fileAccessor, const std::u16string& name);

}  // namespace orv
