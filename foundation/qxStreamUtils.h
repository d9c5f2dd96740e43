#pragma once
// Streams that sit on another stream or on memory and change how it is read: a block cache in front
// of a slow source, a window of a source with a progress callback, a sparse block-made memory stream,
// a repeating-key XOR cipher, and an adapter that presents a TStream as a C++ stream buffer.
//
// Ownership: an adapter created with ownsSource takes over the caller's reference to the source and
// gives it up when it goes; without it the adapter adds a reference of its own, so a borrowed source
// outlives the adapter and stays usable by its creator.

#include <cstdint>
#include <span>
#include <streambuf>
#include <string>
#include <vector>

#include "foundation/qxStream.h"
#include "foundation/ziZevod.h"

namespace orv {

// Called by a stream as it moves data, with itself as Sender.
using TProgressCallback = TMethod<void(TStream* Sender)>;

// A cache in front of a source that is slow to read or to position: the memory stream's storage holds
// the source's bytes at the same offsets, filled block by block as reads reach them. The cache covers
// the source from offset 0 to the furthest position read (doubling as it grows).
class TCachedReadStream : public TMemoryStream {
 public:
  using TStream::Read;
  using TStream::Write;

  // A block size below 65 becomes 64.
  TCachedReadStream(TStream* source, bool ownsSource, int32_t blockSize);

  void Dispose() override;
  void SetPosition(int64_t newPosition) override;
  int64_t GetSize() override;
  void SetSize(int64_t newSize) override;
  void Clear() override;
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;

  // Grows the cache to cover at least newSize bytes from offset 0.
  void UpdateSpace(int64_t newSize);

  TStream* Source() const { return FSource.Get(); }
  int32_t BlockSize() const { return FBlockSize; }
  int32_t CacheSize() const { return FCacheSize; }

 private:
  TRef<TStream> FSource;
  int32_t FBlockSize;
  int32_t FCacheSize = 0;
  std::vector<int32_t> FBlockFill;  // per block: how many bytes from its start are filled
};

// A window of Size bytes of a source stream starting at Offset. The window keeps no position of its
// own: it is the source's position minus Offset, so a source shared by several windows must be
// positioned by its owner. Data move in steps of at most Step bytes, each followed by the callback.
class TPartialStream : public TStream {
 public:
  using TStream::Read;
  using TStream::Write;

  // Raises EStreamError "Insufficient Source Size" when the source is shorter than offset + size (an
  // owned source is then released). Positions the source at offset (window position 0).
  TPartialStream(TStream* source, int64_t offset, int64_t size, bool ownsSource);

  void Dispose() override;
  int64_t GetPosition() override;
  void SetPosition(int64_t newPosition) override;
  int64_t GetSize() override { return FSize; }
  void SetSize(int64_t newSize) override;
  // Copies from another stream into the source, at the source's position and not bounded by the
  // window.
  int64_t Copy(TStream* from, int64_t count) override;
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
  int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;

  // Hands the source to the caller; disposing the window no longer touches it.
  TRef<TStream> ReleaseSource();
  // An assigned callback is stored with step clamped to 256 .. 1048576; an unassigned one installs
  // DefCallback with step 32768.
  void SetProgressCallback(TProgressCallback callback, int32_t step);
  void DefCallback(TStream* Sender);

  TStream* Source() const { return FSource.Get(); }
  int64_t Offset() const { return FOffset; }
  int32_t Step() const { return FStep; }
  const TProgressCallback& Callback() const { return FCallback; }

 private:
  template <class F>
  int32_t Transfer(int32_t count, F move);

  TRef<TStream> FSource;
  int64_t FOffset;
  int64_t FSize;
  TProgressCallback FCallback;
  int32_t FStep = 0;
  TBytes FBuffer;  // Step bytes, used by Copy
};

// A sparse in-memory stream made of blocks of a power-of-two size; a block is allocated (zero-filled)
// when first written, and blocks never written read as zeros. Growing reallocates only the table of
// blocks, never the data.
class TMemBlockStream : public TStream {
 public:
  using TStream::Read;
  using TStream::Write;

