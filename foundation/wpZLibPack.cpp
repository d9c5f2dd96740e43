#include "foundation/wpZLibPack.h"

#include <algorithm>
#include <climits>

namespace orv {

namespace {

constexpr int32_t kStreamChunk = 32768;

// Compresses the whole input into out (a byte array or string) of exactly the compressed size. The
// output starts a little above the input size and grows by 256 bytes while zlib wants more room. The
// zlib state, initialised by the caller, is ended in every case.
template <class TOut>
void CompressInto(z_stream& z, const void* in, size_t inBytes, TOut& out) {
  try {
    if (inBytes > UINT_MAX) ZCompressCheck(Z_MEM_ERROR);
    out.resize(((inBytes + inBytes / 10 + 12) + 255) & ~size_t(255));
    z.next_in = static_cast<Bytef*>(const_cast<void*>(in));
    z.avail_in = static_cast<uInt>(inBytes);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    while (ZCompressCheck(deflate(&z, Z_FINISH)) != Z_STREAM_END) {
      out.resize(out.size() + 256);
      z.next_out = reinterpret_cast<Bytef*>(out.data()) + z.total_out;
      z.avail_out = static_cast<uInt>(out.size() - z.total_out);
    }
    out.resize(z.total_out);
  } catch (...) {
    deflateEnd(&z);
    TOut().swap(out);
    throw;
  }
  deflateEnd(&z);
}

// Writes what zlib produced into out; a short write raises EStreamWriteError.
void WriteProduced(TStream* out, const uint8_t* buffer, const z_stream& z) {
  const int32_t produced = kStreamChunk - static_cast<int32_t>(z.avail_out);
  if (produced > 0) out->WriteBuffer(std::span<const uint8_t>(buffer, static_cast<size_t>(produced)));
}

// Compresses everything from in's position into out through two 32 KB buffers. The zlib state,
// initialised by the caller, is ended in every case.
void CompressStream(z_stream& z, TStream* in, TStream* out) {
  uint8_t inBuf[kStreamChunk];
  uint8_t outBuf[kStreamChunk];
  try {
    int32_t got;
    while ((got = in->Read(inBuf, 0, kStreamChunk)) > 0) {
      z.next_in = inBuf;
      z.avail_in = static_cast<uInt>(got);
      do {
        z.next_out = outBuf;
        z.avail_out = kStreamChunk;
        const int result = deflate(&z, Z_NO_FLUSH);
        // With a fresh output buffer, Z_BUF_ERROR only says there was nothing left to do.
        if (result != Z_BUF_ERROR) ZCompressCheck(result);
        WriteProduced(out, outBuf, z);
      } while (z.avail_in > 0 || z.avail_out == 0);
    }
    int result;
    do {
      z.next_out = outBuf;
      z.avail_out = kStreamChunk;
      result = ZCompressCheck(deflate(&z, Z_FINISH));
      WriteProduced(out, outBuf, z);
    } while (result != Z_STREAM_END || z.avail_out == 0);
  } catch (...) {
    deflateEnd(&z);
    throw;
  }
  deflateEnd(&z);
}

}  // namespace

void ZCompress(const void* inBuf, int32_t inBytes, TBytes& outBuf, int32_t& outBytes,
               TZCompressionLevel level) {
  z_stream z{};
  ZDeflateInit(z, level);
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
