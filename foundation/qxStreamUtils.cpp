/*
 * Wraps streams so that callers keep the TStream interface while reads are cached by block,
 * confined to a window or XORed with a repeating key; it also offers a memory stream made of
 * separate blocks and a stream-buffer front for standard iostreams. HoldSource gives each adapter
 * its source, owned or not. The window, cipher and stream-buffer adapters work at the source's own
 * position, so moving the source from outside moves them too. The cached stream keeps a separate
 * position and places the source before each fetch. Progress callbacks run between the partial
 * transfers of the window and block streams.
 */
#include "foundation/qxStreamUtils.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace orv {

namespace {

// These two limits bound both the step of TPartialStream and the block size of TMemBlockStream.
constexpr int32_t kMinStep = 256;
constexpr int32_t kMaxStep = 1048576;
constexpr int32_t kDefaultStep = 32768;

// The adapters' hold on their source. A missing source (reported by the caller's assertion) is
// replaced by an empty stream the adapter owns, so that the adapter stays usable.
TRef<TStream> HoldSource(TStream* source, bool ownsSource) {
  if (!source) return New<TMemoryStream>();
  return TRef<TStream>::Hold(source, ownsSource);
}

// The room in a buffer after offset, or -1 when offset lies outside it.
int64_t RoomAfter(size_t bufferSize, int32_t offset) {
  // An offset equal to the buffer size is valid and leaves room 0: for a buffer of 10, offset 10
  // gives 0 and offset 11 gives -1.
  if (offset < 0 || static_cast<size_t>(offset) > bufferSize) return -1;
  return static_cast<int64_t>(bufferSize) - offset;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TCachedReadStream

TCachedReadStream::TCachedReadStream(TStream* source, bool ownsSource, int32_t blockSize)
    : FSource(HoldSource(source, ownsSource)), FBlockSize(blockSize < 65 ? 64 : blockSize) {
  ORV_ASSERT(source != nullptr, "");
  // Only reported, not refused: the initializer has already turned every block size below 65 into
  // 64, so the divisions by FBlockSize cannot hit zero.
  ORV_ASSERT(blockSize >= 1, "");
}

// The base Dispose calls the virtual Clear, which lands in the override below. That one touches
// cache fields only, so the source may already be gone by then.
void TCachedReadStream::Dispose() {
  FSource = nullptr;
  TMemoryStream::Dispose();
}

// The storage mirrors the source from byte 0, so a cache index equals a source offset. With blocks
// of 64, a request for 150 bytes grows the cache 64, 128, 256 and gives FBlockFill four entries.
// New entries start at 0, meaning nothing fetched yet.
void TCachedReadStream::UpdateSpace(int64_t newSize) {
  if (FCacheSize >= newSize) return;
  int64_t size = FCacheSize == 0 ? FBlockSize : FCacheSize;
  while (size < newSize) size *= 2;
  // Calls the base version by name, because the override here would resize the source. It sets
  // FSize to the cached length, the limit against which the base Read and SetPosition check.
  TMemoryStream::SetSize(size);
  FCacheSize = static_cast<int32_t>(size);
  FBlockFill.resize(static_cast<size_t>((size - 1) / FBlockSize + 1), 0);
}

void TCachedReadStream::SetPosition(int64_t newPosition) {
  const int64_t sourceSize = FSource->GetSize();
  if (sourceSize >= newPosition) {
    // The cache has to reach the new position first, since the base SetPosition clamps to the
    // cached length. The source itself is not moved here; a fetch in Read does that. Targets past
    // the source's end go to its end.
    UpdateSpace(newPosition);
    TMemoryStream::SetPosition(newPosition);
  } else {
    SetPosition(sourceSize);
  }
}

int64_t TCachedReadStream::GetSize() {
  return FSource->GetSize();
}

void TCachedReadStream::SetSize(int64_t newSize) {
  FSource->SetSize(newSize);
}

void TCachedReadStream::Clear() {
  // The fill counts describe the storage; with the storage gone they must go too.
  TMemoryStream::Clear();
  FCacheSize = 0;
  FBlockFill.clear();
}

int32_t TCachedReadStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  if (count < 1) return 0;
  int64_t end = int64_t(FPosition) + count;
  const int64_t sourceSize = FSource->GetSize();
  // Cuts the request at the source's end, so UpdateSpace does not grow the cache for bytes the
  // source does not have.
  if (sourceSize < end) {
    end = sourceSize;
    count = static_cast<int32_t>(end - FPosition);
    if (count < 1) return 0;
  }
  UpdateSpace(end);
  // With blocks of 64, position 100 and count 50 start in block 1 at byte 36. That block covers 28
  // of the bytes and block 2 the other 22.
  int32_t block = FPosition / FBlockSize;
  int32_t start = FPosition % FBlockSize;
  int64_t remaining = count;
  while (remaining > 0) {
    int32_t& fill = FBlockFill[static_cast<size_t>(block)];
    // fill is the number of leading bytes of the block already fetched. A block that does not yet
    // reach start is completed from where its last fetch stopped, so bytes already present are not
    // read again.
    if (fill <= start) {
      if (fill < FBlockSize) {
        const int32_t at = block * FBlockSize + fill;
        FSource->SetPosition(at);
        const int32_t got = FSource->ReadFully(Storage(), at, FBlockSize - fill);
        if (got > 0) fill += got;
      }
      if (fill <= start) break;
    }
    // Subtracts the whole rest of the block even if less was wanted; remaining may go negative,
    // which ends the loop. Later blocks are needed from their first byte.
    remaining -= FBlockSize - start;
    ++block;
    start = 0;
  }
  // The bytes now lie in the storage, so the base Read copies them out and advances the position.
  return TMemoryStream::Read(buffer, offset, count);
}

// ---------------------------------------------------------------------------------------------
// TPartialStream

TPartialStream::TPartialStream(TStream* source, int64_t offset, int64_t size, bool ownsSource)
    : FSource(HoldSource(source, ownsSource)), FOffset(offset), FSize(size) {
  // Held before the check: a refused window releases an owned source as the member goes.
  const int64_t sourceSize = FSource->GetSize();
  // Negative bounds describe no window of the source either.
  if (offset < 0 || size < 0 || sourceSize < offset || sourceSize - offset < size)
    throw EStreamError(u"Insufficient Source Size");
  SetProgressCallback(nullptr, 0);
  // The window has no position field of its own, so the source must stand at the offset for the
  // window to begin at 0.
  FSource->SetPosition(offset);
}

void TPartialStream::Dispose() {
  FSource = nullptr;
  TStream::Dispose();
}

// Gives the held reference to the caller. Position and transfer calls go through FSource, so the
// window is not to be used for them afterwards.
TRef<TStream> TPartialStream::ReleaseSource() {
  return std::move(FSource);
}

// A null callback installs the empty DefCallback, which lets the transfer loops call FCallback
// without a test, and selects the default step whatever step says. With a callback, a step of 100
// becomes 256.
void TPartialStream::SetProgressCallback(TProgressCallback callback, int32_t step) {
  if (callback) {
    FCallback = callback;
    FStep = std::clamp(step, kMinStep, kMaxStep);
  } else {
    FCallback = TProgressCallback::Of<&TPartialStream::DefCallback>(this);
    FStep = kDefaultStep;
  }
  if (!FBuffer.empty()) FBuffer.resize(static_cast<size_t>(FStep));
}

void TPartialStream::DefCallback(TStream*) {}

int64_t TPartialStream::GetPosition() {
  return FSource->GetPosition() - FOffset;
}

void TPartialStream::SetPosition(int64_t newPosition) {
  // Raises instead of clamping as the memory streams do. FSize itself is allowed and stands for
  // the end of the window.
  if (newPosition < 0 || newPosition > FSize) throw EStreamError(u"Incorrect Position");
  FSource->SetPosition(FOffset + newPosition);
}

void TPartialStream::SetSize(int64_t) {
  throw EStreamError(u"Stream Cannot be resized");
}

// The read and write loop: at most Step bytes per source call and never past the window's end, the
// callback after every call; a call that moves nothing ends the loop.
template <class F>
int32_t TPartialStream::Transfer(int32_t count, F move) {
  int64_t position = GetPosition();
  int32_t done = 0;
  while (done < count && position < FSize) {
    // With a window of 100, position 90 and count 50, only 10 bytes are asked for and the loop
    // then ends at the window's edge. FStep also keeps the value within 32 bits.
    const int32_t want = static_cast<int32_t>(std::min<int64_t>({count - done, FSize - position, FStep}));
    const int32_t moved = move(done, want);
    FCallback(this);
    if (moved <= 0) break;
    done += moved;
    position += moved;
  }
  return done;
}

int32_t TPartialStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  return Transfer(count,
                  [&](int32_t done, int32_t want) { return FSource->Read(buffer, offset + done, want); });
}

