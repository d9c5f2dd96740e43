// Feeds arbitrary bytes, as compressed data, through a window of a container, the repeating-key
// cipher and every decompressing path (the two decompression streams at several read sizes, a rewind,
// the callback inflater, the whole-stream and whole-string functions), and compares each with what
// zlib's own inflate makes of the same bytes: the same output and end for complete data, the same
// error for any other, and never a quiet short read. Besides raw bytes, an input can carry plain data
// that the compression stream packs first and that is then optionally cut or damaged, so that the
// fuzzer reaches complete and nearly complete data quickly.
//
// Input: flags, read size, damage position (2 bytes, little-endian), damage value, key length and
// container prefix, the key, then the payload.
//   flags bit 0: raw deflate (else the zlib format); bit 1: the payload is plain data to pack first;
//   bits 2-3: the compression level; bit 4: cut the packed data at the damage position; bit 5: XOR
//   the packed byte at the damage position with the damage value; bit 6: the larger read size is a
//   megabyte.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include <zlib.h>

#include "foundation/qxStreamUtils.h"
#include "foundation/wpZLib.h"
#include "foundation/wpZLibPack.h"
#include "foundation/wpZLibUnpack.h"
#include "fuzz/FuzzSupport.h"

namespace {

using namespace orv;

using orv::fuzz::Check;

// Larger results are skipped: reading them in small pieces would make the fuzzer crawl.
constexpr size_t kMaxOutput = 4u << 20;

// What zlib's own inflate makes of the whole input in one go: the output and Z_STREAM_END, or the
// output before the failure and the failing code (Z_BUF_ERROR when the input stops short).
struct TReference {
  std::string Output;
  int Result = Z_OK;
};

std::optional<TReference> ZlibInflate(const std::string& packed, bool raw) {
  z_stream z{};
  Check(inflateInit2(&z, raw ? -MAX_WBITS : MAX_WBITS) == Z_OK);
  TReference ref;
  ref.Output.resize(std::max<size_t>(packed.size() * 4, 1024));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  z.next_out = reinterpret_cast<Bytef*>(ref.Output.data());
  z.avail_out = static_cast<uInt>(ref.Output.size());
  for (;;) {
    ref.Result = inflate(&z, Z_NO_FLUSH);
    if (ref.Result != Z_OK) break;
    if (z.avail_out == 0) {
      if (ref.Output.size() >= kMaxOutput) {
        inflateEnd(&z);
        return std::nullopt;
      }
      ref.Output.resize(ref.Output.size() * 2);
      z.next_out = reinterpret_cast<Bytef*>(ref.Output.data()) + z.total_out;
      z.avail_out = static_cast<uInt>(ref.Output.size() - z.total_out);
    }
  }
  ref.Output.resize(z.total_out);
  inflateEnd(&z);
  if (ref.Output.size() > kMaxOutput) return std::nullopt;
  return ref;
}

// A container holding the ciphered packed data between a prefix and a suffix of other bytes.
struct TContainer {
  TRef<TMemoryStream> File;
  int64_t Offset;
  int64_t Length;
  std::string Key;
};

TContainer MakeContainer(const std::string& packed, const std::string& key, size_t prefix) {
  TContainer c{New<TMemoryStream>(), static_cast<int64_t>(prefix), static_cast<int64_t>(packed.size()), key};
  std::string bytes(prefix, '\xA5');
  for (size_t i = 0; i < packed.size(); ++i) bytes += char(packed[i] ^ key[i % key.size()]);
  bytes += "SUFFIX";
  c.File->WriteAnsiString(bytes);
  return c;
}

// A fresh window of the container with the cipher on it; the window is owned by the cipher.
TRef<TStream> OpenPlain(const TContainer& c) {
  TRef<TPartialStream> window = New<TPartialStream>(c.File.Get(), c.Offset, c.Length, false);
  return New<TCryptStream>(window.Detach(), true, c.Key);
}

// Reads in pieces of readSize until a read gives nothing, collecting into got; returns the message
// of the EZDecompressionError that ended the reading, if one did.
std::optional<std::string> ReadAll(TStream* s, int32_t readSize, std::string& got) {
  // One buffer for every read: allocating a megabyte per pass would slow the fuzzer down.
  static std::string piece(1 << 20, '\0');
  try {
    for (;;) {
      const int32_t n = s->Read(ByteSpan(piece), readSize);
      if (n <= 0) return std::nullopt;
      Check(n <= readSize);
      got.append(piece, 0, static_cast<size_t>(n));
      Check(got.size() <= kMaxOutput);
    }
  } catch (const EZDecompressionError& e) {
    return e.Message();
  }
}

TRef<TZDecompressionStream> OpenUnpacker(TStream* source, bool raw) {
  if (raw) return New<TInflateStream>(source, -1);
  return New<TZDecompressionStream>(source);
}

// The packed form of plain data, made by the compression stream in writes of writeSize bytes.
std::string Pack(const std::string& plain, bool raw, TZCompressionLevel level, int32_t writeSize) {
  TRef<TMemoryStream> out = New<TMemoryStream>();
  {
    TRef<TZCompressionStream> z;
    if (raw)
      z = New<TDeflateStream>(out.Get(), level);
    else
      z = New<TZCompressionStream>(out.Get(), level);
    for (size_t at = 0; at < plain.size(); at += static_cast<size_t>(writeSize)) {
      const size_t n = std::min(plain.size() - at, static_cast<size_t>(writeSize));
      z->WriteBuffer(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(plain.data()) + at, n));
    }
  }
  const std::span<const uint8_t> bytes = out->Bytes();
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6 || size > (1u << 20)) return 0;
  const uint8_t flags = data[0];
  const bool raw = flags & 1;
  const int32_t readSize = 1 + data[1];
  const size_t damageAt = data[2] | (size_t(data[3]) << 8);
  const uint8_t damage = data[4];
  const size_t keyLength = 1 + (data[5] & 15);
  const size_t prefix = data[5] >> 4;
  if (size < 6 + keyLength) return 0;
  const std::string key(reinterpret_cast<const char*>(data) + 6, keyLength);
  std::string packed(reinterpret_cast<const char*>(data) + 6 + keyLength, size - 6 - keyLength);

  std::optional<std::string> plain;
  if (flags & 2) {
    plain = packed;
    packed = Pack(*plain, raw, static_cast<TZCompressionLevel>((flags >> 2) & 3), readSize);
    if ((flags & 16) && damageAt < packed.size()) packed.resize(damageAt);
    if ((flags & 32) && damageAt < packed.size()) packed[damageAt] = char(packed[damageAt] ^ damage);
    if (!(flags & 48)) Check(ZlibInflate(packed, raw)->Output == *plain);
  }

  const std::optional<TReference> ref = ZlibInflate(packed, raw);
  if (!ref) return 0;
  const bool complete = ref->Result == Z_STREAM_END;
  // The unit raises zlib's own text for the result that ended zlib's inflate.
  const std::string message = complete ? std::string() : zError(ref->Result);
  const TContainer container = MakeContainer(packed, key, prefix);

  // The window and the cipher give back the packed bytes.
  {
    TRef<TStream> ciphered = OpenPlain(container);
    Check(ciphered->GetSize() == static_cast<int64_t>(packed.size()));
    std::string got;
    Check(!ReadAll(ciphered.Get(), readSize, got));
    Check(got == packed);
  }

  // The decompression streams, at the fuzzer's small read size and at a larger one: a megabyte, or
  // one that ends reads at many places in zlib's 32 KB window. Small reads of a large result only at
  // the larger size.
  const int32_t largeSize = (flags & 64) ? (1 << 20) : 257 * (1 + readSize);
  for (int32_t pieceSize : {readSize, largeSize}) {
    if (pieceSize == readSize && ref->Output.size() > (256u << 10)) continue;
    TRef<TStream> source = OpenPlain(container);
    TRef<TZDecompressionStream> z = OpenUnpacker(source.Get(), raw);
    std::string got;
    const std::optional<std::string> error = ReadAll(z.Get(), pieceSize, got);
    if (complete) {
      Check(!error && got == ref->Output);
      std::string more;
      Check(!ReadAll(z.Get(), 1, more) && more.empty());  // the end stays the end
      // A rewind reads the same data again.
      Check(z->Seek(0, 0) == 0);
      std::string again;
      Check(!ReadAll(z.Get(), 4096, again));
      Check(again == ref->Output);
    } else {
      // The read that raises drops what it had made (at most its count); the reads before it gave
      // everything up to there.
      Check(error && *error == message);
      Check(ref->Output.compare(0, got.size(), got) == 0 && got.size() <= ref->Output.size());
      Check(ref->Output.size() - got.size() <= static_cast<size_t>(pieceSize));
    }
  }

  // The callback inflater (raw data only) writes at most what zlib gives, and all of it at the end.
  if (raw) {
    TRef<TStream> source = OpenPlain(container);
    TRef<TMemoryStream> dest = New<TMemoryStream>();
    TRef<TInflator> inflator = New<TInflator>();
    std::optional<std::string> error;
    try {
      inflator->Perform(source.Get(), dest.Get());
    } catch (const EZDecompressionError& e) {
      error = e.Message();
    }
    const std::span<const uint8_t> bytes = dest->Bytes();
    const std::string got(bytes.begin(), bytes.end());
    if (complete) {
      Check(!error && got == ref->Output);
    } else {
      Check(error && *error == message);
      Check(ref->Output.compare(0, got.size(), got) == 0 && got.size() <= ref->Output.size());
    }
  }

  // The whole-stream function over the same window, and the whole-string function.
  {
    TRef<TStream> source = OpenPlain(container);
    TRef<TMemoryStream> dest = New<TMemoryStream>();
    std::optional<std::string> error;
    try {
      if (raw)
        InflateStream(source.Get(), dest.Get());
      else
        ZDecompressStream(source.Get(), dest.Get());
    } catch (const EZDecompressionError& e) {
      error = e.Message();
    }
    const std::span<const uint8_t> bytes = dest->Bytes();
    const std::string got(bytes.begin(), bytes.end());
    if (complete) {
      Check(!error && got == ref->Output);
    } else {
      Check(error && *error == message);
      Check(ref->Output.compare(0, got.size(), got) == 0 && got.size() <= ref->Output.size());
    }
  }
  {
    std::optional<std::string> error;
    std::string got;
    try {
      got = raw ? InflateStr(packed) : ZDecompressStr(packed);
    } catch (const EZDecompressionError& e) {
      error = e.Message();
    }
    if (complete)
      Check(!error && got == ref->Output);
    else
      Check(error && *error == message);
  }
  return 0;
}
