#pragma once
// The byte stream every part of the system reads and writes through: files, memory, windows of
// packed containers and compressed data all look like a TStream. Besides the abstract class this unit
// holds the typed little-endian readers and writers (with big-endian readers for a few widths), the two
// in-memory streams, the stream exceptions, and the ReadFile/WriteFile hooks through which code that
// only knows this unit opens a file as a stream (the file-stream unit fills them at its start).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/wpExceptions.h"
#include "foundation/ziZevod.h"

namespace orv {

// Raised without a text, these carry their class name as their message ("EStreamReadError").
ORV_DECLARE_EXCEPTION(EStreamError, TCommonException);
ORV_DECLARE_EXCEPTION(EStreamReadError, EStreamError);
ORV_DECLARE_EXCEPTION(EStreamWriteError, EStreamError);
ORV_DECLARE_EXCEPTION(EStreamSeekError, EStreamError);

// Byte views of 8-bit strings, for passing string storage as a stream buffer.
inline std::span<uint8_t> ByteSpan(std::string& s) {
  return {reinterpret_cast<uint8_t*>(s.data()), s.size()};
}
inline std::span<const uint8_t> ByteSpan(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

class TStream : public TRefObject {
 public:
  // A stream that cannot tell its size returns -1 from GetSize.
  virtual int64_t GetPosition() = 0;
  virtual void SetPosition(int64_t newPosition) = 0;
  virtual int64_t GetSize() = 0;
  virtual void SetSize(int64_t newSize) = 0;
  // The bytes left: size minus position.
  virtual int64_t GetCount();
  // Makes this stream a copy of the whole source and leaves it at position 0; the source's position
  // is restored, also when an exception passes.
  virtual void Assign(TStream* source);
  virtual void Clear();
  // Copies up to count bytes from the source's position to this stream's position through a 32 KB
  // buffer; a short write raises EStreamWriteError. Returns the bytes written.
  virtual int64_t Copy(TStream* source, int64_t count);
  // Reads up to count bytes into buffer from index offset; returns the count read, 0 at the end.
  virtual int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) = 0;
  // Writes count bytes taken from buffer at index offset; returns the count written.
  virtual int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) = 0;
  virtual int32_t Write(std::span<const uint8_t> buffer, int32_t count);
  int32_t Read(std::span<uint8_t> buffer, int32_t count) { return Read(buffer, 0, count); }
  // Reads until count bytes arrived at buffer[offset] or the stream gives no more (one Read may
  // deliver fewer bytes than asked); the count read.
  int32_t ReadFully(std::span<uint8_t> buffer, int32_t offset, int32_t count);
  // Writes until count bytes from buffer[offset] went out or the stream takes no more (one Write
  // may take fewer bytes than given); the count written.
  int32_t WriteFully(std::span<const uint8_t> buffer, int32_t offset, int32_t count);

  // Exactly buffer.size() bytes, else EStreamReadError / EStreamWriteError.
  void ReadBuffer(std::span<uint8_t> buffer);
  void WriteBuffer(std::span<const uint8_t> buffer);

  // Typed values, little-endian unless named BE; a short transfer raises as above.
  uint8_t ReadByte();
  char ReadAnsiChar();
  bool ReadBoolean();
  char16_t ReadWideChar();
  uint16_t ReadWord();
  uint16_t ReadWordBE();
  int16_t ReadSmallInt();
  int16_t ReadSmallIntBE();
  uint32_t ReadDWord();
  uint32_t ReadDWordBE();
  int32_t ReadInteger();
  int64_t ReadInt64();
  float ReadSingle();
  double ReadDouble();
  TGUID ReadGUID();

  void WriteByte(uint8_t value);
  void WriteAnsiChar(char value);
  void WriteBoolean(bool value);
  void WriteWideChar(char16_t value);
  void WriteWord(uint16_t value);
  void WriteSmallInt(int16_t value);
  void WriteDWord(uint32_t value);
  void WriteInteger(int32_t value);
  void WriteInt64(int64_t value);
  void WriteSingle(float value);
  void WriteDouble(double value);
  void WriteGUID(const TGUID& value);