int32_t TPartialStream::Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) {
  return Transfer(count,
                  [&](int32_t done, int32_t want) { return FSource->Write(buffer, offset + done, want); });
}

int64_t TPartialStream::Copy(TStream* from, int64_t count) {
  // Allocated on first use: most windows are only read.
  FBuffer.resize(static_cast<size_t>(FStep));
  int64_t result = 0;
  while (count > 0) {
    const int32_t got = from->Read(FBuffer, 0, static_cast<int32_t>(std::min<int64_t>(count, FStep)));
    if (got <= 0) break;
    // The callback runs twice per round, once after the read and once after the write, so it must
    // not take the number of calls for the number of blocks copied.
    FCallback(this);
    const int32_t put = FSource->WriteFully(FBuffer, 0, got);
    if (put < got) throw EStreamWriteError();
    FCallback(this);
    result += put;
    count -= got;
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// TMemBlockStream

TMemBlockStream::TMemBlockStream(int32_t blockSize) {
  SetBlockSize(blockSize);
  SetProgressCallback(nullptr);
}

void TMemBlockStream::Dispose() {
  Clear();
  TStream::Dispose();
}

void TMemBlockStream::SetBlockSize(int32_t value) {
  value = std::clamp(value, kMinStep, kMaxStep);
  if (value == FBlockSize) return;
  // The content is discarded because existing blocks have the old length and could not be
  // addressed with the new mask and shift.
  Clear();
  // Rounded up to a power of two so that positions split by shift and mask: 1000 becomes 1024,
  // with mask 1023 and shift 10, and position 2500 falls in block 2 at byte 452.
  FBlockSize = static_cast<int32_t>(std::bit_ceil(static_cast<uint32_t>(value)));
  FBlockMask = static_cast<uint32_t>(FBlockSize - 1);
  FBlockShift = static_cast<uint32_t>(std::countr_zero(static_cast<uint32_t>(FBlockSize)));
}

void TMemBlockStream::SetBlocksCount(int32_t count) {
  if (count < FBlocksCount) {
    // Frees the memory of the blocks beyond count but keeps their table entries, so growing again
    // within the table needs no resize.
    for (size_t i = static_cast<size_t>(std::max(count, 0)); i < FBlocks.size(); ++i)
      TBytes().swap(FBlocks[i]);
  } else if (static_cast<size_t>(count) > FBlocks.size()) {
    // The table starts at 8 entries and doubles, so 20 blocks make it 32 long. Only empty entries
    // are added; an empty block means no memory yet, and Write allocates it on first use.
    size_t length = std::max<size_t>(FBlocks.size(), 8);
    while (length < static_cast<size_t>(count)) length *= 2;
    FBlocks.resize(length);
  }
  FBlocksCount = count;
}

void TMemBlockStream::SetProgressCallback(TProgressCallback callback) {
  FCallback = callback ? callback : TProgressCallback::Of<&TMemBlockStream::DefCallback>(this);
}

void TMemBlockStream::DefCallback(TStream*) {}

bool TMemBlockStream::IsBlockAllocated(int32_t index) const {
  return index >= 0 && static_cast<size_t>(index) < FBlocks.size() &&
         !FBlocks[static_cast<size_t>(index)].empty();
}

void TMemBlockStream::SetSize(int64_t newSize) {
  if (newSize < 0) newSize = 0;
  if (newSize == FSize) return;
  // The size and position are 32-bit; a larger stream cannot be addressed.
  if (newSize > std::numeric_limits<int32_t>::max()) throw EStreamWriteError();
  // Rounds up to whole blocks: with blocks of 1024, size 1024 needs one block and 1025 needs two.
  // Zero is handled apart because it needs none.
  SetBlocksCount(newSize == 0 ? 0 : static_cast<int32_t>(((newSize - 1) >> FBlockShift) + 1));
  FSize = static_cast<int32_t>(newSize);
  if (FPosition > FSize) FPosition = FSize;
}

void TMemBlockStream::SetPosition(int64_t newPosition) {
  const int64_t clamped = std::clamp<int64_t>(newPosition, 0, FSize);
  if (clamped != newPosition) ORV_ASSERT_FAIL("TMemBlockStream.SetPosition: Invalid Pos Value");
  FPosition = static_cast<int32_t>(clamped);
}

// Splits a range at block borders and visits each piece. With blocks of 1024, position 1000 and
// count 100 give 24 bytes at the end of block 0 and 76 at the start of block 1. The callback runs
// between pieces and once at the end, so an empty range still triggers one call. The table must
// already cover the range.
template <class F>
void TMemBlockStream::ForEachBlock(int32_t position, int32_t count, F visit) {
  int32_t done = 0;
  while (done < count) {
    const int32_t index = position >> FBlockShift;
    const int32_t inBlock = static_cast<int32_t>(static_cast<uint32_t>(position) & FBlockMask);
    const int32_t n = std::min(count - done, FBlockSize - inBlock);
    visit(FBlocks[static_cast<size_t>(index)], inBlock, done, n);
    position += n;
    done += n;
    if (done < count) FCallback(this);
  }
  FCallback(this);
}

int32_t TMemBlockStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  const int64_t room = RoomAfter(buffer.size(), offset);
  ORV_ASSERT(room >= 0 && count <= room, "");
  if (room < 0) return 0;
  count = static_cast<int32_t>(std::clamp<int64_t>(std::min<int64_t>(count, FSize - FPosition), 0, room));
  const int32_t position = FPosition;
  // Advanced before the copying, so a progress callback sees the position after the whole read;
  // the local copy keeps the start. Write does the same.
  FPosition += count;
  uint8_t* out = buffer.data() + offset;
  ForEachBlock(position, count, [&](const TBytes& block, int32_t inBlock, int32_t done, int32_t n) {
    if (block.empty())
      std::memset(out + done, 0, static_cast<size_t>(n));
    else
      std::memcpy(out + done, block.data() + inBlock, static_cast<size_t>(n));
  });
  return count;
}

int32_t TMemBlockStream::Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) {
  const int64_t room = RoomAfter(buffer.size(), offset);
  ORV_ASSERT(room >= 0 && count <= room, "");
  if (room < 0) return 0;
  count = static_cast<int32_t>(std::clamp<int64_t>(count, 0, room));
  const int32_t position = FPosition;
  const int64_t end = int64_t(position) + count;
  // Extends the block table before any byte is copied. If the end exceeds the 32-bit limit,
  // SetSize raises while position and content are still unchanged.
  if (end > FSize) SetSize(end);
  FPosition = static_cast<int32_t>(end);
  const uint8_t* in = buffer.data() + offset;
  ForEachBlock(position, count, [&](TBytes& block, int32_t inBlock, int32_t done, int32_t n) {
    // Allocated at full block length and zeroed, whatever the piece needs: offsets inside a block
    // rely on the full length, and the bytes around the piece must read as zeros, as they did
    // while the block was missing.
    if (block.empty()) block.assign(static_cast<size_t>(FBlockSize), 0);
    std::memcpy(block.data() + inBlock, in + done, static_cast<size_t>(n));
  });
  return count;
}

