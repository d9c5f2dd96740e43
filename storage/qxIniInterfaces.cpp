/*
 * Appends UTF-8 text and raw bytes to one buffer, in which the first FUsed of FCapacity bytes are
 * filled. The base class's write methods call the virtual NeedSpace when the next piece does not
 * fit, then carry on from the new FUsed. The stream saver answers by writing the buffer out and
 * starting again at 0, the byte saver by doubling it with its contents kept. Bytes still buffered
 * at the end reach the stream through Close or FlushBuffer.
 */
#include "storage/qxIniInterfaces.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <utility>

#include "foundation/qxUTF8.h"

namespace orv {

namespace {

constexpr int32_t kSpacePiece = 96;
constexpr int32_t kFirstBytesCapacity = 4096;
constexpr uint8_t kCRLF[2] = {13, 10};
constexpr uint8_t kBOM[3] = {0xEF, 0xBB, 0xBF};

}  // namespace

// ---------------------------------------------------------------------------------------------
// TTextSaver

void TTextSaver::Dispose() {
  Close();
  TRefObject::Dispose();
}

void TTextSaver::Close() {}

void TTextSaver::Assign(TTextWriter* writer) {
  if (writer) writer->Write(this);
}

void TTextSaver::WritePrefix() {
  WriteBytes(kBOM, 0, 3);
}

void TTextSaver::WriteSpaces(int32_t count) {
  static constexpr auto kSpaces = [] {
    std::array<uint8_t, kSpacePiece> spaces{};
    spaces.fill(' ');
    return spaces;
  }();
  // A count of 200 goes out as 96, 96 and 8; zero or less writes nothing.
  while (count > 0) {
    const int32_t n = std::min(count, kSpacePiece);
    WriteBytes(kSpaces, 0, n);
    count -= n;
  }
}

void TTextSaver::WriteString(std::u16string_view text, int32_t start, int32_t count) {
  int32_t next = CutStringRange(text.size(), start, count) + 1;  // 1-based, as the converter takes it
  bool stalled = false;
  while (count > 0) {
    const int32_t done = WideStringToUTF8B(text, next, count, FBuffer, FUsed, FCapacity);
    next += done;
    count -= done;
    if (count == 0) break;
    // One pass without progress is normal: the byte saver starts at capacity 0, and the last free
    // bytes may be too few for the next character. A second in a row, with NeedSpace between them,
    // would otherwise loop forever.
    if (done == 0 && stalled) {
      ORV_ASSERT_FAIL("");  // NeedSpace made no room for one character
      return;
    }
    stalled = done == 0;
    NeedSpace();
  }
}

void TTextSaver::WriteLine(std::u16string_view text) {
  WriteString(text, 1, int32_t(text.size()));
  WriteLF();
}

void TTextSaver::WriteLF() {
  if (FCapacity - FUsed >= 2) {
    FBuffer[size_t(FUsed)] = 13;
    FBuffer[size_t(FUsed) + 1] = 10;
    FUsed += 2;
  } else {
    // With one byte free, CR fills it and LF follows after NeedSpace, so the pair can be split
    // between two stream pieces.
    WriteBytes(kCRLF, 0, 2);
  }
}

void TTextSaver::WriteBytes(std::span<const uint8_t> bytes, int32_t start, int32_t count) {
  int32_t first = CutArrayRange(bytes.size(), start, count);
  while (count > 0) {
    if (FUsed >= FCapacity) {
      NeedSpace();
      if (FUsed >= FCapacity) {
        ORV_ASSERT_FAIL("");
        return;
      }
    }
    // Into an empty stream saver, 40000 bytes go as 32768, a flush, then 7232.
    const int32_t n = std::min(count, FCapacity - FUsed);
    std::memcpy(FBuffer.data() + FUsed, bytes.data() + first, size_t(n));
    FUsed += n;
    first += n;
    count -= n;
  }
}

// ---------------------------------------------------------------------------------------------
// TStreamTextSaver

TStreamTextSaver::TStreamTextSaver(TStream* stream, bool ownsStream)
    : FStream(TRef<TStream>::Hold(stream, ownsStream)) {
  FBuffer.resize(StreamSaverBufferSize);
  FCapacity = StreamSaverBufferSize;
}

void TStreamTextSaver::NeedSpace() {
  FlushBuffer();
}

void TStreamTextSaver::FlushBuffer() {
  WriteOut(FStream.Get());
}

void TStreamTextSaver::WriteOut(TStream* stream) {
  const int32_t count = FUsed;
  FUsed = 0;
  if (count == 0) return;
  if (!stream || stream->WriteFully(FBuffer, 0, count) != count) throw EStreamWriteError();
}

void TStreamTextSaver::Close() {
  if (!FStream) return;
  // FStream is empty before the write starts, so a repeated Close, such as the one from Dispose,
  // returns at once even after an error.
  const TRef<TStream> stream = std::move(FStream);
  WriteOut(stream.Get());
}

// ---------------------------------------------------------------------------------------------
// TBytesTextSaver

void TBytesTextSaver::NeedSpace() {
  // Doubling from 4096 ends at 1073741824 bytes; one more step would overflow int32_t.
  if (FCapacity > INT32_MAX / 2) throw std::bad_alloc();  // past the 32-bit count
  FCapacity = FCapacity == 0 ? kFirstBytesCapacity : FCapacity * 2;
  FBuffer.resize(size_t(FCapacity));
}

void TBytesTextSaver::Close() {
  // Trims the unused tail while FUsed still holds the length. Another Close would trim to 0 bytes,
  // so take the result before that.
  FBuffer.resize(size_t(FUsed));
  FUsed = 0;
  FCapacity = 0;
}

TBytes TBytesTextSaver::ExtractBytes() {
  // Closes by itself, so call it in place of Close, not after it.
  Close();
  return std::move(FBuffer);
}

}  // namespace orv
