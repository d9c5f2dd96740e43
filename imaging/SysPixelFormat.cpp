/*
 * Interns pixel formats by their channel string and finds, for a pair of formats, the converter
 * that turns rows of one into the other. A string hashes to a bucket whose chain holds the parsed
 * formats, and each format carries a second chain with the converters that start from it, keyed by
 * the destination's address. A lookup that misses repeats its search under a lock, then builds and
 * links a new entry. StartSysPixelFormat must run first: it readies the lock, installs the hooks
 * and registers the hand-written converters that take precedence over the generic ones. Pixel work
 * ends in CopyPixels, which the typed Convert methods reach with plain byte pointers.
 */
#include "imaging/SysPixelFormat.h"

#include <cstring>
#include <string>

#include "foundation/SysLock.h"
#include "foundation/qxGuards.h"
#include "foundation/qxUnits.h"

namespace orv {

namespace {

constexpr int32_t BucketCount = 16;

// Serialises additions to the buckets only. Converter chains are guarded by the Lock of their
// source format, and the code below resolves formats before taking that one, so the two locks are
// not nested.
TSysLock FormatLock;
// Each head holds one reference on its format; the formats hold their successors.
std::atomic<TCommonPixelFormat*> Buckets[BucketCount];

// Stop is a head that was searched before. New formats are linked in front only, so the stretch
// from head up to stop is exactly what was added since; a nil stop walks the whole chain.
TCommonPixelFormat* FindInChain(TCommonPixelFormat* head, const TCommonPixelFormat* stop,
                                const TByteString& s) {
  for (TCommonPixelFormat* f = head; f && f != stop; f = f->Next.Get())
    if (f->FormatStr.IsEqual(s)) return f;
  return nullptr;
}

// Compares addresses, which works because equal strings resolve to one shared format. The first
// match is the newest one, so a converter registered later hides an older one for the same pair.
TConvertOperator* FindConverter(TConvertOperator* head, const TConvertOperator* stop,
                                const TPixelFormat* dst) {
  for (TConvertOperator* c = head; c && c != stop; c = c->Next.Get())
    if (c->DstFormat == dst) return c;
  return nullptr;
}

// A registry format for any format object: formats made elsewhere are replaced by the registry's one
// of the same string.
TCommonPixelFormat* ResolveFormat(TPixelFormat* format) {
  if (!format) return nullptr;
  // Only the type is tested here: an object that already is a TCommonPixelFormat is used as it
  // stands, without a search by its string.
  if (auto* common = dynamic_cast<TCommonPixelFormat*>(format)) return common;
  return GetCommonPixelFormat(format->FormatStr);
}

// Links Op in front of Src's chain; the caller holds Src's lock.
void PublishConverter(TCommonPixelFormat* src, TCommonPixelFormat* dst, TRef<TConvertOperator> op) {
  op->DstFormat = dst;
  // Adopt takes over the reference the head held on the old first converter, so no count changes.
  // A relaxed load is enough because writers of this chain hold the lock.
  op->Next = TRef<TConvertOperator>::Adopt(src->Converters.load(std::memory_order_relaxed));
  // The release store pairs with the acquire load in GetConvertOperator: a reader that sees the
  // new head also sees its DstFormat and Next. Both must therefore be set before this line.
  src->Converters.store(op.Detach(), std::memory_order_release);
}

TPixelFormat* GetPixelFormatHook(std::u16string_view s) {
  return GetCommonPixelFormat(StringToByteString(s));
}

TPixelConverter* GetConverterHook(TPixelFormat* dst, TPixelFormat* src) {
  return GetConvertOperator(dst, src);
}

// Assembles the value byte by byte, so neither alignment nor the byte order of the machine
// matters: the bytes 34 12 (hex) give 0x1234.
uint64_t ReadLE(const uint8_t* p, int32_t bytes) {
  uint64_t v = 0;
  for (int32_t i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void WriteLE(uint8_t* p, int32_t bytes, uint64_t v) {
  for (int32_t i = 0; i < bytes; ++i) {
    p[i] = uint8_t(v);
    v >>= 8;
  }
}

// Shifting a 64-bit value by 64 is undefined in C++, hence the separate case for full width.
// BitMask(5) is 31.
uint64_t BitMask(int32_t bits) {
  return bits >= 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
}

// A source value of s bits rescaled to d bits: reduced by dropping low bits, widened by filling the
// new low bits with ones (so that full scale stays full scale).
uint64_t Rescale(uint64_t v, int32_t s, int32_t d) {
  // Zero is kept apart because the widening below would fill its low bits too and turn black into
  // 7 when going from 5 to 8 bits. In that case 1 becomes 15 and 31 becomes 255.
  if (v == 0) return 0;
  if (s == d) return v;
  if (d < s) return v >> (s - d);
  return (v << (d - s)) | BitMask(d - s);
}

// Index counts elements of T, not bytes: index 2 in a span of 16-bit words lies 4 bytes in.
template <class T>
uint8_t* ElementAddress(std::span<T> dst, int32_t index) {
  return reinterpret_cast<uint8_t*>(dst.data() + index);
}

void StartSysPixelFormat() {
  // Must come before the first format is created, since GetCommonPixelFormat takes this lock
  // whenever its first search misses.
  FormatLock.Init();
  GetConverter = GetConverterHook;
  // The four lookups by string below call through this hook, so it has to be set before them.
  GetPixelFormat = GetPixelFormatHook;
  InitDefPixelFormats();
  TPixelFormat* alpha8 = GetPixelFormat(u"A8");
  TPixelFormat* gray8 = GetPixelFormat(u"Y8");
  TPixelFormat* rgb565 = GetPixelFormat(u"R5G6B5");
  TPixelFormat* rgb555 = GetPixelFormat(u"X1R5G5B5");
  // Registered converters are found before GetConvertOperator would build a generic one. All three
  // output bytes are equal here, so one class serves both colour orders.
  SetConvertOperator(PF_RGB8, alpha8, New<TAYtoRGBConvertor>());
  SetConvertOperator(PF_BGR8, alpha8, New<TAYtoRGBConvertor>());
  SetConvertOperator(PF_RGB8, gray8, New<TAYtoRGBConvertor>());
  SetConvertOperator(PF_BGR8, gray8, New<TAYtoRGBConvertor>());
  SetConvertOperator(PF_RGBA8, PF_RGB8, New<TRGBToRGBA>());
  SetConvertOperator(PF_BGRA8, PF_BGR8, New<TRGBToRGBA>());
  SetConvertOperator(PF_RGB8, PF_RGBA8, New<TRGBAToRGB>());
  SetConvertOperator(PF_BGR8, PF_BGRA8, New<TRGBAToRGB>());
  SetConvertOperator(PF_BGR8, rgb565, New<TR5G6B5ToBGR8>());
  SetConvertOperator(PF_BGR8, rgb555, New<TX1R5G5B5ToBGR8>());
  // An opaque pixel has the same colours premultiplied or not, so adding an alpha of 255 is all
  // this conversion needs.
  SetConvertOperator(PF_PREMULBGRA8, PF_BGR8, New<TRGBToRGBA>());
  SetConvertOperator(PF_PREMULRGBA8, PF_RGB8, New<TRGBToRGBA>());
  // Needs its own converter: the generic byte converter matches channels by kind and ignores
  // Lower, so it would copy the colours without multiplying them.
  SetConvertOperator(PF_PREMULBGRA8, PF_BGRA8, New<TBGRAToPremulBGRA>());
  SetConvertOperator(PF_PREMULRGBA8, PF_RGBA8, New<TBGRAToPremulBGRA>());
  SetConvertOperator(PF_BGRA8, PF_PREMULBGRA8, New<TPremulBGRAToBGRA>());
  SetConvertOperator(PF_RGBA8, PF_PREMULRGBA8, New<TPremulBGRAToBGRA>());
  // Grey and alpha into the 16-bit colour formats: the grey value in all three fields, two bytes per
  // pixel (the grey-to-three-bytes converter would write past each 16-bit pixel).
  for (TPixelFormat* src : {alpha8, gray8}) {
    SetConvertOperator(rgb565, src, New<TAYtoR5G6B5Convertor>());
    SetConvertOperator(rgb555, src, New<TAYtoX1R5G5B5Convertor>());
  }
}

void EndSysPixelFormat() {
  // These globals are plain pointers into the registry, so they are cleared before the formats
  // behind them are released.
  for (TPixelFormat** pf : {&PF_GRAY8, &PF_ALPHA8, &PF_GRAY16, &PF_BGR8, &PF_BGRA8, &PF_BGRA16, &PF_RGB8,
                            &PF_RGBA8, &PF_RGB565, &PF_RGB555, &PF_BGRX8, &PF_PREMULBGRA8, &PF_PREMULRGBA8})
    *pf = nullptr;
  GetConverter = nullptr;
  GetPixelFormat = nullptr;
  // The bucket is emptied before its reference is dropped. Releasing the head is enough for the
  // chain, because each format holds the next one through its Next.
  for (auto& bucket : Buckets) Free(bucket.exchange(nullptr));
  FormatLock.Done();
}

TUnitRegistration SysPixelFormatUnit(uo_SysPixelFormat, "SysPixelFormat", StartSysPixelFormat,
                                     EndSysPixelFormat);

}  // namespace

// ---------------------------------------------------------------------------------------------
// Formats

TCommonPixelFormat::TCommonPixelFormat(const TByteString& formatStr) {
  FormatStr = formatStr;
  Lock = New<TCriticalSection>();
  std::vector<TPixValue> channels;
  bool ok = true;
  bool pending = false;
  TPixValue cur;
  const int32_t len = formatStr.GetLen();
  int32_t i = 0;
  // Reads pairs of a letter and a width. A letter is held in cur until its digits arrive and
  // complete the channel; digits with no letter waiting make the string invalid.
  while (ok && i < len) {
    const uint8_t c = formatStr.GetChar(i);
    if (c >= '0' && c <= '9') {
      if (!pending) {
        ok = false;
        break;
      }
      int64_t bits = 0;
      while (i < len && formatStr.GetChar(i) >= '0' && formatStr.GetChar(i) <= '9') {
        // Stops growing at seven digits, so a long run of digits cannot overflow, while the loop
        // still consumes all of them. Such a value is far above 64 and is refused below.
        if (bits < 1000000) bits = bits * 10 + (formatStr.GetChar(i) - '0');
        ++i;
      }
      // A width beyond 64 bits cannot be a pixel channel of this program.
      if (bits == 0 || bits > 64) {
        ok = false;
        break;
      }
      cur.Bits = int32_t(bits);
      channels.push_back(cur);
      pending = false;
      continue;
    }
    TPixValue v;
    v.Letter = c;
    switch (c) {
      case 'X':
        v.Kind = pk_X;
        break;
      case 'R':
        v.Kind = pk_R;
        break;
      case 'G':
        v.Kind = pk_G;
        break;
      case 'B':
        v.Kind = pk_B;
        break;
      case 'A':
      case 'Y':
        v.Kind = pk_AY;
        break;
      case 'r':
        v.Kind = pk_R, v.Lower = true;
        break;
      case 'g':
        v.Kind = pk_G, v.Lower = true;
        break;
      case 'b':
        v.Kind = pk_B, v.Lower = true;
        break;
      case 'y':
        v.Kind = pk_AY, v.Lower = true;
        break;
      default:
        ok = false;
        break;
    }
    if (!ok) break;
    cur = v;  // a letter directly after another replaces it
    pending = true;
    ++i;
  }
  if (!ok) {
    ORV_ASSERT_FAIL("Invalid Pixel Format String \"" +
                    std::string(formatStr.Bytes().begin(), formatStr.Bytes().end()) + "\"");
    channels.clear();
  }
  // Reversed so that the parts run from the lowest bits up: "R5G6B5" is stored as B5, G6, R5. Both
  // generic converters rely on this order, the byte converter by using the element number as a
  // byte offset.
  Parts.Parts.assign(channels.rbegin(), channels.rend());
  Parts.Count = int32_t(Parts.Parts.size());
  for (const TPixValue& p : Parts.Parts) {
    if (p.Lower) Premultiplied = true;
    if (p.Bits % 8 != 0) IsBitPacked = true;
    // A range test that depends on pk_R, pk_G and pk_B being consecutive.
    if (p.Kind >= pk_R && p.Kind <= pk_B) HasColor = true;
    if (p.Kind == pk_AY) {
      // Grey and alpha share one kind, so only the letter tells them apart here.
      if (p.Letter == 'A')
        HasAlpha = true;
      else
        HasGray = true;
    }
    BitsPerPixel += p.Bits;
  }
  // Rounds up to whole bytes: 15 and 16 bits both take 2, and 17 take 3.
  BytesPerPixel = (BitsPerPixel - 1) / 8 + 1;
}

void TCommonPixelFormat::Dispose() {
  Lock = nullptr;
  // Drops the reference on the first converter; the rest of the chain hangs on it through Next.
  // DstFormat holds no reference, so a converter from a format to itself does not keep that format
  // alive.
  Free(Converters.exchange(nullptr));
  Next = nullptr;
  TPixelFormat::Dispose();
}

// The result is borrowed, not owned by the caller: the registry's reference keeps it valid until
// EndSysPixelFormat empties the buckets.
TCommonPixelFormat* GetCommonPixelFormat(const TByteString& s) {
  std::atomic<TCommonPixelFormat*>& bucket = Buckets[HashBucket(s.GetUTF8Hash(), BucketCount)];
  TCommonPixelFormat* seen = bucket.load(std::memory_order_acquire);
  if (TCommonPixelFormat* f = FindInChain(seen, nullptr, s)) return f;
  TSysLockGuard guard(FormatLock);
  TCommonPixelFormat* head = bucket.load(std::memory_order_acquire);
  // Another thread may have added the same string between the first search and the lock. Without
  // this second look two formats could exist for one string, and comparing formats by address
  // would fail.
  if (TCommonPixelFormat* f = FindInChain(head, seen, s)) return f;
  TRef<TCommonPixelFormat> created = New<TCommonPixelFormat>(s);
  // The new format takes over the bucket's reference on the old head, and the bucket then takes
  // the one detached from created.
  created->Next = TRef<TCommonPixelFormat>::Adopt(head);
  TCommonPixelFormat* result = created.Detach();
  bucket.store(result, std::memory_order_release);
  return result;
}

// ---------------------------------------------------------------------------------------------
// Converter registry

TConvertOperator* GetConvertOperator(TPixelFormat* dst, TPixelFormat* src) {
  TCommonPixelFormat* d = ResolveFormat(dst);
  TCommonPixelFormat* s = ResolveFormat(src);
  if (!d || !s) return nullptr;
  TConvertOperator* seen = s->Converters.load(std::memory_order_acquire);
  if (TConvertOperator* c = FindConverter(seen, nullptr, d)) return c;
  // Locks only the source format, so converters from different sources can be built at the same
  // time.
  TLockGuard guard(s->Lock.Get());
  TConvertOperator* result = FindConverter(s->Converters.load(std::memory_order_acquire), seen, d);
  if (!result) {
    TRef<TConvertOperator> op;
    // Channels wider than a byte cannot go through the byte converter: they take the bit converter,
    // which handles pixels of up to 64 bits.
    bool wide = false;
    for (const TCommonPixelFormat* f : {d, s})
      for (const TPixValue& p : f->Parts.Parts)
        if (p.Bits > 8) wide = true;
    // Identical formats are tested first because a plain byte copy suits any width. Past this test
    // and the next, every channel is exactly 8 bits wide, which TByteConvertor depends on.
    if (d == s)
      op = New<TDirectConvertor>(s);
    else if (d->IsBitPacked || s->IsBitPacked || wide)
      op = New<TBitConvertor>(s, d);
    else
      op = New<TByteConvertor>(s, d);
    // Taken before op is moved away; the pointer stays valid because the chain then owns the
    // converter.
    result = op.Get();
    PublishConverter(s, d, std::move(op));
  }
  return result;
}

void SetConvertOperator(TPixelFormat* dst, TPixelFormat* src, TRef<TConvertOperator> op) {
  if (!op) {
    ORV_ASSERT_FAIL("SetConvertOperator - Converter not Assigned");
    return;
  }
  // A set DstFormat means the converter already sits in a chain. Linking it again would overwrite
  // its Next and cut off the converters behind it there.
  if (op->DstFormat) {
    ORV_ASSERT_FAIL("SetConvertOperator - Converter already Registered");
    return;
  }
  TCommonPixelFormat* d = ResolveFormat(dst);
  TCommonPixelFormat* s = ResolveFormat(src);
  if (!d || !s) {
    ORV_ASSERT_FAIL("SetConvertOperator - Pixel Format not Assigned");
    return;
  }
  TLockGuard guard(s->Lock.Get());
  // An existing converter for the pair is not removed, only hidden, so pointers handed out earlier
  // remain usable.
  PublishConverter(s, d, std::move(op));
}

// ---------------------------------------------------------------------------------------------
// Converters

void TConvertOperator::Convert(std::span<uint8_t> dst, std::span<const uint8_t> src, int32_t dstIndex,
                               int32_t srcOffset, int32_t count) {
  // dstIndex counts destination elements while srcOffset counts bytes. The caller must provide
  // spans that hold count pixels from there on, as CopyPixels sees bare pointers.
  CopyPixels(ElementAddress(dst, dstIndex), src.data() + srcOffset, count);
}

void TConvertOperator::ConvertToWords(std::span<uint16_t> dst, std::span<const uint8_t> src, int32_t dstIndex,
                                      int32_t srcOffset, int32_t count) {
  CopyPixels(ElementAddress(dst, dstIndex), src.data() + srcOffset, count);
}

void TConvertOperator::ConvertToFColor(std::span<TFColor> dst, std::span<const uint8_t> src, int32_t dstIndex,
                                       int32_t srcOffset, int32_t count) {
  CopyPixels(ElementAddress(dst, dstIndex), src.data() + srcOffset, count);
}

void TConvertOperator::ConvertToFColorA(std::span<TFColorA> dst, std::span<const uint8_t> src,
                                        int32_t dstIndex, int32_t srcOffset, int32_t count) {
  CopyPixels(ElementAddress(dst, dstIndex), src.data() + srcOffset, count);
}

void TConvertOperator::ConvertToFColor16(std::span<TFColor16> dst, std::span<const uint8_t> src,
                                         int32_t dstIndex, int32_t srcOffset, int32_t count) {
  CopyPixels(ElementAddress(dst, dstIndex), src.data() + srcOffset, count);
}

TDirectConvertor::TDirectConvertor(TPixelFormat* format) : FBytes(format ? format->BytesPerPixel : 1) {}

void TDirectConvertor::CopyPixels(uint8_t* dst, const uint8_t* src, int32_t count) {
  // The test also keeps a negative count from becoming a huge size_t. memmove permits overlapping
  // rows.
  if (count > 0) std::memmove(dst, src, size_t(count) * size_t(FBytes));
}

TByteConvertor::TByteConvertor(TCommonPixelFormat* src, TCommonPixelFormat* dst) {
  int32_t srcOfKind[5] = {-1, -1, -1, -1, -1};
  for (int32_t j = 0; j < src->Parts.Count; ++j) {
    const uint8_t kind = src->Parts.Parts[size_t(j)].Kind;
    if (kind != pk_X) srcOfKind[kind] = j;  // the later part (nearer the string's start) wins
  }
  // Sorts each destination byte into a copy or a constant. From "R8G8B8" to "A8R8G8B8", bytes 0 to
  // 2 are copied from bytes 0 to 2, and byte 3, the alpha, becomes the constant 255.
  for (int32_t k = 0; k < dst->Parts.Count; ++k) {
    const uint8_t kind = dst->Parts.Parts[size_t(k)].Kind;
    if (kind != pk_X && srcOfKind[kind] >= 0) {
      FTable.SrcIndex.push_back(srcOfKind[kind]);
      FTable.DstIndex.push_back(k);
    } else {
      FTable.ConstIndex.push_back(k);
      // A missing alpha or grey becomes full scale, so the pixel is opaque; missing colours and X
      // channels become 0.
      FTable.ConstValue.push_back(kind == pk_AY ? 255 : 0);
    }
  }
  FTable.CopyCount = int32_t(FTable.SrcIndex.size());
  FTable.ConstCount = int32_t(FTable.ConstIndex.size());
  FTable.SrcStride = src->Parts.Count;
  FTable.DstStride = dst->Parts.Count;
}

void TByteConvertor::CopyPixels(uint8_t* dst, const uint8_t* src, int32_t count) {
  const TConvertByte& t = FTable;
  for (int32_t n = 0; n < count; ++n) {
    for (int32_t i = 0; i < t.CopyCount; ++i) dst[t.DstIndex[size_t(i)]] = src[t.SrcIndex[size_t(i)]];
    for (int32_t i = 0; i < t.ConstCount; ++i) dst[t.ConstIndex[size_t(i)]] = t.ConstValue[size_t(i)];
    src += t.SrcStride;
    dst += t.DstStride;
  }
}

// Prepares one of three ways for each kind: a constant, a lookup table or a rescale per pixel.
// CopyPixels chooses by testing TableStart first, then DirectSrcBits, and falls back to Constant.
TBitConvertor::TBitConvertor(TCommonPixelFormat* src, TCommonPixelFormat* dst) {
  FTable.Src = src->Parts;
  FTable.Dst = dst->Parts;
  FTable.SrcBytes = src->BytesPerPixel;
  FTable.DstBytes = dst->BytesPerPixel;
  int32_t srcBits[5] = {0, 0, 0, 0, 0};
  int32_t dstBits[5] = {0, 0, 0, 0, 0};
  for (const TPixValue& p : src->Parts.Parts)
    if (p.Kind != pk_X) srcBits[p.Kind] = p.Bits;
  for (const TPixValue& p : dst->Parts.Parts)
    if (p.Kind != pk_X) dstBits[p.Kind] = p.Bits;
  size_t used = 0;
  FTable.Tables.resize(256);
  for (int32_t kind = pk_R; kind <= pk_AY; ++kind) {
    const int32_t s = srcBits[kind];
    const int32_t d = dstBits[kind];
    if (s == 0 || d == 0) {
      // Missing on one side: a constant, full scale for alpha and grey.
      uint64_t c = kind == pk_AY ? 255 : 0;
      // Fits the 8-bit constant to the field: a 1-bit alpha gets 255 >> 7, which is 1. The next
      // line gives wider fields all ones.
      if (d > 0 && d < 8) c >>= (8 - d);
      if (d > 8 && kind == pk_AY) c = BitMask(d);
      FTable.Constant[kind] = c;
      continue;
    }
    if (s > 16) {  // a table of 2^s entries would not fit: rescale per pixel
      FTable.DirectSrcBits[kind] = s;
      FTable.DirectDstBits[kind] = d;
      continue;
    }
    bool shared = false;
    // Kinds with the same pair of widths share a table. From "R5G6B5" to "X1R5G5B5", red takes
    // entries 0 to 31, green 32 to 95, and blue reuses red's.
    for (int32_t prev = pk_R; prev < kind; ++prev)
      if (FTable.TableStart[prev] >= 0 && srcBits[prev] == s && dstBits[prev] == d) {
        FTable.TableStart[kind] = FTable.TableStart[prev];
        shared = true;
        break;
      }
    if (shared) continue;
    const size_t entries = size_t(1) << s;
    while (FTable.Tables.size() < used + entries) FTable.Tables.resize(FTable.Tables.size() * 2);
    for (size_t v = 0; v < entries; ++v) FTable.Tables[used + v] = uint32_t(Rescale(v, s, d));
    // An offset is stored, not a pointer, because a later resize may move the tables.
    FTable.TableStart[kind] = int32_t(used);
    used += entries;
  }
}

// Peels the source fields off from the lowest bits up, then packs the destination fields in the
// same direction. From "R5G6B5" to "X1R5G5B5", 0xF800 unpacks to red 31 with the others 0 and is
// packed as 31 << 10, or 0x7C00.
void TBitConvertor::CopyPixels(uint8_t* dst, const uint8_t* src, int32_t count) {
  const TBitConvert& t = FTable;
  uint64_t values[5];
  for (int32_t n = 0; n < count; ++n) {
    uint64_t v = ReadLE(src, t.SrcBytes);
    for (int32_t k = 0; k < 5; ++k) values[k] = 0;
    for (const TPixValue& p : t.Src.Parts) {
      if (p.Kind != pk_X) values[p.Kind] = v & BitMask(p.Bits);
      // A shift by 64 would be undefined, so a field of that width simply leaves nothing behind.
      v = p.Bits >= 64 ? 0 : v >> p.Bits;
    }
    uint64_t out = 0;
    int32_t shift = 0;
    for (const TPixValue& p : t.Dst.Parts) {
      uint64_t field = 0;
      if (p.Kind != pk_X) {
        if (t.TableStart[p.Kind] >= 0)
          field = t.Tables[size_t(t.TableStart[p.Kind]) + size_t(values[p.Kind])];
        else if (t.DirectSrcBits[p.Kind] > 0)
          field = Rescale(values[p.Kind], t.DirectSrcBits[p.Kind], t.DirectDstBits[p.Kind]);
        else
          field = t.Constant[p.Kind];
      }
      // The mask keeps a value from spilling into the neighbouring field, and the test avoids an
      // undefined shift of 64 or more.
      if (shift < 64) out |= (field & BitMask(p.Bits)) << shift;
      shift += p.Bits;
    }
    WriteLE(dst, t.DstBytes, out);
    src += t.SrcBytes;
    dst += t.DstBytes;
  }
}

void TAYtoRGBConvertor::CopyPixels(uint8_t* dst, const uint8_t* src, int32_t count) {
  for (int32_t n = 0; n < count; ++n, dst += 3) dst[0] = dst[1] = dst[2] = src[n];
}

void TAYtoR5G6B5Convertor::CopyPixels(uint8_t* dst, const uint8_t* src, int32_t count) {
  for (int32_t n = 0; n < count; ++n, dst += 2) {
    const uint32_t y = src[n];
    // Green keeps 6 bits and the others 5: grey 128 gives 16, 32 and 16, packed as 0x8410, and 255
    // gives 0xFFFF.
    WriteLE(dst, 2, ((y >> 3) << 11) | ((y >> 2) << 5) | (y >> 3));
  }
}

void TAYtoX1R5G5B5Convertor::CopyPixels(uint8_t* dst, const uint8_t* src, int32_t count) {
  for (int32_t n = 0; n < count; ++n, dst += 2) {
    const uint32_t y = src[n] >> 3;
    WriteLE(dst, 2, (y << 10) | (y << 5) | y);
  }
}

// The three colour bytes keep their order, so the class serves RGB and BGR alike, as long as alpha
// is byte 3.
void TRGBToRGBA::CopyPixels(uint8_t* dst, const uint8_t* src, int32_t count) {
  for (int32_t n = 0; n < count; ++n, dst += 4, src += 3) {
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
    dst[3] = 255;
  }
}

void TRGBAToRGB::CopyPixels(uint8_t* dst, const uint8_t* src, int32_t count) {
  for (int32_t n = 0; n < count; ++n, dst += 3, src += 4) {
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
  }
}

void TR5G6B5ToBGR8::CopyPixels(uint8_t* dst, const uint8_t* src, int32_t count) {
  for (int32_t n = 0; n < count; ++n, dst += 3, src += 2) {
    const uint32_t w = uint32_t(src[0]) | uint32_t(src[1]) << 8;
    // The low bits stay clear, so 31 becomes 248, where Rescale would give 255.
    dst[0] = uint8_t((w & 31) << 3);
    dst[1] = uint8_t(((w >> 5) & 63) << 2);
    dst[2] = uint8_t((w >> 11) << 3);
  }
}

void TX1R5G5B5ToBGR8::CopyPixels(uint8_t* dst, const uint8_t* src, int32_t count) {
  for (int32_t n = 0; n < count; ++n, dst += 3, src += 2) {
    const uint32_t w = uint32_t(src[0]) | uint32_t(src[1]) << 8;
    dst[0] = uint8_t((w & 31) << 3);
    dst[1] = uint8_t(((w >> 5) & 31) << 3);
    // The mask is needed to drop the unused bit 15.
    dst[2] = uint8_t(((w >> 10) & 31) << 3);
  }
}

void TBGRAToPremulBGRA::CopyPixels(uint8_t* dst, const uint8_t* src, int32_t count) {
  for (int32_t n = 0; n < count; ++n, dst += 4, src += 4) {
    const uint32_t a = src[3];
    if (a == 0) {
      dst[0] = dst[1] = dst[2] = dst[3] = 0;
    } else if (a == 255) {
      // Copied as is because the formula below divides by 256, not 255, and would darken opaque
      // pixels: 255 * 255 >> 8 is 254.
      std::memmove(dst, src, 4);
    } else {
      // With alpha 128, a colour of 200 becomes 25600 >> 8, which is 100.
      for (int32_t i = 0; i < 3; ++i) dst[i] = uint8_t((src[i] * a) >> 8);
      dst[3] = uint8_t(a);
    }
  }
}

void TPremulBGRAToBGRA::CopyPixels(uint8_t* dst, const uint8_t* src, int32_t count) {
  for (int32_t n = 0; n < count; ++n, dst += 4, src += 4) {
    const uint32_t a = src[3];
    // Alpha 0 must not reach the division below, and opaque pixels need no change.
    if (a == 0 || a == 255) {
      std::memmove(dst, src, 4);
    } else {
      // The factor is 255 / alpha in 8-bit fixed point (65280 is 255 * 256). With alpha 128 it is
      // 510, so 100 comes back as 51000 >> 8, or 199, slightly below the original 200 from
      // rounding down. Results fit a byte when no colour exceeds its alpha, as premultiplied
      // pixels guarantee.
      const uint32_t f = 65280 / a;
      for (int32_t i = 0; i < 3; ++i) dst[i] = uint8_t(((src[i] * f) >> 8) & 255);
      dst[3] = uint8_t(a);
    }
  }
}

}  // namespace orv