// ---------------------------------------------------------------------------------------------
// TCryptStream

TCryptStream::TCryptStream(TStream* source, bool ownsSource, std::string key)
    : FSource(HoldSource(source, ownsSource)), FKey(std::move(key)) {
  ORV_ASSERT(source != nullptr, "");
  ORV_ASSERT(!FKey.empty(), "");
}

void TCryptStream::Dispose() {
  FSource = nullptr;
  TStream::Dispose();
}

void TCryptStream::Cipher(uint8_t* bytes, int32_t count, int64_t position) const {
  // An empty key (reported at creation) leaves the bytes as they are instead of dividing by zero.
  if (FKey.empty()) return;
  const int64_t length = static_cast<int64_t>(FKey.size());
  // The key byte depends on the source position, so a transfer may start anywhere: with a key of 5
  // bytes, position 12 starts at index 2. The second remainder keeps the index valid for a
  // negative position, -1 giving 4.
  size_t k = static_cast<size_t>(((position % length) + length) % length);
  for (int32_t i = 0; i < count; ++i) {
    // XOR undoes itself, so Read and Write share this routine.
    bytes[i] ^= static_cast<uint8_t>(FKey[k]);
    if (++k == FKey.size()) k = 0;
  }
}

int32_t TCryptStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  ORV_ASSERT(offset >= 0 && static_cast<size_t>(offset) < buffer.size(), "");
  if (offset < 0 || static_cast<size_t>(offset) >= buffer.size()) return 0;
  count = static_cast<int32_t>(std::min<int64_t>(count, static_cast<int64_t>(buffer.size()) - offset));
  // Taken before the read, which moves the source; the key would otherwise start at the wrong
  // byte.
  const int64_t position = FSource->GetPosition();
  const int32_t got = FSource->Read(buffer, offset, count);
  if (got > 0) Cipher(buffer.data() + offset, got, position);
  return got;
}

