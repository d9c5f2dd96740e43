/*
 * Mixes the output of every stream into one SDL device. A feeder thread calls UpdateData, which
 * pulls source bytes through OnGetData into the FIFO of the stream's TQueueBuffer; SDL's callback
 * enters Mix, which has each started queue add its frames to a shared 32-bit sum and clamps that
 * to 16 bits. Frame counts flow back the other way, and GetPlayPos turns them into bytes of the
 * stream's format. The device must be open before a queue is set up, because the queue compares
 * its format with the device's rate. On release a queue leaves the callback's list before its
 * memory goes.
 */
#include "media/sdl/sdlWaveOut.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

#include <SDL.h>

#include "foundation/SysLock.h"
#include "foundation/qxGuards.h"
#include "foundation/qxUTF8.h"
#include "foundation/qxUnits.h"
#include "foundation/zuVed.h"

namespace orv {

namespace {

// The smallest FIFO a stream gets, whatever its buffer size.
constexpr int32_t kMinFifoSize = 65536;
// A queue paused less than this before its stream goes waits in the pool.
constexpr uint32_t kReleaseDelayMs = 100;
// The callback mixes in pieces of at most this many frames, in buffers made when the device opens.
constexpr int32_t kMixFrames = 1024;
// Bytes a converting queue hands SDL's converter at a time.
constexpr int32_t kConvertChunk = 16384;

// Guards ChosenRate, which any thread asking for the default format may be the first to fill in.
std::mutex RateLock;
int32_t ChosenRate = 0;  // 0 until the first DefBufferFormat

// SDL's sample format for ours; 0 when SDL has none.
SDL_AudioFormat SdlFormatOf(const TAudioFormat& format) {
  const TAudioSampleType& type = format.SampleType;
  // SDL takes interleaved samples only, so a format that keeps its channels apart has no
  // counterpart.
  if (type.Flags.Contains(asf_Planar)) return 0;
  switch (type.Bits) {
    case 8:
      return type.Flags.Contains(asf_Signed) ? AUDIO_S8 : AUDIO_U8;
    case 16:
      return AUDIO_S16SYS;
    case 32:
      return type.Flags.Contains(asf_Float) ? AUDIO_F32SYS : AUDIO_S32SYS;
    default:
      return 0;
  }
}

// Detach gives up the local reference without releasing it; SetWaveOut then holds the device and
// frees the one it replaces.
void InitSdlWaveOut() {
  SetWaveOut(New<TSdlWaveOut>().Detach());
}

// No finalizer is needed here: the one of the qxWaveOut unit calls SetWaveOut(nullptr), which
// frees this device.
TUnitRegistration SdlWaveOutUnit(uo_sdlWaveOut, "sdlWaveOut", InitSdlWaveOut, nullptr);

}  // namespace

// One stream as the device's callback sees it: the FIFO between the feeder and the callback, the
// start, volume and fade state, and the frames played. The FIFO is a ring with one writer (the
// feeder) and one reader (the callback); everything else changes under SDL's device lock.
class TQueueBuffer : public TRefObject {
 public:
  TQueueBuffer(TSdlWaveOut* device, const TAudioFormat& format, int32_t fifoSize)
      : Device(device), Format(format), Step(format.GetStep()), Fifo(size_t(fifoSize)) {}

  void Dispose() override {
    // Must come first: Unregister waits for the device lock, so once it returns the callback can
    // no longer be inside MixInto using the converter or the FIFO.
    if (Registered) Device->Unregister(this);
    Registered = false;
    if (Converter) SDL_FreeAudioStream(Converter);
    Converter = nullptr;
    TRefObject::Dispose();
  }

