#pragma once
// Helpers of the video tests: a small GIF writer (frames of 256-colour indices, written with an
// LZW stream that clears its table before codes grow, so it needs no compressor), a deterministic
// frame source whose frame i spans 40i .. 40(i + 1) ms and carries i in its picture, a gate that
// holds that source's decoding until the test lets it go on, an opener that hands out such a source
// for the files of a name, and frame images in memory.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/SysBitmap.h"
#include "imaging/qxPixelFormat.h"
#include "media/MediaPorting.h"
#include "media/qxVideoSource.h"
#include "media/tests/BoundedWait.h"
#include "testsupport/FileTestUtils.h"

namespace orv::test {

// ---------------------------------------------------------------------------------------------
// GIF files

struct TGifTestFrame {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  int32_t Delay = 0;             // hundredths of a second
  int32_t Disposal = 0;          // 0..3
  int32_t Transparent = -1;      // the transparent index, -1 for none
  bool ControlExtension = true;  // write a graphic control extension
  std::vector<uint8_t> Indices;  // Width x Height palette indices, row by row
};

struct TGifTestFile {
  int32_t Width = 0, Height = 0;
  std::vector<TFColorA> Palette;  // up to 256 colours (alpha ignored)
  int32_t LoopCount = -1;         // -1: no NETSCAPE2.0 block; 0: endless
  std::vector<TGifTestFrame> Frames;
};

inline void PutWord(std::string& out, int32_t v) {
  out.push_back(char(v & 0xFF));
  out.push_back(char((v >> 8) & 0xFF));
}

// The LZW data of one frame with minimum code size 8: a clear code before every 250 literals keeps
// the codes at 9 bits.
inline std::string LzwIndices(const std::vector<uint8_t>& indices) {
  std::string bytes;
  uint32_t acc = 0;
  int32_t bits = 0;
  auto put = [&](uint32_t code) {
    acc |= code << bits;
    bits += 9;
    while (bits >= 8) {
      bytes.push_back(char(acc & 0xFF));
      acc >>= 8;
      bits -= 8;
    }
  };
  for (size_t i = 0; i < indices.size(); ++i) {
    if (i % 250 == 0) put(256);
    put(indices[i]);
  }
  put(257);
  if (bits > 0) bytes.push_back(char(acc & 0xFF));
  std::string out(1, char(8));
  for (size_t p = 0; p < bytes.size(); p += 255) {
    const size_t n = std::min<size_t>(255, bytes.size() - p);
    out.push_back(char(n));
    out.append(bytes, p, n);
  }
  out.push_back(char(0));
  return out;
}

inline std::string WriteGif(const TGifTestFile& g) {
  std::string out = "GIF89a";
  PutWord(out, g.Width);
  PutWord(out, g.Height);
  out.push_back(char(0xF7));  // a global table of 256 colours
  out.push_back(char(0));
  out.push_back(char(0));
  for (int32_t i = 0; i < 256; ++i) {
    const TFColorA c = size_t(i) < g.Palette.size() ? g.Palette[size_t(i)] : TFColorA{0, 0, 0, 255};
    out.push_back(char(c.R));
    out.push_back(char(c.G));
    out.push_back(char(c.B));
  }
  if (g.LoopCount >= 0) {
    out += "\x21\xFF\x0BNETSCAPE2.0";
    out.push_back(char(3));
    out.push_back(char(1));
    PutWord(out, g.LoopCount);
    out.push_back(char(0));
  }
  for (const TGifTestFrame& f : g.Frames) {
    if (f.ControlExtension) {
      out += "\x21\xF9";
      out.push_back(char(4));
      out.push_back(char((f.Disposal << 2) | (f.Transparent >= 0 ? 1 : 0)));
      PutWord(out, f.Delay);
      out.push_back(char(f.Transparent >= 0 ? f.Transparent : 0));
      out.push_back(char(0));
    }
    out.push_back(',');
    PutWord(out, f.Left);
    PutWord(out, f.Top);
    PutWord(out, f.Width);
    PutWord(out, f.Height);
    out.push_back(char(0));
    out += LzwIndices(f.Indices);
  }
  out.push_back(';');
  return out;
}

// A frame of one index over the whole rectangle.
inline TGifTestFrame SolidGifFrame(int32_t left, int32_t top, int32_t w, int32_t h, uint8_t index,
                                   int32_t delay = 10, int32_t disposal = 0, int32_t transparent = -1) {
  TGifTestFrame f;
  f.Left = left;
  f.Top = top;
  f.Width = w;
  f.Height = h;
  f.Delay = delay;
  f.Disposal = disposal;
  f.Transparent = transparent;
  f.Indices.assign(size_t(w) * size_t(h), index);
  return f;
}

// Palette index 0 black, 1 white, then a few colours.
inline std::vector<TFColorA> TestPalette() {
  return {TFColorA{0, 0, 0, 255},   TFColorA{255, 255, 255, 255}, TFColorA{0, 0, 255, 255},
          TFColorA{0, 255, 0, 255}, TFColorA{255, 0, 0, 255},     TFColorA{0, 255, 255, 255}};
}

// Frame numbers as pictures: a row of eight blocks of Block x Block pixels, bit 7 first, white for
// a set bit and black for a clear one.
inline TGifTestFrame NumberGifFrame(int32_t number, int32_t block, int32_t delay) {
  TGifTestFrame f;
  f.Width = 8 * block;
  f.Height = block;
  f.Delay = delay;
  f.Indices.resize(size_t(f.Width) * size_t(f.Height));
  for (int32_t y = 0; y < f.Height; ++y)
    for (int32_t x = 0; x < f.Width; ++x)
      f.Indices[size_t(y * f.Width + x)] = (number >> (7 - x / block)) & 1;
  return f;
}

// The number read back from the centres of the eight blocks (white above 128 counts as a set bit);
// -1 when a block is neither clearly white nor clearly black.
template <class TPixel>
int32_t ReadNumber(TPixel pixel, int32_t left, int32_t top, int32_t block) {
  int32_t n = 0;
  for (int32_t b = 0; b < 8; ++b) {
    const TFColorA c = pixel(left + b * block + block / 2, top + block / 2);
    const int32_t level = (c.R + c.G + c.B) / 3;
    if (level > 40 && level < 215) return -1;
    n = n * 2 + (level >= 128 ? 1 : 0);
  }
  return n;
}

// ---------------------------------------------------------------------------------------------
// Decoding gates

// Holds the decoding of a source: unlimited by default; with a count of permits, each decode takes
// one and a decode without one waits (at most 30 s, then it fails the test and goes on).
class TDecodeGate {
 public:
  void Limit(int32_t permits) {
    std::lock_guard<std::mutex> g(FLock);
    FPermits = permits;
    FChanged.notify_all();
  }
  void Open() { Limit(-1); }
  void Release(int32_t n) {
    std::lock_guard<std::mutex> g(FLock);
    if (FPermits >= 0) FPermits += n;
    FChanged.notify_all();
  }
  void Pass() {
    std::unique_lock<std::mutex> g(FLock);
    ++FWaiting;
    const bool ok = FChanged.wait_for(g, std::chrono::seconds(30), [this] { return FPermits != 0; });
    --FWaiting;
    if (!ok) {
      ADD_FAILURE() << "a decode waited 30 s at the gate";
      return;
    }
    if (FPermits > 0) --FPermits;
  }
  // A decode waits at the gate.
  bool Waiting() {
    std::lock_guard<std::mutex> g(FLock);
    return FWaiting > 0;
  }

