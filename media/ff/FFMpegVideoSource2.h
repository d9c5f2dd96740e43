#pragma once
// The frame source of every video clip that neither the GIF nor the sound-file source takes: a
// TFFMpegVideo decoder in hardware or software, with the denoise and stabilisation graphs of
// "videofilters.ini", frame-indexed and timed decoding for the extractor, and the fall back from
// hardware to software decoding. The unit start installs its pair in the opener chain.

#include <cstdint>
#include <string>

#include "foundation/SysObj.h"
#include "media/ff/FFMpegDll2.h"
#include "media/qxVideoSource.h"
#include "storage/qxIni.h"

namespace orv {

class TVideoSource2 : public TFrameSource {
 public:
  TVideoSource2(TStream* stream, bool ownsStream, const std::u16string& fileName,
                const qxVideoSource::TVideoExtParams& extParams);
  void Dispose() override;

  bool OpenInt(TStream* stream, const std::u16string& fileName);
  bool ReadFrameInfo(TFrameInfo& info);

  // Time in milliseconds: lands on the picture that holds Time.
  bool Seek(double time, TFrameInfo& info) override;
  // The next picture; CurrentFrame is not advanced.
  bool Decode(TFrameInfo& info) override;
  bool DecodeFrame(int32_t index) override;
  bool GetFrameYUV(TYUVImage* image) override;
  bool GetFrameRGB(TSysBitmap* bitmap) override;
  std::u16string GetFramePixelFormat() override;
  bool IsHWDecoder() override { return UseHW; }

  std::u16string FileName;
  int64_t StartPosition = 0;
  // The caller's reference when it was handed over, else one of the source's own.
  TRef<TStream> Stream;
  TRef<TIniFile> Filters;
  bool UseHW = false;
  bool FirstFrameOK = false;
  bool DoStabilize = false;
  std::u16string FilterGraph;
  bool DoDenoise = false;
  int32_t StabilizeStrength = 0;
  int32_t DenoiseStrength = 0;
  int32_t Zoom = 0;
  int32_t FailCount = 0;
  bool UseThreads = false;
  TRef<TFFMpegVideo> Video;
  int32_t Unused = -1;
  double FrameDurationUs = 0;
  double FramesPerUs = 0;
  int32_t CurrentIndex = -1;
  int32_t LastIndex = 0;
  TRef<TFFVideoFormatConvertor> YUVConvertor;
  TRef<TFFVideoFormatConvertor> RGBConvertor;
  TRef<TFFVideoFormatConvertor> BGRAConvertor;
};

// Hardware slots: at most ten sources decode in hardware at a time. Any thread.
bool TakeHWSlot();
void ReleaseHWSlot();
int32_t HWSlotsInUse();
// Makes every clip eligible for hardware decoding, as if it needed it (tests of the slots and the
// fall back on machines without a device).
extern bool ForceHWEligible;

// The transform file of a clip's file name: one per name (folder ignored) for this run, in a
// temporary folder: "<folder>/{GUID}.trf". Any thread.
std::u16string Name2TrfName(const std::u16string& fileName);
// Prefix followed by the path escaped for a filter argument ("/" as "////", ":" as "//:"); a
// one-character path gives the empty text.
std::u16string MakeFilter(const std::u16string& path, const std::u16string& prefix);
// The detection pass of two-pass stabilisation: decodes the clip through a filter (Prefix plus the
// escaped transform path) that writes the transform file, drawing every tenth picture into a
// preview for OnProgress (which answers whether to go on). The last progress answer.
using TStabilizeProgress = bool (*)(void* data, TSysBitmap* preview, double done);
bool StabilizeVideo(const std::u16string& fileName, const std::u16string& trfPath,
                    const std::u16string& filterPrefix, TSize previewSize, int32_t startFrame,
                    int32_t endFrame, double startTime, TStabilizeProgress onProgress, void* progressData);

// The opener-chain pair of the unit.
TRef<TFrameSource> OpenFFMpegVideo(TStream* stream, bool ownsStream, const std::u16string& fileName,
                                   const qxVideoSource::TVideoExtParams& extParams);
bool IsFFMpegVideo(const std::u16string& fileName);

// The gray table of FFMpegUtils2 built once more into Table.
void BuildGrayTable2(uint16_t* table);

}  // namespace orv
