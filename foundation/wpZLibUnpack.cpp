#include "foundation/wpZLibUnpack.h"

#include <algorithm>
#include <climits>
#include <limits>

namespace orv {

namespace {

// Inflates the whole input into out (a byte array or string) of exactly the inflated size. The output
// starts at the estimate (or one step) and grows by a step of the input size rounded up to 256 bytes
// while zlib has not reached the end; with a limit it never grows beyond one byte more than the
// limit, and making that byte raises. On an exception out is left empty. The zlib state, initialised
// by the caller, is ended in every case.
template <class TOut>
void DecompressInto(z_stream& z, const void* in, size_t inBytes, int32_t outEstimate, int32_t outLimit,
                    TOut& out) {
  const TZStreamEnd end(z, inflateEnd);
  TOut().swap(out);
  if (inBytes > UINT_MAX) ZDecompressCheck(Z_MEM_ERROR);
  const size_t step = (inBytes + 255) & ~size_t(255);
  const size_t room = outLimit > 0 ? static_cast<size_t>(outLimit) + 1 : std::numeric_limits<size_t>::max();
  TOut plain(std::min(outEstimate > 0 ? static_cast<size_t>(outEstimate) : step, room), 0);
  z.next_in = static_cast<Bytef*>(const_cast<void*>(in));
  z.avail_in = static_cast<uInt>(inBytes);
  z.next_out = reinterpret_cast<Bytef*>(plain.data());
  z.avail_out = static_cast<uInt>(plain.size());
  for (;;) {
    const int32_t result = ZInflateCheck(inflate(&z, Z_NO_FLUSH));
    if (z.total_out >= room) throw EZDecompressionError("output too large");
    if (result == Z_STREAM_END) break;
    // The result is handed out with a 32-bit length.
    if (plain.size() + step > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
      ZDecompressCheck(Z_MEM_ERROR);
    plain.resize(std::min(plain.size() + step, room));
    z.next_out = reinterpret_cast<Bytef*>(plain.data()) + z.total_out;
    z.avail_out = static_cast<uInt>(plain.size() - z.total_out);
  }
  plain.resize(z.total_out);
  out.swap(plain);
}

// Inflates from in's position into out through two 32 KB buffers, and reads no further chunk once
// zlib has reached the end of the compressed data. Input that ends before that raises "buffer error".
// The zlib state, initialised by the caller, is ended in every case.
void DecompressStream(z_stream& z, TStream* in, TStream* out) {
  const TZStreamEnd end(z, inflateEnd);
  uint8_t inBuf[ZStreamChunk];
  uint8_t outBuf[ZStreamChunk];
  bool ended = false;
  int32_t got;
  while (!ended && (got = in->Read(inBuf, 0, ZStreamChunk)) > 0) {
    z.next_in = inBuf;
    z.avail_in = static_cast<uInt>(got);
    do {
      z.next_out = outBuf;
      z.avail_out = ZStreamChunk;
      const int result = inflate(&z, Z_NO_FLUSH);
      // With a fresh output buffer, Z_BUF_ERROR only says this chunk has nothing more to give.
      if (result != Z_BUF_ERROR) ZInflateCheck(result);
      ZWriteChunk(out, outBuf, z);
      ended = result == Z_STREAM_END;
    } while (!ended && (z.avail_in > 0 || z.avail_out == 0));
  }
  while (!ended) {
    z.next_out = outBuf;
    z.avail_out = ZStreamChunk;
    ended = ZInflateCheck(inflate(&z, Z_FINISH)) == Z_STREAM_END && z.avail_out > 0;
    ZWriteChunk(out, outBuf, z);
  }
}

}  // namespace

void ZDecompress(const void* inBuf, int32_t inBytes, TBytes& outBuf, int32_t& outBytes, int32_t outEstimate,
                 int32_t outLimit) {
  z_stream z{};
  ZInflateInit(z);
  DecompressInto(z, inBuf, static_cast<size_t>(std::max(inBytes, 0)), outEstimate, outLimit, outBuf);
  outBytes = static_cast<int32_t>(outBuf.size());
}

void InflateBuf(const void* inBuf, int32_t inBytes, TBytes& outBuf, int32_t& outBytes, int32_t outEstimate) {
  z_stream z{};
  ZInflateInitRaw(z);
  DecompressInto(z, inBuf, static_cast<size_t>(std::max(inBytes, 0)), outEstimate, 0, outBuf);
  outBytes = static_cast<int32_t>(outBuf.size());
}

std::string ZDecompressStr(std::string_view s) {
  z_stream z{};
  ZInflateInit(z);
  std::string out;
  DecompressInto(z, s.data(), s.size(), 0, 0, out);
  return out;
}

std::string InflateStr(std::string_view s) {
  z_stream z{};
  ZInflateInitRaw(z);
  std::string out;
  DecompressInto(z, s.data(), s.size(), 0, 0, out);
  return out;
}

void ZFastDecompressString(std::string& s) {
  s = ZDecompressStr(s);
}

void ZDecompressStream(TStream* inStream, TStream* outStream) {
  z_stream z{};
  ZInflateInit(z);
  DecompressStream(z, inStream, outStream);
}

void InflateStream(TStream* inStream, TStream* outStream) {
  z_stream z{};
  ZInflateInitRaw(z);
  DecompressStream(z, inStream, outStream);
}

}  // namespace orv