  // Strings go out as their bare code units (UTF-16 low byte first), without length or terminator.
  // Start is 1-based (below 1 counts as 1); at most count units, never past the end of s.
  void WriteAnsiString(std::string_view s);
  void WriteAnsiStringEx(std::string_view s, int32_t start, int32_t count);
  void WriteWideString(std::u16string_view s);
  void WriteWideStringEx(std::u16string_view s, int32_t start, int32_t count);
  // Fill the existing s from the 1-based start, at most count units and never past its length (s is
  // not resized); stop after a short chunk. Return the units stored.
  int32_t ReadAnsiChars(std::string& s, int32_t start, int32_t count);
  int32_t ReadWideChars(std::u16string& s, int32_t start, int32_t count);
};

// Shared body of the two in-memory streams; TStore is the storage (byte array or 8-bit string), whose
// length is the capacity and never below the size.
template <class TStore>
class TCustomMemoryStream : public TStream {
 public:
  using TStream::Read;
  using TStream::Write;

  void Dispose() override;
  int64_t GetPosition() override { return FPosition; }
  void SetPosition(int64_t newPosition) override;
  int64_t GetSize() override { return FSize; }
  void SetSize(int64_t newSize) override;
  void Clear() override;
  int64_t Copy(TStream* source, int64_t count) override;
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
  int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;

  // Makes room for newSize bytes (the only place where the capacity grows) and raises the size to it.
  // False above MaxSize or when memory runs out; nothing changes then.
  bool AllocData(int64_t newSize);

  int32_t Capacity() const { return static_cast<int32_t>(FData.size()); }
  // The valid bytes (the first GetSize() bytes of the storage).
  std::span<const uint8_t> Bytes() const {
    return {reinterpret_cast<const uint8_t*>(FData.data()), static_cast<size_t>(FSize)};
  }

  static constexpr int64_t MaxSize = 536870910;

 protected:
  std::span<uint8_t> Storage() { return {reinterpret_cast<uint8_t*>(FData.data()), FData.size()}; }

  int32_t FSize = 0;
  int32_t FPosition = 0;
  TStore FData;
};

extern template class TCustomMemoryStream<TBytes>;
extern template class TCustomMemoryStream<std::string>;

class TMemoryStream : public TCustomMemoryStream<TBytes> {};

class TStringStream : public TCustomMemoryStream<std::string> {
 public:
  TStringStream() = default;
  // Starts over a copy of data (move a string in to avoid the copy) at position 0.
  explicit TStringStream(std::string data);
  // The valid bytes as a string.
  std::string DataString() const { return FData.substr(0, static_cast<size_t>(FSize)); }
};

// Hooks through which code opens files as streams without depending on the file-stream unit. ReadFile
// gives a stream open for reading on an existing file, WriteFile one open for writing (emptied first
// when recreate is set); both give nil when they cannot. Until a file-stream unit installs its own,
// the defaults report an assertion and give nil.
using TReadFileProc = TRef<TStream> (*)(const std::u16string& fileName);
using TWriteFileProc = TRef<TStream> (*)(const std::u16string& fileName, bool recreate);
extern TReadFileProc ReadFile;
extern TWriteFileProc WriteFile;
// The hooks' values before a file-stream unit starts.
TRef<TStream> DefaultReadFile(const std::u16string& fileName);
TRef<TStream> DefaultWriteFile(const std::u16string& fileName, bool recreate);

// Largest file that ReadBytesFromFile loads (its length is a 32-bit count).
constexpr int64_t MaxBytesFromFile = 0x7FFFFFFF;

// Reads the whole file through the ReadFile hook. False when it cannot be opened, is larger than
// MaxBytesFromFile, or was not read completely; never raises.
bool ReadBytesFromFile(const std::u16string& fileName, TBytes& bytes);
// Writes bytes as the whole new content of the file through the WriteFile hook. False when it cannot be
// opened or not everything was written; never raises.
bool WriteBytesToFile(const std::u16string& fileName, std::span<const uint8_t> bytes);

}  // namespace orv
