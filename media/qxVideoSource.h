#pragma once
// Frame sources: everything the player shows as a clip (a decoded video, an animated GIF, the
// picture of a sound file) is a TVideoSource, and in practice a TFrameSource that addresses its
// frames by index. A source decodes into a TYUVImage, the frame picture of the 3D screen (or into a
// bitmap on the RGB path). Sources are found through the opener chain of MediaPorting.h, into which
// each source unit installs itself at its unit start; the parameters of every opened file are kept
// in a process-wide cache keyed by the file's name and modification time.
//
// Video times are milliseconds (doubles) from the start of the clip. A source is used by one thread
// at a time; the cache may be used from any thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/SysObj.h"
#include "foundation/qxLists.h"
#include "foundation/qxMonitors.h"
#include "foundation/qxStream.h"
#include "foundation/qxStreamUtils.h"
#include "foundation/ziZevod.h"
#include "imaging/ColorGradeGenerator.h"
#include "imaging/SysBitmap.h"

namespace orv {

enum TVideoAspect : uint8_t { tva_none, tva_43, tva_169 };
// The plane of a frame picture; fc_alpha addresses the whole RGBA plane of a frame that has one.
enum TFrameComponent : uint8_t { fc_y, fc_u, fc_v, fc_gray, fc_alpha };

inline constexpr TVideoColorSpace DEFVIDEOCOLORSPACE = vcs_BT709;

// The properties of an opened clip: filled by its source when it opens, copied into every frame
// slot and into the cache.
struct TVideoParams {
  TSize Size{0, 0};
  TVideoAspect Aspect = tva_none;
  bool Interlaced = false;
  bool TopFieldFirst = false;
  double FrameRate = 0;  // frames per second; 0 or less: unknown
  int32_t FrameRateNum = 0;
  int32_t FrameRateDen = 0;
  bool HasAlpha = false;  // frames come as one RGBA plane
  TVideoColorSpace ColorSpace = vcs_BT709;
  bool HighBitDepth = false;
  int32_t TotalDelay = 0;  // ms, for sources whose frames carry their own delays
  int32_t FrameCount = 0;
  std::u16string Codec;
  int32_t Rotation = 0;  // degrees 0..359

  // FrameCount * 1000 / FrameRate; without a frame rate an assertion, and 0.
  double GetDurationInMs() const;
};

// All zero, except a frame rate fraction of 1 / 1.
extern const TVideoParams DEFVIDEOPARAMS;

// What a decode call reports about the frame it produced.
struct TFrameInfo {
  int32_t Index = 0;  // the frame's index; the extractor puts its decode serial here
  double StartTime = 0;
  double EndTime = 0;
  bool IsLast = false;  // the frame reaches the end of the clip
};

// The open options of a clip, handed to the opener chain (the drawing parameters of a frame are a
// record of the same name in qxVideoFrameUtils).
namespace qxVideoSource {
struct TVideoExtParams {
  bool UseHardware = false;
  bool UseThreads = false;
  std::u16string FilterGraph;
  bool DoStabilize = false;
  bool DoDenoise = false;
  int32_t StabilizeStrength = 0;
  int32_t DenoiseStrength = 0;
  int32_t Zoom = 0;
};
// All switches off, no filter graph.
extern const TVideoExtParams DEFVIDEOEXTPARAMS;
}  // namespace qxVideoSource

class TYUVImage;

// A clip's stream as its decoder reads it (OpenClip makes it): a window of the size the file had when
// it was opened. A read that ends before that size (the file was cut short, or a read failed under
// it) is no end of the clip: it raises EStreamReadError, and the stream stays Failed, so that the
// clip's objects show their error picture instead of standing on the last frame decoded.
class TClipStream : public TPartialStream {
 public:
  using TPartialStream::Read;
  // Takes over the reference on source; its window starts at position 0. FileName names the clip
  // in the refusal line of a failure.
  TClipStream(TRef<TStream> source, const std::u16string& fileName);
  // The first failure writes the clip's refusal line with what failed.
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
  // Any thread.
  bool Failed() const { return FFailed.load(); }

 private:
  void Fail(const std::u16string& reason);

  std::u16string FFileName;
  std::atomic<bool> FFailed{false};
};

class TVideoSource : public TRefObject {
 public:
  // Positions on the frame at Time and decodes it; false in the base.
  virtual bool Seek(double time, TFrameInfo& info);
  // Decodes the next frame into the source's current frame.
  virtual bool Decode(TFrameInfo& info) = 0;
  // Where Time lies inside the frame from StartTime to EndTime (0..1); 0 at or before the start,
  // after the end and for an empty frame.
  virtual double GetFrameTimeLerp(double startTime, double endTime, double time);
  // Writes the current frame into the planes of the frame picture.
  virtual bool GetFrameYUV(TYUVImage* image) = 0;
  // Writes the current frame into the bitmap.
  virtual bool GetFrameRGB(TSysBitmap* bitmap) = 0;
  // "PF_BGRA8" in the base.
  virtual std::u16string GetFramePixelFormat();
  virtual bool IsHWDecoder();

