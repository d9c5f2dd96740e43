#include "imaging/SysPng.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>

#include <libdeflate.h>
#include <zlib.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/qxUnits.h"
#include "foundation/wpZLib.h"
#include "foundation/wpZLibUnpack.h"
#include "imaging/PixelBudget.h"

namespace orv {

const char* const EPNGInvalidFileHeaderText =
    "The file being readed is not a valid \"Portable Network Graphics\" image because it contains an invalid "
    "header. This file may be corruped, try obtaining it again.";
const char* const EPngUnexpectedEndText =
    "This \"Portable Network Graphics\" image is invalid because the decoder found an unexpected end of the "
    "file.";
const char* const EPNGIHDRNotFirstText =
    "This \"Portable Network Graphics\" image is not supported or it might be invalid.\r\n(IHDR chunk is not "
    "the "
    "first)";
const char* const EPNGUnknownCriticalChunkText =
    "This \"Portable Network Graphics\" image contains an unknown critical part which could not be decoded.";
const char* const EPNGNoImageDataText = "This \"Portable Network Graphics\" image contains no data.";
const char* const EPngInvalidIHDRText =
    "The \"Portable Network Graphics\" image could not be loaded because one of its main piece of data "
    "(ihdr) "
    "might be corrupted";
const char* const EPNGSizeExceedsText =
    "This \"Portable Network Graphics\" image is not supported because either it's width or height exceeds "
    "the "
    "maximum size, which is 65535 pixels length.";
const char* const EPNGUnknownCompressionText =
    "This \"Portable Network Graphics\" image is encoded with an unknown compression scheme which could not "
    "be "
    "decoded.";
const char* const EPNGUnknownInterlaceText =
    "This \"Portable Network Graphics\" image uses an unknown interlace scheme which could not be decoded.";
const char* const EPNGInvalidPaletteText =
    "The \"Portable Network Graphics\" image contains an invalid palette.";
const char* const EPNGMissingMultipleIDATText =
    "This \"Portable Network Graphics\" image is invalid because it has missing image parts.";
const char* const EPNGZLIBErrorText =
    "Could not decompress the image because it contains invalid compressed data.\r\n Description: ";
const char* const EPNGHeaderNotPresentText =
    "This operation is not valid because the current image contains no valid header.";
const char* const EPNGOutMemoryText =
    "This \"Portable Network Graphics\" image is too large to be loaded: its width times its height exceeds "
    "the "
    "pixel budget.";
const char* const EPngChunkTooLongText =
    "This \"Portable Network Graphics\" image is invalid because one of its chunks is longer than the format "
    "allows.";

namespace {

constexpr uint8_t PngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

std::vector<TChunkClassInfo>* ChunkClasses = nullptr;

std::vector<TChunkClassInfo>& Registry() {
  static std::vector<TChunkClassInfo> classes;
  ChunkClasses = &classes;
  return classes;
}

void StartSysPng() {
  RegisterChunk<TChunkIEND>();
  RegisterChunk<TChunkIHDR>();
  RegisterChunk<TChunkIDAT>();
  RegisterChunk<TChunkPLTE>();
  RegisterChunk<TChunkgAMA>();
  RegisterChunk<TChunktRNS>();
  RegisterChunk<TChunktIME>();
  RegisterChunk<TChunktEXt>();
  RegisterChunk<TChunkzTXt>();
}

void EndSysPng() {
  if (ChunkClasses) ChunkClasses->clear();
}

TUnitRegistration SysPngUnit(uo_SysPng, "SysPng", StartSysPng, EndSysPng);

bool NameIs(const TChunkName& name, const char* s) {
  return std::memcmp(name.data(), s, 4) == 0;
}

// The Paeth predictor without branches: the same choice (left, then up, then up-left on ties) as the
// distances |p - a|, |p - b|, |p - c| of p = a + b - c give.
inline int32_t Paeth(int32_t a, int32_t b, int32_t c) {
  int32_t pa = std::abs(b - c);
  const int32_t pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  const bool takeB = pb < pa;
  a = takeB ? b : a;
  pa = takeB ? pb : pa;
  return pc < pa ? c : a;
}

// The filters that use the left byte, for a pixel of Bpp bytes; the left neighbours stay in
// registers, so the bytes of one pixel are independent of each other.
template <int Bpp>
void UnfilterSub(uint8_t* r, int32_t n) {
  // Kept out of vector form on purpose: a vector of the row would load bytes stored a moment before
  // at another offset, which stalls far longer than the plain additions take.
  uint8_t left[Bpp];
  const int32_t first = std::min<int32_t>(Bpp, n);
  for (int32_t k = 0; k < first; ++k) left[k] = r[k];
  int32_t i = Bpp;
  for (; i + Bpp <= n; i += Bpp)
    for (int32_t k = 0; k < Bpp; ++k) {
      left[k] = uint8_t(r[i + k] + left[k]);
      r[i + k] = left[k];
    }
  for (; i < n; ++i) r[i] = uint8_t(r[i] + r[i - Bpp]);
}

template <int Bpp>
void UnfilterAverage(uint8_t* r, const uint8_t* p, int32_t n) {
  const int32_t first = std::min<int32_t>(Bpp, n);
  for (int32_t i = 0; i < first; ++i) r[i] = uint8_t(r[i] + (p[i] >> 1));
  uint32_t left[Bpp];
  for (int32_t k = 0; k < first; ++k) left[k] = r[k];
  int32_t i = Bpp;
  for (; i + Bpp <= n; i += Bpp)
    for (int32_t k = 0; k < Bpp; ++k) {
      left[k] = uint8_t(r[i + k] + ((left[k] + p[i + k]) >> 1));
      r[i + k] = uint8_t(left[k]);
    }
  for (; i < n; ++i) r[i] = uint8_t(r[i] + ((r[i - Bpp] + p[i]) >> 1));
}

template <int Bpp>
void UnfilterPaeth(uint8_t* r, const uint8_t* p, int32_t n) {
  const int32_t first = std::min<int32_t>(Bpp, n);
  for (int32_t i = 0; i < first; ++i) r[i] = uint8_t(r[i] + p[i]);
  if constexpr (Bpp > 4) {
    // Wide pixels have enough independent bytes as they are; their neighbours would not fit in
    // registers.
    for (int32_t i = Bpp; i < n; ++i) r[i] = uint8_t(r[i] + Paeth(r[i - Bpp], p[i], p[i - Bpp]));
    return;
  }
  int32_t left[Bpp], upLeft[Bpp];
  for (int32_t k = 0; k < first; ++k) {
    left[k] = r[k];
    upLeft[k] = p[k];
  }
  int32_t i = Bpp;
  for (; i + Bpp <= n; i += Bpp)
    for (int32_t k = 0; k < Bpp; ++k) {
      const int32_t up = p[i + k];
      left[k] = uint8_t(r[i + k] + Paeth(left[k], up, upLeft[k]));
      upLeft[k] = up;
      r[i + k] = uint8_t(left[k]);
    }
  for (; i < n; ++i) r[i] = uint8_t(r[i] + Paeth(r[i - Bpp], p[i], p[i - Bpp]));
}

#if defined(__SSE2__)
// Three- and four-byte pixels (RGB, RGBA) one pixel per step: each pixel still waits for its left
// neighbour, but a step costs the pixel what the byte loop spends on each channel. Bytes are
// gathered in registers: a three-byte copy through memory and a four-byte load of it would stall on
// every pixel.
template <int Bpp>
inline __m128i LoadPixel(const uint8_t* s) {
  uint32_t v;
  if constexpr (Bpp == 4) {
    std::memcpy(&v, s, 4);
  } else {
    uint16_t low;
    std::memcpy(&low, s, 2);
    v = uint32_t(low) | uint32_t(s[2]) << 16;
  }
  return _mm_cvtsi32_si128(int(v));
}

// The low Bpp bytes of V.
template <int Bpp>
inline void StorePixel(uint8_t* d, __m128i v) {
  const auto x = uint32_t(_mm_cvtsi128_si32(v));
  if constexpr (Bpp == 4) {
    std::memcpy(d, &x, 4);
  } else {
    const auto low = uint16_t(x);
    std::memcpy(d, &low, 2);
    d[2] = uint8_t(x >> 16);
  }
}

inline __m128i Widen(__m128i bytes) {
  return _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
}

// Lanes kept to bytes: the sums wrap as the filters' byte arithmetic does.
inline __m128i ByteSum(__m128i u, __m128i v) {
  return _mm_and_si128(_mm_add_epi16(u, v), _mm_set1_epi16(255));
}

inline __m128i Abs16(__m128i v) {
  return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// Raw plus the Paeth predictor, lane by lane, with the same choice as Paeth above: left when its
// distance is no larger than both others, else up when its distance is no larger than up-left's,
// else up-left. The three sums are formed before the choice, so that a pixel waits for its left
// neighbour only through the distances and two selections.
inline __m128i PaethStep(__m128i raw, __m128i left, __m128i up, __m128i upLeft) {
  const __m128i toUp = _mm_sub_epi16(up, upLeft);
  const __m128i pa = Abs16(toUp);
  const __m128i withUp = ByteSum(raw, up), withUpLeft = ByteSum(raw, upLeft);
  const __m128i toLeft = _mm_sub_epi16(left, upLeft);
  const __m128i pb = Abs16(toLeft), pc = Abs16(_mm_add_epi16(toLeft, toUp));
  const __m128i notLeft = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
  const __m128i other = Select(_mm_cmpgt_epi16(pb, pc), withUpLeft, withUp);
  return Select(notLeft, other, ByteSum(raw, left));
}

// Sub and Average on four-byte pixels, on the bytes as they are. (For three-byte pixels the byte loop
// is faster: gathering and scattering three bytes costs more than the additions.)
void UnfilterSubWide(uint8_t* r, int32_t n) {
  __m128i left = _mm_setzero_si128();
  for (int32_t i = 0; i + 4 <= n; i += 4) {
    left = _mm_add_epi8(LoadPixel<4>(r + i), left);
    StorePixel<4>(r + i, left);
  }
}

// The mean rounded down: the rounded-up mean of the byte instructions less the odd bit.
void UnfilterAverageWide(uint8_t* r, const uint8_t* p, int32_t n) {
  const __m128i one = _mm_set1_epi8(1);
  __m128i left = _mm_setzero_si128();
  for (int32_t i = 0; i + 4 <= n; i += 4) {
    const __m128i up = LoadPixel<4>(p + i);
    const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(left, up), _mm_and_si128(_mm_xor_si128(left, up), one));
    left = _mm_add_epi8(LoadPixel<4>(r + i), mean);
    StorePixel<4>(r + i, left);
  }
}

template <int Bpp>
void UnfilterPaethWide(uint8_t* r, const uint8_t* p, int32_t n) {
  __m128i left = _mm_setzero_si128(), upLeft = _mm_setzero_si128();
  for (int32_t i = 0; i + Bpp <= n; i += Bpp) {
    const __m128i up = Widen(LoadPixel<Bpp>(p + i));
    left = PaethStep(Widen(LoadPixel<Bpp>(r + i)), left, up, upLeft);
    StorePixel<Bpp>(r + i, _mm_packus_epi16(left, left));
    upLeft = up;
  }
}

// Two Paeth rows at once, the second one pixel behind the first: step K undoes pixel K of R0 in the
// low lanes and pixel K - 1 of R1 in the high lanes, whose up and up-left neighbours are the first
// row's pixels of the two steps before. Two pixels share each wait for a left neighbour. (The high
// lanes of step 0 add nothing to nothing: the second row's first left neighbour comes out 0.)
template <int Bpp>
void UnfilterPaethPair(uint8_t* r0, uint8_t* r1, const uint8_t* p, int32_t n) {
  const int32_t count = n / Bpp;
  const __m128i zero = _mm_setzero_si128();
  __m128i left = zero, upLeft = zero;
  for (int32_t k = 0; k <= count; ++k) {
    const bool first = k < count;
    const bool second = k > 0;
    // The second row's up is the first row's pixel of the last step.
    const __m128i up = _mm_unpacklo_epi64(first ? Widen(LoadPixel<Bpp>(p + k * Bpp)) : zero, left);
    const __m128i raw0 = first ? LoadPixel<Bpp>(r0 + k * Bpp) : zero;
    const __m128i raw1 = second ? LoadPixel<Bpp>(r1 + (k - 1) * Bpp) : zero;
    left = PaethStep(Widen(_mm_unpacklo_epi32(raw0, raw1)), left, up, upLeft);
    const __m128i bytes = _mm_packus_epi16(left, left);
    if (first) StorePixel<Bpp>(r0 + k * Bpp, bytes);
    if (second) StorePixel<Bpp>(r1 + (k - 1) * Bpp, _mm_srli_si128(bytes, 4));
    upLeft = up;
  }
}
#endif

template <int Bpp>
void UnfilterRow(uint8_t filter, uint8_t* r, const uint8_t* p, int32_t n) {
#if defined(__SSE2__)
  // Rows of whole pixels, as every row of these sizes is.
  if constexpr (Bpp == 4) {
    if (filter == pfSub && n % 4 == 0) return UnfilterSubWide(r, n);
    if (filter == pfAverage && n % 4 == 0) return UnfilterAverageWide(r, p, n);
  }
  if constexpr (Bpp == 3 || Bpp == 4) {
    if (filter == pfPaeth && n % Bpp == 0) return UnfilterPaethWide<Bpp>(r, p, n);
  }
#endif
  switch (filter) {
    case pfSub:
      UnfilterSub<Bpp>(r, n);
      break;
    case pfUp:
      for (int32_t i = 0; i < n; ++i) r[i] = uint8_t(r[i] + p[i]);
      break;
    case pfAverage:
      UnfilterAverage<Bpp>(r, p, n);
      break;
    case pfPaeth:
      UnfilterPaeth<Bpp>(r, p, n);
      break;
    default:
      break;
  }
}

// Bytes 1..RowBytes of Row, the filter type in byte 0, with Prev the previous row.
void FilterRow(uint8_t* row, const uint8_t* prev, int32_t rowBytes, int32_t offset) {
  uint8_t* r = row + 1;
  const uint8_t* p = prev + 1;
  switch (offset) {
    case 1:
      return UnfilterRow<1>(row[0], r, p, rowBytes);
    case 2:
      return UnfilterRow<2>(row[0], r, p, rowBytes);
    case 3:
      return UnfilterRow<3>(row[0], r, p, rowBytes);
    case 4:
      return UnfilterRow<4>(row[0], r, p, rowBytes);
    case 6:
      return UnfilterRow<6>(row[0], r, p, rowBytes);
    case 8:
      return UnfilterRow<8>(row[0], r, p, rowBytes);
    default:
      // No pixel has another size; a refused header never gets here.
      ORV_ASSERT_FAIL("");
      break;
  }
}

// Two rows that both use the Paeth filter undone together (see UnfilterPaethPair), Next the row
// right after Row; false, with nothing changed, where that does not apply.
bool FilterPaethRows(uint8_t* row, uint8_t* next, const uint8_t* prev, int32_t rowBytes, int32_t offset) {
#if defined(__SSE2__)
  if (row[0] != pfPaeth || next[0] != pfPaeth) return false;
  if (offset == 3 && rowBytes % 3 == 0) {
    UnfilterPaethPair<3>(row + 1, next + 1, prev + 1, rowBytes);
    return true;
  }
  if (offset == 4 && rowBytes % 4 == 0) {
    UnfilterPaethPair<4>(row + 1, next + 1, prev + 1, rowBytes);
    return true;
  }
#else
  (void)row, (void)next, (void)prev, (void)rowBytes, (void)offset;
#endif
  return false;
}

// The inflation state over the IDAT chunks of a stream.
struct TZStreamRec2 {
  z_stream Z{};
  TBytes Data;
  TStream* Stream = nullptr;
  bool Ended = false;
};

int32_t IDATZlibRead(TZStreamRec2& s, uint8_t* buffer, int32_t count, int64_t& endPos) {
  s.Z.next_out = buffer;
  s.Z.avail_out = uInt(count);
  while (s.Z.avail_out > 0) {
    // The zlib stream ended with rows still missing: nothing more can come.
    if (s.Ended) return count - int32_t(s.Z.avail_out);
    if (s.Stream->GetPosition() >= endPos && s.Z.avail_in == 0) {
      s.Stream->ReadDWordBE();  // CRC, not checked
      uint32_t len = s.Stream->ReadDWordBE();
      char name[4] = {};
      s.Stream->ReadFully(std::span<uint8_t>(reinterpret_cast<uint8_t*>(name), 4), 0, 4);
      if (std::memcmp(name, "IDAT", 4) != 0) throw EPNGMissingMultipleIDAT(EPNGMissingMultipleIDATText);
      if (len >= 0x80000000u) throw EPngError(EPngChunkTooLongText);
      endPos = s.Stream->GetPosition() + len;
    }
    if (s.Z.avail_in == 0) {
      const int64_t want = std::min<int64_t>(65535, endPos - s.Stream->GetPosition());
      // An empty IDAT chunk: on to the next one.
      if (want <= 0) continue;
      const int32_t got = s.Stream->Read(s.Data, 0, int32_t(want));
      if (got <= 0) return count - int32_t(s.Z.avail_out);
      s.Z.next_in = s.Data.data();
      s.Z.avail_in = uInt(got);
    }
    const int r = inflate(&s.Z, Z_NO_FLUSH);
    if (r < 0) throw EPNGZLIBError(std::string(EPNGZLIBErrorText) + ZLibErrorText(r));
    if (r == Z_STREAM_END || r == Z_NEED_DICT) s.Ended = true;
  }
  return count;
}

struct TAdam7 {
  int32_t RowStart, ColStart, RowStep, ColStep;
};
constexpr TAdam7 Adam7[7] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                             {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};

// The image's gamma table, or nil when it maps every value to itself (no gamma chunk): colours are
// then copied as they are.
const uint8_t* GammaOrNil(const TPNGObject* png) {
  for (int32_t i = 0; i < 256; ++i)
    if (png->GammaTable[i] != i) return png->GammaTable;
  return nullptr;
}

// Copies one unfiltered row of Count pixels into image row Y, pixel k to column Start + k * Step,
// colours through Gamma (GammaOrNil).
void CopyRow(TPNGObject* png, TChunkIHDR* h, const uint8_t* gamma, const uint8_t* src, int32_t y,
             int32_t count, int32_t start, int32_t step, int32_t rowBytes) {
  const uint8_t colorType = h->IHDRData.ColorType;
  const uint8_t depth = h->IHDRData.BitDepth;
  uint8_t* dst = png->GetScanline(y);
  uint8_t* alpha = png->GetAlphaScanline(y);
  const bool wide = depth == 16;
  // Red, green and blue stored blue first, with alpha apart when the pixel has it.
  const auto colours = [&](int32_t px, int32_t c, bool hasAlpha, auto map) {
    for (int32_t k = 0; k < count; ++k) {
      const uint8_t* s = src + k * px;
      uint8_t* d = dst + (start + k * step) * 3;
      d[0] = map(s[2 * c]);
      d[1] = map(s[c]);
      d[2] = map(s[0]);
      if (hasAlpha) alpha[start + k * step] = s[3 * c];
    }
  };
  const auto copyColours = [&](int32_t px, int32_t c, bool hasAlpha) {
    if (gamma)
      colours(px, c, hasAlpha, [gamma](uint8_t v) { return gamma[v]; });
    else
      colours(px, c, hasAlpha, [](uint8_t v) { return v; });
  };
  switch (colorType) {
    case 0:
    case 3:
      if (wide) {
        for (int32_t k = 0; k < count; ++k) dst[start + k * step] = src[k * 2];
      } else if (step == 1 && start == 0) {
        std::memcpy(dst, src, size_t(rowBytes));
      } else {
        const int32_t perByte = 8 / depth;
        const uint8_t mask = uint8_t((1 << depth) - 1);
        for (int32_t k = 0; k < count; ++k) {
          const uint8_t v = (src[k / perByte] >> (8 - depth * (k % perByte + 1))) & mask;
          const int32_t x = start + k * step;
          dst[x / perByte] |= uint8_t(v << (8 - depth * (x % perByte + 1)));
        }
      }
      break;
    case 2:
      copyColours(wide ? 6 : 3, wide ? 2 : 1, false);
      break;
    case 4: {
      const int32_t px = wide ? 4 : 2, c = wide ? 2 : 1;
      for (int32_t k = 0; k < count; ++k) {
        dst[start + k * step] = src[k * px];
        alpha[start + k * step] = src[k * px + c];
      }
      break;
    }
    case 6:
      copyColours(wide ? 8 : 4, wide ? 2 : 1, true);
      break;
    default:
      break;
  }
}

// Rows of pass P (all rows for a plain image) and their bytes, filter byte included.
int64_t DecodedSize(TChunkIDAT* idat, TInterlaceMethod method) {
  const int32_t h = idat->ImageHeight, w = idat->ImageWidth;
  const uint8_t t = idat->Header->IHDRData.ColorType, d = idat->Header->IHDRData.BitDepth;
  if (method == imNone) return int64_t(h) * (int64_t(idat->RowBytes) + 1);
  int64_t total = 0;
  for (const TAdam7& p : Adam7) {
    const int32_t count = (w - p.ColStart + p.ColStep - 1) / p.ColStep;
    const int32_t rows = h > p.RowStart ? (h - p.RowStart + p.RowStep - 1) / p.RowStep : 0;
    const int32_t rb = count > 0 ? BytesForPixels(count, t, d) : 0;
    if (rb > 0) total += int64_t(rows) * (int64_t(rb) + 1);
  }
  return total;
}

// The most bytes one byte of deflated data inflates to: a match of 258 bytes in two bits.
constexpr int64_t MaxInflateRatio = 1032;

// Above this the streaming path keeps memory low.
constexpr int64_t MaxFastDecodedSize = int64_t(256) << 20;

}  // namespace

bool UseFastInflate = true;

// ---------------------------------------------------------------------------------------------
// Lists

void TPNGPointerList::Add(void* p) {
  FItems.push_back(p);
}

void TPNGPointerList::Insert(void* p, int32_t position) {
  if (position < 0 || position >= Count()) return;
  FItems.insert(FItems.begin() + position, p);
}

void* TPNGPointerList::Remove(void* p) {
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (FItems[size_t(i)] == p) {
      FItems.erase(FItems.begin() + i);
      return p;
    }
  return nullptr;
}

void* TPNGPointerList::GetItem(int32_t i) const {
  return i >= 0 && i < Count() ? FItems[size_t(i)] : nullptr;
}

void TPNGPointerList::SetItem(int32_t i, void* p) {
  if (i >= 0 && i < Count()) FItems[size_t(i)] = p;
}

void TPNGPointerList::SetSize(int32_t n) {
  FItems.resize(size_t(std::max(n, 0)), nullptr);
}

TPNGList::~TPNGList() {
  FreeAll();
}

void TPNGList::AddChunk(std::unique_ptr<TChunk> chunk) {
  Add(chunk.release());
}

void TPNGList::RemoveChunk(TChunk* chunk) {
  if (Remove(chunk)) std::unique_ptr<TChunk> gone(chunk);
}

void TPNGList::FreeAll() {
  std::vector<void*> items;
  items.swap(FItems);
  for (void* p : items) std::unique_ptr<TChunk> gone(static_cast<TChunk*>(p));
}

void RegisterChunk(const TChunkClassInfo& cls) {
  Registry().push_back(cls);
}

const TChunkClassInfo* FindChunkClass(const std::string& name) {
  for (const TChunkClassInfo& cls : Registry())
    if (cls.Name == name) return &cls;
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Chunks

TChunk::TChunk(TPNGObject* owner) : Data(1, 0), Owner(owner) {
  const std::string n = GetName();
  if (n.size() == 4) std::memcpy(ChunkName.data(), n.data(), 4);
}

void TChunk::Assign(TChunk* source) {
  Data = source->Data;
  DataSize = source->DataSize;
  ChunkName = source->ChunkName;
}

void TChunk::ResizeData(uint32_t n) {
  DataSize = n;
  Data.resize(size_t(n) + 1, 0);
}

int32_t TChunk::GetIndex() const {
  if (!Owner) return -1;
  for (int32_t i = 0; i < Owner->Chunks.Count(); ++i)
    if (Owner->Chunks.GetItem(i) == this) return i;
  return -1;
}

TChunkIHDR* TChunk::GetHeader() const {
  return Owner ? Owner->GetHeader() : nullptr;
}

bool TChunk::LoadFromStream(TStream* stream, const TChunkName&, uint32_t size) {
  // The data is never allocated beyond what the stream holds: a short chunk makes the CRC read
  // below raise anyway.
  const int64_t left = stream->GetSize() >= 0 ? stream->GetSize() - stream->GetPosition() : int64_t(size);
  ResizeData(uint32_t(std::clamp<int64_t>(left, 0, size)));
  if (DataSize > 0) stream->ReadFully(Data, 0, int32_t(DataSize));
  stream->ReadDWordBE();  // CRC, never checked
  return true;
}

bool TChunk::SaveToStream(TStream* stream) {
  return SaveData(stream);
}

bool TChunkIHDR::LoadFromStream(TStream* stream, const TChunkName& name, uint32_t size) {
  TChunk::LoadFromStream(stream, name, size);
  if (DataSize < 13) throw EPngInvalidIHDR(EPngInvalidIHDRText);
  std::memcpy(&IHDRData, Data.data(), 13);
  const uint8_t* d = Data.data();
  IHDRData.Width = uint32_t(d[0]) << 24 | uint32_t(d[1]) << 16 | uint32_t(d[2]) << 8 | d[3];
  IHDRData.Height = uint32_t(d[4]) << 24 | uint32_t(d[5]) << 16 | uint32_t(d[6]) << 8 | d[7];
  if (IHDRData.Width > 65535 || IHDRData.Height > 65535) throw EPNGSizeExceeds(EPNGSizeExceedsText);
  if (IHDRData.CompressionMethod != 0) throw EPNGUnknownCompression(EPNGUnknownCompressionText);
  if (IHDRData.InterlaceMethod > 1) throw EPNGUnknownInterlace(EPNGUnknownInterlaceText);
  // Combinations without a layout, and empty images, are refused before anything is allocated.
  const uint8_t t = IHDRData.ColorType, b = IHDRData.BitDepth;
  const bool valid = (t == 0 && (b == 1 || b == 2 || b == 4 || b == 8 || b == 16)) ||
                     (t == 3 && (b == 1 || b == 2 || b == 4 || b == 8)) ||
                     ((t == 2 || t == 4 || t == 6) && (b == 8 || b == 16));
  if (!valid || IHDRData.Width == 0 || IHDRData.Height == 0) throw EPngInvalidIHDR(EPngInvalidIHDRText);
  // The decoded rows (three bytes a pixel for colour, one for grey and palette), the alpha plane and
  // the level-0 bitmap the store makes of them.
  const bool alpha = t == 4 || t == 6;
  const int32_t decodedBytes = (t == 2 || t == 6 ? 3 : 1) + (alpha ? 1 : 0) + (alpha ? 4 : 3);
  if (!WithinImageBudget(IHDRData.Width, IHDRData.Height, decodedBytes))
    throw EPNGOutMemory(EPNGOutMemoryText);
  // The image data lies in the rest of the file and inflates to at most MaxInflateRatio times its
  // size: rows it cannot hold would make the decode fail for missing image data after the rows had
  // been allocated, so such a file is refused before.
  const int64_t left = stream->GetSize() >= 0 ? stream->GetSize() - stream->GetPosition() : -1;
  const int64_t rowData =
      int64_t(IHDRData.Height) * (int64_t(BytesForPixels(int32_t(IHDRData.Width), t, b)) + 1);
  if (left >= 0 && !WithinDataBudget(rowData, std::min(left, int64_t(1) << 40) * MaxInflateRatio))
    throw EPNGMissingMultipleIDAT(EPNGMissingMultipleIDATText);
  Owner->InterlaceMethod = IHDRData.InterlaceMethod ? imAdam7 : imNone;
  PrepareImageData();
  return true;
}

void TChunkIHDR::FreeImageData() {
  if (ImageHandle) DeleteObject(std::move(ImageHandle));
  if (ImageDC) DeleteDC(std::move(ImageDC));
  FAlpha = {};
  ImageAlpha = nullptr;
  ImageData = nullptr;
}

void TChunkIHDR::AllocAlpha(uint8_t value) {
  FAlpha.assign(size_t(IHDRData.Width) * size_t(IHDRData.Height), value);
  ImageAlpha = FAlpha.data();
}

void TChunkIHDR::PrepareImageData() {
  BitmapInfo = TMaxBitmapInfo{};
  FreeImageData();
  const uint8_t t = IHDRData.ColorType, b = IHDRData.BitDepth;
  int32_t bitCount = 0;
  HasPalette = false;
  if (t == 0 || t == 3 || t == 4) {
    if (b == 1 || b == 2 || b == 4 || b == 8) bitCount = b;
    if (b == 16) bitCount = 8;
    HasPalette = true;
  } else if (t == 2 || t == 6) {
    bitCount = 24;
  }
  const int32_t w = int32_t(IHDRData.Width), h = int32_t(IHDRData.Height);
  BitmapInfo.Header = TBMInfoHeader{40, w, h, 1, uint16_t(bitCount), 0, 0, 0, 0, 0, 0};
  BytesPerRow = int32_t(DIBSectionStride(bitCount, w));
  if (t == 4 || t == 6) {
    FAlpha.assign(size_t(w) * size_t(h), 0);
    ImageAlpha = FAlpha.data();
  }
  ImageDC = CreateCompatibleDC(nullptr);
  ImageHandle = CreateDIBSection(ImageDC.Get(), BitmapInfo, 0, ImageData, nullptr, 0);
  if (Owner->PaletteHandle) Owner->PaletteHandle = nullptr;
  if (!ImageData) throw EPNGOutMemory(EPNGOutMemoryText);
}

void TChunkgAMA::SetValue(uint32_t value) {
  ResizeData(4);
  Data[0] = uint8_t(value >> 24), Data[1] = uint8_t(value >> 16), Data[2] = uint8_t(value >> 8);
  Data[3] = uint8_t(value);
}

uint32_t TChunkgAMA::GetValue() {
  if (DataSize != 4) {
    ResizeData(4);
    return 1;
  }
  return uint32_t(Data[0]) << 24 | uint32_t(Data[1]) << 16 | uint32_t(Data[2]) << 8 | Data[3];
}

bool TChunkgAMA::LoadFromStream(TStream* stream, const TChunkName& name, uint32_t size) {
  TChunk::LoadFromStream(stream, name, size);
  const uint32_t g = GetValue();
  if (g == 0) return true;
  const long double e = 1.0L / ((long double)(g) / 100000.0L * 2.2L);
  const int saved = std::fegetround();
  std::fesetround(FE_TONEAREST);
  for (int32_t i = 0; i < 256; ++i) {
    const long double base = (long double)(i) / 255.0L;
    const long double p = i == 0 ? 0.0L : std::pow(base, e);
    const int32_t v = int32_t(std::clamp(std::nearbyint(255.0L * p), 0.0L, 255.0L));
    Owner->GammaTable[i] = uint8_t(v);
    Owner->InverseGamma[v] = uint8_t(i);
  }
  std::fesetround(saved);
  return true;
}

bool TChunkPLTE::LoadFromStream(TStream* stream, const TChunkName& name, uint32_t size) {
  TChunk::LoadFromStream(stream, name, size);
  if (DataSize % 3 != 0 || DataSize / 3 > 256) throw EPNGInvalidPalette(EPNGInvalidPaletteText);
  Count = int32_t(DataSize / 3);
  TChunkIHDR* h = GetHeader();
  const uint8_t* g = Owner->GammaTable;
  for (int32_t i = 0; i < Count; ++i) {
    const uint8_t* p = Data.data() + i * 3;
    h->BitmapInfo.Colors[size_t(i)] = TFColorA{g[p[2]], g[p[1]], g[p[0]], 0};
  }
  return true;
}

TFColorA TChunkPLTE::GetPaletteItem(int32_t index) const {
  if (index < 0 || index >= Count) throw EPngError("There is no such palette entry.");
  return GetHeader()->BitmapInfo.Colors[size_t(index)];
}

bool TChunktRNS::LoadFromStream(TStream* stream, const TChunkName& name, uint32_t size) {
  TChunk::LoadFromStream(stream, name, size);
  if (DataSize > 256) throw EPNGInvalidPalette(EPNGInvalidPaletteText);
  std::memset(PaletteValues, 255, sizeof(PaletteValues));
  std::memcpy(PaletteValues, Data.data(), DataSize);
  TChunkIHDR* h = GetHeader();
  const uint8_t t = h ? h->IHDRData.ColorType : 0;
  if (t == 0 || t == 2) {
    BitTransparency = true;
  } else if (t == 3) {
    // One entry that is not opaque is a single transparent colour; more make partial transparency.
    int32_t notOpaque = 0;
    for (uint32_t i = 0; i < DataSize; ++i) notOpaque += PaletteValues[i] != 255;
    BitTransparency = notOpaque == 1;
  }
  return true;
}

bool TChunktIME::LoadFromStream(TStream* stream, const TChunkName& name, uint32_t size) {
  TChunk::LoadFromStream(stream, name, size);
  if (DataSize == 7) {
    Year = uint16_t(Data[0] << 8 | Data[1]);
    Month = Data[2], Day = Data[3], Hour = Data[4], Minute = Data[5], Second = Data[6];
  }
  return true;
}

bool TChunktEXt::LoadFromStream(TStream* stream, const TChunkName& name, uint32_t size) {
  TChunk::LoadFromStream(stream, name, size);
  if (DataSize > 2) {
    const char* d = reinterpret_cast<const char*>(Data.data());
    const void* z = std::memchr(d, 0, DataSize);
    const size_t k = z ? size_t(static_cast<const char*>(z) - d) : DataSize;
    Keyword.assign(d, k);
    Text = k + 1 < DataSize ? std::string(d + k + 1, DataSize - k - 1) : std::string();
  }
  return true;
}

bool TChunkzTXt::LoadFromStream(TStream* stream, const TChunkName& name, uint32_t size) {
  TChunktEXt::LoadFromStream(stream, name, size);
  if (DataSize >= 4) {
    Text.clear();
    const size_t method = Keyword.size() + 1;
    if (method < DataSize && Data[method] == 0) {
      TBytes out;
      int32_t outSize = 0;
      std::string error;
      const int32_t inSize = int32_t(DataSize - method - 1);
      if (InflateZlibBuffer(Data.data() + method + 1, inSize, out, outSize, error))
        Text.assign(reinterpret_cast<const char*>(out.data()), size_t(outSize));
    }
  }
  return true;
}

bool TChunkIDAT::LoadFromStream(TStream* stream, const TChunkName&, uint32_t size) {
  Header = Owner->HeaderPresent() ? Owner->GetHeader() : nullptr;
  if (!Header || !Header->ImageData) throw EPNGHeaderNotPresent(EPNGHeaderNotPresentText);
  if (Header->HasPalette && Header->IHDRData.ColorType != 3) {
    const int32_t n = 1 << Header->BitmapInfo.Header.Bpp;
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t v = Owner->GammaTable[i * 255 / (n - 1)];
      Header->BitmapInfo.Colors[size_t(i)] = TFColorA{v, v, v, 0};
    }
  }
  ImageWidth = int32_t(Header->IHDRData.Width);
  ImageHeight = int32_t(Header->IHDRData.Height);
  Owner->GetPixelInfo(RowBytes, PixelOffset);
  if (UseFastInflate && FastDecode(stream, size)) return true;
  TZStreamRec2 z;
  z.Data.resize(65535);
  z.Stream = stream;
  EndPos = stream->GetPosition() + size;
  if (inflateInit_(&z.Z, ZLibInterfaceVersion, int(sizeof(z_stream))) != Z_OK)
    throw EPNGZLIBError(std::string(EPNGZLIBErrorText) + ZLibErrorText(Z_VERSION_ERROR));
  const TZStreamEnd end(z.Z, inflateEnd);
  const uint8_t colorType = Header->IHDRData.ColorType, depth = Header->IHDRData.BitDepth;
  const uint8_t* gamma = GammaOrNil(Owner);
  auto decodePass = [&](int32_t rowStart, int32_t rowStep, int32_t count, int32_t colStart, int32_t colStep,
                        int32_t rowBytes) {
    RowBuffer[0].assign(size_t(rowBytes) + 1, 0);
    RowBuffer[1].assign(size_t(rowBytes) + 1, 0);
    RowUsed = true;
    if (rowBytes == 0) return true;
    for (int32_t y = rowStart; y < ImageHeight; y += rowStep) {
      TBytes& cur = RowBuffer[RowUsed ? 1 : 0];
      const TBytes& prev = RowBuffer[RowUsed ? 0 : 1];
      const int32_t got = IDATZlibRead(z, cur.data(), rowBytes + 1, EndPos);
      if (got == 0) return false;
      if (got < rowBytes + 1) std::fill(cur.begin() + got, cur.end(), 0);
      FilterRow(cur.data(), prev.data(), rowBytes, PixelOffset);
      CopyRow(Owner, Header, gamma, cur.data() + 1, y, count, colStart, colStep, rowBytes);
      RowUsed = !RowUsed;
      if (got < rowBytes + 1) return false;
    }
    return true;
  };
  if (Owner->InterlaceMethod == imNone) {
    decodePass(0, 1, ImageWidth, 0, 1, RowBytes);
  } else {
    for (const TAdam7& p : Adam7) {
      const int32_t count = (ImageWidth - p.ColStart + p.ColStep - 1) / p.ColStep;
      if (count <= 0) continue;
      if (!decodePass(p.RowStart, p.RowStep, count, p.ColStart, p.ColStep,
                      BytesForPixels(count, colorType, depth)))
        break;
    }
  }
  RowBuffer[0] = {};
  RowBuffer[1] = {};
  // Rows may be complete before the chunk's data is: the CRC follows the end of the chunk.
  if (stream->GetPosition() < EndPos) stream->SetPosition(EndPos);
  stream->ReadDWordBE();
  return true;
}

bool TChunkIDAT::FastDecode(TStream* stream, uint32_t size) {
  // The whole image data inflated in one call: possible because its decoded size is known. Anything
  // unusual (data cut short, more or less data than the rows need, a bad checksum, a stream that
  // cannot tell its size) goes back to the streaming path, which gives the same rows and the same
  // errors.
  const int64_t start = stream->GetPosition();
  const int64_t streamSize = stream->GetSize();
  const int64_t expected = DecodedSize(this, Owner->InterlaceMethod);
  if (streamSize < 0 || expected <= 0 || expected > MaxFastDecodedSize) return false;
  TBytes packed;
  uint32_t len = size;
  for (;;) {
    if (int64_t(len) + 4 > streamSize - stream->GetPosition()) {
      stream->SetPosition(start);
      return false;
    }
    const size_t at = packed.size();
    packed.resize(at + len);
    if (len) stream->ReadFully(std::span<uint8_t>(packed.data() + at, len), 0, int32_t(len));
    stream->ReadDWordBE();  // CRC, not checked
    if (streamSize - stream->GetPosition() < 8) break;
    const int64_t next = stream->GetPosition();
    const uint32_t nextLen = stream->ReadDWordBE();
    char name[4];
    stream->ReadFully(std::span<uint8_t>(reinterpret_cast<uint8_t*>(name), 4), 0, 4);
    if (std::memcmp(name, "IDAT", 4) != 0 || nextLen >= 0x80000000u) {
      stream->SetPosition(next);
      break;
    }
    len = nextLen;
  }
  // Every byte is written by the inflation before it is read: no zero-filling.
  const std::unique_ptr<uint8_t[]> raw = std::make_unique_for_overwrite<uint8_t[]>(size_t(expected) + 1);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  if (!d) {
    stream->SetPosition(start);
    return false;
  }
  const libdeflate_result r =
      libdeflate_zlib_decompress(d, packed.data(), packed.size(), raw.get(), size_t(expected), nullptr);
  libdeflate_free_decompressor(d);
  if (r != LIBDEFLATE_SUCCESS) {
    stream->SetPosition(start);
    return false;
  }
  const uint8_t colorType = Header->IHDRData.ColorType, depth = Header->IHDRData.BitDepth;
  const uint8_t* gamma = GammaOrNil(Owner);
  uint8_t* src = raw.get();
  auto pass = [&](int32_t rowStart, int32_t rowStep, int32_t count, int32_t colStart, int32_t colStep,
                  int32_t rowBytes) {
    if (rowBytes == 0) return;
    const TBytes zero(size_t(rowBytes) + 1, 0);
    const uint8_t* prev = zero.data();
    // Set when the row was undone together with the one before it.
    bool undone = false;
    for (int32_t y = rowStart; y < ImageHeight; y += rowStep) {
      uint8_t* next = src + rowBytes + 1;
      if (undone)
        undone = false;
      else if (y + rowStep < ImageHeight && FilterPaethRows(src, next, prev, rowBytes, PixelOffset))
        undone = true;
      else
        FilterRow(src, prev, rowBytes, PixelOffset);
      CopyRow(Owner, Header, gamma, src + 1, y, count, colStart, colStep, rowBytes);
      prev = src;
      src = next;
    }
  };
  if (Owner->InterlaceMethod == imNone) {
    pass(0, 1, ImageWidth, 0, 1, RowBytes);
  } else {
    for (const TAdam7& p : Adam7) {
      const int32_t count = (ImageWidth - p.ColStart + p.ColStep - 1) / p.ColStep;
      if (count > 0)
        pass(p.RowStart, p.RowStep, count, p.ColStart, p.ColStep, BytesForPixels(count, colorType, depth));
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// TPNGObject

TPNGObject::TPNGObject() : Chunks(this) {
  InitializeGamma();
}

TPNGObject::~TPNGObject() {
  ClearChunks();
  PaletteHandle = nullptr;
}

void TPNGObject::InitializeGamma() {
  for (int32_t i = 0; i < 256; ++i) GammaTable[i] = InverseGamma[i] = uint8_t(i);
}

void TPNGObject::ClearChunks() {
  InitializeGamma();
  Chunks.FreeAll();
}

void TPNGObject::SetMaxIdatSize(int32_t value) {
  MaxIdatSize = std::max(value, 65535);
}

void TPNGObject::SetWidth(int32_t) {
  throw EPngError(
      "The \"Portable Network Graphics\" image can not be resize by changing width and height properties. "
      "Try "
      "assigning the image from a bitmap.");
}

void TPNGObject::SetHeight(int32_t value) {
  SetWidth(value);
}

bool TPNGObject::HeaderPresent() const {
  return Chunks.Count() > 0 && dynamic_cast<TChunkIHDR*>(Chunks.GetItem(0)) != nullptr;
}

TChunkIHDR* TPNGObject::GetHeader() const {
  if (!HeaderPresent()) throw EPNGHeaderNotPresent(EPNGHeaderNotPresentText);
  return static_cast<TChunkIHDR*>(Chunks.GetItem(0));
}

int32_t TPNGObject::GetWidth() const {
  return HeaderPresent() ? int32_t(GetHeader()->IHDRData.Width) : 0;
}

int32_t TPNGObject::GetHeight() const {
  return HeaderPresent() ? int32_t(GetHeader()->IHDRData.Height) : 0;
}

uint8_t* TPNGObject::GetScanline(int32_t y) const {
  TChunkIHDR* h = GetHeader();
  return h->ImageData + int64_t(int32_t(h->IHDRData.Height) - 1 - y) * h->BytesPerRow;
}

uint8_t* TPNGObject::GetAlphaScanline(int32_t y) const {
  TChunkIHDR* h = GetHeader();
  const uint8_t t = h->IHDRData.ColorType;
  if ((t != 4 && t != 6) || !h->ImageAlpha) return nullptr;
  return h->ImageAlpha + int64_t(y) * h->IHDRData.Width;
}

int32_t BytesForPixels(int32_t pixels, uint8_t colorType, uint8_t bitDepth) {
  const int64_t p = pixels, d = bitDepth;
  switch (colorType) {
    case 0:
    case 3:
      return int32_t((p * d + 7) / 8);
    case 2:
      return int32_t(p * d * 3 / 8);
    case 4:
      return int32_t(p * d * 2 / 8);
    case 6:
      return int32_t(p * d * 4 / 8);
    default:
      return 0;
  }
}

void TPNGObject::GetPixelInfo(int32_t& lineSize, int32_t& offset) const {
  lineSize = offset = 0;
  if (!HeaderPresent()) return;
  const TIHDRData& d = GetHeader()->IHDRData;
  lineSize = BytesForPixels(int32_t(d.Width), d.ColorType, d.BitDepth);
  switch (d.ColorType) {
    case 0:
      offset = d.BitDepth == 16 ? 2 : 1;
      break;
    case 2:
      offset = 3 * d.BitDepth / 8;
      break;
    case 3:
      offset = 1;
      break;
    case 4:
      offset = 2 * d.BitDepth / 8;
      break;
    case 6:
      offset = 4 * d.BitDepth / 8;
      break;
    default:
      break;
  }
}

TPNGTransparencyMode TPNGObject::GetTransparencyMode() const {
  const uint8_t t = GetHeader()->IHDRData.ColorType;
  TChunktRNS* trns = Chunks.ItemFromClass<TChunktRNS>();
  switch (t) {
    case 0:
    case 2:
      return trns ? ptmBit : ptmNone;
    case 3:
      if (!trns) return ptmNone;
      return trns->BitTransparency ? ptmBit : ptmPartial;
    case 4:
    case 6:
      return ptmPartial;
    default:
      return ptmNone;
  }
}

void TPNGObject::LoadFromStream(TStream* stream) {
  ClearChunks();
  uint8_t sig[8] = {};
  if (stream->ReadFully(sig, 0, 8) != 8 || std::memcmp(sig, PngSignature, 8) != 0)
    throw EPNGInvalidFileHeader(EPNGInvalidFileHeaderText);
  int32_t count = 0;
  bool sawIDAT = false;
  for (;;) {
    uint32_t len;
    try {
      len = stream->ReadDWordBE();
    } catch (const EStreamReadError&) {
      throw EPngUnexpectedEnd(EPngUnexpectedEndText);
    }
    // The format forbids lengths of 2^31 and more; none is allocated or skipped over.
    if (len >= 0x80000000u) throw EPngError(EPngChunkTooLongText);
    TChunkName name{};
    stream->ReadFully(std::span<uint8_t>(reinterpret_cast<uint8_t*>(name.data()), 4), 0, 4);
    ++count;
    if (count == 1 && !NameIs(name, "IHDR")) throw EPNGIHDRNotFirst(EPNGIHDRNotFirstText);
    if ((NameIs(name, "IDAT") && sawIDAT) || NameIs(name, "cHRM")) {
      stream->SetPosition(stream->GetPosition() + int64_t(len) + 4);
      --count;
      continue;
    }
    if (NameIs(name, "IDAT")) sawIDAT = true;
    std::unique_ptr<TChunk> chunk;
    for (const TChunkClassInfo& cls : Registry())
      if (cls.Name.size() == 4 && std::memcmp(cls.Name.data(), name.data(), 4) == 0) {
        chunk = cls.Create(this);
        break;
      }
    const bool plain = !chunk;
    if (plain) chunk = std::make_unique<TChunk>(this);
    chunk->ChunkName = name;
    TChunk* c = chunk.get();
    Chunks.AddChunk(std::move(chunk));
    if (plain && !(name[0] & 32)) throw EPNGUnknownCriticalChunk(EPNGUnknownCriticalChunkText);
    if (!c->LoadFromStream(stream, name, len)) break;
    if (NameIs(name, "IEND")) break;
  }
  if (!sawIDAT) throw EPNGNoImageData(EPNGNoImageDataText);
}

// ---------------------------------------------------------------------------------------------
// Whole-buffer inflation

bool InflateZlibBuffer(const uint8_t* input, int32_t inputSize, TBytes& output, int32_t& outputSize,
                       std::string& errorText) {
  errorText.clear();
  try {
    ZDecompress(input, inputSize, output, outputSize, 0, int32_t(MaxInflateZlibBuffer));
    return true;
  } catch (const EZLibError& e) {
    errorText = e.Message();
    output.clear();
    outputSize = 0;
    return false;
  }
}

}  // namespace orv

namespace orv {

TBytes GetPngIcc(TStream* stream) {
  uint8_t sig[8];
  if (stream->ReadFully(sig, 0, 8) != 8 || std::memcmp(sig, PngSignature, 8) != 0) return {};
  while (stream->GetSize() - stream->GetPosition() >= 12) {
    uint32_t len = stream->ReadDWordBE() & 0x7FFFFFFFu;
    char name[4];
    if (stream->ReadFully(std::span<uint8_t>(reinterpret_cast<uint8_t*>(name), 4), 0, 4) < 4) return {};
    if (std::memcmp(name, "iCCP", 4) != 0) {
      stream->SetPosition(stream->GetPosition() + int64_t(len) + 4);
      continue;
    }
    uint8_t head[81];
    const int64_t start = stream->GetPosition();
    const int32_t n = stream->ReadFully(head, 0, int32_t(std::min<uint32_t>(len, 81)));
    if (n < 2) return {};
    const void* zero = std::memchr(head, 0, size_t(n - 1));
    if (!zero) return {};
    const int32_t nameLen = int32_t(static_cast<const uint8_t*>(zero) - head);
    const uint8_t method = head[nameLen + 1];
    stream->SetPosition(start + nameLen + 2);
    len -= uint32_t(nameLen + 2);
    if (method != 0) return {};
    // The compressed profile is never read beyond what the stream holds.
    const int64_t avail = stream->GetSize() - stream->GetPosition();
    TBytes packed(size_t(std::clamp<int64_t>(len, 0, avail)));
    packed.resize(size_t(stream->ReadFully(packed, 0, int32_t(packed.size()))));
    TBytes out;
    int32_t outSize = 0;
    std::string error;
    if (!InflateZlibBuffer(packed.data(), int32_t(packed.size()), out, outSize, error)) return {};
    return out;
  }
  return {};
}

}  // namespace orv
