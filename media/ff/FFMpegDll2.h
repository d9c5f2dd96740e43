#pragma once
// FFmpeg as the player uses it: the load entry FFmpegInit with its cached state and the shared
// hardware decoding device; TFFAVStream, a demuxer reading a program stream through custom I/O (so
// clips inside packed shows play) with its packet pump and seek; TFFMpegVideo, the video decoder
// with stream descriptions, threads, filter graphs, times and frame numbers.
//
// FFmpeg failures are answered with false or nil and one log line beginning "ffmpeg: ". FFmpeg's own
// messages go to the program's log as well, never to the terminal past it (FFLogMessage).

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <string>

#include "foundation/SysObj.h"
#include "foundation/qxSets.h"
#include "foundation/qxStream.h"
#include "imaging/SysBitmap.h"
#include "media/ff/FFApi.h"
#include "media/ff/FFMpegUtils2.h"
#include "media/ff/wpFFLoad.h"

namespace orv {

// ---------------------------------------------------------------------------------------------
// Loading and the hardware device

// The folder of the libraries (path variables allowed); empty: no FFmpeg. Built in as the folder
// where the build found FFmpeg; the unit start puts the program's own "LibAV" folder here when it
// exists. A setting: written at start-up (or by tests) before decoders run, never from outside input.
extern std::u16string FFMPEGDLLSPATH;
inline constexpr TLibraries DECODERLIBRARIES = TLibraries::FromBits(0x1F);
inline constexpr TLibraries FFLIBRARIESWITHFILTERS = TLibraries::FromBits(0x3F);
// Start the hardware device after each successful load. A setting, like FFMPEGDLLSPATH.
extern std::atomic<bool> USEHARDWAREDECODER;
// The FFmpeg name of the hardware device type once the device was started.
std::u16string HWVIDEODECODERID();

// Makes sure the libraries of the set (empty: DECODERLIBRARIES) are loaded from FFMPEGDLLSPATH; true
// when usable. Repeats answer from the cached state. Any thread; the load runs under a lock.
bool FFmpegInit(TLibraries libraries = {});
// Starts the shared hardware device once (after a successful load). Any thread.
void HardwareDecoderInit();
// Gives up the start-up reference on the device. Unit end (and tests).
void HardwareDecoderClose();
// The device label with "=OK" or "=Failed"; empty before the device was started.
std::u16string GetHWVideoDecoderName();
// Format negotiation of a hardware decoder: the first offered format equal to the device's surface
// format; -1 with a log line when none is. Decoder thread.
AVPixelFormat GetHWSurfaceFormat(AVCodecContext* context, const AVPixelFormat* formats);
// The device as decoders see it: ready (created, surface format known), its context, and the
// reference count every decoder holds one of.
bool HWDeviceReady();
AVBufferRef* HWDeviceContext();
AVPixelFormat HWSurfaceFormat();
void HWDeviceAddRef();
void HWDeviceRelease();
// FFmpeg's message callback, installed at each successful load: a warning or an error becomes one
// line of the global log, "ffmpeg: [<context>] <message>" cut after FFLogLineLimit bytes of UTF-8,
// written once per text for the run (a message a damaged clip gives for every frame comes once);
// anything less grave is dropped. Any thread (FFmpeg calls it from its decoder threads).
void FFLogMessage(void* context, int level, const char* format, va_list args);
inline constexpr size_t FFLogLineLimit = 240;
// Forgets the load state and the hardware device, so that the next FFmpegInit loads afresh from
// FFMPEGDLLSPATH (libraries already loaded stay loaded). Tests, with no decoder alive.
void ResetFFmpegLoadState();

// ---------------------------------------------------------------------------------------------
// Limits of decoded frames

// The most pixels a frame FFmpeg decodes for the player may have: within the pixel budget, and
// within the byte budget of one picture at the cost of a 32-bit picture (a frame's largest copy in
// the player is a BGRA frame picture). The probes' decoders and the player's own get it as their
// limit, so that no frame beyond it is ever decoded.
int64_t MaxFramePixels();
// True when a W x H frame stays within that budget (a clip's frame within the byte budget of one
// picture).
bool FrameWithinBudget(int64_t width, int64_t height);
// Why a file is refused for its frame size: "a frame of W x H is more than a picture may have".
std::u16string FrameBeyondBudgetReason(int64_t width, int64_t height);

// ---------------------------------------------------------------------------------------------
// Demuxing

enum TFFAVStreamType : uint8_t { avsNone, avsVideo, avsAudio };
enum TSeekFlag : uint8_t { sfBackward, sfByte, sfAny, sfFrame };
using TSeekFlags = TSet<TSeekFlag, 8>;
// The FFmpeg AVSEEK_FLAG_* bits of the set.
int32_t MakeSeekFlags(TSeekFlags flags);

struct TPacketStream {
  bool Active = false;  // the decoder has been set up
  int32_t StreamIndex = -1;
  AVCodecContext* CodecContext = nullptr;
  AVPacket* Packet = nullptr;
  bool HasPacket = false;  // Packet holds a packet not yet released
};

struct TFileStreamInfo {
  int64_t StartTime = AV_NOPTS_VALUE;  // microseconds
  int64_t Duration = -1;               // microseconds, -1 when not known
  int32_t BitRate = 0;
  int32_t Year = 0;
  int32_t Track = 0;
  std::u16string Title, Author, Copyright, Comment, Album, Genre;
};

// The custom I/O context of an open demuxer. It goes with the buffer it holds at that moment:
// FFmpeg may have replaced the one it was made with.
class TFFCustomIO : public TRefObject {
 public:
  explicit TFFCustomIO(AVIOContext* context) : Context(context) {}
  void Dispose() override;

