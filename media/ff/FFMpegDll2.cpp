#include "media/ff/FFMpegDll2.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <mutex>
#include <vector>

#include "foundation/qxFileUtils.h"
#include "foundation/qxGuards.h"
#include "foundation/qxUTF8.h"
#include "foundation/qxUnits.h"
#include "foundation/roDeroVidod.h"
#include "foundation/wpSystemFolders.h"
#include "foundation/zuVed.h"
#include "imaging/PixelBudget.h"
#include "media/MediaPorting.h"

#ifndef ORV_FFMPEG_LIBDIR
#define ORV_FFMPEG_LIBDIR ""
#endif

namespace orv {

std::u16string FFMPEGDLLSPATH;
std::atomic<bool> USEHARDWAREDECODER{true};

namespace {

// The load state: the folder and set of the last load and its answer. Guarded by LoadLock, which
// also serialises the loads themselves.
std::mutex LoadLock;
std::u16string LoadedFolder;
TLibraries AskedLibraries;
bool LoadResult = false;

// The hardware device, guarded by HWLock; the reference count is atomic.
std::mutex HWLock;
AVHWDeviceType HWDeviceType = AV_HWDEVICE_TYPE_NONE;
std::atomic<int32_t> HWSurfacePixelFormat{AV_PIX_FMT_NONE};
AVBufferRef* HWDeviceCtx = nullptr;
bool HWStarted = false;
std::atomic<int32_t> HWRefCount{0};
std::atomic<bool> HWReady{false};
std::u16string HWLabel;
std::u16string HWDecoderID;

void LogFF(const std::u16string& text) {
  Log()->Str(u"ffmpeg: " + text);
}

// FFmpeg's messages reach the log only while the unit runs: a decoder thread that outlives it finds
// no log to write to.
std::atomic<bool> FFLogOpen{false};

// The program's own copy of FFmpeg: "LibAV" in the Frameworks folder of the bundle (or of an
// installed program); empty when there is none.
std::u16string PrivateLibAVFolder() {
  const std::u16string frameworks = RemovePathDelimiter(GetBundleFrameworksDir());
  if (frameworks.empty() || frameworks == RemovePathDelimiter(GetBundleMacOSDir())) return {};
  const std::u16string folder = SmartConcatPath(frameworks, u"LibAV");
  return FolderExists(folder) ? folder : std::u16string();
}

bool LoadDecoderLibraries(const std::u16string& folder) {
  FFMPEGDLLSPATH = folder.empty() ? UTF8ToWideString(ORV_FFMPEG_LIBDIR) : folder;
  return FFmpegInit({});
}

void StartFFMpegDll2() {
  FFLogOpen = true;
  FFMPEGDLLSPATH = UTF8ToWideString(ORV_FFMPEG_LIBDIR);
  const std::u16string own = PrivateLibAVFolder();
  if (!own.empty()) FFMPEGDLLSPATH = own;
  LOADDECODERLIBRARIES = LoadDecoderLibraries;
}

void EndFFMpegDll2() {
  FFLogOpen = false;
  LOADDECODERLIBRARIES = nullptr;
  HardwareDecoderClose();
  FFMPEGDLLSPATH.clear();
}

TUnitRegistration FFMpegDll2Unit(uo_FFMpegDll2, "FFMpegDll2", StartFFMpegDll2, EndFFMpegDll2);

void ReleaseDeviceLocked() {
  if (HWDeviceCtx && ffapi::av_buffer_unref) ffapi::av_buffer_unref(&HWDeviceCtx);
  HWDeviceCtx = nullptr;
  HWReady = false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Loading

bool FFmpegInit(TLibraries libraries) {
  bool loaded = false;
  bool result;
  {
    std::lock_guard<std::mutex> guard(LoadLock);
    if (FFMPEGDLLSPATH.empty()) return false;
    if (libraries.IsEmpty()) libraries = DECODERLIBRARIES;
    if (FFMPEGDLLSPATH != LoadedFolder) {
      if (!LoadedFolder.empty() && FFLOADER) FFLOADER->Unload(CALLLIBRARIES);
      LoadedFolder = FFMPEGDLLSPATH;
      AskedLibraries = libraries;
    } else if (LoadResult) {
      if (libraries <= AskedLibraries) return true;
      AskedLibraries += libraries;
    } else {
      // The new request holds everything that failed: it would fail again.
      if (AskedLibraries <= libraries) return false;
      AskedLibraries = libraries;
    }
    if (!FFLOADER) return false;
    FFLOADER->Folder = RestorePath(LoadedFolder);
    LoadResult = FFLOADER->Load(AskedLibraries);
    // Before anything else asks FFmpeg for work: its own messages (the hardware device's among the
    // first) would otherwise go to the terminal.
    if (LoadResult) ffapi::av_log_set_callback(FFLogMessage);
    result = LoadResult;
    loaded = true;
  }
  if (loaded && result && USEHARDWAREDECODER) HardwareDecoderInit();
  return result;
}

void FFLogMessage(void* context, int level, const char* format, va_list args) {
  // The low byte is the severity; a colour may ride above it.
  if ((level & 0xFF) > AV_LOG_WARNING || !format || !FFLogOpen) return;
  try {
    // The message alone; its context goes in front by name, without the address FFmpeg would add,
    // so that the same message of another open is the same line.
    char text[1024];
    int printPrefix = 0;
    if (ffapi::av_log_format_line2(nullptr, level, format, args, text, int(sizeof text), &printPrefix) < 0)
      return;
    std::string message(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
      message.pop_back();
    if (message.empty()) return;
    // One message, one line: FFmpeg's advice on the next line belongs to it.
    for (char& c : message)
      if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    std::string name;
    if (context) {
      const AVClass* cls = *static_cast<const AVClass* const*>(context);
      const char* item = cls ? (cls->item_name ? cls->item_name(context) : cls->class_name) : nullptr;
      if (item) name = item;
    }
    std::string line = "ffmpeg: " + (name.empty() ? std::string() : "[" + name + "] ") + message;
    if (line.size() > FFLogLineLimit) {
      // Cut on a character's first byte; a list of every codec FFmpeg knows is not worth its length.
      size_t cut = FFLogLineLimit;
      while (cut > 0 && (uint8_t(line[cut]) & 0xC0) == 0x80) --cut;
      line.resize(cut);
      line += "...";
    }
    const std::u16string wide = UTF8ToWideString(line);
    LogOnce(u"ffmpeg\n" + wide, wide);
  } catch (...) {
    // Nothing may unwind through FFmpeg's frames, and a message that cannot be written (no memory)
    // leaves nothing to tell.
  }
}

void ResetFFmpegLoadState() {
  {
    std::lock_guard<std::mutex> guard(LoadLock);
    LoadedFolder.clear();
    AskedLibraries.Clear();
    LoadResult = false;
  }
  std::lock_guard<std::mutex> guard(HWLock);
  ReleaseDeviceLocked();
  HWStarted = false;
  HWRefCount = 0;
  HWLabel.clear();
  HWDecoderID.clear();
}

std::u16string HWVIDEODECODERID() {
  std::lock_guard<std::mutex> guard(HWLock);
  return HWDecoderID;
}

void HardwareDecoderInit() {
  if (!FFmpegInit({})) return;
  std::lock_guard<std::mutex> guard(HWLock);
  if (HWStarted) return;
  HWStarted = true;
  if (++HWRefCount > 1 && HWDeviceCtx) return;
  HWDecoderID = u"vaapi";
  HWDeviceType = ffapi::av_hwdevice_find_type_by_name("vaapi");
  struct TRow {
    AVHWDeviceType Type;
    AVPixelFormat Format;
    const char16_t* Label;
  };
  static constexpr TRow kRows[] = {
      {AV_HWDEVICE_TYPE_CUDA, AV_PIX_FMT_CUDA, u"AV_HWDEVICE_TYPE_CUDA"},
      {AV_HWDEVICE_TYPE_DXVA2, AV_PIX_FMT_DXVA2_VLD, u"AV_HWDEVICE_TYPE_DXVA2"},
      {AV_HWDEVICE_TYPE_VIDEOTOOLBOX, AV_PIX_FMT_VIDEOTOOLBOX, u"AV_HWDEVICE_TYPE_VIDEOTOOLBOX"},
      {AV_HWDEVICE_TYPE_D3D11VA, AV_PIX_FMT_D3D11, u"AV_HWDEVICE_TYPE_D3D11VA"},
      {AV_HWDEVICE_TYPE_VAAPI, AV_PIX_FMT_VAAPI, u"AV_HWDEVICE_TYPE_VAAPI"},
  };
  HWSurfacePixelFormat = AV_PIX_FMT_NONE;
  HWLabel = u"AV_HWDEVICE_TYPE_NONE";
  for (const TRow& row : kRows)
    if (row.Type == HWDeviceType) {
      HWSurfacePixelFormat = row.Format;
      HWLabel = row.Label;
    }
  int result = ffapi::av_hwdevice_ctx_create(&HWDeviceCtx, HWDeviceType, nullptr, nullptr, 0);
  if (result < 0) LogFF(u"Failed to create specified HW device.");
  if (HWSurfacePixelFormat == AV_PIX_FMT_NONE) {
    LogFF(u"Cannot support \"" + HWDecoderID + u"\" in this example.");
    result = -1;
  }
  HWReady = result >= 0;
  HWLabel += result >= 0 ? u"=OK" : u"=Failed";
}

void HardwareDecoderClose() {
  std::lock_guard<std::mutex> guard(HWLock);
  if (!HWStarted) return;
  HWStarted = false;
  if (--HWRefCount <= 0) ReleaseDeviceLocked();
}

std::u16string GetHWVideoDecoderName() {
  std::lock_guard<std::mutex> guard(HWLock);
  return HWLabel;
}

AVPixelFormat GetHWSurfaceFormat(AVCodecContext* /*context*/, const AVPixelFormat* formats) {
  const AVPixelFormat wanted = AVPixelFormat(HWSurfacePixelFormat.load());
  for (const AVPixelFormat* p = formats; p && *p != AV_PIX_FMT_NONE; ++p)
    if (*p == wanted) return *p;
  LogFF(u"Failed to get HW surface format.");
  return AV_PIX_FMT_NONE;
}

bool HWDeviceReady() {
  return HWReady;
}

AVBufferRef* HWDeviceContext() {
  std::lock_guard<std::mutex> guard(HWLock);
  return HWDeviceCtx;
}

AVPixelFormat HWSurfaceFormat() {
  return AVPixelFormat(HWSurfacePixelFormat.load());
}

void HWDeviceAddRef() {
  ++HWRefCount;
}

void HWDeviceRelease() {
  if (--HWRefCount > 0) return;
  std::lock_guard<std::mutex> guard(HWLock);
  if (HWRefCount <= 0) ReleaseDeviceLocked();
}

// ---------------------------------------------------------------------------------------------
// Error texts and metadata

std::u16string Print_Error(const std::u16string& prefix, int32_t code) {
  char buffer[256] = {};
  std::u16string text;
  if (ffapi::av_strerror && ffapi::av_strerror(code, buffer, sizeof buffer) >= 0)
    text = UTF8ToWideString(buffer);
  else
    text = u"Error number " + IntToStr(code) + u" occurred";
  return prefix.empty() ? text : prefix + u": " + text;
}

std::u16string GetMetaValue(const AVDictionary* dictionary, const char* key, const std::u16string& def) {
  if (!dictionary || !ffapi::av_dict_get) return def;
  const AVDictionaryEntry* e = ffapi::av_dict_get(dictionary, key, nullptr, 0);
  return e && e->value ? UTF8ToWideString(e->value) : def;
}

int32_t MakeSeekFlags(TSeekFlags flags) {
  return int32_t(flags.Bits());
}

// ---------------------------------------------------------------------------------------------
// TFFAVStream

namespace {

constexpr int kIOBufferSize = 32768 + 64;

// What a probe may read, and the stream time it may analyse, before it answers with what it found.
constexpr int64_t kProbeBytes = 5000000;
constexpr int64_t kProbeDuration = 5 * int64_t(AV_TIME_BASE);
// The most packets read ahead to find the streams of a file without a header.
constexpr int32_t kRevealPackets = 2500;

// Bytes a pixel of a frame costs, like those of a 32-bit picture: the largest copy the player keeps
// of a frame is a BGRA frame picture.
constexpr int32_t kFrameBytesPerPixel = 4;

// Playlists and concat lists name further files or addresses: nothing but the show's own stream is
// ever opened.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

int32_t MetaInt(const AVDictionary* meta, const char* key) {
  const std::u16string v = GetMetaValue(meta, key, {});
  const std::string s = WideStringToUTF8(v);
  int32_t n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  return ec == std::errc() && end == s.data() + s.size() && !s.empty() ? n : 0;
}

// The names of every audio decoder, comma-separated.
const char* AudioDecoderNames() {
  static const std::string names = [] {
    std::string list;
    void* at = nullptr;
    while (const AVCodec* codec = ffapi::av_codec_iterate(&at))
      if (codec->type == AVMEDIA_TYPE_AUDIO && codec->name && ffapi::av_codec_is_decoder(codec))
        list += (list.empty() ? "" : ",") + std::string(codec->name);
    return list;
  }();
  return names.c_str();
}

// A demuxer that reads Source through the custom I/O within the probe's bounds, not yet opened; nil
// when FFmpeg could not make one. Io receives its I/O context, which outlives the demuxer: FreeIO.
AVFormatContext* AllocInput(TStream* source, AVIOContext*& io) {
  io = nullptr;
  AVFormatContext* context = ffapi::avformat_alloc_context();
  if (!context) return nullptr;
  auto* buffer = static_cast<uint8_t*>(ffapi::av_malloc(kIOBufferSize));
  io = buffer ? ffapi::avio_alloc_context(buffer, kIOBufferSize, 0, source, TFFAVStream::ReadCallback,
                                          nullptr, TFFAVStream::SeekCallback)
              : nullptr;
  if (!io) {
    if (buffer) ffapi::av_free(buffer);
    ffapi::avformat_close_input(&context);
    return nullptr;
  }
  context->pb = io;
  context->flags |= AVFMT_FLAG_NONBLOCK | AVFMT_FLAG_CUSTOM_IO;
  context->protocol_whitelist = ffapi::av_strdup("file");
  context->io_open = RefuseNestedOpen;
  context->probesize = kProbeBytes;
  context->max_analyze_duration = kProbeDuration;
  return context;
}

// Frees the I/O context and the buffer it holds at that moment (FFmpeg may have replaced the first).
void FreeIO(AVIOContext*& io) {
  if (!io) return;
  ffapi::av_free(io->buffer);
  ffapi::avio_context_free(&io);
  io = nullptr;
}

}  // namespace

void TFFCustomIO::Dispose() {
  FreeIO(Context);
  TRefObject::Dispose();
}

int64_t MaxFramePixels() {
  return std::min(MaxImagePixels, MaxImageBytes / (kFrameBytesPerPixel + StoreCopyBytesPerPixel));
}

bool FrameWithinBudget(int64_t width, int64_t height) {
  return WithinImageBudget(width, height, kFrameBytesPerPixel);
}

std::u16string FrameBeyondBudgetReason(int64_t width, int64_t height) {
  return u"a frame of " + IntToStr(width) + u" x " + IntToStr(height) + u" is more than a picture may have";
}

namespace {

// Reads enough of the file to describe its streams. The probe decodes a few frames of each stream
// whose headers leave something open, with decoders of its own: they get the limit of the player's
// decoders (a larger frame is refused before anything is allocated for it), and the probe of a
// sound decodes nothing but sound.
int FindStreamInfo(AVFormatContext* context, TFFAVStreamType type) {
  const unsigned count = context->nb_streams;
  std::vector<AVDictionary*> options(count, nullptr);
  const auto freeOptions = MakeScopeGuard([&options] {
    for (AVDictionary*& o : options) ffapi::av_dict_free(&o);
  });
  for (AVDictionary*& o : options) ffapi::av_dict_set_int(&o, "max_pixels", MaxFramePixels(), 0);
  if (type == avsAudio) {
    // The list holds for every stream the probe meets, also those a file without a header shows
    // only on the way; the demuxers that can skip the other streams' packets skip them.
    context->codec_whitelist = ffapi::av_strdup(AudioDecoderNames());
    for (unsigned i = 0; i < count; ++i)
      if (context->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
        context->streams[i]->discard = AVDISCARD_ALL;
  }
  return ffapi::avformat_find_stream_info(context, count ? options.data() : nullptr);
}

// A file without a header shows its streams only as their packets come, and the probe gives its
// options only to the streams known when it starts: it would decode the others without a limit.
// Reading ahead as far as the probe may read, and then going back to where the packets begin, makes
// them known first. False when the demuxer cannot go back.
bool RevealStreams(AVFormatContext* context) {
  const int64_t start = ffapi::avio_seek(context->pb, 0, SEEK_CUR);
  AVPacket* packet = ffapi::av_packet_alloc();
  if (start < 0 || !packet) {
    ffapi::av_packet_free(&packet);
    return false;
  }
  int64_t bytes = 0;
  for (int32_t n = 0; bytes < kProbeBytes && n < kRevealPackets && ffapi::av_read_frame(context, packet) >= 0;
       ++n) {
    bytes += packet->size;
    ffapi::av_packet_unref(packet);
  }
  ffapi::av_packet_free(&packet);
  return ffapi::av_seek_frame(context, -1, start, AVSEEK_FLAG_BYTE) >= 0;
}

}  // namespace

TFFAVStream::TFFAVStream() {
  FFmpegInit({});
}

void TFFAVStream::Dispose() {
  CloseFile();
  TRefObject::Dispose();
}

int TFFAVStream::ReadCallback(void* opaque, uint8_t* buffer, int size) {
  auto* stream = static_cast<TStream*>(opaque);
  if (!stream || size <= 0) return AVERROR_EOF;
  int32_t n = 0;
  try {
    n = stream->Read(std::span<uint8_t>(buffer, size_t(size)), 0, size);
  } catch (const std::exception&) {
    // A failing stream must not unwind through FFmpeg's frames.
    return AVERROR(EIO);
  }
  return n > 0 ? n : AVERROR_EOF;
}

int64_t TFFAVStream::SeekCallback(void* opaque, int64_t offset, int whence) {
  auto* stream = static_cast<TStream*>(opaque);
  if (!stream) return -1;
  try {
    // AVSEEK_FORCE only says the seek should happen even if it is costly.
    switch (whence & ~AVSEEK_FORCE) {
      case SEEK_SET:
        stream->SetPosition(offset);
        return 0;
      case SEEK_CUR:
        stream->SetPosition(stream->GetPosition() + offset);
        return 0;
      case SEEK_END:
        stream->SetPosition(stream->GetSize() + offset);
        return 0;
      case AVSEEK_SIZE:
        return stream->GetSize();
      default:
        ORV_ASSERT_FAIL("Unknown seek \"whence\" parameter");
        return 0;
    }
  } catch (const std::exception&) {
    return AVERROR(EIO);
  }
}

bool TFFAVStream::Open(TStream* source, const std::u16string& fileName) {
  ORV_ASSERT(source != nullptr, "TFFAVStream.Open: no source stream");
  if (!source) return false;
  CloseFile();
  Source = source;
  ErrorText.clear();
  if (!FFmpegInit({})) {
    ErrorText = fileName + u": FFmpeg is not loaded";
    NoteRefusal(u"FFmpeg is not loaded");
    return false;
  }
  const int64_t start = source->GetPosition();
  const std::string url = WideStringToUTF8(fileName);
  if (!OpenDemuxer(url, fileName)) return false;
  if (StreamType == avsVideo && (FormatContext->ctx_flags & AVFMTCTX_NOHEADER) &&
      !RevealStreams(FormatContext)) {
    // A demuxer that cannot go back is opened afresh: its probe knows only what it finds.
    CloseFile();
    source->SetPosition(start);
    if (!OpenDemuxer(url, fileName)) return false;
  }
  const int r = FindStreamInfo(FormatContext, StreamType);
  if (r < 0) {
    ErrorText = u"Could not find codec parameters: " + fileName;
    NoteRefusal(u"could not find codec parameters (" + Print_Error(u"", r) + u")");
    CloseFile();
    return false;
  }
  FormatContext->pb->eof_reached = 0;
  FormatContext->pb->error = 0;
  return true;
}

bool TFFAVStream::OpenDemuxer(const std::string& url, const std::u16string& fileName) {
  AVIOContext* io = nullptr;
  FormatContext = AllocInput(Source, io);
  if (!FormatContext) return false;
  IO = New<TFFCustomIO>(io);
  const int r = ffapi::avformat_open_input(&FormatContext, url.c_str(), nullptr, nullptr);
  if (r >= 0) return true;
  // A failed open frees the format context but leaves the custom I/O to its owner.
  ErrorText = Print_Error(fileName, r);
  NoteRefusal(Print_Error(u"", r));
  FormatContext = nullptr;
  IO = nullptr;
  CloseFile();
  return false;
}

void TFFAVStream::CloseFile() {
  EndOfFile = false;
  ReadErrorSeen = false;
  LastTime = AV_NOPTS_VALUE;
  ReleasePacket(Packets);
  FreePacket(Packets);
  Packets.Active = false;
  Packets.CodecContext = nullptr;
  if (FormatContext) {
    // The demuxer does not free custom I/O: it goes first, as its owner.
    IO = nullptr;
    FormatContext->pb = nullptr;
    ffapi::avformat_close_input(&FormatContext);
    FormatContext = nullptr;
  }
  IO = nullptr;
}

TFileStreamInfo TFFAVStream::GetFileStreamInfo() const {
  TFileStreamInfo info;
  info.Duration = -1;
  if (!FormatContext) {
    info.StartTime = AV_NOPTS_VALUE;
    return info;
  }
  info.StartTime = FormatContext->start_time;
  if (FormatContext->duration != AV_NOPTS_VALUE) info.Duration = FormatContext->duration;
  info.BitRate = int32_t(FormatContext->bit_rate);
  const AVDictionary* meta = FormatContext->metadata;
  info.Year = MetaInt(meta, "year");
  info.Track = MetaInt(meta, "track");
  info.Title = GetMetaValue(meta, "title", {});
  info.Author = GetMetaValue(meta, "author", {});
  info.Copyright = GetMetaValue(meta, "copyright", {});
  info.Comment = GetMetaValue(meta, "comment", {});
  info.Album = GetMetaValue(meta, "album", {});
  info.Genre = GetMetaValue(meta, "genre", {});
  return info;
}

bool TFFAVStream::IsOurStream(int32_t index, AVMediaType mediaType) const {
  if (!FormatContext) {
    LogFF(u"File not loaded");
    return false;
  }
  if (index < 0 || unsigned(index) >= FormatContext->nb_streams) {
    LogFF(u"Stream index is invalid");
    return false;
  }
  return FormatContext->streams[index]->codecpar->codec_type == mediaType;
}

bool TFFAVStream::NeedPacket(AVFormatContext* formatContext, TPacketStream& packets) {
  if (packets.HasPacket) return true;
  if (!formatContext || !packets.Packet) return false;
  bool endSeen = false;
  for (;;) {
    const int r = ffapi::av_read_frame(formatContext, packets.Packet);
    if (r == AVERROR_EOF) endSeen = true;
    if (r < 0) {
      if (r == AVERROR(EAGAIN)) return false;
      if (!ReadErrorSeen) {
        // The first failure is let through once: at the end it still drains the decoder.
        ReadErrorSeen = true;
        if (!(r == AVERROR_EOF && !EndOfFile)) return false;
      } else {
        if (r == AVERROR(EPIPE) || r == AVERROR_EOF ||
            (formatContext->pb && ffapi::avio_feof(formatContext->pb)))
          EndOfFile = true;
        return false;
      }
    }
    packets.HasPacket = true;
    if (!endSeen && packets.Packet->stream_index != packets.StreamIndex) {
      ReleasePacket(packets);
      continue;
    }
    break;
  }
  int sent;
  if (endSeen) {
    sent = ffapi::avcodec_send_packet(packets.CodecContext, nullptr);
    if (sent == AVERROR_EOF) EndOfFile = true;
  } else {
    sent = ffapi::avcodec_send_packet(packets.CodecContext, packets.Packet);
  }
  if (sent < 0) ReleasePacket(packets);
  return packets.HasPacket;
}

void TFFAVStream::ReleasePacket(TPacketStream& packets) {
  if (!packets.HasPacket) return;
  if (packets.Packet) ffapi::av_packet_unref(packets.Packet);
  packets.HasPacket = false;
}

void TFFAVStream::FreePacket(TPacketStream& packets) {
  if (packets.Packet) ffapi::av_packet_free(&packets.Packet);
  packets.Packet = nullptr;
  packets.HasPacket = false;
}

bool TFFAVStream::Seek(AVCodecContext* codecContext, int32_t streamIndex, int64_t time, TSeekFlags flags) {
  if (!FormatContext) return false;
  if (!flags.Contains(sfByte) && streamIndex >= 0 && unsigned(streamIndex) < FormatContext->nb_streams)
    time = ffapi::av_rescale_q(time, AV_TIME_BASE_Q, FormatContext->streams[streamIndex]->time_base);
  if (codecContext) ffapi::avcodec_flush_buffers(codecContext);
  EndOfFile = false;
  ReadErrorSeen = false;
  int r = ffapi::av_seek_frame(FormatContext, streamIndex, time, AVSEEK_FLAG_BACKWARD);
  if (r < 0 && StreamType == avsAudio)
    r = ffapi::av_seek_frame(FormatContext, streamIndex, time, AVSEEK_FLAG_ANY);
  if (r < 0) LogFF(u"Could not seek to position");
  ReleasePacket(Packets);
  return r >= 0;
}

}  // namespace orv
