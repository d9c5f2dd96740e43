#pragma once
// The concrete pixel format, the registries behind the GetPixelFormat and GetConverter hooks, and the
// family of row converters. Formats and converters are made once, on first request from any thread,
// and live until the program ends: lookups read lock-free chains, creation is serialised and a new
// entry is fully built before it is published as the head of its chain.

#include <atomic>
#include <cstdint>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxByteString.h"
#include "foundation/vuViziriv2.h"
#include "imaging/qxPixelFormat.h"

namespace orv {

// Channel kinds: a grey channel and an alpha channel share kind 4, so either fills the other.
enum : uint8_t { pk_X = 0, pk_R = 1, pk_G = 2, pk_B = 3, pk_AY = 4 };

// One parsed channel.
struct TPixValue {
  uint8_t Kind = 0;
  int32_t Bits = 0;
  bool Lower = false;
  uint8_t Letter = 0;
};

// The channels of a format, element 0 being the last channel of the string (the lowest bits).
struct TConvertFormat {
  std::vector<TPixValue> Parts;
  int32_t Count = 0;
};

class TConvertOperator;

class TCommonPixelFormat : public TPixelFormat {
 public:
  // Parses the channel string; a malformed string is reported and gives a format without channels.
  explicit TCommonPixelFormat(const TByteString& formatStr);
  void Dispose() override;

  // The next format of the same registry bucket; set before this one is published, never changed.
  TRef<TCommonPixelFormat> Next;
  TConvertFormat Parts;
  // Serialises the creation of converters from this format.
  TRef<TCriticalSection> Lock;
  // Head of the chain of converters whose source is this format; holds one reference on it.
  std::atomic<TConvertOperator*> Converters{nullptr};
};

class TConvertOperator : public TPixelConverter {
 public:
  void Convert(std::span<uint8_t> dst, std::span<const uint8_t> src, int32_t dstIndex, int32_t srcOffset,
               int32_t count) override;
  void ConvertToWords(std::span<uint16_t> dst, std::span<const uint8_t> src, int32_t dstIndex,
                      int32_t srcOffset, int32_t count) override;
  void ConvertToFColor(std::span<TFColor> dst, std::span<const uint8_t> src, int32_t dstIndex,
                       int32_t srcOffset, int32_t count) override;
  void ConvertToFColorA(std::span<TFColorA> dst, std::span<const uint8_t> src, int32_t dstIndex,
                        int32_t srcOffset, int32_t count) override;
  void ConvertToFColor16(std::span<TFColor16> dst, std::span<const uint8_t> src, int32_t dstIndex,
                         int32_t srcOffset, int32_t count) override;
  // Converts Count pixels; reads and writes exactly Count pixels of the two formats. Count <= 0 does
  // nothing.
  virtual void CopyPixels(uint8_t* dst, const uint8_t* src, int32_t count) = 0;

  // The destination format: the key of the chain. Formats are never released while converters live.
  TCommonPixelFormat* DstFormat = nullptr;
  TRef<TConvertOperator> Next;
};

class TDirectConvertor : public TConvertOperator {
 public:
  explicit TDirectConvertor(TPixelFormat* format);
  void CopyPixels(uint8_t* dst, const uint8_t* src, int32_t count) override;

 private:
  int32_t FBytes;
};

// The copies and constants of a byte-wide conversion.
struct TConvertByte {
  std::vector<int32_t> SrcIndex;
  std::vector<int32_t> DstIndex;
  int32_t CopyCount = 0;
  std::vector<int32_t> ConstIndex;
  std::vector<uint8_t> ConstValue;
  int32_t ConstCount = 0;
  int32_t SrcStride = 0;
  int32_t DstStride = 0;
};

class TByteConvertor : public TConvertOperator {
 public:
  TByteConvertor(TCommonPixelFormat* src, TCommonPixelFormat* dst);
  void CopyPixels(uint8_t* dst, const uint8_t* src, int32_t count) override;

 private:
  TConvertByte FTable;
};

// The tables of a bit-field conversion. Kinds index 1 to 4.
struct TBitConvert {
  TConvertFormat Src;
  TConvertFormat Dst;
  int32_t SrcBytes = 0;
  int32_t DstBytes = 0;
  int32_t TableStart[5] = {-1, -1, -1, -1, -1};
  uint64_t Constant[5] = {0, 0, 0, 0, 0};
  // Source and destination widths of kinds converted without a table (wider than 16 bits).
  int32_t DirectSrcBits[5] = {0, 0, 0, 0, 0};
  int32_t DirectDstBits[5] = {0, 0, 0, 0, 0};
  std::vector<uint32_t> Tables;
};

// Unpacks bit fields, rescales them through lookup tables and packs them. Serves pixels of up to 64
// bits, so that 16-bit channels convert too.
class TBitConvertor : public TConvertOperator {
 public:
  TBitConvertor(TCommonPixelFormat* src, TCommonPixelFormat* dst);
  void CopyPixels(uint8_t* dst, const uint8_t* src, int32_t count) override;

 private:
  TBitConvert FTable;
};

// One grey or alpha byte into three colour bytes.
class TAYtoRGBConvertor : public TConvertOperator {
 public:
  void CopyPixels(uint8_t* dst, const uint8_t* src, int32_t count) override;
};

// One grey or alpha byte into the three fields of a 5-6-5 word.
class TAYtoR5G6B5Convertor : public TConvertOperator {
 public:
  void CopyPixels(uint8_t* dst, const uint8_t* src, int32_t count) override;
};

// One grey or alpha byte into the three fields of a 1-5-5-5 word, bit 15 clear.
class TAYtoX1R5G5B5Convertor : public TConvertOperator {
 public:
  void CopyPixels(uint8_t* dst, const uint8_t* src, int32_t count) override;
};

class TRGBToRGBA : public TConvertOperator {
 public:
  void CopyPixels(uint8_t* dst, const uint8_t* src, int32_t count) override;
};

class TRGBAToRGB : public TConvertOperator {
 public:
  void CopyPixels(uint8_t* dst, const uint8_t* src, int32_t count) override;
};

class TR5G6B5ToBGR8 : public TConvertOperator {
 public:
  void CopyPixels(uint8_t* dst, const uint8_t* src, int32_t count) override;
};

class TX1R5G5B5ToBGR8 : public TConvertOperator {
 public:
  void CopyPixels(uint8_t* dst, const uint8_t* src, int32_t count) override;
};

// Colour times alpha, divided by 256.
class TBGRAToPremulBGRA : public TConvertOperator {
 public:
  void CopyPixels(uint8_t* dst, const uint8_t* src, int32_t count) override;
};

class TPremulBGRAToBGRA : public TConvertOperator {
 public:
  void CopyPixels(uint8_t* dst, const uint8_t* src, int32_t count) override;
};

// The shared format of a channel string.
TCommonPixelFormat* GetCommonPixelFormat(const TByteString& s);
// The converter from Src to Dst, made on first use; nil only when a format is nil.
TConvertOperator* GetConvertOperator(TPixelFormat* dst, TPixelFormat* src);
// Registers a ready converter for the pair; the source format keeps it from then on.
void SetConvertOperator(TPixelFormat* dst, TPixelFormat* src, TRef<TConvertOperator> op);

}  // namespace orv