  double GetDurationInMs() const { return Params.GetDurationInMs(); }
  // The file under the clip failed while it was read (ClipStream): the clip cannot go on. Any thread.
  bool ReadFailed() const { return ClipStream && ClipStream->Failed(); }

  TVideoParams Params;
  // The stream OpenClip opened the clip on (a wrapper of a source carries its inner source's); nil
  // for a source made otherwise.
  TRef<TClipStream> ClipStream;
};

// A source whose frames are addressed by index at a fixed frame rate.
class TFrameSource : public TVideoSource {
 public:
  void Dispose() override;
  // CurrentFrame := GetFrameIndex(Time), then Decode.
  bool Seek(double time, TFrameInfo& info) override;
  // DecodeFrameEx(CurrentFrame); CurrentFrame moves on whatever the result.
  bool Decode(TFrameInfo& info) override;

  // Index x FrameDuration; IsLast set when the frame reaches the duration. 0 (IsLast untouched)
  // without a frame rate.
  virtual double GetFrameTime(int32_t index, bool& isLast);
  // Decodes frame Index into the source's current frame.
  virtual bool DecodeFrame(int32_t index) = 0;
  // Time x FrameRate / 1000, truncated toward zero.
  virtual int32_t GetFrameIndex(double time);
  // The frame's times into Info, then DecodeFrame.
  virtual bool DecodeFrameEx(int32_t index, TFrameInfo& info);

  // The tag list, made on first use; the source owns it and its items.
  TList* GetTags();

  TRef<TList> Tags;          // owns its items; nil until GetTags
  double FrameDuration = 0;  // ms per frame, computed on first use
  int32_t CurrentFrame = 0;  // the index the next Decode produces
};

// The frame picture a source decodes into: one plane per component, each written by locking it,
// filling the bitmap and unlocking it. The monitor serialises the lock operations.
class TYUVImage : public TMonitor {
 public:
  TYUVImage(int32_t width, int32_t height);

  // A writable view on one plane, or nil when the plane is not available.
  virtual TRef<TSysBitmap> LockTexture(TFrameComponent component) = 0;
  // Hands the written view back; false when nothing was taken.
  virtual bool UnlockTexture(TFrameComponent component, TRef<TSysBitmap> bitmap) = 0;
  // Makes the planes ready for drawing.
  virtual void Preload() = 0;
  // How many times the YUV planes halve the frame in each direction (0: they hold the whole frame).
  virtual int32_t GetReduction() const { return 0; }
  // For writers that reduce the frame themselves: a view on the plane at its own size, each sample
  // the mean of its block of the frame. LockTexture's view otherwise. UnlockTexture takes it back.
  virtual TRef<TSysBitmap> LockSamples(TFrameComponent component) { return LockTexture(component); }

  bool IsRGBA = false;  // one RGBA plane
  bool IsGray = false;  // one gray plane
  int32_t Width = 0;
  int32_t Height = 0;
  std::atomic<bool> TexturesLost{false};  // the device textures behind the planes were dropped
};

// A source for the stream through the opener chain with DEFVIDEOEXTPARAMS.
TRef<TFrameSource> OpenVideo(TStream* stream, bool ownsStream, const std::u16string& fileName);
// A source for the stream through the opener chain, or nil. With ownsStream the caller's reference
// on the stream is handed over, except when no opener is installed at all: then it stays the
// caller's. The parameters of an opened file are stored in the cache.
TRef<TFrameSource> OpenVideoEx(TStream* stream, bool ownsStream, const std::u16string& fileName,
                               const qxVideoSource::TVideoExtParams& extParams);
// The stream of a clip, opened by OpenClip; nil when there is none. May raise.
using TClipStreamOpener = std::function<TRef<TStream>()>;
// OpenVideoEx of a clip a show plays, on the stream that openStream gives: a clip that is missing (no
// stream), that cannot be read (an exception while it is opened or probed) or that nothing opens is
// refused with one line of the log, "Clip refused: <file>: <reason>", once per file and reason, and
// the answer is nil. Nothing raised passes out.
TRef<TFrameSource> OpenClip(const TClipStreamOpener& openStream, const std::u16string& fileName,
                            const qxVideoSource::TVideoExtParams& extParams);
// The cached parameters of the file, opening it once when they are not cached; DEFVIDEOPARAMS when
// it is missing or cannot be opened. Never raises.
TVideoParams GetVideoFileParams(const std::u16string& fileName);
// Round(FrameCount / FrameRate x 1000) ms, 0 without a frame rate.
int32_t GetDuration(const TVideoParams& params);
// An H.264 clip of more than 920000 pixels.
bool NeedConvertVideo(const TVideoParams& params);

}  // namespace orv