  // A converter when the stream's format is not the device's, then registration; false when SDL
  // cannot convert the format.
  bool Init() {
    const SDL_AudioFormat sdlFormat = SdlFormatOf(Format);
    const int32_t channels = Format.ChannelLayout.Count;
    if (sdlFormat == 0 || channels < 1 || channels > 8 || Format.SampleRate <= 0 || Step <= 0) {
      // SDL itself has not failed here, so its error text is set by hand for CheckAudioStatus to
      // print; the status of -1 makes that call return false.
      SDL_SetError("Unsupported stream format");
      return CheckAudioStatus(-1, "SDL_NewAudioStream");
    }
    // Without a converter MixInto reads the FIFO straight as 16-bit stereo at the device's rate,
    // so a difference in any of the three needs one.
    if (sdlFormat != AUDIO_S16SYS || channels != 2 || Format.SampleRate != Device->FDeviceRate) {
      Converter = SDL_NewAudioStream(sdlFormat, uint8_t(channels), Format.SampleRate, AUDIO_S16SYS, 2,
                                     Device->FDeviceRate);
      if (!CheckAudioStatus(Converter ? 0 : -1, "SDL_NewAudioStream")) return false;
      ConvertBuffer.resize(size_t(kConvertChunk));
    }
    // Comes last because the callback can reach the queue from here on; it skips the queue until
    // Started is set.
    Device->Register(this);
    Registered = true;
    return true;
  }

  // Both positions only grow and are never wrapped, so their difference is the fill and a full
  // ring differs from an empty one. The feeder may see an old ReadPos, which makes the free space
  // look smaller, never larger.
  int32_t GetFill() const { return int32_t(WritePos.load(std::memory_order_acquire) - ReadPos.load()); }
  int32_t GetFreeSpace() const { return int32_t(Fifo.size()) - GetFill(); }

  // Feeder side: appends count bytes (never more than the free space).
  void WriteData(const uint8_t* data, int32_t count) {
    const uint64_t w = WritePos.load(std::memory_order_relaxed);
    const size_t size = Fifo.size();
    const size_t at = size_t(w % size);
    // The copy splits where the ring ends. With a size of 65536, a position of 65000 and 1000
    // bytes, 536 go to the end and 464 to the front.
    const size_t first = std::min(size_t(count), size - at);
    std::memcpy(Fifo.data() + at, data, first);
    std::memcpy(Fifo.data(), data + first, size_t(count) - first);
    // Published after the copies with release order, so a callback that sees the new position also
    // sees the bytes before it.
    WritePos.store(w + uint64_t(count), std::memory_order_release);
  }

  // Callback side: takes up to count bytes.
  int32_t ReadData(uint8_t* data, int32_t count) {
    const uint64_t r = ReadPos.load(std::memory_order_relaxed);
    const int32_t n = std::min(count, int32_t(WritePos.load(std::memory_order_acquire) - r));
    if (n <= 0) return 0;
    const size_t size = Fifo.size();
    const size_t at = size_t(r % size);
    const size_t first = std::min(size_t(n), size - at);
    std::memcpy(data, Fifo.data() + at, first);
    std::memcpy(data + first, Fifo.data(), size_t(n) - first);
    // Moves only after the bytes are copied out, since the feeder may overwrite them as soon as it
    // sees the new position.
    ReadPos.store(r + uint64_t(n), std::memory_order_release);
    return n;
  }

  // Callback side: adds this stream's next frames, scaled, to acc; frames it has no data for are
  // silence and count as played all the same.
  void MixInto(int32_t* acc, int16_t* temp, int32_t frames) {
    int32_t got = 0;
    if (!Converter) {
      got = ReadData(reinterpret_cast<uint8_t*>(temp), frames * 4) / 4;
    } else {
      const int32_t need = frames * 4;
      // Feeds the converter until it can give the whole piece or the FIFO runs out; what it holds
      // beyond that stays in it for the next call.
      while (SDL_AudioStreamAvailable(Converter) < need) {
        // Rounded down to whole frames of the stream: with a step of 12, a full chunk is 16380
        // bytes, not 16384. A partial frame stays in the FIFO and ends the loop.
        const int32_t n = std::min(GetFill(), kConvertChunk) / Step * Step;
        if (n <= 0) break;
        ReadData(ConvertBuffer.data(), n);
        if (SDL_AudioStreamPut(Converter, ConvertBuffer.data(), n) != 0) break;
      }
      const int32_t bytes = SDL_AudioStreamGet(Converter, temp, need);
      got = bytes > 0 ? bytes / 4 : 0;
    }
    for (int32_t i = 0; i < got; ++i) {
      float gain = Volume;
      if (Fading) {
        // Falls linearly with the frames left: with 2205 of 4410 to go, the gain is half the
        // volume. Once none are left it stays at 0, and a fade of 0 frames is silent at once.
        gain = FadeFrames > 0 ? Volume * float(FadeLeft) / float(FadeFrames) : 0.0f;
        if (FadeLeft > 0) --FadeLeft;
      }
      acc[2 * i] += int32_t(std::lrintf(float(temp[2 * i]) * gain));
      acc[2 * i + 1] += int32_t(std::lrintf(float(temp[2 * i + 1]) * gain));
    }
    // Frames without data use up the fade too, so the ramp still ends at the position FadeOut
    // returned when the FIFO runs dry.
    if (Fading && got < frames) FadeLeft = std::max<int64_t>(FadeLeft - (frames - got), 0);
    // Counts the frames asked for, not those found, so the position keeps pace with the device and
    // a feeder waiting for the end of a fade gets there.
    PlayedFrames.fetch_add(frames, std::memory_order_release);
  }

