#pragma once
// What the FFmpeg benchmarks share: input files made once by the ffmpeg program in the temporary
// folder, and a frame picture of three CPU planes.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "imaging/qxPixelFormat.h"
#include "media/ff/FFApi.h"
#include "media/qxVideoSource.h"

namespace orv::bench {

// "ffmpeg <args> <temp>/<name>" unless the file is there; its path, or empty when the program failed.
inline std::string MakeWithFFmpeg(const std::string& name, const std::string& args) {
  const std::string p = std::filesystem::temp_directory_path().string() + "/" + name;
  if (std::filesystem::exists(p)) return p;
  const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y " + args + " '" + p + "'";
  if (std::system(cmd.c_str()) != 0) return std::string();
  return p;
}

// FFmpeg's own decoding loop: every packet of stream 0 sent to the decoder, then the decoder
// flushed; Drain(Frame) takes each decoded frame. Frees the packet, the frame, the decoder and
// the container.
template <class TDrain>
void DecodeAllPackets(AVFormatContext* fc, AVCodecContext* ctx, TDrain drain) {
  AVPacket* pkt = ffapi::av_packet_alloc();
  AVFrame* frame = ffapi::av_frame_alloc();
  auto receive = [&] {
    while (ffapi::avcodec_receive_frame(ctx, frame) >= 0) drain(frame);
  };
  while (ffapi::av_read_frame(fc, pkt) >= 0) {
    if (pkt->stream_index == 0) ffapi::avcodec_send_packet(ctx, pkt);
    ffapi::av_packet_unref(pkt);
    receive();
  }
  ffapi::avcodec_send_packet(ctx, nullptr);
  receive();
  ffapi::av_frame_free(&frame);
  ffapi::av_packet_free(&pkt);
  ffapi::avcodec_free_context(&ctx);
  ffapi::avformat_close_input(&fc);
}

// Three 8-bit CPU planes of a 4:2:0 picture.
class TCpuYUV : public TYUVImage {
 public:
  TCpuYUV(int32_t w, int32_t h) : TYUVImage(w, h) {
    Planes[0] = AllocSysBitmap(w, h, PF_GRAY8);
    Planes[1] = AllocSysBitmap(w / 2, h / 2, PF_GRAY8);
    Planes[2] = AllocSysBitmap(w / 2, h / 2, PF_GRAY8);
  }
  TRef<TSysBitmap> LockTexture(TFrameComponent c) override { return c <= fc_v ? Planes[c] : nullptr; }
  bool UnlockTexture(TFrameComponent, TRef<TSysBitmap> b) override { return b != nullptr; }
  void Preload() override {}
  TRef<TSysBitmap> Planes[3];
};

}  // namespace orv::bench