  AVIOContext* Context;
};

class TFFAVStream : public TRefObject {
 public:
  TFFAVStream();
  void Dispose() override;

  // Opens the demuxer on Source (kept alive by the caller while open); FileName only hints the
  // probe. False with ErrorText on failure. The probe reads at most 5 MB and 5 s of the streams and
  // decodes no frame beyond MaxFramePixels, also in the streams of a file without a header; for a
  // sound (StreamType avsAudio) it decodes nothing but sound.
  bool Open(TStream* source, const std::u16string& fileName);
  void CloseFile();
  bool CheckHandle() const { return FormatContext != nullptr; }
  TFileStreamInfo GetFileStreamInfo() const;
  // Index names a stream of that media type; logs when no file is open or the index is out of range.
  bool IsOurStream(int32_t index, AVMediaType mediaType) const;
  // Makes sure a packet of the pump's stream has been handed to the decoder; false when none can
  // come now.
  bool NeedPacket(AVFormatContext* formatContext, TPacketStream& packets);
  void ReleasePacket(TPacketStream& packets);
  void FreePacket(TPacketStream& packets);
  // A backward seek to the key frame at or before Time (microseconds unless sfByte); flushes the
  // codec context when given.
  bool Seek(AVCodecContext* codecContext, int32_t streamIndex, int64_t time, TSeekFlags flags);

  // The I/O callbacks (opaque = the TStream); public for the tests of their contracts.
  static int ReadCallback(void* opaque, uint8_t* buffer, int size);
  static int64_t SeekCallback(void* opaque, int64_t offset, int whence);

  TStream* Source = nullptr;
  AVFormatContext* FormatContext = nullptr;
  TRef<TFFCustomIO> IO;  // the demuxer's reader of Source, while a file is open
  std::u16string ErrorText;
  bool EndOfFile = false;
  bool ReadErrorSeen = false;
  TFFAVStreamType StreamType = avsNone;
  TPacketStream Packets;
  int64_t LastTime = AV_NOPTS_VALUE;