  TSdlWaveOut* Device;  // outlives its queues: the pool is emptied before the device goes
  TAudioFormat Format;
  int32_t Step;
  TBytes Fifo;
  std::atomic<uint64_t> WritePos{0};
  std::atomic<uint64_t> ReadPos{0};
  SDL_AudioStream* Converter = nullptr;
  TBytes ConvertBuffer;
  bool Registered = false;
  // Under the device lock.
  bool Started = false;
  bool Terminated = false;
  float Volume = 1.0f;
  bool Fading = false;
  int64_t FadeFrames = 0;
  int64_t FadeLeft = 0;
  // Device frames played while started.
  std::atomic<int64_t> PlayedFrames{0};
  // The feeder's and the releasing thread's.
  std::atomic<uint32_t> StopTick{0};
  std::atomic<bool> Paused{false};
};

// ---------------------------------------------------------------------------------------------
// Rate

bool CheckAudioStatus(int32_t status, const char* callName) {
  if (status == 0) return true;
  StdDebugOut(u"CoreAudio Error: " + UTF8ToWideString(callName) + u" err:" +
              UTF8ToWideString(SDL_GetError()));
  return false;
}

int32_t ChooseSampleRate(int32_t reported) {
  // For example 96000 gives 48000, while 88200, 32000 and 0 give 44100.
  return reported >= 48000 && reported % 48000 == 0 ? 48000 : 44100;
}

int32_t QueryDeviceSampleRate(int32_t def) {
  char* name = nullptr;
  SDL_AudioSpec spec{};
  if (!CheckAudioStatus(SDL_GetDefaultAudioInfo(&name, &spec, 0), "SDL_GetDefaultAudioInfo")) return def;
  SDL_free(name);
  StdDebugOut(u"System SampleRate ", spec.freq);
  return spec.freq;
}

void SetDeviceSampleRate(int32_t rate) {
  std::lock_guard<std::mutex> guard(RateLock);
  ChosenRate = rate;
}

// ---------------------------------------------------------------------------------------------
// TSdlWaveOut

TSdlWaveOut::TSdlWaveOut() : FLock(New<TCriticalSection>()) {
  // A failure is only remembered: NeedDevice then refuses, AllocBuffer returns null and the
  // channels stay inactive.
  FAudioStarted = CheckAudioStatus(SDL_InitSubSystem(SDL_INIT_AUDIO), "SDL_InitSubSystem");
}

TSdlWaveOut::~TSdlWaveOut() = default;

// The pool is emptied before the device closes because each queue unregisters through it. Queues
// paused too recently get one more delay and are then released regardless. FLock goes late, since
// ClearPool and GetPoolCount take it.
void TSdlWaveOut::Dispose() {
  ClearPool(false);
  if (GetPoolCount() > 0) {
    Sleep(int32_t(kReleaseDelayMs));
    ClearPool(true);
  }
  if (FDeviceID != 0) SDL_CloseAudioDevice(FDeviceID);
  FDeviceID = 0;
  if (FAudioStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  FAudioStarted = false;
  FLock.Reset();
  TWaveOut::Dispose();
}

TAudioFormat TSdlWaveOut::DefBufferFormat() {
  TAudioFormat format = DEFAUDIOFORMAT;
  std::lock_guard<std::mutex> guard(RateLock);
  // Asked once and then kept, so that streams made later get the same rate as the open device.
  if (ChosenRate == 0) {
    const int32_t reported = FAudioStarted ? QueryDeviceSampleRate(0) : 0;
    StdDebugOut(u"System Sample Rate ", reported);
    ChosenRate = ChooseSampleRate(reported);
    StdDebugOut(u"Tarvel Sample Rate ", ChosenRate);
  }
  format.SampleRate = ChosenRate;
  return format;
}

bool TSdlWaveOut::NeedDevice() {
  // Held throughout, so that two streams made at the same time open one device between them.
  // DefBufferFormat takes RateLock inside this lock and must not take FLock itself.
  TLockGuard guard(FLock.Get());
  if (FDeviceID != 0) return true;
  if (!FAudioStarted) return false;
  const int32_t rate = DefBufferFormat().SampleRate;
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  // A hundredth of a second: 441 frames at 44100, 480 at 48000.
  want.samples = uint16_t(rate / 100);
  want.callback = &TSdlWaveOut::AudioCallback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // No change allowed: SDL converts to whatever the hardware wants, the callback sees our format.
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!CheckAudioStatus(id == 0 ? -1 : 0, "SDL_OpenAudioDevice")) return false;
  FDeviceRate = have.freq;
  // Three 32-bit values per frame: the first two are the stereo sums, and the last third holds the
  // 16-bit stereo samples of one stream, 4 bytes per frame.
  FMixBuffer.assign(size_t(kMixFrames) * 3, 0);
  FDeviceID = id;
  // SDL opens a device paused. It is let go only now, when the rate and the mix buffer that the
  // callback uses are in place.
  SDL_PauseAudioDevice(id, 0);
  return true;
}

bool TSdlWaveOut::PlaysInRealTime() {
  if (!FAudioStarted) return true;
  const char* driver = SDL_GetCurrentAudioDriver();
  return !(driver && std::strcmp(driver, "dummy") == 0);
}

TRef<TWaveOutBuf> TSdlWaveOut::AllocBuffer(const TAudioFormat& format, int32_t bufferSize) {
  TRef<TSdlWaveOutBuf> buffer = New<TSdlWaveOutBuf>(this, format, bufferSize);
  // A buffer that fails to set up is dropped here, and the channel that asked takes the null as
  // having no stream.
  if (!buffer->Init(this)) return nullptr;
  return buffer;
}

void TSdlWaveOut::ReleaseBuffer(TRef<TQueueBuffer> queue) {
  if (!queue) return;
  // The unsigned difference stays right when the tick wraps: stopped at 0xFFFFFFFB and released at
  // 5 gives 10 ms. A queue that was never paused is not held back.
  const bool recent = queue->Registered && queue->Paused &&
                      uint32_t(MediaTimeGetTime() - queue->StopTick.load()) <= kReleaseDelayMs;
  if (!recent) return;  // released here
  {
    TLockGuard guard(FLock.Get());
    if (FPool.size() == FPool.capacity()) FPool.reserve(std::max<size_t>(8, 2 * FPool.size()));
    FPool.push_back(std::move(queue));
  }
  // No timer empties the pool, so each queue that enters also lets out those that are due. One
  // paused for exactly 100 ms meets both limits and leaves again right here.
  ClearPool(false);
}

void TSdlWaveOut::ClearPool(bool all) {
  // Declared outside the block so that it outlives the lock guard; the queues moved into it are
  // released when the method returns.
  std::vector<TRef<TQueueBuffer>> taken;
  {
    TLockGuard guard(FLock.Get());
    const uint32_t now = MediaTimeGetTime();
    std::vector<TRef<TQueueBuffer>> kept;
    for (TRef<TQueueBuffer>& queue : FPool) {
      if (all || uint32_t(now - queue->StopTick.load()) >= kReleaseDelayMs) {
        taken.push_back(std::move(queue));
      } else {
        kept.push_back(std::move(queue));
      }
    }
    FPool = std::move(kept);
  }
  // Released outside the lock: a release waits for the callback.
}

// Takes the pool's lock, not SDL's device lock, so it does not hold off the callback.
void TSdlWaveOut::Lock() {
  FLock->Enter();
}

void TSdlWaveOut::Unlock() {
  FLock->Leave();
}

int32_t TSdlWaveOut::GetPoolCount() {
  TLockGuard guard(FLock.Get());
  return int32_t(FPool.size());
}

bool TSdlWaveOut::DeviceLost() {
  // Opened and started at once, the device is stopped only when SDL has given it up.
  return FDeviceID != 0 && SDL_GetAudioDeviceStatus(FDeviceID) == SDL_AUDIO_STOPPED;
}

void TSdlWaveOut::CheckDevice() {
  // The flag is read first to spare a query to SDL on every update. The exchange comes last, so
  // that of several feeders finding the loss together only one writes the line.
  if (FLossReported.load() || !DeviceLost() || FLossReported.exchange(true)) return;
  const char* driver = SDL_GetCurrentAudioDriver();
  const std::u16string name = driver ? UTF8ToWideString(driver) : u"sound";
  LogOnce(u"sound output lost\n" + IntToStr(int32_t(FDeviceID)),
          u"Sound output lost: " + name + u": the show goes on without sound");
}

int32_t TSdlWaveOut::GetStartedCount() {
  LockAudio();
  int32_t count = 0;
  for (const TQueueBuffer* queue : FQueues) {
    if (queue->Started && !queue->Terminated) ++count;
  }
  UnlockAudio();
  return count;
}

void TSdlWaveOut::LockAudio() {
  // Before the device is open there is no callback to hold off, and no lock to take.
  if (FDeviceID != 0) SDL_LockAudioDevice(FDeviceID);
}

void TSdlWaveOut::UnlockAudio() {
  if (FDeviceID != 0) SDL_UnlockAudioDevice(FDeviceID);
}

void TSdlWaveOut::Register(TQueueBuffer* queue) {
  // Appending may move the list's storage, which the callback must not be walking at that moment.
  LockAudio();
  FQueues.push_back(queue);
  UnlockAudio();
}

void TSdlWaveOut::Unregister(TQueueBuffer* queue) {
  LockAudio();
  // The list holds plain pointers without references, so a queue has to be gone from it before it
  // is freed.
  std::erase(FQueues, queue);
  UnlockAudio();
}

void TSdlWaveOut::AudioCallback(void* userData, uint8_t* stream, int len) {
  // A frame of 16-bit stereo is 4 bytes, so 1764 bytes are 441 frames.
  static_cast<TSdlWaveOut*>(userData)->Mix(reinterpret_cast<int16_t*>(stream), len / 4);
}

// SDL holds the device lock while it calls back, so the list and each queue's start, volume and
// fade state stand still for the whole call.
void TSdlWaveOut::Mix(int16_t* out, int32_t frames) {
  FRenderedFrames.fetch_add(frames);
  int32_t* acc = FMixBuffer.data();
  int16_t* temp = reinterpret_cast<int16_t*>(FMixBuffer.data() + 2 * kMixFrames);
  while (frames > 0) {
    // The mix buffer holds 1024 frames, so a request for 2500 is done as 1024, 1024 and 452.
    const int32_t n = std::min(frames, kMixFrames);
    std::fill(acc, acc + 2 * n, 0);
    for (TQueueBuffer* queue : FQueues) {
      if (queue->Started && !queue->Terminated) queue->MixInto(acc, temp, n);
    }
    // Clamped only after all streams are added: 30000 and 10000 sum to 40000 and come out as
    // 32767, while a third stream at -10000 would bring the sum back to 30000 unharmed.
    for (int32_t i = 0; i < 2 * n; ++i) out[i] = int16_t(std::clamp(acc[i], -32768, 32767));
    out += 2 * n;
    frames -= n;
  }
}

// ---------------------------------------------------------------------------------------------
// TSdlWaveOutBuf

TSdlWaveOutBuf::TSdlWaveOutBuf(TSdlWaveOut* device, const TAudioFormat& format, int32_t bufferSize)
    : TWaveOutBuf(device, format, bufferSize) {}

TSdlWaveOutBuf::~TSdlWaveOutBuf() = default;

bool TSdlWaveOutBuf::Init(TSdlWaveOut* device) {
  FVolume = 1.0f;
  FDevice = device;
  if (!FDevice) return false;
  StdDebugOut(u"Open AudioQueue Freq: ", FFormat.SampleRate);
  if (FFormat.SampleRate == 0) FFormat.SampleRate = 44100;
  // Has to come before the queue's Init, which reads the device's rate to decide whether to
  // convert.
  if (!FDevice->NeedDevice()) return false;
  const int32_t fifoSize = std::max(FBufferSize, kMinFifoSize);
  TRef<TQueueBuffer> queue = New<TQueueBuffer>(FDevice, FFormat, fifoSize);
  if (!queue->Init()) return false;
  FQueue = std::move(queue);
  // As large as the FIFO, because UpdateData may ask for all of it in one pull when it is empty.
  FTransfer.assign(size_t(fifoSize), 0);
  return true;
}

void TSdlWaveOutBuf::Dispose() {
  if (FDevice && FQueue) {
    FDevice->LockAudio();
    // Silences the stream at once, even if it was never stopped, since the queue may stay
    // registered in the pool for a while.
    FQueue->Terminated = true;
    FDevice->UnlockAudio();
    FDevice->ReleaseBuffer(std::move(FQueue));
  }
  FQueue.Reset();
  TWaveOutBuf::Dispose();
}

float TSdlWaveOutBuf::GetVolume() {
  return FVolume;
}

void TSdlWaveOutBuf::SetVolume(float value) {
  // Clamped before the comparison, so that 1.5 on a stream already at 1.0 changes nothing.
  value = std::clamp(value, 0.0f, 1.0f);
  if (value == FVolume) return;
  FVolume = value;
  if (!FQueue) return;
  FDevice->LockAudio();
  FQueue->Volume = value;
  FDevice->UnlockAudio();
}

bool TSdlWaveOutBuf::UpdateData() {
  if (!FQueue || !OnGetData) return false;
  FDevice->CheckDevice();
  // Only the callback can change this while the source is being read, and it only frees more, so n
  // bytes still fit at the write.
  const int32_t n = FQueue->GetFreeSpace();
  if (n <= 0) return false;
  const int32_t g = OnGetData(FTransfer.data(), n);
  if (g <= 0) return false;
  ORV_ASSERT(g <= n, "Invalid Data Size");
  FQueue->WriteData(FTransfer.data(), std::min(g, n));
  return true;
}

void TSdlWaveOutBuf::Start() {
  if (FStarted || !FQueue) return;
  FDevice->LockAudio();
  FQueue->Started = true;
  // Clears the fade of an earlier stop, which would otherwise keep the resumed stream at gain 0.
  FQueue->Fading = false;
  FDevice->UnlockAudio();
  FStartTick = MediaTimeGetTime();
  StdDebugOut(u">>> start music");
  FStarted = true;
}

void TSdlWaveOutBuf::Stop() {
  if (!FStarted || !FQueue) return;
  FStarted = false;
  FDevice->LockAudio();
  // The FIFO keeps its bytes, so a later Start goes on with the next sample.
  FQueue->Started = false;
  FDevice->UnlockAudio();
  // The tick is set before the flag, so whoever sees Paused also finds the time that belongs to
  // it.
  FQueue->StopTick = MediaTimeGetTime();
  FQueue->Paused = true;
}

int64_t TSdlWaveOutBuf::GetPlayPos() {
  if (!FQueue) return 0;
  const int64_t frames = FQueue->PlayedFrames.load(std::memory_order_acquire);
  const int32_t deviceRate = FDevice->GetDeviceRate();
  if (deviceRate <= 0) return 0;
  // Played time in the stream's own frames.
  const int64_t own = FFormat.SampleRate == deviceRate ? frames : frames * FFormat.SampleRate / deviceRate;
  return own * FStep;
}

int64_t TSdlWaveOutBuf::FadeOut(int32_t ms) {
  // No fade asked (a pause): the stream stops where it is and resumes there.
  if (!FQueue || ms <= 0) return GetPlayPos();
  const int32_t deviceRate = FDevice->GetDeviceRate();
  // 500 ms at 44100 Hz are 22050 frames; for a stream at that rate with a step of 4, the result
  // lies 88200 bytes past the current position.
  const int64_t fadeFrames = std::max<int64_t>(int64_t(std::max(ms, 0)) * deviceRate / 1000, 0);
  FDevice->LockAudio();
  FQueue->Fading = true;
  FQueue->FadeFrames = fadeFrames;
  FQueue->FadeLeft = fadeFrames;
  FDevice->UnlockAudio();
  const int64_t ownFrames = deviceRate > 0 ? fadeFrames * FFormat.SampleRate / deviceRate : 0;
  // Read after the fade is set, so frames played in between move the target later, not before the
  // ramp's end. The feeder waits for this position before it calls Stop.
  return GetPlayPos() + ownFrames * FStep;
}

int32_t TSdlWaveOutBuf::GetFifoSize() const {
  return FQueue ? int32_t(FQueue->Fifo.size()) : 0;
}

}  // namespace orv