int32_t TCryptStream::Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) {
  ORV_ASSERT(offset >= 0 && static_cast<size_t>(offset) < buffer.size(), "");
  if (offset < 0 || static_cast<size_t>(offset) >= buffer.size()) return 0;
  count = static_cast<int32_t>(std::min<int64_t>(count, static_cast<int64_t>(buffer.size()) - offset));
  if (count <= 0) return 0;
  // The caller's buffer is read-only, so the bytes are ciphered in a copy.
  TBytes ciphered(buffer.begin() + offset, buffer.begin() + offset + count);
  Cipher(ciphered.data(), count, FSource->GetPosition());
  return FSource->WriteFully(ciphered, 0, count);
}

// ---------------------------------------------------------------------------------------------
// TRtlStreamAdapter

TRtlStreamAdapter::TRtlStreamAdapter(TStream* source) : FSource(HoldSource(source, false)) {
  ORV_ASSERT(source != nullptr, "");
}

void TRtlStreamAdapter::DropReadAhead() {
  // Must be taken before setg empties the get area. Stepping the source back by it makes the next
  // write land at the logical position, not one byte further on.
  const int32_t pending = Pending();
  setg(nullptr, nullptr, nullptr);
  if (pending > 0) FSource->SetPosition(FSource->GetPosition() - pending);
}