 private:
  // The demuxer over Source, opened but not probed; false with ErrorText.
  bool OpenDemuxer(const std::string& url, const std::u16string& fileName);
};

// FFmpeg's text of the code ("Error number N occurred" for an unknown one), after Prefix and ": ".
std::u16string Print_Error(const std::u16string& prefix, int32_t code);
// The value of Key (exact match) converted from UTF-8; Default when absent.
std::u16string GetMetaValue(const AVDictionary* dictionary, const char* key, const std::u16string& def);

// ---------------------------------------------------------------------------------------------
// Video decoding

struct TVideoStreamInfo {
  std::u16string Language;
  AVCodecID CodecID = AV_CODEC_ID_NONE;
  std::u16string CodecName;
  int64_t StartTime = -1;
  int64_t StartTimeUs = -1;
  int64_t Duration = -1;
  int64_t DurationUs = -1;
  int32_t BitRate = -1;
  int32_t Height = -1;
  int32_t Width = -1;
  float SampleAspect = -1;
  float DisplayAspect = -1;
  AVRational SampleAspectRatio{0, 1};
  AVRational DisplayAspectRatio{0, 1};
  AVPixelFormat PixelFormat = AV_PIX_FMT_NONE;
  int32_t BitDepth = 0;
  // FFmpeg's AVColorSpace, AVColorPrimaries and AVColorTransferCharacteristic codes, kept as numbers:
  // a file may carry codes the enumerations do not name.
  int32_t ColorSpace = AVCOL_SPC_RGB;
  int32_t ColorPrimaries = AVCOL_PRI_BT709;
  int32_t ColorTransfer = AVCOL_TRC_UNSPECIFIED;
  AVRational FrameRate{0, 1};
  bool HasAlpha = false;
  int32_t Rotation = 0;
};

namespace FFMpegDll2 {
// The current picture of a decoder (not the frame-source record of the same name).
struct TFrameInfo {
  AVPixelFormat PixelFormat = AV_PIX_FMT_NONE;
  int32_t Width = -1;
  int32_t Height = -1;
  bool KeyFrame = false;
  bool Interlaced = false;
  bool TopFieldFirst = false;
  AVPictureType PictureType = AV_PICTURE_TYPE_NONE;
  int64_t Time = AV_NOPTS_VALUE;  // microseconds from the stream's start
  int64_t PacketDTS = AV_NOPTS_VALUE;
  int64_t PacketPTS = AV_NOPTS_VALUE;
  int32_t PacketStreamIndex = -1;
  int64_t PacketPosition = -1;
  bool Valid = false;
};
}  // namespace FFMpegDll2

class TFFMpegVideo : public TRefObject {
 public:
  TFFMpegVideo();
  void Dispose() override;

  // Opens the file and describes its streams. A first video stream whose frames are beyond the
  // budget (FrameWithinBudget) is refused here, before any frame is decoded, with a log line that
  // names the file.
  bool Open(TStream* source, const std::u16string& fileName);
  void CloseFile();
  void RefreshStreamsInfo();
  TVideoStreamInfo GetVideoStreamInfos(int32_t index);
  int32_t SelectVideoStreamIndex(int32_t index);
  AVCodecContext* OpenVideoDecoder(int32_t index);
  bool InitFilters(AVCodecContext* context, AVStream* stream, const std::u16string& filterText);
  bool InitVideoPackets(TPacketStream& packets);
  bool IsVideoCodecNeedHW() const;
  bool IsVideoCodecSupportsThreading() const;
  // Decodes the next picture; a picture earlier than MinTime (microseconds) is skipped unconverted.
  bool DecodeFrame(int64_t minTime);
  bool DecodeFrameEx(int64_t frameIndex);
  bool SeekKeyFrameBeforeTime(int64_t time);
  // The key-frame seek to Time followed by the first DecodeFrame(MinTime). Containers that index key
  // frames by decoding time (B-frames) may land on a key frame shown after Time: the seek then goes
  // back further until the first picture is not later than Time. SeekedTo gets the time last sought.
  bool SeekAndDecodeFirst(int64_t time, int64_t minTime, int64_t& seekedTo);
  bool Seek(int64_t time, TSeekFlags flags);
  int64_t GetFrameIndex() const;
  int64_t FrameToPTS(int32_t index) const;
  // The current picture into a 24- or 32-bit bitmap of the picture's size.
  bool GetBitmap(TSysBitmap* bitmap);
  bool GetEndOfFile() const { return Stream->EndOfFile; }
  TFileStreamInfo FileStreamInfo() const { return Stream->GetFileStreamInfo(); }
  void UpdateFrameInfo(AVFrame* frame, AVFrame* output, AVPacket* packet);
  void UpdateVideoPTS(AVFrame* frame, AVPacket* packet);
  void ResetPicture();

