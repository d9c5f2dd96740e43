/*
 * Builds the typed, exact-length and string transfers of a byte stream on a few virtual calls, and
 * supplies two growable in-memory streams and whole-file helpers. A typed read goes through
 * ReadBuffer, ReadFully and MoveFully down to the virtual Read, and writes mirror that path, so a
 * derived stream mainly provides Read, Write, position and size. The memory streams share one
 * template body that keeps 0 <= FPosition <= FSize <= FData.size(), the length of FData being the
 * capacity. The file helpers reach files only through the two hook pointers, which InitQxStream
 * must fill first, and turn failures into false.
 */
#include "foundation/qxStream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>

#include "foundation/qxGuards.h"
#include "foundation/qxUnits.h"

namespace orv {

// Null until InitQxStream has run. ReadBytesFromFile and WriteBytesToFile test for that and answer
// false instead of calling through a null pointer.
TReadFileProc ReadFile = nullptr;
TWriteFileProc WriteFile = nullptr;

namespace {

constexpr int32_t kCopyBufferSize = 32768;
// Counted in bytes, so one chunk holds 1024 UTF-16 units. It has to stay even, or
// WriteWideStringEx could not fill it with whole units.
constexpr int32_t kStringChunk = 2048;

// Overwrites both hooks without looking at their present value, so a unit that installs its own
// procedures has to do so after this has run.
void InitQxStream() {
  ReadFile = DefaultReadFile;
  WriteFile = DefaultWriteFile;
}

TUnitRegistration QxStreamUnit(uo_qxStream, "qxStream", InitQxStream, nullptr);

// 16-bit packing; the wider widths use the byte packing of ziZevod.
uint16_t LE16(const uint8_t* b) {
  // The bytes 34 12 (hex) give 0x1234 here and 0x3412 in BE16. Both are assembled by shifts, so
  // the result does not depend on the byte order of the machine.
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
uint16_t BE16(const uint8_t* b) {
  return static_cast<uint16_t>((b[0] << 8) | b[1]);
}
void PutLE16(uint8_t* b, uint16_t v) {
  b[0] = static_cast<uint8_t>(v);
  b[1] = static_cast<uint8_t>(v >> 8);
}

// The transfer loop of both directions: move(done, left) until count bytes moved or a call moves
// none (one call may move fewer bytes than asked); the count moved.
template <class F>
int32_t MoveFully(int32_t count, F move) {
  // Serves as the running total and as the offset handed to move. With count 10 and calls that
  // move 4, 4 and 2 bytes, move sees (0, 10), (4, 6) and (8, 2). A count of zero or less returns 0
  // without a call.
  int32_t done = 0;
  while (done < count) {
    const int32_t n = move(done, count - done);
    if (n <= 0) break;
    done += n;
  }
  return done;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TStream

int64_t TStream::GetCount() {
  // Negative for a stream of unknown size: with GetSize at -1 and position 10 the result is -11,
  // so test the size before using this as a byte count.
  return GetSize() - GetPosition();
}

// The position goes back first, so it does not lie past the end at the moment the size drops to 0.
void TStream::Clear() {
  SetPosition(0);
  SetSize(0);
}

int32_t TStream::Write(std::span<const uint8_t> buffer, int32_t count) {
  return Write(buffer, 0, count);
}

// A short read does not end the copy, only one that gives nothing does, so a huge count means
// "until the source is exhausted". Assign relies on this for sources of unknown size.
int64_t TStream::Copy(TStream* source, int64_t count) {
  uint8_t buffer[kCopyBufferSize];
  int64_t result = 0;
  while (count > 0) {
    const int32_t n =
        source->Read(buffer, 0, static_cast<int32_t>(std::min<int64_t>(count, kCopyBufferSize)));
    if (n <= 0) break;
    const int32_t written = WriteFully(std::span<const uint8_t>(buffer, static_cast<size_t>(n)), 0, n);
    // Counts what was read, while result counts what was written. On a short write the source
    // already stands behind the whole chunk when the exception leaves, and the total is not
    // reported.
    count -= n;
    result += written;
    if (written < n) throw EStreamWriteError();
  }
  return result;
}

void TStream::Assign(TStream* source) {
  // Assigning a stream to itself would empty it first and lose its content.
  if (source == this) {
    SetPosition(0);
    return;
  }
  Clear();
  const int64_t savedPosition = source->GetPosition();
  // Both streams end where a copy leaves them, whether it completed or not.
  const auto rewind = MakeScopeGuard([this, source, savedPosition] {
    source->SetPosition(savedPosition);
    SetPosition(0);
  });
  source->SetPosition(0);
  const int64_t size = source->GetSize();
  // Without a known size there is nothing to compare the copied length with, so the copy runs
  // until a read gives nothing and cannot detect a truncated source.
  if (size == -1) {
    Copy(source, std::numeric_limits<int64_t>::max());
  } else {
    // Setting the final size beforehand lets the target make its room once instead of growing by
    // chunks. A source that then delivers less than its own GetSize announced raises EStreamError.
    SetSize(size);
    if (Copy(source, size) != size) throw EStreamError();
  }
}

int32_t TStream::ReadFully(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  return MoveFully(count, [&](int32_t done, int32_t left) { return Read(buffer, offset + done, left); });
}

int32_t TStream::WriteFully(std::span<const uint8_t> buffer, int32_t offset, int32_t count) {
  return MoveFully(count, [&](int32_t done, int32_t left) { return Write(buffer, offset + done, left); });
}

// On failure the bytes that did arrive remain in the buffer and the stream has moved past them, so
// a caller that wants to retry must restore the position itself. The buffer length has to fit in
// 32 bits.
void TStream::ReadBuffer(std::span<uint8_t> buffer) {
  const int32_t count = static_cast<int32_t>(buffer.size());
  if (ReadFully(buffer, 0, count) < count) throw EStreamReadError();
}

void TStream::WriteBuffer(std::span<const uint8_t> buffer) {
  const int32_t count = static_cast<int32_t>(buffer.size());
  if (WriteFully(buffer, 0, count) < count) throw EStreamWriteError();
}

uint8_t TStream::ReadByte() {
  uint8_t b[1];
  ReadBuffer(b);
  return b[0];
}

char TStream::ReadAnsiChar() {
  return static_cast<char>(ReadByte());
}

// Any non-zero byte counts as true, although WriteBoolean stores exactly 1.
bool TStream::ReadBoolean() {
  return ReadByte() != 0;
}

char16_t TStream::ReadWideChar() {
  return static_cast<char16_t>(ReadWord());
}

uint16_t TStream::ReadWord() {
  uint8_t b[2];
  ReadBuffer(b);
  return LE16(b);
}

uint16_t TStream::ReadWordBE() {
  uint8_t b[2];
  ReadBuffer(b);
  return BE16(b);
}

int16_t TStream::ReadSmallInt() {
  return static_cast<int16_t>(ReadWord());
}

int16_t TStream::ReadSmallIntBE() {
  return static_cast<int16_t>(ReadWordBE());
}

uint32_t TStream::ReadDWord() {
  uint8_t b[4];
  ReadBuffer(b);
  return BytesToCardinal(b, 0);
}

uint32_t TStream::ReadDWordBE() {
  uint8_t b[4];
  ReadBuffer(b);
  return BytesToCardinalBE(b, 0);
}

int32_t TStream::ReadInteger() {
  return static_cast<int32_t>(ReadDWord());
}

int64_t TStream::ReadInt64() {
  uint8_t b[8];
  ReadBuffer(b);
  return BytesToInt64(b, 0);
}

float TStream::ReadSingle() {
  // Takes over the bit pattern of the integer; a static_cast would convert its numeric value
  // instead. WriteSingle and the double versions work the same way.
  return std::bit_cast<float>(ReadDWord());
}

double TStream::ReadDouble() {
  return std::bit_cast<double>(static_cast<uint64_t>(ReadInt64()));
}

// D1, D2 and D3 are stored low byte first and D4 as plain bytes, so a GUID beginning 00112233-4455
// starts with the bytes 33 22 11 00 55 44. Going field by field keeps the format independent of
// structure layout, and WriteGUID must keep the same offsets.
TGUID TStream::ReadGUID() {
  uint8_t b[16];
  ReadBuffer(b);
  TGUID g;
  g.D1 = BytesToCardinal(b, 0);
  g.D2 = LE16(b + 4);
  g.D3 = LE16(b + 6);
  std::memcpy(g.D4, b + 8, 8);
  return g;
}

void TStream::WriteByte(uint8_t value) {
  const uint8_t b[1] = {value};
  WriteBuffer(b);
}

void TStream::WriteAnsiChar(char value) {
  WriteByte(static_cast<uint8_t>(value));
}

void TStream::WriteBoolean(bool value) {
  WriteByte(value ? 1 : 0);
}

void TStream::WriteWideChar(char16_t value) {
  WriteWord(value);
}

void TStream::WriteWord(uint16_t value) {
  uint8_t b[2];
  PutLE16(b, value);
  WriteBuffer(b);
}

void TStream::WriteSmallInt(int16_t value) {
  WriteWord(static_cast<uint16_t>(value));
}

void TStream::WriteDWord(uint32_t value) {
  uint8_t b[4];
  CardinalToBytes(value, b, 0);
  WriteBuffer(b);
}

void TStream::WriteInteger(int32_t value) {
  WriteDWord(static_cast<uint32_t>(value));
}

void TStream::WriteInt64(int64_t value) {
  uint8_t b[8];
  Int64ToBytes(value, b, 0);
  WriteBuffer(b);
}

void TStream::WriteSingle(float value) {
  WriteDWord(std::bit_cast<uint32_t>(value));
}

void TStream::WriteDouble(double value) {
  WriteInt64(std::bit_cast<int64_t>(value));
}

void TStream::WriteGUID(const TGUID& value) {
  uint8_t b[16];
  CardinalToBytes(value.D1, b, 0);
  PutLE16(b + 4, value.D2);
  PutLE16(b + 6, value.D3);
  std::memcpy(b + 8, value.D4, 8);
  WriteBuffer(b);
}

void TStream::WriteAnsiString(std::string_view s) {
  WriteAnsiStringEx(s, 1, std::numeric_limits<int32_t>::max());
}

// CutStringRange turns the 1-based start into an index and cuts count in place. For a string of 10
// with start 8 and the largest count, first becomes 7 and count 3, which is what makes the subspan
// below valid.
void TStream::WriteAnsiStringEx(std::string_view s, int32_t start, int32_t count) {
  const int32_t first = CutStringRange(s.size(), start, count);
  const std::span<const uint8_t> bytes = ByteSpan(s).subspan(size_t(first), size_t(count));
  // A string of 5000 bytes goes out as 2048, 2048 and 904. If a later chunk raises, the earlier
  // ones are already in the stream.
  for (size_t done = 0; done < bytes.size(); done += kStringChunk)
    WriteBuffer(bytes.subspan(done, std::min<size_t>(kStringChunk, bytes.size() - done)));
}

void TStream::WriteWideString(std::u16string_view s) {
  WriteWideStringEx(s, 1, std::numeric_limits<int32_t>::max());
}

void TStream::WriteWideStringEx(std::u16string_view s, int32_t start, int32_t count) {
  const size_t first = size_t(CutStringRange(s.size(), start, count));
  const size_t length = size_t(count);
  uint8_t chunk[kStringChunk];
  size_t done = 0;
  while (done < length) {
    const size_t units = std::min<size_t>(kStringChunk / 2, length - done);
    // Each unit is split by PutLE16 instead of copying the string's memory, so the low byte comes
    // first on every machine.
    for (size_t i = 0; i < units; ++i) PutLE16(chunk + 2 * i, s[first + done + i]);
    WriteBuffer(std::span<const uint8_t>(chunk, units * 2));
    done += units;
  }
}

// Reads straight into the string's own storage. Each chunk gets a single Read, so a stream that
// delivers in small portions ends this early, and callers must use the returned count.
int32_t TStream::ReadAnsiChars(std::string& s, int32_t start, int32_t count) {
  const int32_t first = CutStringRange(s.size(), start, count);
  const std::span<uint8_t> bytes = ByteSpan(s);
  int32_t stored = 0;
  while (stored < count) {
    const int32_t want = std::min(kStringChunk, count - stored);
    const int32_t got = Read(bytes, first + stored, want);
    if (got > 0) stored += got;
    if (got < want) break;
  }
  return stored;
}

int32_t TStream::ReadWideChars(std::u16string& s, int32_t start, int32_t count) {
  const size_t first = size_t(CutStringRange(s.size(), start, count));
  constexpr int32_t kWideChunk = 1024;
  uint8_t chunk[kWideChunk];
  int32_t stored = 0;
  while (stored < count) {
    // Doubled in 64 bits because twice a large 32-bit count would overflow before the minimum is
    // taken.
    const int32_t want = static_cast<int32_t>(std::min<int64_t>(kWideChunk, int64_t(count - stored) * 2));
    const int32_t got = Read(chunk, 0, want);
    // Only whole pairs are stored. If 5 bytes arrive, two units are kept and the fifth byte is
    // consumed but dropped; the short chunk then ends the loop.
    for (int32_t i = 0; i + 1 < got; i += 2)
      s[first + size_t(stored++)] = static_cast<char16_t>(LE16(chunk + i));
    if (got < want) break;
  }
  return stored;
}

// ---------------------------------------------------------------------------------------------
// TCustomMemoryStream

template <class TStore>
void TCustomMemoryStream<TStore>::Dispose() {
  Clear();
  TStream::Dispose();
}

template <class TStore>
void TCustomMemoryStream<TStore>::SetPosition(int64_t newPosition) {
  // Positions outside 0..FSize are pulled to the nearer end without an error, which lets Read and
  // Write use FPosition as an index unchecked.
  FPosition = static_cast<int32_t>(std::clamp<int64_t>(newPosition, 0, FSize));
}

template <class TStore>
void TCustomMemoryStream<TStore>::SetSize(int64_t newSize) {
  if (newSize < 1) {
    Clear();
    return;
  }
  // The size is kept in 32 bits; a larger one cannot be held in memory here.
  if (newSize > std::numeric_limits<int32_t>::max()) throw EStreamWriteError();
  // The byte array keeps a larger capacity; the string is cut to the new size whenever it grows.
  if constexpr (std::is_same_v<TStore, std::string>) {
    if (FSize < newSize) FData.resize(static_cast<size_t>(newSize));
  } else {
    if (static_cast<int64_t>(FData.size()) < newSize) FData.resize(static_cast<size_t>(newSize));
  }
  FSize = static_cast<int32_t>(newSize);
  if (FPosition > FSize) FPosition = FSize;
}

template <class TStore>
void TCustomMemoryStream<TStore>::Clear() {
  // Swapping with an empty temporary gives the memory back, whereas clear() on the container may
  // keep its allocation.
  TStore().swap(FData);
  FSize = 0;
  FPosition = 0;
}

template <class TStore>
bool TCustomMemoryStream<TStore>::AllocData(int64_t newSize) {
  if (newSize > MaxSize) return false;
  // Grows in small steps first and by doubling later, to keep repeated small writes from
  // reallocating each time. From 0, a request for 100 bytes passes 16, 32 and 48 and stops at 112;
  // beyond 256 each step doubles.
  int64_t capacity = static_cast<int64_t>(FData.size());
  if (capacity < newSize) {
    while (capacity < newSize) {
      if (capacity <= 32)
        capacity += 16;
      else if (capacity <= 256)
        capacity += 64;
      else
        capacity *= 2;
    }
    try {
      FData.resize(static_cast<size_t>(capacity));
    } catch (const std::bad_alloc&) {
      return false;
    } catch (const std::length_error&) {
      return false;
    }
  }
  // Raises the size but does not lower it, so a request inside the present size changes nothing.
  if (FSize < newSize) FSize = static_cast<int32_t>(newSize);
  return true;
}

template <class TStore>
int32_t TCustomMemoryStream<TStore>::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  const int32_t first = CutArrayRange(buffer.size(), offset, count);
  const int32_t n = std::min(count, FSize - FPosition);
  if (n < 1) return 0;
  std::memcpy(buffer.data() + first, FData.data() + FPosition, static_cast<size_t>(n));
  FPosition += static_cast<int32_t>(n);
  return static_cast<int32_t>(n);
}

template <class TStore>
int32_t TCustomMemoryStream<TStore>::Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) {
  // Never read past the caller's buffer, whatever count says.
  const int32_t first = CutArrayRange(buffer.size(), offset, count);
  if (count < 1) return 0;
  // Computed in 64 bits, so a position and count that together exceed 32 bits reach the MaxSize
  // test in AllocData as a true sum instead of wrapping negative.
  const int64_t end = int64_t(FPosition) + count;
  // A refused growth writes nothing at all, not even the part that would fit, and WriteFully then
  // reports the short count. Overwriting inside the present size needs no allocation.
  if (end > FSize && !AllocData(end)) return 0;
  std::memcpy(FData.data() + FPosition, buffer.data() + first, static_cast<size_t>(count));
  FPosition = static_cast<int32_t>(end);
  return count;
}

template <class TStore>
int64_t TCustomMemoryStream<TStore>::Copy(TStream* source, int64_t count) {
  const int64_t sourceSize = source->GetSize();
  if (sourceSize < 0) return TStream::Copy(source, count);
  // Zero when the source stands at or past its end or count is negative; otherwise the smaller of
  // the remaining bytes and count.
  const int64_t n = std::max<int64_t>(0, std::min(sourceSize - source->GetPosition(), count));
  if (n == 0) return 0;
  // Without the room the bytes would land outside the storage.
  if (!AllocData(int64_t(FPosition) + n)) throw EStreamWriteError();
  int64_t got;
  if constexpr (std::is_same_v<TStore, std::string>)
    got = source->ReadAnsiChars(FData, FPosition + 1, static_cast<int32_t>(n));
  else
    got = source->Read(Storage(), FPosition, static_cast<int32_t>(n));
  // AllocData has already raised the size at this point, while the position advances only after a
  // complete read.
  if (got != n) throw EStreamReadError();
  FPosition += static_cast<int32_t>(n);
  return n;
}

// The template bodies live in this source file alone, so these instantiations provide the code
// that the header's extern declarations promise. A further storage type needs a line in both
// places.
template class TCustomMemoryStream<TBytes>;
template class TCustomMemoryStream<std::string>;

TStringStream::TStringStream(std::string data) {
  FData = std::move(data);
  FSize = static_cast<int32_t>(std::min<size_t>(FData.size(), std::numeric_limits<int32_t>::max()));
}

// ---------------------------------------------------------------------------------------------
// Whole files through the hooks

TRef<TStream> DefaultReadFile(const std::u16string&) {
  ORV_ASSERT_FAIL("qxStream.ReadFile: no file reader installed (unit veVuvaZedada provides it)");
  return nullptr;
}

TRef<TStream> DefaultWriteFile(const std::u16string&, bool) {
  ORV_ASSERT_FAIL("qxStream.WriteFile: no file writer installed (unit veVuvaZedada provides it)");
  return nullptr;
}

bool ReadBytesFromFile(const std::u16string& fileName, TBytes& bytes) {
  if (!ReadFile) return false;
  try {
    TRef<TStream> stream = ReadFile(fileName);
    if (!stream) return false;
    const int64_t size = stream->GetSize();
    if (size < 0 || size > MaxBytesFromFile) return false;
    // Done before reading, so bytes may be changed even when the answer is false.
    bytes.resize(static_cast<size_t>(size));
    return stream->ReadFully(bytes, 0, static_cast<int32_t>(size)) == size;
  } catch (...) {
    // The answer is the result.
    return false;
  }
}

bool WriteBytesToFile(const std::u16string& fileName, std::span<const uint8_t> bytes) {
  if (!WriteFile) return false;
  try {
    // Recreate is set, so by the hook's contract the old content is gone before the first byte is
    // written, and a failed write does not bring it back.
    TRef<TStream> stream = WriteFile(fileName, true);
    if (!stream) return false;
    if (bytes.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return false;
    const int32_t size = static_cast<int32_t>(bytes.size());
    return stream->WriteFully(bytes, 0, size) == size;
  } catch (...) {
    // The answer is the result.
    return false;
  }
}

}  // namespace orv