 private:
  std::mutex FLock;
  std::condition_variable FChanged;
  int32_t FPermits = -1;
  int32_t FWaiting = 0;
};

// ---------------------------------------------------------------------------------------------
// Frame images in memory

// A frame image in memory with one RGBA plane (which may be nil, or a bitmap that raises when
// written); it counts its locks and unlocks.
class TMemoryYUV : public TYUVImage {
 public:
  TMemoryYUV(int32_t w, int32_t h, TRef<TSysBitmap> plane) : TYUVImage(w, h), Plane(std::move(plane)) {
    IsRGBA = true;
  }
  TRef<TSysBitmap> LockTexture(TFrameComponent c) override {
    ++Locks;
    return c == fc_alpha ? Plane : nullptr;
  }
  bool UnlockTexture(TFrameComponent, TRef<TSysBitmap> b) override {
    ++Unlocks;
    return b != nullptr;
  }
  void Preload() override {}
  TRef<TSysBitmap> Plane;
  int32_t Locks = 0, Unlocks = 0;
};

// A 4 x 4 bitmap that raises when a picture is assigned into it.
class TRaisingBitmap : public TSysBitmap {
 public:
  TRaisingBitmap() : TSysBitmap(TSize{4, 4}, PF_BGR8, Rows(), 12) {}
  void AssignPixels(const TRect&, TBitmap*, const TPoint&, int32_t) override {
    throw std::runtime_error("no room");
  }

