#pragma once
// zlib behind the stream interface: write streams that compress into another stream (zlib format or
// raw deflate), read streams that inflate from one, an inflater that writes whole 32 KB buffers
// straight to its destination, and the checks that turn zlib's error codes into exceptions with
// zlib's own texts. Whole-buffer, whole-string and whole-stream helpers are in wpZLibPack (compression)
// and wpZLibUnpack (decompression).

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include <zlib.h>

#include "foundation/SysObj.h"
#include "foundation/qxStream.h"
#include "foundation/wpExceptions.h"
#include "foundation/ziZevod.h"

namespace orv {

ORV_DECLARE_EXCEPTION(EZLibError, Exception);
ORV_DECLARE_EXCEPTION(EZCompressionError, EZLibError);
ORV_DECLARE_EXCEPTION(EZDecompressionError, EZLibError);

enum TZCompressionLevel : uint8_t { zcNone = 0, zcFastest = 1, zcDefault = 2, zcMax = 3 };

// zlib's levels for TZCompressionLevel: none, fastest, zlib's default, best.
inline constexpr int ZLevels[4] = {0, 1, -1, 9};

// The interface version text every zlib initialisation is given (zlib checks only its major number).
inline constexpr char ZLibInterfaceVersion[] = "1.2.3";

// zlib's text for a return code ("data error"); "zlib error <code>" for a code zlib does not know.
std::string ZLibErrorText(int32_t code);
// Return code; a negative code raises with zlib's text for it.
int32_t ZCompressCheck(int32_t code);
int32_t ZDecompressCheck(int32_t code);
// The check for inflate's results: ZDecompressCheck, and a request for a preset dictionary raises
// too, since none is ever supplied and inflate could make no progress without one.
int32_t ZInflateCheck(int32_t code);

// The version text this unit reports.
std::string ZLibVersion();
// The same text as a C string that stays valid until the unit's end (for handing to zlib directly).
const char* ZLib_Version();

// Plain byte copy of count bytes (nothing for a count below 1).
void MoveI32(const void* source, void* dest, int32_t count);

// The initialisations shared by the streams and the whole-buffer helpers; a failure raises.
void ZDeflateInit(z_stream& z, TZCompressionLevel level);
void ZDeflateInitRaw(z_stream& z, int zlibLevel, int memLevel);
void ZInflateInit(z_stream& z);
void ZInflateInitRaw(z_stream& z);

// Ends a zlib state when the scope holding it is left, however it is left: deflateEnd for a
// compressing state, inflateEnd for an inflating one. Made right after the initialisation succeeded.
class TZStreamEnd {
 public:
  using TEndProc = int (*)(z_streamp);

  TZStreamEnd(z_stream& z, TEndProc end) : FZStream(z), FEnd(end) {}
  ~TZStreamEnd() { FEnd(&FZStream); }
  TZStreamEnd(const TZStreamEnd&) = delete;
  TZStreamEnd& operator=(const TZStreamEnd&) = delete;

 private:
  z_stream& FZStream;
  TEndProc FEnd;
};

// The size of each of the two buffers through which the whole-stream helpers pass data.
inline constexpr int32_t ZStreamChunk = 32768;

// Writes to out what zlib put into a ZStreamChunk-byte output buffer; a short write raises
// EStreamWriteError.
void ZWriteChunk(TStream* out, const uint8_t* buffer, const z_stream& z);

using TZProgressEvent = TMethod<void(TStream* Sender)>;

// The part common to the compression and decompression streams: the source they write to or read
// from (not owned; it must outlive the stream), the zlib state and the 64 KB compressed-side buffer.
class TCustomZStream : public TStream {
 public:
  virtual void DoProgress();
  void SetOnProgress(TZProgressEvent onProgress) { FOnProgress = onProgress; }

  static constexpr int32_t BufferSize = 65536;

 protected:
  explicit TCustomZStream(TStream* source);

