#pragma once
// Decompression of whole buffers, strings and streams, in the zlib format or as raw deflate.
// Corrupt or truncated input raises EZDecompressionError ("data error", "buffer error").

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/qxStream.h"
#include "foundation/wpZLib.h"
#include "foundation/ziZevod.h"

namespace orv {

// Inflates inBytes bytes at inBuf into a new buffer of exactly the inflated size (outBytes long).
// outEstimate, when not 0, is the first size tried for the output. With outLimit above 0, data that
// inflates to more than outLimit bytes raises "output too large" once that much is made (a small
// input cannot make the program allocate without bound).
void ZDecompress(const void* inBuf, int32_t inBytes, TBytes& outBuf, int32_t& outBytes,
                 int32_t outEstimate = 0, int32_t outLimit = 0);
void InflateBuf(const void* inBuf, int32_t inBytes, TBytes& outBuf, int32_t& outBytes,
                int32_t outEstimate = 0);

// Inflated copies of a byte string.
std::string ZDecompressStr(std::string_view s);
std::string InflateStr(std::string_view s);
// Replaces s by its inflated form.
void ZFastDecompressString(std::string& s);

// Inflate from inStream's position into outStream, stopping at the end of the compressed data even
// when other bytes follow it; a short write raises EStreamWriteError.
void ZDecompressStream(TStream* inStream, TStream* outStream);
void InflateStream(TStream* inStream, TStream* outStream);

}  // namespace orv
