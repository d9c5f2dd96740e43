#pragma once
// The writing side shared by the tree storages (INI trees, JSON trees): a TTextWriter puts itself out
// as UTF-8 text into a TTextSaver, which collects the bytes in a buffer and hands them on whenever
// the buffer is full: to a stream (TStreamTextSaver) or into a growing byte array (TBytesTextSaver).
//
// Every line end a writer produces goes through WriteLF, so a saver can rewrite line ends (the
// escaped single-value form of qxIni does). A saver lives for one write; its teardown closes it.

#include <cstdint>
#include <span>
#include <string_view>

#include "foundation/SysObj.h"
#include "foundation/qxByteString.h"
#include "foundation/qxStream.h"
#include "foundation/ziZevod.h"

namespace orv {

class TTextSaver;

class TTextWriter : public TRefObject {
 public:
  virtual void Write(TTextSaver* saver) = 0;
};

class TTextSaver : public TRefObject {
 public:
  // Close, then the inherited teardown.
  void Dispose() override;

  // Makes room when the buffer is full: hands the bytes on (Used back to 0) or grows the buffer.
  virtual void NeedSpace() = 0;
  virtual void Close();
  // writer->Write(this).
  virtual void Assign(TTextWriter* writer);
  // The UTF-8 byte order mark EF BB BF.
  virtual void WritePrefix();
  virtual void WriteSpaces(int32_t count);
  // The UTF-8 form of text[start, start + count) (1-based start; below 1 counts as 1; count cut to
  // the text), whole characters at a time.
  virtual void WriteString(std::u16string_view text, int32_t start, int32_t count);
  // The whole text, then a line end.
  virtual void WriteLine(std::u16string_view text);
  // CR LF.
  virtual void WriteLF();
  // bytes[start, start + count) (start below 0 counts as 0; count cut to the bytes).
  virtual void WriteBytes(std::span<const uint8_t> bytes, int32_t start, int32_t count);
  void WriteByteString(const TByteString& s) { WriteBytes(s.Bytes(), 0, s.GetLen()); }

  const TBytes& Buffer() const { return FBuffer; }
  // Bytes filled.
  int32_t Used() const { return FUsed; }
  // Usable length of the buffer.
  int32_t Capacity() const { return FCapacity; }

 protected:
  TBytes FBuffer;
  int32_t FUsed = 0;
  int32_t FCapacity = 0;
};

// Writes to a stream in pieces of at most StreamSaverBufferSize bytes. A piece the stream does not
// take whole raises EStreamWriteError, so a full disk cannot pass for a finished save.
class TStreamTextSaver : public TTextSaver {
 public:
  static constexpr int32_t StreamSaverBufferSize = 32768;

  // With ownsStream (and a stream) the saver takes over a reference the caller owns; otherwise it adds
  // a reference of its own. Close gives it up.
  TStreamTextSaver(TStream* stream, bool ownsStream);

  void NeedSpace() override;
  // Flushes, then gives up the saver's reference to the stream; nothing without a stream. An error
  // of the flush passes to the caller after the stream is let go.
  void Close() override;
  // Writes the buffered bytes to the stream. The buffer counts as handed on even when the stream
  // refuses them, so a later Close does not raise for them again.
  void FlushBuffer();

  TStream* Stream() const { return FStream.Get(); }

 private:
  void WriteOut(TStream* stream);

  TRef<TStream> FStream;
};

// Collects the text in a byte array that grows by doubling from 4096 bytes; after Close, Buffer holds
// exactly the bytes written.
class TBytesTextSaver : public TTextSaver {
 public:
  void NeedSpace() override;
  void Close() override;
  // Close, and hand the bytes over.
  TBytes ExtractBytes();
};

}  // namespace orv