  TStream* FSource;
  int64_t FStreamPos;       // the source position the zlib state expects next
  int64_t FStreamStartPos;  // the source position at creation
  TZProgressEvent FOnProgress;
  z_stream FZStream{};
  std::array<uint8_t, BufferSize> FBuffer{};
};

// A write-only stream producing zlib-format data. The output is complete only after teardown, when
// the last of it and zlib's end marker are written; a short write of the destination raises
// EStreamWriteError (then from Free, so release the stream with Free or TRef::Reset where that error
// must be caught: a holder that simply goes out of scope only gets the error reported).
class TZCompressionStream : public TCustomZStream {
 public:
  using TStream::Read;
  using TStream::Write;

  TZCompressionStream(TStream* dest, TZCompressionLevel level);

  void Dispose() override;
  // The uncompressed bytes accepted so far; only the current position can be set.
  int64_t GetPosition() override;
  void SetPosition(int64_t newPosition) override;
  int64_t GetSize() override { return -1; }
  void SetSize(int64_t newSize) override;
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
  int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;

  // Percent saved: 0 before anything was written.
  float GetCompressionRate();

 protected:
  // Raw deflate at a zlib level and memory level.
  TZCompressionStream(TStream* dest, int zlibLevel, int memLevel);

 private:
  void FlushBuffer();
};

// The same producing raw deflate (no header, no trailer).
class TDeflateStream : public TZCompressionStream {
 public:
  TDeflateStream(TStream* dest, TZCompressionLevel level);
};

// A read-only stream over zlib-format data. Reads end at the end of the compressed data; a source that
// ends before it raises EZDecompressionError "buffer error" once everything the data that is there
// holds has been read. Positioning forward skips by reading, Seek(0, 0) rewinds to where the source
// stood at creation.
class TZDecompressionStream : public TCustomZStream {
 public:
  using TStream::Read;
  using TStream::Write;

  explicit TZDecompressionStream(TStream* source);

  void Dispose() override;
  // The bytes produced so far.
  int64_t GetPosition() override;
  void SetPosition(int64_t newPosition) override { Seek(newPosition, 0); }
  int64_t GetSize() override { return -1; }
  void SetSize(int64_t) override {}
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
  int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;

  // Origin 0 from the beginning, 1 from the current position, 2 from the end; see the source file for
  // what each supports. Returns the bytes produced afterwards.
  int64_t Seek(int64_t offset, uint16_t origin);
  // Initialises zlib for the stream's format.
  virtual void ZLibInit();

 protected:
  struct TNoInit {};
  // For derived formats: their constructor runs their own ZLibInit.
  TZDecompressionStream(TStream* source, TNoInit);
};

// Raw deflate, with the uncompressed size its creator knows (-1 when unknown). Its position is the one
// last set, not moved by reading, so that TStream::Assign copies the whole inflated content.
class TInflateStream : public TZDecompressionStream {
 public:
  TInflateStream(TStream* source, int64_t outSize);

  int64_t GetPosition() override { return FPosition; }
  void SetPosition(int64_t newPosition) override;
  int64_t GetSize() override { return FSize; }
  void SetSize(int64_t newSize) override;
  void ZLibInit() override;

 private:
  int64_t FSize;
  int64_t FPosition = 0;
};

class TInflator;
using TInflatorProgressEvent = TMethod<void(TInflator* Sender)>;

// Inflates a whole raw-deflate stream: zlib's output goes from a 32 KB buffer straight to the
// destination, written whenever the buffer is full and at the end. Corrupt data (among it a distance
// that reaches before the first output byte) raises EZDecompressionError "data error"; a source that
// ends before the compressed data does, or a destination that takes fewer bytes than given, raises
// "buffer error"; errors of the source or destination pass through.
class TInflator : public TRefObject {
 public:
  void Perform(TStream* source, TStream* dest);
  void SetOnProgress(TInflatorProgressEvent onProgress) { FOnProgress = onProgress; }

  static constexpr int32_t BufferSize = 32768;

 private:
  // Reads up to BufferSize bytes of the source into the input buffer; returns the count (0 at the end).
  int32_t ReadInput();
  // Writes the first count bytes of the output buffer to the destination.
  void WriteOutput(int32_t count);
  void DoProgress();

  z_stream FZStream{};
  TStream* FSource = nullptr;
  TStream* FDest = nullptr;
  TInflatorProgressEvent FOnProgress;
  TBytes FInBuf;
  TBytes FOutBuf;
};

}  // namespace orv
