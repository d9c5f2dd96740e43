#pragma once
// GIF decoding (87a and 89a), frame by frame, into PF_BGRA8 direct bitmaps. Each frame comes out at
// its own descriptor's size with its own palette and transparency; putting frames together on the
// logical screen is the caller's business (the frame atlas of SysGifLoader). A caller reads the first
// frame with InternalRead, each further one with InternalReadNext, or skips one with
// InternalReadNext2. One reader serves one stream on its caller's thread.
//
// Sizes come from the file and multiply: a frame whose width x height is above the pixel budget
// (PixelBudget) or empty is not decoded; it comes out as a blank 1 x 1 bitmap and its data is skipped,
// so the frames after it still read. A frame whose LZW data stops early (the file cut short, an
// early end code, a corrupt code) keeps the pixels decoded before that and is transparent after
// them; one whose data ended long before its size is the same blank 1 x 1. A sub-block cut short
// and a looping code write a "GIFWarning: ..." line to the log.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "foundation/qxStream.h"
#include "imaging/qxBitmap.h"
#include "imaging/qxImage.h"

namespace orv {

struct TGIFHeader {
  char Signature[3] = {0, 0, 0};
  char Version[3] = {0, 0, 0};
  uint16_t ScreenWidth = 0;
  uint16_t ScreenHeight = 0;
  uint8_t Packedbit = 0;  // bit 7: global colour table; bits 0-2: table size exponent minus 1
  uint8_t BackgroundColor = 0;
  uint8_t AspectRatio = 0;
};

struct TGifImageDescriptor {
  uint16_t Left = 0;
  uint16_t Top = 0;
  uint16_t Width = 0;
  uint16_t Height = 0;
  uint8_t Packedbit = 0;  // bit 7: local colour table; bit 6: interlaced; bits 0-2: size exponent minus 1
};

struct TGifGraphicsControlExtension {
  uint8_t BlockSize = 0;
  uint8_t Packedbit = 0;   // bits 2-4: disposal method; bit 0: transparent colour present
  uint16_t DelayTime = 0;  // hundredths of a second
  uint8_t ColorIndex = 0;
  uint8_t Terminator = 0;
};

using TDynFPColorArray = std::vector<TFColorA>;

enum TFPProgressStage : uint8_t { psStarting = 0, psRunning = 1, psEnding = 2 };

class TFPCustomImageReader;
// Stage, percentage, redraw flag, rectangle and text of a report; clearing Continue stops the read.
using TFPImgProgressEvent =
    std::function<void(TFPCustomImageReader* sender, TFPProgressStage stage, uint8_t percentDone,
                       bool redrawNow, const TRect& rect, const std::u16string& msg, bool& continueReading)>;

class TFPCustomImageReader : public TRefObject {
 public:
  virtual void Progress(TFPProgressStage stage, uint8_t percentDone, bool redrawNow, const TRect& rect,
                        const std::u16string& msg, bool& continueReading);
  // Decodes the first picture of the stream into Bitmap (nil when none could be made).
  virtual void InternalRead(TStream* stream, TRef<TDirectBitmap>& bitmap) = 0;
  // True when the stream holds data of this reader's kind; the position is put back.
  virtual bool InternalCheck(TStream* stream) = 0;

  // An image of the first picture when InternalCheck accepts the stream, else nil.
  TRef<TImage> ReadFromStream(TStream* stream, const std::u16string& fileName);
  // ReadFromStream on the file; nil when anything raises.
  TRef<TImage> ReadFromFile(const std::u16string& fileName);

  TFPImgProgressEvent OnProgress;
};

class TFPPalette : public TRefObject {
 public:
  explicit TFPPalette(int32_t n = 0);
  virtual void Clear();
  // Grows the array to twice its length (16 when empty) when it is full.
  virtual void Add(const TFColorA& color);
  // A larger N grows the array to exactly N (below 0 counts as 0); a smaller one only sets Count.
  void SetCount(int32_t n);

  TDynFPColorArray Colors;
  int32_t Count = 0;
};

class TFPReaderGif : public TFPCustomImageReader {
 public:
  TFPReaderGif();
  void Dispose() override;
  void InternalRead(TStream* stream, TRef<TDirectBitmap>& bitmap) override;
  bool InternalCheck(TStream* stream) override;
  // The next frame; nil at the end of the file.
  void InternalReadNext(TStream* stream, TRef<TDirectBitmap>& bitmap);
  // Skips to the next frame, reads its descriptor and passes over its palette and pixel data; false
  // at the trailer or when the data ends.
  bool InternalReadNext2(TStream* stream);

  // The current frame's size, interlace and transparency. False when the frame is empty or above
  // the pixel budget.
  bool AnalyzeHeader();
  // Reads up to the next block introducer, handling extensions on the way; ';' at the end of data.
  uint8_t SkipBlock(TStream* stream);
  void ReadGlobalPalette(TStream* stream, int32_t n);
  void ReadPalette(TStream* stream, int32_t n);
  void FakeReadPalette(TStream* stream, int32_t n);
  // Whole-frame LZW decoding of Width x Height indices into ScanLine, which grows with what the
  // data decodes to; DecodedCount tells how many came (0 once the frame is refused as the blank
  // 1 x 1: it then holds none of its data).
  virtual bool ReadScanLine(TStream* stream);
  bool ReadScanLine2(TStream* stream);
  // Skips one frame's LZW data, leaving the stream just after its block terminator.
  bool FakeReadScanLine(TStream* stream);
  // The first DecodedCount indices of ScanLine into pixels through CurrentPalette, in interlace
  // order when the frame is interlaced; the pixels they do not reach are left as they are.
  virtual bool WriteScanLine(TDirectBitmap* bitmap);

  bool Animated = false;
  int32_t LoopCount = 1;
  bool HasNetscapeBlock = false;
  TGIFHeader Header;
  TGifImageDescriptor Descriptor;
  TGifGraphicsControlExtension GraphicsCtrlExt;
  bool Transparent = false;
  bool HasGraphicsCtrlExt = false;
  std::vector<uint8_t> ScanLine;
  int64_t LineSize = 0;
  int64_t DecodedCount = 0;
  TRef<TFPPalette> LocalPalette;
  TRef<TFPPalette> GlobalPalette;
  TFPPalette* CurrentPalette = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
  bool Interlace = false;
  uint8_t TransparentIndex = 0;
  TFColorA SavedColor{0, 0, 0, 0};
  std::array<uint8_t, 4096> ReadAhead{};
  int64_t ReadAheadPos = 0;
  int64_t ReadAheadLen = 0;

 private:
  bool FDataEnded = false;  // the last SkipBlock met the end of the data, not a trailer
  bool ReadDescriptor(TStream* stream);
  void ChoosePalette(TStream* stream);
  // The frame's bitmap: decoded when its size allows, else a blank 1 x 1 with the data skipped; a
  // frame whose data ends long before its size is the same blank 1 x 1. Decoded tells whether the
  // whole frame came.
  TRef<TDirectBitmap> DecodeFrame(TStream* stream, bool& decoded);
  bool ByteAhead(TStream* stream, int64_t pos, uint8_t& value);
  uint8_t StreamPercent(TStream* stream);
};

}  // namespace orv