 private:
  TScanLines Rows() {
    TScanLines rows;
    for (int32_t y = 0; y < 4; ++y) rows.push_back(FMemory + y * 12);
    return rows;
  }
  uint8_t FMemory[48] = {};
};

// ---------------------------------------------------------------------------------------------
// The deterministic frame source

// Frame i spans 40i .. 40(i + 1) ms (25 fps) and its picture carries i: on the RGB path blue = i mod
// 256 and green = i div 256; as a frame picture, Y = 16 + i mod 200 with neutral chroma, or RGBA
// like the RGB path.
class TTestFrameSource : public TFrameSource {
 public:
  explicit TTestFrameSource(int32_t frames, double fps = 25, TSize size = TSize{16, 8}, bool alpha = false) {
    Params.Size = size;
    Params.FrameRate = fps;
    Params.FrameCount = frames;
    Params.HasAlpha = alpha;
    Params.Codec = u"TEST";
  }
  void Dispose() override {
    if (Freed) *Freed = true;
    TFrameSource::Dispose();
  }
  bool Seek(double time, TFrameInfo& info) override {
    ++Seeks;
    LastSeekTime = time;
    return TFrameSource::Seek(time, info);
  }
  bool Decode(TFrameInfo& info) override {
    const bool ok = TFrameSource::Decode(info);
    if (ReportedLength > 0) {
      info.EndTime = info.StartTime + ReportedLength;
      info.IsLast = false;
    }
    return ok;
  }
  bool DecodeFrame(int32_t index) override {
    if (Gate) Gate->Pass();
    ++Decodes;
    if (index == ThrowAt) throw std::runtime_error("the test source raised");
    if (index == FailAt || index < 0 || index >= Params.FrameCount) return false;
    Current = index;
    return true;
  }
  bool GetFrameRGB(TSysBitmap* bitmap) override {
    if (!bitmap) return false;
    bitmap->FillRect(TRect{0, 0, bitmap->Width, bitmap->Height}, Color(Current));
    return true;
  }
  bool GetFrameYUV(TYUVImage* image) override;

  static TFColorA Color(int32_t i) { return TFColorA{uint8_t(i & 0xFF), uint8_t((i >> 8) & 0xFF), 7, 255}; }
  static int32_t NumberOf(const TFColorA& c) { return c.B + 256 * c.G; }

  std::atomic<int32_t> Current{0};
  std::atomic<int32_t> Decodes{0};
  std::atomic<int32_t> Seeks{0};
  std::atomic<double> LastSeekTime{0};
  std::atomic<int32_t> FailAt{-1};
  std::atomic<int32_t> ThrowAt{-1};
  // Above 0: the length every frame reports, whatever the rate (as the FFmpeg source reports
  // 33.3 ms); the last frame then ends before the clip, and the end is met by a decode that fails.
  std::atomic<double> ReportedLength{0};
  TDecodeGate* Gate = nullptr;
  std::atomic<bool>* Freed = nullptr;
};

inline bool TTestFrameSource::GetFrameYUV(TYUVImage* image) {
  if (!image) return false;
  const int32_t i = Current;
  if (image->IsRGBA) {
    TRef<TSysBitmap> b = image->LockTexture(fc_alpha);
    if (!b) return false;
    b->FillRect(TRect{0, 0, b->Width, b->Height}, Color(i));
    return image->UnlockTexture(fc_alpha, std::move(b));
  }
  bool ok = true;
  for (TFrameComponent c : {fc_y, fc_u, fc_v}) {
    TRef<TSysBitmap> b = image->LockTexture(c);
    if (!b) {
      ok = false;
      continue;
    }
    const uint8_t value = c == fc_y ? uint8_t(16 + i % 200) : 128;
    for (int32_t y = 0; y < b->Height; ++y) std::fill_n(b->ScanLines[size_t(y)], b->Width, value);
    ok = image->UnlockTexture(c, std::move(b)) && ok;
  }
  return ok;
}

// ---------------------------------------------------------------------------------------------
// A clip whose frames take long to decode

// While it lives, a file whose name ends with Suffix opens as a clip of 100 frames of 64 x 48 at 25
// frames a second (TTestFrameSource) whose decoding waits at Gate; other names go to the openers
// before it. One at a time.
class TGatedClipOpener {
 public:
  TGatedClipOpener(std::string suffix, TDecodeGate* gate)
      : FSuffix(std::move(suffix)), FGate(gate), FNextOpen(OPENVIDEOFUNC), FNextCheck(CHECKVIDEOFUNC) {
    Current = this;
    OPENVIDEOFUNC = &Open;
    CHECKVIDEOFUNC = &Check;
  }
  ~TGatedClipOpener() {
    OPENVIDEOFUNC = FNextOpen;
    CHECKVIDEOFUNC = FNextCheck;
    Current = nullptr;
  }
  TGatedClipOpener(const TGatedClipOpener&) = delete;
  TGatedClipOpener& operator=(const TGatedClipOpener&) = delete;

 private:
  static bool IsGated(const std::u16string& name) { return N(name).ends_with(Current->FSuffix); }
  static bool Check(const std::u16string& name) {
    return IsGated(name) || !Current->FNextCheck || Current->FNextCheck(name);
  }
  static TRef<TFrameSource> Open(TStream* stream, bool ownsStream, const std::u16string& name,
                                 const qxVideoSource::TVideoExtParams& params) {
    if (!IsGated(name))
      return Current->FNextOpen ? Current->FNextOpen(stream, ownsStream, name, params) : nullptr;
    if (ownsStream) Free(stream);
    TRef<TTestFrameSource> source = New<TTestFrameSource>(100, 25, TSize{64, 48});
    source->Gate = Current->FGate;
    return source;
  }

  static inline TGatedClipOpener* Current = nullptr;
  std::string FSuffix;
  TDecodeGate* FGate;
  TOpenVideoFunc FNextOpen;
  TCheckVideoFunc FNextCheck;
};

}  // namespace orv::test
