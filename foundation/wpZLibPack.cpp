#include "foundation/wpZLibPack.h"

#include <algorithm>
#include <climits>

namespace orv {

namespace {

// Compresses the whole input into out (a byte array or string) of exactly the compressed size. The
// output starts a little above the input size and grows by 256 bytes while zlib wants more room; on
// an exception out is left empty. The zlib state, initialised by the caller, is ended in every case.
template <class TOut>
void CompressInto(z_stream& z, const void* in, size_t inBytes, TOut& out) {
  const TZStreamEnd end(z, deflateEnd);
  TOut().swap(out);
  if (inBytes > UINT_MAX) ZCompressCheck(Z_MEM_ERROR);
  TOut packed(((inBytes + inBytes / 10 + 12) + 255) & ~size_t(255), 0);
  z.next_in = static_cast<Bytef*>(const_cast<void*>(in));
  z.avail_in = static_cast<uInt>(inBytes);
  z.next_out = reinterpret_cast<Bytef*>(packed.data());
  z.avail_out = static_cast<uInt>(packed.size());
  while (ZCompressCheck(deflate(&z, Z_FINISH)) != Z_STREAM_END) {
    packed.resize(packed.size() + 256);
    z.next_out = reinterpret_cast<Bytef*>(packed.data()) + z.total_out;
    z.avail_out = static_cast<uInt>(packed.size() - z.total_out);
  }
  packed.resize(z.total_out);
  out.swap(packed);
}

// Compresses everything from in's position into out through two 32 KB buffers. The zlib state,
// initialised by the caller, is ended in every case.
void CompressStream(z_stream& z, TStream* in, TStream* out) {
  const TZStreamEnd end(z, deflateEnd);
  uint8_t inBuf[ZStreamChunk];
  uint8_t outBuf[ZStreamChunk];
  int32_t got;
  while ((got = in->Read(inBuf, 0, ZStreamChunk)) > 0) {
    z.next_in = inBuf;
    z.avail_in = static_cast<uInt>(got);
    do {
      z.next_out = outBuf;
      z.avail_out = ZStreamChunk;
      const int result = deflate(&z, Z_NO_FLUSH);
      // With a fresh output buffer, Z_BUF_ERROR only says there was nothing left to do.
      if (result != Z_BUF_ERROR) ZCompressCheck(result);
      ZWriteChunk(out, outBuf, z);
    } while (z.avail_in > 0 || z.avail_out == 0);
  }
  int result;
  do {
    z.next_out = outBuf;
    z.avail_out = ZStreamChunk;
    result = ZCompressCheck(deflate(&z, Z_FINISH));
    ZWriteChunk(out, outBuf, z);
  } while (result != Z_STREAM_END || z.avail_out == 0);
}

}  // namespace

void ZCompress(const void* inBuf, int32_t inBytes, TBytes& outBuf, int32_t& outBytes,
               TZCompressionLevel level) {
  z_stream z{};
  ZDeflateInit(z, level);
  CompressInto(z, inBuf, static_cast<size_t>(std::max(inBytes, 0)), outBuf);
  outBytes = static_cast<int32_t>(outBuf.size());
}

void ZCompressAtLevel(const void* inBuf, int32_t inBytes, TBytes& outBuf, int32_t& outBytes,
                      int32_t zlibLevel) {
  z_stream z{};
  ZCompressCheck(deflateInit_(&z, std::clamp(zlibLevel, 0, 9), ZLibInterfaceVersion, sizeof(z_stream)));
  CompressInto(z, inBuf, static_cast<size_t>(std::max(inBytes, 0)), outBuf);
  outBytes = static_cast<int32_t>(outBuf.size());
}

void DeflateBuf(const void* inBuf, int32_t inBytes, TBytes& outBuf, int32_t& outBytes,
                TZCompressionLevel level) {
  z_stream z{};
  ZDeflateInitRaw(z, ZLevels[level], 8);
  CompressInto(z, inBuf, static_cast<size_t>(std::max(inBytes, 0)), outBuf);
  outBytes = static_cast<int32_t>(outBuf.size());
}

std::string ZCompressStr(std::string_view s, TZCompressionLevel level) {
  z_stream z{};
  ZDeflateInit(z, level);
  std::string out;
  CompressInto(z, s.data(), s.size(), out);
  return out;
}

std::string DeflateStr(std::string_view s, TZCompressionLevel level) {
  z_stream z{};
  ZDeflateInitRaw(z, ZLevels[level], 8);
  std::string out;
  CompressInto(z, s.data(), s.size(), out);
  return out;
}

void ZFastCompressString(std::string& s, TZCompressionLevel level) {
  s = ZCompressStr(s, level);
}

void ZSendToBrowser(std::string& s) {
  z_stream z{};
  ZDeflateInitRaw(z, ZLevels[zcFastest], 9);
  std::string out;
  CompressInto(z, s.data(), s.size(), out);
  s = std::move(out);
}

void ZCompressStream(TStream* inStream, TStream* outStream, TZCompressionLevel level) {
  z_stream z{};
  ZDeflateInit(z, level);
  CompressStream(z, inStream, outStream);
}

void DeflateStream(TStream* inStream, TStream* outStream, TZCompressionLevel level) {
  z_stream z{};
  ZDeflateInitRaw(z, ZLevels[level], 8);
  CompressStream(z, inStream, outStream);
}

}  // namespace orv
