#include "foundation/wpZLib.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

#include "foundation/qxUnits.h"

namespace orv {

namespace {

const char* const kInvalidOperation = "Invalid ZStream operation!";

std::mutex VersionLock;
std::optional<std::string> VersionText;

void FinalizeWpZLib() {
  std::lock_guard<std::mutex> lock(VersionLock);
  VersionText.reset();
}

TUnitRegistration WpZLibUnit(uo_wpZLib, "wpZLib", nullptr, FinalizeWpZLib);

// The room a buffer has after offset (0 when offset lies outside it), cut to count.
int32_t UsableCount(std::span<const uint8_t> buffer, int32_t offset, int32_t count) {
  if (offset < 0 || static_cast<size_t>(offset) >= buffer.size() || count < 1) return 0;
  return static_cast<int32_t>(std::min<int64_t>(count, static_cast<int64_t>(buffer.size()) - offset));
}

}  // namespace

std::string ZLibErrorText(int32_t code) {
  // zError indexes a table that only covers zlib's own codes.
  if (code >= Z_VERSION_ERROR && code <= Z_NEED_DICT) return zError(code);
  return "zlib error " + std::to_string(code);
}

int32_t ZCompressCheck(int32_t code) {
  if (code < 0) throw EZCompressionError(ZLibErrorText(code));
  return code;
}

int32_t ZDecompressCheck(int32_t code) {
  if (code < 0) throw EZDecompressionError(ZLibErrorText(code));
  return code;
}

int32_t ZInflateCheck(int32_t code) {
  if (code == Z_NEED_DICT) throw EZDecompressionError(ZLibErrorText(code));
  return ZDecompressCheck(code);
}

std::string ZLibVersion() {
  return ZLibInterfaceVersion;
}

const char* ZLib_Version() {
  std::lock_guard<std::mutex> lock(VersionLock);
  if (!VersionText) VersionText = ZLibVersion();
  return VersionText->c_str();
}

void MoveI32(const void* source, void* dest, int32_t count) {
  if (count > 0) std::memmove(dest, source, static_cast<size_t>(count));
}

void ZDeflateInit(z_stream& z, TZCompressionLevel level) {
  ZCompressCheck(deflateInit_(&z, ZLevels[level], ZLibInterfaceVersion, sizeof(z_stream)));
}

void ZDeflateInitRaw(z_stream& z, int zlibLevel, int memLevel) {
  ZCompressCheck(deflateInit2_(&z, zlibLevel, Z_DEFLATED, -MAX_WBITS, memLevel, Z_DEFAULT_STRATEGY,
                               ZLibInterfaceVersion, sizeof(z_stream)));
}

void ZInflateInit(z_stream& z) {
  ZDecompressCheck(inflateInit_(&z, ZLibInterfaceVersion, sizeof(z_stream)));
}

void ZInflateInitRaw(z_stream& z) {
  ZDecompressCheck(inflateInit2_(&z, -MAX_WBITS, ZLibInterfaceVersion, sizeof(z_stream)));
}

void ZWriteChunk(TStream* out, const uint8_t* buffer, const z_stream& z) {
  const int32_t produced = ZStreamChunk - static_cast<int32_t>(z.avail_out);
  if (produced > 0) out->WriteBuffer(std::span<const uint8_t>(buffer, static_cast<size_t>(produced)));
}

// ---------------------------------------------------------------------------------------------
// TCustomZStream

TCustomZStream::TCustomZStream(TStream* source)
    : FSource(source), FStreamPos(source->GetPosition()), FStreamStartPos(FStreamPos) {}

void TCustomZStream::DoProgress() {
  if (FOnProgress) FOnProgress(this);
}

// ---------------------------------------------------------------------------------------------
// TZCompressionStream

TZCompressionStream::TZCompressionStream(TStream* dest, TZCompressionLevel level) : TCustomZStream(dest) {
  FZStream.next_out = FBuffer.data();
  FZStream.avail_out = BufferSize;
  ZDeflateInit(FZStream, level);
}

TZCompressionStream::TZCompressionStream(TStream* dest, int zlibLevel, int memLevel) : TCustomZStream(dest) {
  FZStream.next_out = FBuffer.data();
  FZStream.avail_out = BufferSize;
  ZDeflateInitRaw(FZStream, zlibLevel, memLevel);
}

TDeflateStream::TDeflateStream(TStream* dest, TZCompressionLevel level)
    : TZCompressionStream(dest, ZLevels[level], 8) {}

void TZCompressionStream::FlushBuffer() {
  const int32_t held = BufferSize - static_cast<int32_t>(FZStream.avail_out);
  if (held > 0 && FSource->Write(FBuffer, 0, held) < held) throw EStreamWriteError();
  FZStream.next_out = FBuffer.data();
  FZStream.avail_out = BufferSize;
}

void TZCompressionStream::Dispose() {
  {
    const TZStreamEnd end(FZStream, deflateEnd);
    FZStream.next_in = nullptr;
    FZStream.avail_in = 0;
    while (ZCompressCheck(deflate(&FZStream, Z_FINISH)) != Z_STREAM_END) FlushBuffer();
    FlushBuffer();
  }
  TCustomZStream::Dispose();
}

int32_t TZCompressionStream::Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) {
  count = UsableCount(buffer, offset, count);
  if (count == 0) return 0;
  // zlib only reads its input; the record's field is not declared const.
  FZStream.next_in = const_cast<uint8_t*>(buffer.data() + offset);
  FZStream.avail_in = static_cast<uInt>(count);
  while (FZStream.avail_in > 0) {
    ZCompressCheck(deflate(&FZStream, Z_NO_FLUSH));
    if (FZStream.avail_out == 0) {
      FlushBuffer();
      FStreamPos = FSource->GetPosition();
      DoProgress();
    }
  }
  return count;
}

