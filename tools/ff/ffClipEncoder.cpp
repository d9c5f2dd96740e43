/*
 * Turns pictures drawn by a callback into a finished video file. The container is picked from the
 * path and the encoder is opened and described to it, then the header is written; each picture is
 * then drawn as RGB, converted to YUV 4:2:0, sent to the encoder, and the packets that fall out
 * are muxed. A null frame at the end flushes what the encoder still holds, and the trailer closes
 * the container. Owning pointers release whatever exists on an early return, and the container,
 * declared first, is released last.
 */
#include "tools/ff/ffClipEncoder.h"

#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace orv::tools {
namespace {

// FFmpeg's free functions take the address of the pointer and null it; here that clears only the
// parameter, which is enough because unique_ptr drops its own copy.
struct TCodecFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct TFrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct TPacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct TSwsFree {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
// The file has to be closed here because freeing the context leaves pb open. Freeing the context
// also frees its streams, which is why EncodeClip keeps the stream as a plain pointer.
struct TOutputFree {
  void operator()(AVFormatContext* f) const {
    if (f->pb) avio_closep(&f->pb);
    avformat_free_context(f);
  }
};

std::string Reason(const char* step, int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof(text));
  return std::string(step) + ": " + text;
}

// Hands every packet the encoder has ready to the muxer.
bool Drain(AVCodecContext* codec, AVFormatContext* output, AVStream* stream, AVPacket* packet,
           std::string& error) {
  for (;;) {
    const int r = avcodec_receive_packet(codec, packet);
    // EAGAIN means the encoder wants another picture first, EOF that a flushed encoder is empty;
    // both end the loop as success.
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) {
      error = Reason("receiving a packet", r);
      return false;
    }
    // Every picture lasts one frame: without it the container ends where the last picture starts,
    // and readers drop that picture.
    if (packet->duration == 0) packet->duration = 1;
    // The encoder counts in frames (1/fps) while the muxer may have chosen another time base when
    // the header was written. At 25 fps with a stream base of 1/12800, tick 3 becomes 1536.
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    // The muxer takes over the packet's data and leaves the packet blank, so the one packet can be
    // used again on the next turn.
    const int w = av_interleaved_write_frame(output, packet);
    if (w < 0) {
      error = Reason("writing a packet", w);
      return false;
    }
  }
}

}  // namespace

bool EncodeClip(const std::string& path, int32_t width, int32_t height, int32_t fps, int32_t frames,
                const TDrawFrame& draw, std::string& error) {
  // This setting holds for the whole process, not just for this clip.
  av_log_set_level(AV_LOG_ERROR);
  AVFormatContext* raw = nullptr;
  int r = avformat_alloc_output_context2(&raw, nullptr, nullptr, path.c_str());
  if (r < 0 || !raw) {
    error = Reason("choosing the container", r);
    return false;
  }
  std::unique_ptr<AVFormatContext, TOutputFree> output(raw);

  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_H264);
  if (!encoder) encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  if (!encoder) {
    error = "no H.264 or MPEG-4 encoder in the installed FFmpeg";
    return false;
  }
  AVStream* stream = avformat_new_stream(output.get(), nullptr);
  std::unique_ptr<AVCodecContext, TCodecFree> codec(avcodec_alloc_context3(encoder));
  if (!stream || !codec) {
    error = "out of memory";
    return false;
  }
  codec->width = width;
  codec->height = height;
  // One tick lasts one frame, so the loop index can serve directly as the timestamp.
  codec->time_base = AVRational{1, fps};
  codec->framerate = AVRational{fps, 1};
  codec->pix_fmt = AV_PIX_FMT_YUV420P;
  // At most one second passes between key frames, which keeps seeking quick; without B-frames the
  // packets come out in display order.
  codec->gop_size = fps;
  codec->max_b_frames = 0;
  if (encoder->id == AV_CODEC_ID_H264) {
    av_opt_set(codec->priv_data, "preset", "slow", 0);
    av_opt_set(codec->priv_data, "crf", "26", 0);
  } else {
    codec->bit_rate = 400000;
  }
  // Has to be set before the encoder is opened: the codec headers then go to extradata, which is
  // copied into the stream's parameters below, instead of into the packets.
  if (output->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if ((r = avcodec_open2(codec.get(), encoder, nullptr)) < 0) {
    error = Reason("opening the encoder", r);
    return false;
  }
  if ((r = avcodec_parameters_from_context(stream->codecpar, codec.get())) < 0) {
    error = Reason("describing the stream", r);
    return false;
  }
  stream->time_base = codec->time_base;
  // Formats flagged AVFMT_NOFILE do their own input and output and must not be given a file.
  if (!(output->oformat->flags & AVFMT_NOFILE) &&
      (r = avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) {
    error = Reason("creating the file", r);
    return false;
  }
  if ((r = avformat_write_header(output.get(), nullptr)) < 0) {
    error = Reason("writing the header", r);
    return false;
  }

  std::unique_ptr<AVFrame, TFrameFree> frame(av_frame_alloc());
  std::unique_ptr<AVPacket, TPacketFree> packet(av_packet_alloc());
  // The size stays the same; only the pixel format changes.
  std::unique_ptr<SwsContext, TSwsFree> convert(sws_getContext(width, height, AV_PIX_FMT_RGB24, width, height,
                                                               AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr,
                                                               nullptr, nullptr));
  if (!frame || !packet || !convert) {
    error = "out of memory";
    return false;
  }
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = width;
  frame->height = height;
  // The buffer size is worked out from the format, width and height, so those three must be set
  // first.
  if ((r = av_frame_get_buffer(frame.get(), 0)) < 0) {
    error = Reason("allocating a frame", r);
    return false;
  }
  const int32_t stride = width * 3;
  std::vector<uint8_t> rgb(size_t(stride) * size_t(height));
  for (int32_t i = 0; i < frames; ++i) {
    draw(i, rgb.data(), stride);
    // The encoder may still hold a reference to the last picture. This call gives the frame
    // buffers of its own in that case; without it the conversion would overwrite a picture still
    // being encoded.
    if ((r = av_frame_make_writable(frame.get())) < 0) {
      error = Reason("reusing the frame", r);
      return false;
    }
    const uint8_t* planes[1] = {rgb.data()};
    const int strides[1] = {stride};
    sws_scale(convert.get(), planes, strides, 0, height, frame->data, frame->linesize);
    frame->pts = i;
    if ((r = avcodec_send_frame(codec.get(), frame.get())) < 0) {
      error = Reason("encoding a frame", r);
      return false;
    }
    if (!Drain(codec.get(), output.get(), stream, packet.get(), error)) return false;
  }
  // A null frame marks the end of input. The encoder may have kept pictures back for lookahead,
  // and the next Drain collects them until EOF.
  if ((r = avcodec_send_frame(codec.get(), nullptr)) < 0) {
    error = Reason("flushing the encoder", r);
    return false;
  }
  if (!Drain(codec.get(), output.get(), stream, packet.get(), error)) return false;
  if ((r = av_write_trailer(output.get())) < 0) {
    error = Reason("writing the trailer", r);
    return false;
  }
  return true;
}

}  // namespace orv::tools
