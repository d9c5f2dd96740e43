#include "engine/qxZylMusicLoader2.h"

#include <algorithm>
#include <mutex>

#include "engine/LogOff.h"
#include "engine/MusicConverterUtils.h"
#include "foundation/qxTempManager.h"
#include "foundation/roDeroVidod.h"
#include "foundation/veVuvaZedada.h"
#include "foundation/viViroDazar.h"

namespace orv {

// The argument of the audio channel's play and stop calls: the length of the click-free fade.
static constexpr int32_t ChannelFade = 10;

// ---------------------------------------------------------------------------------------------
// Channels

void TZylChannel::Dispose() {
  if (AudioChannel) {
    if (Playing && !Halted) AudioChannel->Stop(ChannelFade);
    AudioChannel = nullptr;
  }
  TRefObject::Dispose();
}

void TZylChannel::Play() {
  if (!Loaded || Playing) return;
  Playing = true;
  if (Operator) Operator->Add(this);
}

void TZylChannel::Stop() {
  if (!Playing) return;
  Playing = false;
  if (Operator && Operator->Remove(this)) return;
  if (AudioChannel) AudioChannel->Stop(ChannelFade);
  Halted = true;
}

void TZylChannel::Close() {
  if (!Playing) return;
  Playing = false;
  if (Operator && Operator->Remove(this)) return;
  if (AudioChannel) AudioChannel->Close(ChannelFade);
  Halted = true;
}

void TChannelOperator::Dispose() {
  FItems.clear();
  TRefObject::Dispose();
}

void TChannelOperator::Add(TZylChannel* channel) {
  if (channel) FItems.emplace_back(channel);
}

bool TChannelOperator::Remove(TZylChannel* channel) {
  auto it = std::find_if(FItems.begin(), FItems.end(),
                         [&](const TRef<TZylChannel>& c) { return c.Get() == channel; });
  if (it == FItems.end()) return false;
  FItems.erase(it);
  return true;
}

void TChannelOperator::Process() {
  // Taken out first: releasing a channel here may be its last reference.
  std::vector<TRef<TZylChannel>> items;
  items.swap(FItems);
  for (const TRef<TZylChannel>& channel : items) {
    if (!channel->AudioChannel) continue;
    channel->AudioChannel->Play(ChannelFade);
    channel->Halted = false;
  }
}

void TChannelContainer::Dispose() {
  Channel = nullptr;
  TRefObject::Dispose();
}

// ---------------------------------------------------------------------------------------------
// The loader thread

TMusicLoader::TMusicLoader(TFileAccessor* fileAccessor, TMusicPlayer* audioPlayer,
                           TThreadEventList* replyQueue)
    : Lock(New<TCriticalSection>()),
      AudioPlayer(audioPlayer),
      ReplyQueue(replyQueue),
      FileAccessor(fileAccessor) {
  ORV_ASSERT(fileAccessor, "No FileAccessor for MusicLoader");
  if (AudioPlayer) AudioPlayer->OnGetStream = TOnGetStreamEvent::Of<&TMusicLoader::DoGetStream>(this);
}

void TMusicLoader::Dispose() {
  TZylThread::Dispose();
  Lock = nullptr;
  ReplyQueue = nullptr;
  FileAccessor = nullptr;
}

void TMusicLoader::MainLoop() {
  Queue->ProcessEvents();
  // All its work comes as messages.
  WaitForMessage(IdleWaitMs);
}

void TMusicLoader::DoPerformEvent(TThreadEventList*, uint32_t id, TRefObject* data, bool& handled) {
  auto* container = dynamic_cast<TChannelContainer*>(data);
  if (id == mle_OpenChannel) {
    handled = true;
    TZylChannel* channel = container ? container->Channel.Get() : nullptr;
    if (!channel) return;
    // A request cancelled on its way opens nothing; its reply finds no item.
    if (channel->Id >= 0 && AudioPlayer && FileAccessor) {
      channel->AudioChannel = AudioPlayer->CreateChannel(channel->FileName, channel->StartPos);
      if (channel->AudioChannel) {
        // A sound shorter than its planned span ends with the sound.
        const double end =
            double(channel->AudioChannel->GetDuration()) - channel->StartPos + channel->StartTime;
        if (channel->EndTime > end) channel->EndTime = end;
      } else if (LogOff::Log) {
        LogOff::Log->Str(u"Music channel not opened: " + channel->FileName);
      }
    }
    ReturnChannel(channel);
  } else if (id == mle_ReleaseChannel) {
    handled = true;
    // The player's own reference went with the release: this may be the last one.
    if (container) container->Channel = nullptr;
  }
}

void TMusicLoader::ReturnChannel(TZylChannel* channel) {
  if (!channel || !ReplyQueue) return;
  ReplyQueue->Post(mle_ChannelBack, New<TChannelContainer>(channel));
}

TRef<TStream> TMusicLoader::DoGetStream(TRefObject*, const std::u16string& name) {
  if (!FileAccessor) return nullptr;
  if (name.starts_with(DIRECTLOADPREFIX))
    return TRef<TStream>(FileAccessor->GetStreamDirect(name.substr(DIRECTLOADPREFIX.size())));
  // Music, slide sounds and the sounds of clips are looked up as every medium of the show is, so that
  // a clip's sound comes from the file its picture comes from.
  return FileAccessor->GetMediaStream(name);
}

void InitMusicParams(TFileAccessor*, TIniFile*) {}

std::u16string CopyShowFileToTempFolder(TFileAccessor* fileAccessor, const std::u16string& name) {
  static std::mutex lock;
  static std::u16string folder;
  if (!fileAccessor) return {};
  // Only the name's last element: a name of the show never places the copy outside the folder.
  const std::u16string fileName = ExtractFileName(name);
  if (fileName.empty() || fileName == u"." || fileName == u"..") return {};
  TRef<TStream> stream = fileAccessor->GetStream(name);
  if (!stream) return {};
  std::lock_guard<std::mutex> guard(lock);
  if (folder.empty()) folder = AllocTempDir(true, false);
  if (folder.empty()) return {};
  const std::u16string path = folder + fileName;
  return SaveStreamToFile(stream.Get(), path) ? path : std::u16string();
}

}  // namespace orv