int64_t TZCompressionStream::GetPosition() {
  return static_cast<int64_t>(FZStream.total_in);
}

void TZCompressionStream::SetPosition(int64_t newPosition) {
  if (newPosition != GetPosition()) throw EZCompressionError(kInvalidOperation);
}

void TZCompressionStream::SetSize(int64_t) {
  throw EZCompressionError(kInvalidOperation);
}

int32_t TZCompressionStream::Read(std::span<uint8_t>, int32_t, int32_t) {
  throw EZCompressionError(kInvalidOperation);
}

float TZCompressionStream::GetCompressionRate() {
  if (FZStream.total_in == 0) return 0;
  return (1.0f - static_cast<float>(FZStream.total_out) / static_cast<float>(FZStream.total_in)) * 100.0f;
}

// ---------------------------------------------------------------------------------------------
// TZDecompressionStream

TZDecompressionStream::TZDecompressionStream(TStream* source) : TCustomZStream(source) {
  TZDecompressionStream::ZLibInit();
}

TZDecompressionStream::TZDecompressionStream(TStream* source, TNoInit) : TCustomZStream(source) {}

void TZDecompressionStream::ZLibInit() {
  FZStream.next_in = FBuffer.data();
  FZStream.avail_in = 0;
  ZInflateInit(FZStream);
}

void TZDecompressionStream::Dispose() {
  inflateEnd(&FZStream);
  TCustomZStream::Dispose();
}

int64_t TZDecompressionStream::GetPosition() {
  return static_cast<int64_t>(FZStream.total_out);
}

int32_t TZDecompressionStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  count = UsableCount(buffer, offset, count);
  if (count == 0) return 0;
  FZStream.next_out = buffer.data() + offset;
  FZStream.avail_out = static_cast<uInt>(count);
  if (FSource->GetPosition() != FStreamPos) FSource->SetPosition(FStreamPos);
  bool ended = false;
  while (FZStream.avail_out > 0) {
    if (FZStream.avail_in == 0) {
      const int32_t got = FSource->Read(FBuffer, 0, BufferSize);
      if (got > 0) {
        FZStream.next_in = FBuffer.data();
        FZStream.avail_in = static_cast<uInt>(got);
        FStreamPos = FSource->GetPosition();
        DoProgress();
      }
    }
    // Even when the source has nothing more, zlib may still hold output (a match being copied, the
    // last codes in its bit buffer) or a code it has yet to refuse, so it is asked again until it
    // reaches the end. When it can make no progress at all it answers Z_BUF_ERROR, which raises:
    // the source ended before the compressed data did. A failure is raised at once, even after this
    // call produced some bytes: a short count would read as the end of the data to a caller that
    // does not ask again.
    if (ZInflateCheck(inflate(&FZStream, Z_NO_FLUSH)) == Z_STREAM_END) {
      ended = true;
      break;
    }
  }
  if (ended && FZStream.avail_in > 0) {
    FZStream.avail_in = 0;
    FStreamPos = FSource->GetPosition();
  }
  return count - static_cast<int32_t>(FZStream.avail_out);
}

int32_t TZDecompressionStream::Write(std::span<const uint8_t>, int32_t, int32_t) {
  throw EZDecompressionError(kInvalidOperation);
}