  explicit TMemBlockStream(int32_t blockSize);

  void Dispose() override;
  int64_t GetPosition() override { return FPosition; }
  void SetPosition(int64_t newPosition) override;
  int64_t GetSize() override { return FSize; }
  void SetSize(int64_t newSize) override;
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
  int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;

  // Clamps to 256 .. 1048576 and rounds up to a power of two; a change empties the stream.
  void SetBlockSize(int32_t value);
  void SetBlocksCount(int32_t count);
  void SetProgressCallback(TProgressCallback callback);
  void DefCallback(TStream* Sender);

  int32_t BlockSize() const { return FBlockSize; }
  int32_t BlocksCount() const { return FBlocksCount; }
  bool IsBlockAllocated(int32_t index) const;

 private:
  // Runs visit(block index, offset in block, bytes) over the blocks of [position, position + count),
  // with the callback after each block.
  template <class F>
  void ForEachBlock(int32_t position, int32_t count, F visit);

  int32_t FBlockSize = 0;
  uint32_t FBlockMask = 0;
  uint32_t FBlockShift = 0;
  int32_t FSize = 0;
  int32_t FPosition = 0;
  std::vector<TBytes> FBlocks;
  int32_t FBlocksCount = 0;
  TProgressCallback FCallback;
};

// Repeating-key XOR over a source: the byte at source position p is stored as the plain byte XOR
// Key[p mod length]. Position and size are the source's.
class TCryptStream : public TStream {
 public:
  using TStream::Read;
  using TStream::Write;

  TCryptStream(TStream* source, bool ownsSource, std::string key);

  void Dispose() override;
  int64_t GetPosition() override { return FSource->GetPosition(); }
  void SetPosition(int64_t newPosition) override { FSource->SetPosition(newPosition); }
  int64_t GetSize() override { return FSource->GetSize(); }
  void SetSize(int64_t newSize) override { FSource->SetSize(newSize); }
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
  // The caller's buffer is not changed: the bytes are ciphered in a copy.
  int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;

  TStream* Source() const { return FSource.Get(); }

 private:
  void Cipher(uint8_t* bytes, int32_t count, int64_t position) const;

  TRef<TStream> FSource;
  std::string FKey;
};

enum TSeekOrigin : uint16_t { soBeginning = 0, soCurrent = 1, soEnd = 2 };

// Presents a TStream through the standard C++ stream buffer (so std::istream and std::ostream can read
// and write it), with the position, size, untyped Read/Write and Seek of a run-time library stream.
// The adapter holds a reference to the source for its whole life.
class TRtlStreamAdapter : public std::streambuf {
 public:
  explicit TRtlStreamAdapter(TStream* source);
  TRtlStreamAdapter(const TRtlStreamAdapter&) = delete;
  TRtlStreamAdapter& operator=(const TRtlStreamAdapter&) = delete;

  int64_t GetPosition();
  void SetPosition(int64_t newPosition);
  int64_t GetSize();
  void SetSize(int64_t newSize);
  int32_t Read(void* buffer, int32_t count);
  int32_t Write(const void* buffer, int32_t count);
  // Positions the source and returns its new position.
  int64_t Seek(int64_t offset, TSeekOrigin origin);

  TStream* Source() const { return FSource.Get(); }

 protected:
  int_type underflow() override;
  std::streamsize xsgetn(char* s, std::streamsize n) override;
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

 private:
  // A character that underflow peeked at is already taken from the source; these account for it.
  int32_t Pending() const { return static_cast<int32_t>(egptr() - gptr()); }
  void DropReadAhead();

  TRef<TStream> FSource;
  char FReadAhead = 0;
};

}  // namespace orv
