#pragma once
// The JPEG front end: TJpegLoader keeps a whole compressed file in memory, reads its header once and
// decodes it through the JPEG library at full, half, quarter or eighth size into a TDibBitmap, with
// its own error manager and progress reports. The library's own scaled decoding serves the smaller
// mip levels, so they are never shrunk from a full decode.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "foundation/qxStream.h"
#include "foundation/wpExceptions.h"
#include "foundation/ziZevod.h"
#include "imaging/FastDIB.h"
#include "imaging/qxJStream.h"

namespace orv {

enum TJpegScale : uint8_t { js_FullSize = 0, js_Half = 1, js_Quarter = 2, js_Eighth = 3 };
enum TJPEGPerformance : uint8_t { jp_BestQuality = 0, jp_BestSpeed = 1 };
enum TJPEGPixelFormat : uint8_t { jf_24Bit = 0, jf_8Bit = 1 };
enum TProgressStage : uint8_t { ps_Starting = 0, ps_Running = 1, ps_Ending = 2 };
// 1..100.
using TJPEGQualityRange = uint8_t;

using TOnJpegProgress = std::function<void(TRefObject* sender, TProgressStage stage, uint8_t percentDone,
                                           bool redrawNow, const TRect& r, const std::string& msg)>;

struct TJPEGDefaults {
  TJPEGQualityRange CompressionQuality;
  bool Grayscale;
  TJPEGPerformance Performance;
  TJPEGPixelFormat PixelFormat;
  bool ProgressiveDisplay;
  bool ProgressiveEncoding;
  TJpegScale Scale;
  bool Smoothing;
};
static_assert(sizeof(TJPEGDefaults) == 8);

inline constexpr TJPEGDefaults JPEGDefaults{90,    false, jp_BestQuality, jf_24Bit,
                                            false, false, js_FullSize,    true};

// Resource text of the error exit; "%d" becomes the library's message code.
inline constexpr char SJpegError[] = "JPEG error #%d";

// A fatal error of the JPEG library, with the text of the error exit.
ORV_DECLARE_EXCEPTION(EJPEGError, TCommonException);

// The compressed image and what its header says.
class TJPEGData : public TRefObject {
 public:
  void Dispose() override;

  std::unique_ptr<TJStream> Data;
  int32_t Height = 0;
  int32_t Width = 0;
  bool Grayscale = false;
  bool Cmyk = false;
  // Unknown, CMYK or YCCK: the library converts none of them to RGB.
  bool UnsupportedColorSpace = false;
  // The fewest bits of coded data that can hold every block of the picture; 0 for arithmetic coding,
  // which can code a block in less than a bit.
  int64_t LeastDataBits = 0;
};

class TJpegLoader : public TRefObject {
 public:
  TJpegLoader();
  void Dispose() override;

  void NewImage();
  // Buffers up to MaxSize bytes from the stream's position and reads the header; a header the
  // library rejects raises EJPEGError. An empty stream leaves an empty image.
  void LoadFromStream(TStream* stream, int32_t maxSize);
  void LoadFromFile(const std::u16string& fileName);
  TSize GetSize() const;
  // A new bitmap owning its DIB: 24 bits (PF_BGR8), or 8 bits (PF_GRAY8, Palette filled) for
  // jf_8Bit or grey output. Library errors raise EJPEGError; Scale is back to its old value after
  // the call in every case.
  TRef<TDibBitmap> GetBitmap(TJpegScale scale);
  void Progress(TRefObject* sender, TProgressStage stage, uint8_t percentDone, bool redrawNow, const TRect& r,
                const std::string& msg);

  TRef<TJPEGData> Image;
  TFColor Palette[256]{};
  int32_t PaletteCount = 0;
  TOnJpegProgress OnProgress;
  TJpegScale Scale = JPEGDefaults.Scale;
  bool Grayscale = JPEGDefaults.Grayscale;
  bool Smoothing = JPEGDefaults.Smoothing;
  TJPEGPixelFormat PixelFormat = JPEGDefaults.PixelFormat;
  TJPEGQualityRange CompressionQuality = JPEGDefaults.CompressionQuality;
  TJPEGPerformance Performance = JPEGDefaults.Performance;
  bool ProgressiveDisplay = JPEGDefaults.ProgressiveDisplay;
  bool ProgressiveEncoding = JPEGDefaults.ProgressiveEncoding;
};

}  // namespace orv