int64_t TRtlStreamAdapter::GetPosition() {
  // While a peeked byte waits, the source is one byte ahead: source position 11 with one pending
  // byte is reported as 10.
  return FSource->GetPosition() - Pending();
}

void TRtlStreamAdapter::SetPosition(int64_t newPosition) {
  Seek(newPosition, soBeginning);
}

int64_t TRtlStreamAdapter::GetSize() {
  return FSource->GetSize();
}

void TRtlStreamAdapter::SetSize(int64_t newSize) {
  DropReadAhead();
  FSource->SetSize(newSize);
}

int32_t TRtlStreamAdapter::Read(void* buffer, int32_t count) {
  if (count <= 0) return 0;
  const std::span<uint8_t> bytes(static_cast<uint8_t*>(buffer), static_cast<size_t>(count));
  int32_t done = 0;
  // The peeked byte has already left the source, so it is handed out first and the rest is read
  // behind it.
  if (Pending() > 0) {
    bytes[0] = static_cast<uint8_t>(*gptr());
    gbump(1);
    done = 1;
  }
  if (done == count) return done;
  return done + FSource->ReadFully(bytes, done, count - done);
}

int32_t TRtlStreamAdapter::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  DropReadAhead();
  return FSource->WriteFully(
      std::span<const uint8_t>(static_cast<const uint8_t*>(buffer), static_cast<size_t>(count)), 0, count);
}

