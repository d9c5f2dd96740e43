#pragma once
// Compression of whole buffers, strings and streams, in the zlib format or as raw deflate.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/qxStream.h"
#include "foundation/wpZLib.h"
#include "foundation/ziZevod.h"

namespace orv {

// Compresses inBytes bytes at inBuf into a new buffer of exactly the compressed size (outBytes long).
void ZCompress(const void* inBuf, int32_t inBytes, TBytes& outBuf, int32_t& outBytes,
               TZCompressionLevel level = zcDefault);
void DeflateBuf(const void* inBuf, int32_t inBytes, TBytes& outBuf, int32_t& outBytes,
                TZCompressionLevel level = zcDefault);
// ZCompress at one of zlib's own levels, 0 (stored) to 9 (smallest); others are cut to that range.
void ZCompressAtLevel(const void* inBuf, int32_t inBytes, TBytes& outBuf, int32_t& outBytes,
                      int32_t zlibLevel);

// Compressed copies of a byte string.
std::string ZCompressStr(std::string_view s, TZCompressionLevel level = zcDefault);
std::string DeflateStr(std::string_view s, TZCompressionLevel level = zcDefault);
// Replaces s by its zlib-format compression.
void ZFastCompressString(std::string& s, TZCompressionLevel level = zcDefault);
// Replaces s by its raw deflate at the fastest level with the largest memory level, as web clients
// accept a deflate-encoded body.
void ZSendToBrowser(std::string& s);

// Compress everything from inStream's position into outStream; a short write raises EStreamWriteError.
void ZCompressStream(TStream* inStream, TStream* outStream, TZCompressionLevel level = zcDefault);
void DeflateStream(TStream* inStream, TStream* outStream, TZCompressionLevel level = zcDefault);

}  // namespace orv
