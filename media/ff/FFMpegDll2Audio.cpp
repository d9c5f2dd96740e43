// TFFMpegAudio: the audio decoder of FFMpegDll2.

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

#include "foundation/SysLock.h"
#include "foundation/ziZevod.h"
#include "foundation/zuVed.h"
#include "media/ff/FFMpegDll2.h"
#include "media/qxAudioSource.h"

namespace orv {

namespace {

void LogFF(const std::u16string& text) {
  Log()->Str(u"ffmpeg: " + text);
}

// FFmpeg's default speaker mask for a channel count (0 when it has none).
uint64_t DefaultChannelMask(int32_t channels) {
  AVChannelLayout layout{};
  ffapi::av_channel_layout_default(&layout, channels);
  // The union member u.mask only carries a speaker mask when the order is native, so other orders
  // answer 0. Two channels give FFmpeg's stereo mask, 0x3.
  const uint64_t mask = layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
  ffapi::av_channel_layout_uninit(&layout);
  return mask;
}

// The layout of a mask, or FFmpeg's default for the count when the mask does not describe it.
AVChannelLayout LayoutOf(uint64_t mask, int32_t channels) {
  AVChannelLayout layout{};
  // A mask is taken only if it has one bit per channel: mask 0x3 with 6 channels counts 2 bits, so
  // the default layout for 6 is used instead.
  if (mask == 0 || std::popcount(mask) != channels || ffapi::av_channel_layout_from_mask(&layout, mask) < 0)
    ffapi::av_channel_layout_default(&layout, channels);
  return layout;
}

}  // namespace

TFFMpegAudio::TFFMpegAudio() {
  DisableAllFPUExceptions();
  OutChannels = OUTPUTAUDIOCHANNELS;
  OutSampleRate = OUTPUTAUDIOSAMPLERATE;
  OutSampleFormat = OUTPUTAUDIOSAMPLEFORMAT;
  Stream = New<TFFAVStream>();
  Stream->StreamType = avsAudio;
}

void TFFMpegAudio::Dispose() {
  // CloseFile works through Stream without testing it, so it must run before the pointer is
  // dropped, and a second Dispose skips it.
  if (Stream) CloseFile();
  Stream = nullptr;
  TRefObject::Dispose();
}

// Closes whatever was open, opens the source and reads its stream info before judging it. The info
// is refreshed even when opening failed, so the fields never describe the previous file.
bool TFFMpegAudio::Open(TStream* source, const std::u16string& fileName, bool keepSourceRate) {
  CloseFile();
  bool ok = Stream->Open(source, fileName);
  RefreshStreamsInfo();
  // A sound whose rate no real recording has is a broken header: its blocks would be brought to the
  // output rate through filters built for that ratio, minutes of work for nothing that plays.
  if (ok && AudioInfo.SampleRate > MaxSoundSampleRate) {
    // The refusal is logged before CloseFile, because CloseFile rebuilds AudioInfo and the rate in
    // the message would be lost.
    LogRefusalInOwnWords(u"ffmpeg: ", fileName,
                         u"a sample rate of " + IntToStr(AudioInfo.SampleRate) + u" Hz is beyond any sound");
    CloseFile();
    ok = false;
  }
  // The output then follows the source's rate, but only a mono source changes the channel count; a
  // 6 channel file is still mixed to OutChannels.
  if (ok && keepSourceRate) {
    if (AudioInfo.SampleRate > 0) OutSampleRate = AudioInfo.SampleRate;
    if (AudioInfo.Channels == 1) OutChannels = 1;
  }
  // WaveInfo mirrors the output settings, so it is refilled after they may have changed above.
  ResetWaveInfo();
  return ok;
}

// Takes the pointer by reference so that the caller's own field ends up null. The function pointer
// is tested because closing can happen before the FFmpeg libraries are loaded.
void TFFMpegAudio::_CloseAudioResampler(SwrContext*& resampler) {
  if (resampler && ffapi::swr_free) ffapi::swr_free(&resampler);
  resampler = nullptr;
}

void TFFMpegAudio::CloseFile() {
  SelectedStream = -1;
  Reserved = 0;
  _CloseAudioResampler(Param.Resampler);
  // A channel count of -1 marks that no frame format has been seen yet; DoAudioResample tests for
  // it before closing a resampler.
  Param.Channels = -1;
  Param.SampleRate = -1;
  Param.SampleFormat = AV_SAMPLE_FMT_NONE;
  Param.ChannelLayout = 0;
  DecodedBlocks = 0;
  ResetWaveInfo();
  // The context is freed, not only closed: a closed context would stay allocated.
  if (CodecContext && ffapi::avcodec_free_context) ffapi::avcodec_free_context(&CodecContext);
  CodecContext = nullptr;
  if (Frame && ffapi::av_frame_free) ffapi::av_frame_free(&Frame);
  Frame = nullptr;
  if (ResampleBuffer && ffapi::av_freep) ffapi::av_freep(&ResampleBuffer);
  ResampleBuffer = nullptr;
  // The size has to go back to 0 together with the pointer: av_fast_malloc trusts it and would not
  // allocate again if it still showed the old capacity.
  ResampleBufferSize = 0;
  // av_free takes the pointer by value, unlike av_freep above, so the field and its capacity are
  // cleared by hand.
  if (OutBuffer && ffapi::av_free) ffapi::av_free(OutBuffer);
  OutBuffer = nullptr;
  OutBufferCapacity = 0;
  BlockBytes = 0;
  WaveInfo.Data = nullptr;
  Stream->CloseFile();
  RefreshStreamsInfo();
}

void TFFMpegAudio::RefreshStreamsInfo() {
  StreamCount = 0;
  AudioStreamCount = 0;
  FirstAudioStream = -1;
  Duration = 0;
  AVFormatContext* fc = Stream->FormatContext;
  if (fc) {
    StreamCount = int32_t(fc->nb_streams);
    for (int32_t i = 0; i < StreamCount; ++i) {
      if (fc->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
      // The count is tested before it is raised, so only the first audio stream met sets
      // FirstAudioStream.
      if (AudioStreamCount++ == 0) FirstAudioStream = i;
    }
  }
  AudioInfo = GetAudioStreamInfo();
  if (fc) {
    const int64_t d = Stream->GetFileStreamInfo().Duration;
    // A negative container duration means it is unknown; the audio stream's own duration stands
    // in, held at 0 or more.
    Duration = d >= 0 ? d : std::max<int64_t>(AudioInfo.DurationUs, 0);
  }
}

// A negative index means the first audio stream. With no open file, no audio, an index out of
// range or a stream of another type, the caller gets a default-constructed info instead of an
// error.
TAudioStreamInfo TFFMpegAudio::GetAudioStreamInfos(int32_t index) {
  TAudioStreamInfo info;
  AVFormatContext* fc = Stream->FormatContext;
  if (!fc) return info;
  if (index < 0) index = FirstAudioStream;
  if (index < 0 || unsigned(index) >= fc->nb_streams) return info;
  AVStream* s = fc->streams[index];
  const AVCodecParameters* par = s->codecpar;
  if (par->codec_type != AVMEDIA_TYPE_AUDIO) return info;
  FillStreamInfoHead(s, info);
  info.BitRate = int32_t(par->bit_rate);
  info.Channels = par->ch_layout.nb_channels;
  info.SampleRate = par->sample_rate;
  info.SampleFormat = AVSampleFormat(par->format);
  return info;
}

// A negative index keeps the current selection, or takes the first audio stream if there is none.
// A refused index returns -1 and leaves the earlier selection in place.
int32_t TFFMpegAudio::SelectAudioStreamIndex(int32_t index) {
  AVFormatContext* fc = Stream->FormatContext;
  if (!fc) return -1;
  if (index < 0) {
    index = SelectedStream >= 0 ? SelectedStream : FirstAudioStream;
    if (index < 0) {
      LogFF(u"No audio stream.");
      return -1;
    }
  }
  if (unsigned(index) >= fc->nb_streams) {
    LogFF(u"Stream index is invalid (" + IntToStr(index) + u")");
    return -1;
  }
  if (fc->streams[index]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
    LogFF(u"Stream is not audio stream (" + IntToStr(index) + u")");
    return -1;
  }
  // Data and resampler belong to the old stream, so they are dropped only on a real change;
  // choosing the same stream again keeps them.
  if (index != SelectedStream) {
    ResetWaveInfo();
    _CloseAudioResampler(Param.Resampler);
  }
  SelectedStream = index;
  StreamIndex = index;
  return index;
}

// Needs an open file and an index already checked by SelectAudioStreamIndex, since it reads the
// stream array directly. On success CodecContext owns the new decoder; on failure the half-built
// context is freed and null is returned.
AVCodecContext* TFFMpegAudio::OpenAudioDecoder(int32_t index) {
  AVStream* stream = Stream->FormatContext->streams[index];
  AVCodecContext* ctx = ffapi::avcodec_alloc_context3(nullptr);
  if (!ctx) return nullptr;
  auto fail = [&ctx]() -> AVCodecContext* {
    ffapi::avcodec_free_context(&ctx);
    return nullptr;
  };
  if (ffapi::avcodec_parameters_to_context(ctx, stream->codecpar) < 0) return fail();
  ORV_ASSERT(ctx->codec_type == AVMEDIA_TYPE_AUDIO, "FFMpegDll2: not an audio stream");
  // The previous decoder goes before the new one opens, so a failure from here on leaves
  // CodecContext null.
  if (CodecContext) ffapi::avcodec_free_context(&CodecContext);
  CodecContext = nullptr;
  const AVCodec* codec = ffapi::avcodec_find_decoder(ctx->codec_id);
  if (!codec) {
    LogFF(u"Unsupported codec (id=" + IntToStr(int32_t(ctx->codec_id)) + u") for input file stream #" +
          IntToStr(index));
    return fail();
  }
  if (ffapi::avcodec_open2(ctx, codec, nullptr) < 0) {
    LogFF(u"Error while opening codec for input file stream #" + IntToStr(index));
    return fail();
  }
  CodecContext = ctx;
  return ctx;
}

bool TFFMpegAudio::InitAudioPackets(TPacketStream& packets, int32_t index) {
  // Active is set before the attempt, so selection and opening run once. If they fail, later calls
  // do not retry but return false from the null context, and an index passed then has no effect.
  if (!packets.Active) {
    packets.Active = true;
    packets.StreamIndex = SelectAudioStreamIndex(index);
    if (packets.StreamIndex >= 0) {
      packets.CodecContext = OpenAudioDecoder(packets.StreamIndex);
      if (packets.CodecContext && !packets.Packet) packets.Packet = ffapi::av_packet_alloc();
    }
  }
  return packets.CodecContext != nullptr;
}

// Refills the output description and clears everything that belongs to one block. The buffer
// itself is not freed: Data is only a view of OutBuffer, which the next block reuses.
void TFFMpegAudio::ResetWaveInfo() {
  WaveInfo.Channels = OutChannels;
  WaveInfo.SampleRate = OutSampleRate;
  WaveInfo.SampleFormat = OutSampleFormat;
  WaveInfo.BytesPerSample =
      ffapi::av_get_bytes_per_sample ? ffapi::av_get_bytes_per_sample(OutSampleFormat) : 0;
  // A header may claim any rate: the product is held to the field's range rather than wrapping.
  const int64_t perSecond = int64_t(OutSampleRate) * OutChannels * WaveInfo.BytesPerSample;
  WaveInfo.BytesPerSecond = int32_t(std::clamp<int64_t>(perSecond, 0, INT32_MAX));
  WaveInfo.Time = AV_NOPTS_VALUE;
  WaveInfo.PacketDTS = AV_NOPTS_VALUE;
  WaveInfo.PacketPTS = AV_NOPTS_VALUE;
  WaveInfo.Duration = AV_NOPTS_VALUE;
  WaveInfo.StreamIndex = -1;
  WaveInfo.Valid = false;
  WaveInfo.Data = nullptr;
  WaveInfo.DataSize = 0;
}

// Sets the block's time in microseconds from the stream's start, preferring the decoding timestamp
// over the presentation one. With a time base of 1/48000, a start of 48000 and a dts of 96000, the
// result is 1000000.
void TFFMpegAudio::UpdateAudioPTS(const AVPacket* packet) {
  const int64_t t = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
  if (t != AV_NOPTS_VALUE && StreamIndex >= 0) {
    const AVStream* s = Stream->FormatContext->streams[StreamIndex];
    const int64_t rel = s->start_time != AV_NOPTS_VALUE ? t - s->start_time : t;
    WaveInfo.Time = ffapi::av_rescale_q(rel, s->time_base, AV_TIME_BASE_Q);
  } else {
    WaveInfo.Time = AV_NOPTS_VALUE;
  }
  WaveInfo.PacketDTS = packet->dts;
  WaveInfo.PacketPTS = packet->pts;
}

// Brings one decoded frame to the output format and appends it to OutBuffer at the byte offset.
// Returns the bytes added, or a negative value on failure; DecodeAudio adds up the results to get
// the next offset.
int32_t TFFMpegAudio::DoAudioResample(int32_t offset, AVFrame* frame, TAudioParam& param) {
  const int32_t channels = frame->ch_layout.nb_channels;
  const uint64_t frameMask = frame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? frame->ch_layout.u.mask : 0;
  const uint64_t layout =
      frameMask != 0 && std::popcount(frameMask) == channels ? frameMask : DefaultChannelMask(channels);
  const auto format = AVSampleFormat(frame->format);
  // A stream may change its format midway. The resampler is built for one input format, so any
  // difference closes it and the code below builds another.
  if (layout != param.ChannelLayout || channels != param.Channels || frame->sample_rate != param.SampleRate ||
      format != param.SampleFormat) {
    if (param.Channels != -1) _CloseAudioResampler(param.Resampler);
    param.ChannelLayout = layout;
    param.Channels = channels;
    param.SampleRate = frame->sample_rate;
    param.SampleFormat = format;
  }
  if (OutChannelLayout == 0) OutChannelLayout = DefaultChannelMask(OutChannels);

  const uint8_t* data;
  int32_t length;
  if (param.ChannelLayout == OutChannelLayout && param.Channels == OutChannels &&
      param.SampleRate == OutSampleRate && param.SampleFormat == OutSampleFormat) {
    // Input and output already agree, so the samples are copied as they are. An alignment of 1
    // asks for the size without padding, which would otherwise be heard between frames.
    length = ffapi::av_samples_get_buffer_size(nullptr, channels, frame->nb_samples, format, 1);
    if (length < 0) return length;
    data = frame->data[0];
  } else {
    if (!param.Resampler) {
      AVChannelLayout out = LayoutOf(OutChannelLayout, OutChannels);
      AVChannelLayout in = LayoutOf(param.ChannelLayout, param.Channels);
      if (ffapi::swr_alloc_set_opts2(&param.Resampler, &out, OutSampleFormat, OutSampleRate, &in, format,
                                     param.SampleRate, 0, nullptr) >= 0 &&
          param.Resampler && ffapi::swr_init(param.Resampler) < 0) {
        LogFF(u"swr_init() failed");
        _CloseAudioResampler(param.Resampler);
      }
      ffapi::av_channel_layout_uninit(&out);
      ffapi::av_channel_layout_uninit(&in);
    }
    if (!param.Resampler || param.SampleRate <= 0) {
      LogFF(u"Can not resample");
      return -1;
    }
    // The count is worked out in 64 bits, with 256 samples to spare for rounding and for what the
    // resampler still holds. 1024 samples from 44100 to 48000 Hz give 1114 + 256 = 1370.
    const int32_t outCount = int32_t(int64_t(OutSampleRate) * frame->nb_samples / param.SampleRate + 256);
    const int32_t need =
        ffapi::av_samples_get_buffer_size(nullptr, OutChannels, outCount, OutSampleFormat, 0);
    if (need > 0) ffapi::av_fast_malloc(&ResampleBuffer, &ResampleBufferSize, size_t(need));
    if (need <= 0 || !ResampleBuffer) {
      LogFF(u"av_fast_malloc() failed");
      return -12;
    }
    // Only one plane is handed over, so the output samples must be interleaved.
    uint8_t* outPlanes[1] = {ResampleBuffer};
    // extended_data is used because planar audio with more than 8 channels does not fit in the
    // frame's data array.
    const int n = ffapi::swr_convert(param.Resampler, outPlanes, outCount,
                                     const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (n < 0) {
      LogFF(u"swr_convert() failed");
      return n;
    }
    // A full buffer means the resampler holds more; starting it afresh drops what it held.
    if (n == outCount) ffapi::swr_init(param.Resampler);
    // The length comes from the samples really written, not from the larger count that was
    // reserved.
    length = n * OutChannels * ffapi::av_get_bytes_per_sample(OutSampleFormat);
    data = ResampleBuffer;
  }

  if (!OutBuffer || OutBufferCapacity < offset + length) {
    // av_realloc keeps the frames already joined before offset. Its result goes to a separate
    // variable because the old buffer stays allocated on failure and must not be lost.
    auto* grown = static_cast<uint8_t*>(ffapi::av_realloc(OutBuffer, size_t(offset) + size_t(length)));
    if (!grown) return -12;
    OutBuffer = grown;
    OutBufferCapacity = offset + length;
  }
  if (length > 0) std::memcpy(OutBuffer + offset, data, size_t(length));
  // Set after the possible reallocation, which may have moved the buffer.
  WaveInfo.Data = OutBuffer;
  WaveInfo.DataSize = offset + length;
  return length;
}

// Produces one block: it feeds packets until the decoder yields a frame, then joins all further
// frames it can get to that block. Both parameters are ignored.
bool TFFMpegAudio::DecodeAudio(int64_t, int32_t) {
  TFFAVStream& s = *Stream;
  if ((s.EndOfFile && s.ReadErrorSeen) || !s.FormatContext || !InitAudioPackets(s.Packets, -1)) return false;
  if (!s.Packets.Packet) return false;
  if (!Frame) Frame = ffapi::av_frame_alloc();
  if (!Frame) return false;
  ResetWaveInfo();
  int r;
  for (;;) {
    if (!s.NeedPacket(s.FormatContext, s.Packets)) return false;
    r = ffapi::avcodec_receive_frame(CodecContext, Frame);
    // The decoder wants more input or is drained, so this packet is done with; releasing it lets
    // NeedPacket move on.
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
      s.ReleasePacket(s.Packets);
      continue;
    }
    if (r < 0) return false;
    break;
  }
  // Time and stream number are read here because the packet is released before the block is
  // finished.
  UpdateAudioPTS(s.Packets.Packet);
  const int32_t packetStream = s.Packets.Packet->stream_index;
  // Every frame the decoder yields for this packet joins the block, in order.
  int32_t offset = 0;
  int32_t n;
  for (;;) {
    n = DoAudioResample(offset, Frame, Param);
    if (n > 0) {
      offset += n;
      r = ffapi::avcodec_receive_frame(CodecContext, Frame);
    }
    if (n <= 0 || r != 0) break;
  }
  s.ReleasePacket(s.Packets);
  // A negative n is a resampling error and outweighs the decoder's last answer. EAGAIN and end of
  // file merely say that no further frame is ready, so they count as success.
  const int32_t last = n < 0 ? n : r;
  const bool ok = last == 0 || last == AVERROR(EAGAIN) || last == AVERROR_EOF;
  WaveInfo.StreamIndex = packetStream;
  // For example, 4096 bytes of 2-byte stereo at 48000 Hz are 1024 samples per channel, or 21333
  // microseconds.
  if (WaveInfo.BytesPerSample > 0 && WaveInfo.SampleRate > 0 && WaveInfo.Channels > 0)
    WaveInfo.Duration =
        int64_t(std::nearbyint(double(WaveInfo.DataSize) * 1000000.0 / WaveInfo.BytesPerSample /
                               WaveInfo.SampleRate / WaveInfo.Channels));
  BlockBytes = WaveInfo.DataSize;
  WaveInfo.Valid = true;
  ++DecodedBlocks;
  return ok;
}

bool TFFMpegAudio::Seek(int64_t time, TSeekFlags) {
  // These decoders learn their stream only from a first decoded block; a seek before it goes astray.
  if (!Frame && !CodecContext && (AudioInfo.CodecName == u"MP2" || AudioInfo.CodecName == u"AC3"))
    DecodeAudio(0, -1);
  const bool sought = Stream->Seek(CodecContext, StreamIndex, time, {});
  ResetWaveInfo();
  // A failed seek is forgiven only for time 0 with nothing decoded yet, as reading has not moved
  // from the start.
  if (!sought && !(DecodedBlocks == 0 && time == 0)) return false;
  // Decodes forward to the first block that starts at or after the time. For 1000000, a block at
  // 981333 is passed over and the next, at 1002666, ends the loop. ResetWaveInfo cleared Valid, so
  // an old block cannot end it early.
  while (!Stream->EndOfFile && time > 0 && !(WaveInfo.Valid && WaveInfo.Time >= time))
    if (!DecodeAudio(0, -1)) break;
  return true;
}

}  // namespace orv