  TRef<TFFAVStream> Stream;
  int32_t StreamCount = -1;
  int64_t Duration = -1;
  bool UseHW = false;
  int32_t ThreadCount = 1;
  bool HWDecided = false;
  int32_t SelectedStream = -1;
  AVCodecContext* CodecContext = nullptr;
  FFMpegDll2::TFrameInfo FrameInfo;
  AVFrame* Frame = nullptr;
  AVFrame* TransferFrame = nullptr;
  AVFrame* FilterFrame = nullptr;
  bool HWTransferred = false;
  AVFrame* DecodedPicture = nullptr;
  AVFrame* OutputPicture = nullptr;
  AVFrameSideData* MasteringDisplay = nullptr;
  AVMasteringDisplayMetadata* MasteringDisplayData = nullptr;
  AVFrameSideData* ContentLight = nullptr;
  AVContentLightMetadata* ContentLightData = nullptr;
  int32_t StreamIndex = -1;
  int32_t FirstVideoStream = -1;
  int32_t VideoStreamCount = -1;
  int64_t FrameCount = 0;
  TVideoStreamInfo VideoInfo;
  TRef<TFFVideoFormatConvertor> Convertor;
  bool EndReached = false;
  const AVFilter* BufferSource = nullptr;
  const AVFilter* BufferSink = nullptr;
  AVFilterContext* BufferSourceContext = nullptr;
  AVFilterContext* BufferSinkContext = nullptr;
  AVFilterGraph* FilterGraph = nullptr;
  char FilterArgs[512] = {};
  std::string FilterTextUTF8;
  AVFilterInOut* FilterInputs = nullptr;
  AVFilterInOut* FilterOutputs = nullptr;
  bool HWRequested = false;
  int32_t ThreadsRequested = 1;
  std::u16string FilterText;  // empty: no filter graph

 private:
  void FreeFilterGraph();
};

// FFmpeg's default buffer allocation, for a decoder that wants to see its calls.
int GetBuffer2Forwarder(AVCodecContext* context, AVFrame* frame, int flags);

// ---------------------------------------------------------------------------------------------
// Audio decoding

// The output format of an audio decoder unless the source's rate and channels are kept.
inline constexpr int32_t OUTPUTAUDIOCHANNELS = 2;
inline constexpr int32_t OUTPUTAUDIOSAMPLERATE = 44100;
inline constexpr AVSampleFormat OUTPUTAUDIOSAMPLEFORMAT = AV_SAMPLE_FMT_S16;

struct TAudioStreamInfo {
  std::u16string Language;
  std::u16string CodecName;
  int64_t StartTime = -1;
  int64_t StartTimeUs = -1;
  int64_t Duration = -1;
  int64_t DurationUs = -1;
  int32_t BitRate = -1;
  int32_t Channels = -1;
  int32_t SampleRate = -1;
  AVSampleFormat SampleFormat = AV_SAMPLE_FMT_NONE;
};

// The block last decoded, in the output format.
struct TWaveInfo {
  int32_t Channels = 0;
  int32_t SampleRate = 0;
  AVSampleFormat SampleFormat = AV_SAMPLE_FMT_NONE;
  int32_t BytesPerSample = 0;
  int32_t BytesPerSecond = 0;
  int64_t Time = AV_NOPTS_VALUE;  // microseconds from the stream's start
  int64_t PacketDTS = AV_NOPTS_VALUE;
  int64_t PacketPTS = AV_NOPTS_VALUE;
  int32_t StreamIndex = -1;
  bool Valid = false;
  uint8_t* Data = nullptr;
  int32_t DataSize = 0;
  int64_t Duration = AV_NOPTS_VALUE;  // microseconds
};

// The input side of the resampler: the format of the frames it was made for.
struct TAudioParam {
  int32_t SampleRate = -1;
  int32_t Channels = -1;
  uint64_t ChannelLayout = 0;
  AVSampleFormat SampleFormat = AV_SAMPLE_FMT_NONE;
  SwrContext* Resampler = nullptr;
  int32_t Reserved = -1;  // kept for the record's shape; nothing reads it
};

// Decodes the audio stream of a file and hands out each packet's frames as one block of interleaved
// PCM in the output format (2 channels, 44100 Hz, signed 16 bits unless Open keeps the source's rate
// and mono). One thread at a time.
class TFFMpegAudio : public TRefObject {
 public:
  TFFMpegAudio();
  void Dispose() override;