int64_t TRtlStreamAdapter::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t target = offset;
  if (origin == soCurrent)
    target = GetPosition() + offset;
  else if (origin == soEnd)
    target = FSource->GetSize() + offset;
  // Dropped only after the target is known, because GetPosition counts the pending byte for a
  // relative seek. No step back is needed, as the source is positioned absolutely next.
  setg(nullptr, nullptr, nullptr);
  FSource->SetPosition(target);
  // Asked from the source again, since it may have clamped the target, as the memory streams do.
  return FSource->GetPosition();
}

TRtlStreamAdapter::int_type TRtlStreamAdapter::underflow() {
  // Peeking does not consume the byte. The conversion through to_int_type keeps a 0xFF byte
  // distinct from the end-of-file value.
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  uint8_t byte = 0;
  if (FSource->Read(std::span<uint8_t>(&byte, 1), 0, 1) < 1) return traits_type::eof();
  FReadAhead = static_cast<char>(byte);
  setg(&FReadAhead, &FReadAhead, &FReadAhead + 1);
  return traits_type::to_int_type(FReadAhead);
}

std::streamsize TRtlStreamAdapter::xsgetn(char* s, std::streamsize n) {
  std::streamsize done = 0;
  while (done < n) {
    // A streamsize may exceed 32 bits, so long requests are cut into pieces that Read can count;
    // xsputn does the same for Write.
    const int32_t want =
        static_cast<int32_t>(std::min<std::streamsize>(n - done, std::numeric_limits<int32_t>::max()));
    const int32_t got = Read(s + done, want);
    done += got;
    if (got < want) break;
  }
  return done;
}

TRtlStreamAdapter::int_type TRtlStreamAdapter::overflow(int_type c) {
  // An end-of-file argument carries no character, so success is reported without writing.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  return Write(&ch, 1) == 1 ? c : traits_type::eof();
}

std::streamsize TRtlStreamAdapter::xsputn(const char* s, std::streamsize n) {
  std::streamsize done = 0;
  while (done < n) {
    const int32_t want =
        static_cast<int32_t>(std::min<std::streamsize>(n - done, std::numeric_limits<int32_t>::max()));
    const int32_t put = Write(s + done, want);
    done += put;
    if (put < want) break;
  }
  return done;
}

TRtlStreamAdapter::pos_type TRtlStreamAdapter::seekoff(off_type off, std::ios_base::seekdir dir,
                                                       std::ios_base::openmode) {
  // Anything other than beg and cur counts as end. The open mode is ignored because reading and
  // writing share one position.
  const TSeekOrigin origin = dir == std::ios_base::beg   ? soBeginning
                             : dir == std::ios_base::cur ? soCurrent
                                                         : soEnd;
  return pos_type(off_type(Seek(off, origin)));
}

TRtlStreamAdapter::pos_type TRtlStreamAdapter::seekpos(pos_type pos, std::ios_base::openmode) {
  return pos_type(off_type(Seek(off_type(pos), soBeginning)));
}

}  // namespace orv