// Origin 0 with offset 0 rewinds. A forward move (from the current position, or from the beginning
// to a later position) skips by reading, each 8 KB chunk in full or EStreamReadError; a move back
// from the beginning leaves the stream where it is. Offset 0 from the end reads to the end. Anything
// else raises "Invalid ZStream operation!".
int64_t TZDecompressionStream::Seek(int64_t offset, uint16_t origin) {
  constexpr int32_t kSkipChunk = 8192;
  if (offset == 0 && origin == 0) {
    ZDecompressCheck(inflateReset(&FZStream));
    FZStream.next_in = FBuffer.data();
    FZStream.avail_in = 0;
    FStreamPos = FStreamStartPos;
  } else if ((offset >= 0 && origin == 1) || origin == 0) {
    if (origin == 0) offset -= static_cast<int64_t>(FZStream.total_out);
    uint8_t skip[kSkipChunk];
    while (offset > 0) {
      const int32_t n = static_cast<int32_t>(std::min<int64_t>(offset, kSkipChunk));
      ReadBuffer(std::span<uint8_t>(skip, static_cast<size_t>(n)));
      offset -= n;
    }
  } else if (offset == 0 && origin == 2) {
    uint8_t skip[kSkipChunk];
    while (Read(skip, 0, kSkipChunk) > 0) {
    }
  } else {
    throw EZDecompressionError(kInvalidOperation);
  }
  return static_cast<int64_t>(FZStream.total_out);
}

// ---------------------------------------------------------------------------------------------
// TInflateStream

TInflateStream::TInflateStream(TStream* source, int64_t outSize)
    : TZDecompressionStream(source, TNoInit{}), FSize(outSize) {
  TInflateStream::ZLibInit();
}

void TInflateStream::ZLibInit() {
  FZStream.next_in = FBuffer.data();
  FZStream.avail_in = 0;
  ZInflateInitRaw(FZStream);
}

void TInflateStream::SetPosition(int64_t newPosition) {
  if (newPosition == FPosition) return;
  Seek(newPosition, 0);
  FPosition = newPosition;
}

void TInflateStream::SetSize(int64_t) {
  throw EZDecompressionError(kInvalidOperation);
}

// ---------------------------------------------------------------------------------------------
// TInflator

void TInflator::DoProgress() {
  if (FOnProgress) FOnProgress(this);
}

int32_t TInflator::ReadInput() {
  const int32_t got = FSource->Read(FInBuf, 0, BufferSize);
  DoProgress();
  return std::max(got, 0);
}

void TInflator::WriteOutput(int32_t count) {
  const int32_t put = FDest->Write(FOutBuf, 0, count);
  DoProgress();
  if (put < count) ZDecompressCheck(Z_BUF_ERROR);
}

// zlib's inflate rather than its callback interface: inflate refuses a distance that reaches before
// the first output byte whatever the library's version, where the callback interface of older
// versions filled such a copy from its zero-filled window and called the result a success.
void TInflator::Perform(TStream* source, TStream* dest) {
  // However Perform is left, the buffers are given back and the streams forgotten.
  struct TRelease {
    TInflator& Self;
    ~TRelease() {
      TBytes().swap(Self.FInBuf);
      TBytes().swap(Self.FOutBuf);
      Self.FSource = nullptr;
      Self.FDest = nullptr;
    }
  } release{*this};
  FSource = source;
  FDest = dest;
  FInBuf.assign(BufferSize, 0);
  FOutBuf.assign(BufferSize, 0);
  FZStream = z_stream{};
  ZInflateInitRaw(FZStream);
  const TZStreamEnd end(FZStream, inflateEnd);
  FZStream.next_out = FOutBuf.data();
  FZStream.avail_out = BufferSize;
  for (;;) {
    if (FZStream.avail_in == 0) {
      FZStream.next_in = FInBuf.data();
      FZStream.avail_in = static_cast<uInt>(ReadInput());
    }
    // With the source at its end zlib may still hold output, so it is asked until it reaches the end;
    // when it can make no progress it answers Z_BUF_ERROR, which raises: the data stopped short.
    const int result = ZInflateCheck(inflate(&FZStream, Z_NO_FLUSH));
    const int32_t held = BufferSize - static_cast<int32_t>(FZStream.avail_out);
    if (held > 0 && (FZStream.avail_out == 0 || result == Z_STREAM_END)) {
      WriteOutput(held);
      FZStream.next_out = FOutBuf.data();
      FZStream.avail_out = BufferSize;
    }
    if (result == Z_STREAM_END) return;
  }
}

}  // namespace orv