  // With KeepSourceRate the output takes the stream's rate, and one channel for a mono stream.
  bool Open(TStream* source, const std::u16string& fileName, bool keepSourceRate);
  void CloseFile();
  void RefreshStreamsInfo();
  TAudioStreamInfo GetAudioStreamInfos(int32_t index);
  TAudioStreamInfo GetAudioStreamInfo() { return GetAudioStreamInfos(-1); }
  TFileStreamInfo FileStreamInfo() const { return Stream->GetFileStreamInfo(); }
  int32_t SelectAudioStreamIndex(int32_t index);
  AVCodecContext* OpenAudioDecoder(int32_t index);
  bool InitAudioPackets(TPacketStream& packets, int32_t index);
  // Decodes the next block into OutBuffer (BlockBytes bytes); the arguments are not used.
  bool DecodeAudio(int64_t unused1, int32_t unused2);
  // Converts Frame and appends it to the block at Offset: the bytes appended, or a negative error.
  int32_t DoAudioResample(int32_t offset, AVFrame* frame, TAudioParam& param);
  void UpdateAudioPTS(const AVPacket* packet);
  void ResetWaveInfo();
  void _CloseAudioResampler(SwrContext*& resampler);
  // Positions on the first block that starts at or after Time (microseconds).
  bool Seek(int64_t time, TSeekFlags flags);
  bool GetEndOfFile() const { return Stream->EndOfFile; }

  TRef<TFFAVStream> Stream;
  int32_t StreamCount = 0;
  int64_t Duration = 0;  // microseconds
  AVCodecContext* CodecContext = nullptr;
  int32_t AudioStreamCount = 0;
  int32_t FirstAudioStream = -1;
  int32_t SelectedStream = -1;
  TWaveInfo WaveInfo;
  int32_t OutChannels = OUTPUTAUDIOCHANNELS;
  int32_t OutSampleRate = OUTPUTAUDIOSAMPLERATE;
  AVSampleFormat OutSampleFormat = OUTPUTAUDIOSAMPLEFORMAT;
  int32_t Reserved = 0;  // cleared on close; nothing reads it
  TAudioParam Param;
  AVFrame* Frame = nullptr;
  uint64_t OutChannelLayout = 0;
  uint8_t* OutBuffer = nullptr;
  int32_t OutBufferCapacity = 0;
  int32_t BlockBytes = 0;
  uint8_t* ResampleBuffer = nullptr;
  uint32_t ResampleBufferSize = 0;
  int32_t StreamIndex = -1;
  TAudioStreamInfo AudioInfo;
  int64_t DecodedBlocks = 0;
};

// FFmpeg's decoder name of the codec upper-cased ("H.264" and "MPEG2" for h264 and mpeg2video).
std::u16string CodecDisplayName(AVCodecID id);

// The part of a stream description video and audio share: language, codec name, and start and
// duration in the stream's time base and in microseconds (a zero time-base denominator repaired).
template <class TInfo>
void FillStreamInfoHead(AVStream* s, TInfo& info) {
  info.Language = GetMetaValue(s->metadata, "language", {});
  info.CodecName = CodecDisplayName(s->codecpar->codec_id);
  if (s->time_base.den == 0) s->time_base.den = s->time_base.num;
  if (s->time_base.den == 0) s->time_base.den = 1;
  info.StartTime = s->start_time;
  if (s->start_time != AV_NOPTS_VALUE)
    info.StartTimeUs = ffapi::av_rescale_q(s->start_time, s->time_base, AV_TIME_BASE_Q);
  info.Duration = s->duration;
  if (s->duration != AV_NOPTS_VALUE)
    info.DurationUs = ffapi::av_rescale_q(s->duration, s->time_base, AV_TIME_BASE_Q);
}

}  // namespace orv
