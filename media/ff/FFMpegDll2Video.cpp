// TFFMpegVideo: the video decoder of FFMpegDll2.

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>

#include "foundation/SysLock.h"
#include "foundation/qxUTF8.h"
#include "foundation/ziZevod.h"
#include "foundation/zuVed.h"
#include "media/ff/FFMpegDll2.h"

namespace orv {

namespace {

void LogFF(const std::u16string& text) {
  Log()->Str(u"ffmpeg: " + text);
}

// The number stored in an enumeration field, read as a number: files may carry codes the
// enumeration does not name.
template <class E>
int32_t EnumCode(const E& field) {
  int32_t code;
  static_assert(sizeof(E) == sizeof(code));
  // The bytes are copied because using an enumeration value outside its range is undefined in C++.
  // The assertion keeps the copy from reading past the field.
  std::memcpy(&code, &field, sizeof code);
  return code;
}

}  // namespace

// Uses the name of the decoder FFmpeg finds for the id, or an empty string if there is none. Apart
// from the two special spellings the name is just put in capitals, so "hevc" becomes "HEVC".
std::u16string CodecDisplayName(AVCodecID id) {
  const AVCodec* codec = ffapi::avcodec_find_decoder(id);
  if (!codec || !codec->name) return {};
  std::string name = codec->name;
  if (name == "h264")
    name = "H.264";
  else if (name == "mpeg2video")
    name = "MPEG2";
  // The cast matters: toupper is undefined for negative values, which a plain char may hold.
  for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
  return UTF8ToWideString(name);
}

int GetBuffer2Forwarder(AVCodecContext* context, AVFrame* frame, int flags) {
  return ffapi::avcodec_default_get_buffer2(context, frame, flags);
}

TFFMpegVideo::TFFMpegVideo() {
  DisableAllFPUExceptions();
  ThreadsRequested = 1;
  Stream = New<TFFAVStream>();
  Stream->StreamType = avsVideo;
  // Takes a share in the hardware device for the object's whole life; Dispose gives it back.
  HWDeviceAddRef();
}

void TFFMpegVideo::Dispose() {
  Convertor = nullptr;
  if (Stream) CloseFile();
  Stream = nullptr;
  // Released after CloseFile, which frees the decoder and with it the decoder's own reference to
  // the device.
  HWDeviceRelease();
  TRefObject::Dispose();
}

// Opens the source and refuses it if its pictures exceed the size budget. A file without video
// streams has no picture to measure and passes.
bool TFFMpegVideo::Open(TStream* source, const std::u16string& fileName) {
  CloseFile();
  const bool ok = Stream->Open(source, fileName);
  RefreshStreamsInfo();
  if (ok && VideoStreamCount > 0 && !FrameWithinBudget(VideoInfo.Width, VideoInfo.Height)) {
    // The reason is built while VideoInfo still holds the size; CloseFile rebuilds that info.
    const std::u16string reason = FrameBeyondBudgetReason(VideoInfo.Width, VideoInfo.Height);
    Stream->ErrorText = fileName + u": " + reason;
    LogRefusalInOwnWords(u"ffmpeg: ", fileName, reason);
    CloseFile();
    return false;
  }
  return ok;
}

void TFFMpegVideo::FreeFilterGraph() {
  if (FilterInputs) ffapi::avfilter_inout_free(&FilterInputs);
  if (FilterOutputs) ffapi::avfilter_inout_free(&FilterOutputs);
  if (FilterGraph) ffapi::avfilter_graph_free(&FilterGraph);
  FilterInputs = FilterOutputs = nullptr;
  FilterGraph = nullptr;
  // The graph owns both filter contexts and freed them above, so the pointers are only cleared.
  BufferSourceContext = BufferSinkContext = nullptr;
}

void TFFMpegVideo::CloseFile() {
  EndReached = false;
  StreamIndex = -1;
  SelectedStream = -1;
  ResetPicture();
  if (CodecContext) ffapi::avcodec_free_context(&CodecContext);
  CodecContext = nullptr;
  Stream->CloseFile();
  RefreshStreamsInfo();
  UseHW = false;
  // The choice of hardware decoding is made once per file. Clearing the flag lets the next file
  // read HWRequested again.
  HWDecided = false;
  FreeFilterGraph();
  HWTransferred = false;
}

// Rebuilds everything derived from the open file. Counts of -1 mean that no file is open, while a
// VideoStreamCount of 0 means an open file without video.
void TFFMpegVideo::RefreshStreamsInfo() {
  Duration = 0;
  FrameCount = 0;
  StreamCount = -1;
  VideoStreamCount = -1;
  FirstVideoStream = -1;
  AVFormatContext* fc = Stream->FormatContext;
  if (fc) {
    StreamCount = int32_t(fc->nb_streams);
    VideoStreamCount = 0;
    for (int32_t i = 0; i < StreamCount; ++i) {
      const AVStream* s = fc->streams[i];
      // Cover art is stored as a video stream with a single picture; it must not be taken for the
      // film.
      if (s->disposition == AV_DISPOSITION_ATTACHED_PIC || s->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
        continue;
      if (VideoStreamCount++ == 0) FirstVideoStream = i;
    }
  }
  // Index -1 is resolved through FirstVideoStream, so this has to come after the loop.
  VideoInfo = GetVideoStreamInfos(-1);
  Duration = Stream->GetFileStreamInfo().Duration;
  if (VideoStreamCount >= 1 && VideoInfo.FrameRate.den >= 1) {
    // The video stream's own duration is preferred, since the container's may include longer
    // sound. 10000000 microseconds at 30000/1001 give 299.7, rounded to 300 frames.
    const int64_t d = VideoInfo.DurationUs > 0 ? VideoInfo.DurationUs : Duration;
    FrameCount =
        int64_t(std::nearbyint(double(d) / 1000000.0 * VideoInfo.FrameRate.num / VideoInfo.FrameRate.den));
  }
}

// A negative index means the first video stream. Every refusal is logged and returns a
// default-constructed info, so callers must look at the fields to tell whether there was a stream.
TVideoStreamInfo TFFMpegVideo::GetVideoStreamInfos(int32_t index) {
  TVideoStreamInfo info;
  AVFormatContext* fc = Stream->FormatContext;
  if (!fc) return info;
  if (index < 0) {
    index = FirstVideoStream;
    if (index == -1) {
      LogFF(u"no video stream.");
      return info;
    }
  }
  if (unsigned(index) >= fc->nb_streams) {
    LogFF(u"stream index #" + IntToStr(index) + u" is invalid.");
    return info;
  }
  AVStream* s = fc->streams[index];
  const AVCodecParameters* par = s->codecpar;
  if (par->codec_type != AVMEDIA_TYPE_VIDEO) {
    LogFF(u"stream #" + IntToStr(index) + u" is not video stream.");
    return info;
  }
  info.CodecID = par->codec_id;
  FillStreamInfoHead(s, info);
  info.BitRate = int32_t(par->bit_rate);
  info.Height = par->height;
  info.Width = par->width;
  // The ratio given by the container's stream wins over the codec's, and a numerator of 0 means it
  // is not set.
  info.SampleAspectRatio =
      s->sample_aspect_ratio.num != 0 ? s->sample_aspect_ratio : par->sample_aspect_ratio;
  info.SampleAspect = info.SampleAspectRatio.den != 0 ? float(av_q2d(info.SampleAspectRatio)) : -1;
  if (info.SampleAspectRatio.num != 0 && info.Height > 0) {
    // Display shape is pixel shape times picture size: 720x576 with pixels of 16:15 gives
    // 11520:8640, reduced to 4:3. The products are 64-bit so that large pictures do not overflow.
    ffapi::av_reduce(&info.DisplayAspectRatio.num, &info.DisplayAspectRatio.den,
                     int64_t(info.SampleAspectRatio.num) * info.Width,
                     int64_t(info.SampleAspectRatio.den) * info.Height, 1048576);
    if (info.DisplayAspectRatio.den != 0) info.DisplayAspect = float(av_q2d(info.DisplayAspectRatio));
  }
  // Without a usable pixel ratio the pixels are taken as square, so 1920x1080 gives about 1.78.
  if (info.DisplayAspect == -1 && info.Height > 0)
    info.DisplayAspect = float(info.Width) / float(info.Height);
  info.PixelFormat = AVPixelFormat(par->format);
  if (const AVPixFmtDescriptor* d = ffapi::av_pix_fmt_desc_get(info.PixelFormat))
    info.BitDepth = d->nb_components > 0 ? d->comp[0].depth : 0;
  info.ColorSpace = EnumCode(par->color_space);
  info.ColorPrimaries = EnumCode(par->color_primaries);
  info.ColorTransfer = EnumCode(par->color_trc);
  switch (info.PixelFormat) {
    case AV_PIX_FMT_ARGB:
    case AV_PIX_FMT_RGBA:
    case AV_PIX_FMT_BGRA:
    case AV_PIX_FMT_GBRAP:
    case AV_PIX_FMT_YUVA422P12BE:
    case AV_PIX_FMT_YUVA422P12LE:
    case AV_PIX_FMT_YUVA444P12BE:
    case AV_PIX_FMT_YUVA444P12LE:
      info.HasAlpha = true;
      break;
    default:
      break;
  }
  // The average rate is used when both of its parts are set; otherwise FFmpeg's guessed base rate
  // takes its place.
  info.FrameRate =
      s->avg_frame_rate.num != 0 && s->avg_frame_rate.den != 0 ? s->avg_frame_rate : s->r_frame_rate;
  // The entry point is tested because the loaded library may not provide it; Rotation then keeps
  // its default.
  if (ffapi::av_stream_get_side_data) {
    size_t size = 0;
    const uint8_t* matrix = ffapi::av_stream_get_side_data(s, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (matrix && size >= 9 * sizeof(int32_t)) {
      const double a = ffapi::av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
      // FFmpeg reports the angle counterclockwise, and NaN if the matrix has none. Negating makes
      // it clockwise, and the remainder steps bring it into 0 to 359: -90 becomes 90, and 90
      // becomes 270.
      if (!std::isnan(a)) info.Rotation = ((int32_t(std::trunc(-a)) % 360) + 360) % 360;
    }
  }
  return info;
}

// Unlike its audio counterpart, a refused index also clears the selection: -1 is stored in both
// stream fields as well as returned.
int32_t TFFMpegVideo::SelectVideoStreamIndex(int32_t index) {
  int32_t answer;
  AVFormatContext* fc = Stream->FormatContext;
  if (index < 0) {
    answer = SelectedStream >= 0 ? SelectedStream : FirstVideoStream;
    if (answer < 0) LogFF(u"no video stream.");
  } else if (!fc || unsigned(index) >= fc->nb_streams) {
    LogFF(u"stream index #" + IntToStr(index) + u" is invalid.");
    answer = -1;
  } else if (fc->streams[index]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
    LogFF(u"stream #" + IntToStr(index) + u" is not video stream.");
    answer = -1;
  } else {
    answer = index;
  }
  // The held picture belongs to the old stream, so a change of selection drops it.
  if (answer != SelectedStream) ResetPicture();
  SelectedStream = answer;
  StreamIndex = answer;
  return answer;
}

bool TFFMpegVideo::InitVideoPackets(TPacketStream& packets) {
  if (!packets.Active) {
    // Set first so that a decoder that cannot be opened is tried once and not again for every
    // picture; later calls simply return false.
    packets.Active = true;
    packets.StreamIndex = SelectVideoStreamIndex(-1);
    if (packets.StreamIndex >= 0) {
      packets.CodecContext = OpenVideoDecoder(packets.StreamIndex);
      if (packets.CodecContext && !packets.Packet) packets.Packet = ffapi::av_packet_alloc();
    }
  }
  return packets.CodecContext != nullptr && packets.Packet != nullptr;
}

// Needs an open file and a checked index. Limits and hardware settings are put on the context
// before avcodec_open2, which acts on them; CodecContext takes ownership only once everything has
// succeeded.
AVCodecContext* TFFMpegVideo::OpenVideoDecoder(int32_t index) {
  AVStream* stream = Stream->FormatContext->streams[index];
  AVCodecContext* ctx = ffapi::avcodec_alloc_context3(nullptr);
  if (!ctx) return nullptr;
  auto fail = [&ctx]() -> AVCodecContext* {
    ffapi::avcodec_free_context(&ctx);
    return nullptr;
  };
  if (ffapi::avcodec_parameters_to_context(ctx, stream->codecpar) < 0) return fail();
  ORV_ASSERT(ctx->codec_type == AVMEDIA_TYPE_VIDEO, "OpenVideoDecoder: not a video stream");
  if (ctx->width == 0 || ctx->height == 0) {
    LogFF(u"frame size of codec is invalid in OpenVideoDecoder");
    return fail();
  }
  // The request is held to 1 to 8 threads: 0 becomes 1 and 16 becomes 8. InitFilters uses the same
  // number for the graph.
  ThreadCount = std::clamp(ThreadsRequested, 1, 8);
  const bool hw = UseHW && HWDeviceReady();
  ctx->thread_count = hw ? 1 : ThreadCount;
  // Slice threads share the work within one picture, so they add no delay, whereas frame threading
  // holds back a picture per extra thread.
  if (ctx->thread_count > 1) ctx->thread_type = FF_THREAD_SLICE;
  // A picture beyond the budget is refused by the decoder itself, before it allocates anything.
  ctx->max_pixels = MaxFramePixels() > 0 ? MaxFramePixels() : ctx->max_pixels;
  if (CodecContext) ffapi::avcodec_free_context(&CodecContext);
  CodecContext = nullptr;
  const AVCodec* codec = ffapi::avcodec_find_decoder(ctx->codec_id);
  if (!codec) {
    LogFF(u"avcodec_find_decoder: Unsupported codec");
    return fail();
  }
  LogFF(u"avcodec_find_decoder: LDecoder.name = " + UTF8ToWideString(codec->name ? codec->name : ""));
  if (UseHW) {
    AVBufferRef* device = HWDeviceContext();
    // There is no quiet switch to software here: if hardware was chosen and the device is not
    // ready, opening fails.
    if (!HWDeviceReady() || !device) return fail();
    ctx->get_format = GetHWSurfaceFormat;
    // The context gets a reference of its own, which is released when the context is freed.
    ctx->hw_device_ctx = ffapi::av_buffer_ref(device);
  }
  if (ffapi::avcodec_open2(ctx, codec, nullptr) < 0) {
    LogFF(u"Error while opening codec for input file stream");
    return fail();
  }
  if (!FilterText.empty() && !InitFilters(ctx, stream, FilterText)) {
    // A graph that does not build leaves the pictures as decoded.
    FreeFilterGraph();
  }
  CodecContext = ctx;
  return ctx;
}

// Builds the graph as source, parsed filter text, sink. On failure it returns at once and leaves
// the partial graph to the caller, which frees it with FreeFilterGraph.
bool TFFMpegVideo::InitFilters(AVCodecContext* context, AVStream* stream, const std::u16string& filterText) {
  FreeFilterGraph();
  if (!FFmpegInit(FFLIBRARIESWITHFILTERS)) return false;
  BufferSource = ffapi::avfilter_get_by_name("buffer");
  BufferSink = ffapi::avfilter_get_by_name("buffersink");
  FilterGraph = ffapi::avfilter_graph_alloc();
  if (!FilterGraph || !BufferSource || !BufferSink) {
    LogFF(u"Could not allocate filter graph");
    return false;
  }
  // The filters share the decoder's thread budget. Left to itself a graph starts a worker per core
  // for every clip that filters; and it frees its filters before it joins those workers, which hand
  // their memory back only through atomics inside the library, where the thread checker cannot
  // follow them.
  FilterGraph->nb_threads = std::max(ThreadCount, 1);
  // The source must be told exactly what pictures it will get, for example
  // "video_size=1920x1080:pix_fmt=0:time_base=1/25:pixel_aspect=1/1".
  _sprintf(FilterArgs, sizeof FilterArgs, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d",
           {context->width, context->height, context->pix_fmt, stream->time_base.num, stream->time_base.den,
            context->sample_aspect_ratio.num, context->sample_aspect_ratio.den});
  if (ffapi::avfilter_graph_create_filter(&BufferSourceContext, BufferSource, "in", FilterArgs, nullptr,
                                          FilterGraph) < 0) {
    LogFF(u"Could not create buffer source");
    return false;
  }
  if (ffapi::avfilter_graph_create_filter(&BufferSinkContext, BufferSink, "out", nullptr, nullptr,
                                          FilterGraph) < 0) {
    LogFF(u"Could not create buffer sink");
    return false;
  }
  FilterOutputs = ffapi::avfilter_inout_alloc();
  FilterInputs = ffapi::avfilter_inout_alloc();
  if (!FilterOutputs || !FilterInputs) return false;
  // The names look swapped because they are seen from the filter text: the source's output feeds
  // the text's open input "in", and its open output "out" leads to the sink. They are duplicated
  // because avfilter_inout_free frees them.
  FilterOutputs->name = ffapi::av_strdup("in");
  FilterOutputs->filter_ctx = BufferSourceContext;
  FilterOutputs->pad_idx = 0;
  FilterOutputs->next = nullptr;
  FilterInputs->name = ffapi::av_strdup("out");
  FilterInputs->filter_ctx = BufferSinkContext;
  FilterInputs->pad_idx = 0;
  FilterInputs->next = nullptr;
  FilterTextUTF8 = WideStringToUTF8(filterText);
  // The parser takes both lists by address and updates them. What it leaves stays in the fields,
  // where FreeFilterGraph releases it.
  if (ffapi::avfilter_graph_parse_ptr(FilterGraph, FilterTextUTF8.c_str(), &FilterInputs, &FilterOutputs,
                                      nullptr) < 0) {
    LogFF(u"Error while parsing filter graph");
    return false;
  }
  // Links are checked and formats agreed here, so no picture may be sent before this succeeds.
  if (ffapi::avfilter_graph_config(FilterGraph, nullptr) < 0) {
    LogFF(u"Error while configuring filter graph");
    return false;
  }
  return true;
}

// Judges by pixels per second, taking 30 pictures a second if the rate is unknown. 1280x720 at 30
// is 27648000 and stays below the limit; 1920x1080 at 30 is 62208000 and exceeds it.
bool TFFMpegVideo::IsVideoCodecNeedHW() const {
  const AVCodecID id = VideoInfo.CodecID;
  if (id != AV_CODEC_ID_H264 && id != AV_CODEC_ID_VP9 && id != AV_CODEC_ID_HEVC) return false;
  const AVRational r = VideoInfo.FrameRate;
  const int64_t rate = r.num == 0 || r.den == 0 ? 30 : int64_t(std::nearbyint(double(r.num) / r.den));
  return rate * VideoInfo.Width * VideoInfo.Height > 30000000;
}

bool TFFMpegVideo::IsVideoCodecSupportsThreading() const {
  const AVCodecID id = VideoInfo.CodecID;
  return id == AV_CODEC_ID_H264 || id == AV_CODEC_ID_VP9 || id == AV_CODEC_ID_HEVC || id == AV_CODEC_ID_AV1;
}

// Decodes the next picture, then brings it from the hardware surface and through the filters as
// needed. A picture earlier than minTime returns true with only its time updated and OutputPicture
// null, which lets seeking pass over pictures cheaply.
bool TFFMpegVideo::DecodeFrame(int64_t minTime) {
  HWTransferred = false;
  if (!HWDecided) {
    UseHW = HWRequested;
    HWDecided = true;
  }
  // These pointers lead into frames that are about to be reused, so they are cleared before
  // anything can fail.
  DecodedPicture = OutputPicture = nullptr;
  MasteringDisplay = ContentLight = nullptr;
  MasteringDisplayData = nullptr;
  ContentLightData = nullptr;
  TFFAVStream& s = *Stream;
  if ((s.EndOfFile && s.ReadErrorSeen) || !s.FormatContext || !InitVideoPackets(s.Packets)) return false;
  if (!Frame) Frame = ffapi::av_frame_alloc();
  if (!TransferFrame) TransferFrame = ffapi::av_frame_alloc();
  if (!FilterFrame) FilterFrame = ffapi::av_frame_alloc();
  if (!Frame || !TransferFrame || !FilterFrame) return false;
  while (s.NeedPacket(s.FormatContext, s.Packets)) {
    const int r = ffapi::avcodec_receive_frame(CodecContext, Frame);
    if (r >= 0) {
      // The side data belongs to Frame and is valid only until that frame is reused or freed.
      MasteringDisplay = ffapi::av_frame_get_side_data(Frame, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA);
      ContentLight = ffapi::av_frame_get_side_data(Frame, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL);
      MasteringDisplayData =
          MasteringDisplay ? reinterpret_cast<AVMasteringDisplayMetadata*>(MasteringDisplay->data) : nullptr;
      ContentLightData =
          ContentLight ? reinterpret_cast<AVContentLightMetadata*>(ContentLight->data) : nullptr;
    }
    if (r == AVERROR_EOF) EndReached = true;
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
      // The decoder has taken all it can from this packet. Releasing it makes room for the next,
      // unless the decoder is drained.
      s.ReleasePacket(s.Packets);
      if (r == AVERROR_EOF) break;  // the decoder is drained: nothing more will come
      continue;
    }
    if (r < 0) return false;
    UpdateVideoPTS(Frame, s.Packets.Packet);
    if (FrameInfo.Time < minTime) return true;
    // Even with hardware on, the decoder may deliver an ordinary picture. Only one in the surface
    // format has to be copied to system memory.
    if (UseHW && HWDeviceReady() && Frame->format == HWSurfaceFormat()) {
      HWTransferred = true;
      // Emptied first, so that the transfer allocates buffers to suit this picture instead of
      // writing into the last one.
      ffapi::av_frame_unref(TransferFrame);
      if (ffapi::av_hwframe_transfer_data(TransferFrame, Frame, 0) < 0) return false;
      DecodedPicture = TransferFrame;
    } else {
      DecodedPicture = Frame;
    }
    if (FilterGraph) {
      if (FilterFrame->data[0]) ffapi::av_frame_unref(FilterFrame);
      if (DecodedPicture->width == 0) {
        OutputPicture = DecodedPicture;
      } else {
        // The flag leaves our reference intact. Without it the graph would take the picture over,
        // and it could not serve as the fallback output below.
        if (ffapi::av_buffersrc_add_frame_flags(BufferSourceContext, DecodedPicture,
                                                AV_BUFFERSRC_FLAG_KEEP_REF) < 0)
          return false;
        int g;
        // Asks again while the sink succeeds without giving picture data, and stops at the first
        // picture or error.
        do {
          g = ffapi::av_buffersink_get_frame(BufferSinkContext, FilterFrame);
        } while (g >= 0 && !FilterFrame->data[0]);
        // A graph that holds pictures back (or fails) leaves the picture as decoded.
        OutputPicture = FilterFrame->data[0] ? FilterFrame : DecodedPicture;
      }
    } else {
      OutputPicture = DecodedPicture;
    }
    UpdateFrameInfo(Frame, OutputPicture, s.Packets.Packet);
    return true;
  }
  if (s.EndOfFile) EndReached = true;
  return false;
}

// Sets the picture's time in microseconds from the stream's start. FFmpeg's best estimate comes
// first, then the timestamps of the packet, and after a read error a guess from the two times
// before.
void TFFMpegVideo::UpdateVideoPTS(AVFrame* frame, AVPacket* packet) {
  AVStream* st = Stream->FormatContext->streams[StreamIndex];
  auto toUs = [&](int64_t t) {
    if (st->start_time != AV_NOPTS_VALUE) t -= st->start_time;
    // With a time base of 1/90000 and a start of 90000, timestamp 270000 becomes 2000000
    // microseconds.
    return ffapi::av_rescale_q(t, st->time_base, AV_TIME_BASE_Q);
  };
  if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
    frame->pts = frame->best_effort_timestamp;
    FrameInfo.Time = toUs(frame->pts);
    return;
  }
  int64_t t = AV_NOPTS_VALUE;
  if (packet) {
    if (packet->dts == AV_NOPTS_VALUE && frame->reordered_opaque != AV_NOPTS_VALUE)
      t = frame->reordered_opaque;
    else if (packet->dts != AV_NOPTS_VALUE)
      t = packet->dts;
    else
      t = packet->pts;
  }
  int64_t guess = AV_NOPTS_VALUE;
  if (t == AV_NOPTS_VALUE && Stream->ReadErrorSeen && FrameInfo.Time != AV_NOPTS_VALUE &&
      Stream->LastTime != AV_NOPTS_VALUE)
    guess = 2 * FrameInfo.Time - Stream->LastTime;
  if (FrameInfo.Time != AV_NOPTS_VALUE) Stream->LastTime = FrameInfo.Time;
  FrameInfo.Time = t != AV_NOPTS_VALUE ? toUs(t) : guess;
}

// Size and field flags come from the decoded frame, while pixel format and picture type come from
// the output, which may have passed through the filters.
void TFFMpegVideo::UpdateFrameInfo(AVFrame* frame, AVFrame* output, AVPacket* packet) {
  FrameInfo.PixelFormat = AVPixelFormat(output->format);
  FrameInfo.PictureType = output->pict_type;
  FrameInfo.Width = frame->width;
  FrameInfo.Height = frame->height;
  FrameInfo.KeyFrame = frame->key_frame != 0;
  FrameInfo.Interlaced = frame->interlaced_frame != 0;
  FrameInfo.TopFieldFirst = frame->top_field_first != 0;
  // A reference, so the halving below changes VideoInfo itself. An interlaced 50/1 becomes 25/1,
  // which is no longer above 48, so the next picture leaves it alone. FrameCount is halved with it
  // to keep index and time in step.
  AVRational& rate = VideoInfo.FrameRate;
  if (FrameInfo.Interlaced && rate.num > 0 && rate.den > 0 && double(rate.num) / rate.den > 48) {
    // A field rate: the pictures come at half of it.
    rate.num /= 2;
    FrameCount /= 2;
  }
  if (packet) {
    FrameInfo.PacketDTS = packet->dts;
    FrameInfo.PacketPTS = packet->pts;
    FrameInfo.PacketStreamIndex = packet->stream_index;
    FrameInfo.PacketPosition = packet->pos;
  }
  FrameInfo.Valid = true;
}

void TFFMpegVideo::ResetPicture() {
  // The pointers go first because they lead into the frames freed below. DecodeFrame allocates new
  // frames when it finds them null.
  DecodedPicture = OutputPicture = nullptr;
  MasteringDisplay = ContentLight = nullptr;
  MasteringDisplayData = nullptr;
  ContentLightData = nullptr;
  if (Frame) ffapi::av_frame_free(&Frame);
  if (TransferFrame) ffapi::av_frame_free(&TransferFrame);
  if (FilterFrame) ffapi::av_frame_free(&FilterFrame);
  Frame = TransferFrame = FilterFrame = nullptr;
  // The time is saved before FrameInfo is cleared, as UpdateVideoPTS may need it for its guess.
  if (FrameInfo.Time != AV_NOPTS_VALUE && Stream) Stream->LastTime = FrameInfo.Time;
  FrameInfo = FFMpegDll2::TFrameInfo{};
}

// Moves the reading position but decodes nothing: afterwards there is no picture until DecodeFrame
// is called.
bool TFFMpegVideo::SeekKeyFrameBeforeTime(int64_t time) {
  EndReached = false;
  if (!HWDecided) {
    // The decoder may be opened just below, so the hardware choice has to be settled here as in
    // DecodeFrame.
    UseHW = HWRequested;
    HWDecided = true;
  }
  if (!Stream->FormatContext) return false;
  // The decoder must exist before the seek flushes it.
  InitVideoPackets(Stream->Packets);
  const bool ok = Stream->Seek(CodecContext, StreamIndex, time, {});
  if (!ok && Stream->EndOfFile) EndReached = true;
  ResetPicture();
  return ok;
}

namespace {
// Microseconds per picture: 10000000 over 250 pictures gives 40000. With an unknown count it
// answers 1, which avoids dividing by zero.
uint32_t FrameInterval(int64_t duration, int64_t frameCount) {
  return frameCount < 1 ? 1u : uint32_t(duration / frameCount);
}
}  // namespace

// Seeks and decodes one picture, going further back for as long as that picture lies after the
// wanted time. On success seekedTo holds the position that was finally used.
bool TFFMpegVideo::SeekAndDecodeFirst(int64_t time, int64_t minTime, int64_t& seekedTo) {
  seekedTo = time;
  int64_t step = 1000000;
  for (;;) {
    if (!SeekKeyFrameBeforeTime(seekedTo)) return false;
    if (!DecodeFrame(minTime)) return false;
    if (seekedTo <= 0 || FrameInfo.Time == AV_NOPTS_VALUE || FrameInfo.Time <= time) return true;
    // The steps double from one second: for 5000000 the tries are 5000000, 4000000, 2000000 and 0.
    // Reaching 0 ends the loop, whatever is decoded there.
    seekedTo = std::max<int64_t>(seekedTo - step, 0);
    step *= 2;
  }
}

bool TFFMpegVideo::Seek(int64_t time, TSeekFlags /*flags*/) {
  const int64_t interval = FrameInterval(Duration, FrameCount);
  int64_t seekedTo = 0;
  // Pictures more than half an interval early are only passed over, without hardware transfer or
  // filtering.
  if (!SeekAndDecodeFirst(time, time - interval / 2, seekedTo)) return false;
  // Runs on until the picture lies within half an interval of the time. With an interval of 40000
  // and a time of 1000000, a picture at 960000 leaves 60000 and decoding goes on; one at 1000000
  // leaves 20000 and is kept.
  while (!Stream->EndOfFile && time > 0 && FrameInfo.Time != AV_NOPTS_VALUE &&
         time + interval / 2 - FrameInfo.Time >= interval)
    if (!DecodeFrame(time - interval / 2)) return false;
  return true;
}

int64_t TFFMpegVideo::GetFrameIndex() const {
  if (!Stream->FormatContext || !FrameInfo.Valid || FrameInfo.Time <= 0 || FrameInfo.Time == AV_NOPTS_VALUE ||
      Duration <= 0)
    return 0;
  const int64_t interval = FrameInterval(Duration, FrameCount);
  // Half an interval is added so that slightly early timestamps still give the right number:
  // 1000000 with 250 pictures in 10000000 gives 25.5, cut to 25. The 128-bit product cannot
  // overflow for long files.
  return int64_t((__int128(FrameInfo.Time) + interval / 2) * FrameCount / Duration);
}

int64_t TFFMpegVideo::FrameToPTS(int32_t index) const {
  if (!Stream->FormatContext || VideoStreamCount < 1 || index < 1 || FrameCount < 1) return 0;
  int64_t i = index;
  // Targets among the last five pictures are pulled back to the fifth from the end: of 250, index
  // 249 becomes 245, or 9800000 microseconds at 40000 each. Short files stop at 0.
  if (i >= FrameCount - 5) i = std::max<int64_t>(FrameCount - 5, 0);
  return int64_t(__int128(i) * Duration / FrameCount);
}

// Steps forward when the target is one or two pictures ahead, which spares a seek and decoding
// from a key frame. Anything else, the current picture included, goes through Seek.
bool TFFMpegVideo::DecodeFrameEx(int64_t frameIndex) {
  const auto start = std::chrono::steady_clock::now();
  const int64_t target = FrameCount < 1 ? 0 : std::clamp<int64_t>(frameIndex, 0, FrameCount - 1);
  const int64_t current = GetFrameIndex();
  bool ok;
  std::u16string type;
  if (target == current + 1) {
    Log()->Str(u"Decode next");
    type = u"Decode next";
    ok = DecodeFrame(0);
  } else if (target == current + 2) {
    Log()->Str(u"Decode 2 next");
    type = u"Decode 2 next";
    // The first call only steps past a picture: the high minTime makes it return before transfer
    // and filtering. The limit equals about 35 minutes 47 seconds; later pictures are processed in
    // full and then replaced by the second call.
    ok = DecodeFrame(INT32_MAX) && DecodeFrame(0);
  } else {
    Log()->Str(u"Seek Frame (" + Int64ToStr(target) + u") current: " + Int64ToStr(current));
    type = u"seek";
    ok = Seek(FrameToPTS(int32_t(target)), {});
  }
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  // Here "current" is the index from before decoding, not the one reached.
  Log()->Str(u"Frame: " + Int64ToStr(target) + u" current: " + Int64ToStr(current) + u"; Decoding: " +
             Int64ToStr(ms.count()) + u" ms.; Type: " + type);
  return ok;
}

// Converts the held picture into the caller's bitmap. It returns false if there is none, as after
// a picture skipped for its time.
bool TFFMpegVideo::GetBitmap(TSysBitmap* bitmap) {
  if (!OutputPicture || !FrameInfo.Valid || !bitmap) return false;
  // No scaling is done here: the bitmap must already have the size given in FrameInfo.
  if (bitmap->Width != FrameInfo.Width || bitmap->Height != FrameInfo.Height) return false;
  const TAVPicture picture = PictureOf(OutputPicture);
  const AVPixelFormat format = AVPixelFormat(OutputPicture->format);
  // Only a 32-bit bitmap takes the RGBA path; any other, or one without a pixel format, is filled
  // as RGB. Convertor is a member, so it lasts from one call to the next.
  if (bitmap->PixelFormat && bitmap->PixelFormat->BitsPerPixel == 32)
    return AVPictureToRGBA(bitmap, picture, format, Convertor);
  return AVPictureToRGB(bitmap, picture, format, Convertor);
}

}  // namespace orv
