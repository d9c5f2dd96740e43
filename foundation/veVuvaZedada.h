#pragma once
// The file stream: a TStream over a file, opened by an access, a deny and an open mode, with the file
// exceptions; the whole-file helpers; and, from the unit's start, the ReadFile and WriteFile hooks of
// qxStream, so that every unit that opens files through the hooks gets file streams.
//
// Modes (declared with the paths in roDeroVidod):
//   am_Read opens read-only, and only a regular file (also through symbolic links): a pipe, a socket
//   or a device is refused without being opened, with "not a regular file" noted for the refusal of
//   a media file in progress (NoteRefusal of zuVed); am_Write and am_ReadWrite open for reading and
//   writing.
//   om_OpenAlways creates a missing file; om_CreateAlways also empties it; om_CreateNew fails on an
//   existing file; om_OpenExisting fails on a missing one. New files get mode 0666 less the umask.
//   Only dm_DenyReadWrite acts: it takes an exclusive advisory lock (flock) without waiting, held
//   until the file is closed; a file so locked by any other open, in this process or another, fails
//   at once with "Error DenyReadWrite mode : <name>". The other deny modes give no protection.
// Descriptors are not inherited by programs the process starts. Each Read and Write is one transfer
// of the system (repeated only when a signal interrupted it); there is no buffering.

#include <cstdint>
#include <span>
#include <string>

#include "foundation/qxStream.h"
#include "foundation/roDeroVidod.h"
#include "foundation/wpExceptions.h"

namespace orv {

// File errors carry a fixed text followed by the file's name in UTF-8; they derive from Exception,
// not from the system's own exception base.
ORV_DECLARE_EXCEPTION(EFileError, Exception);
ORV_DECLARE_EXCEPTION(EFileOpenError, EFileError);
ORV_DECLARE_EXCEPTION(EFileSeekError, EFileError);
ORV_DECLARE_EXCEPTION(EFileReadError, EFileError);
ORV_DECLARE_EXCEPTION(EFileWriteError, EFileError);
ORV_DECLARE_EXCEPTION(EFileAccessError, EFileError);

class TFileStream : public TStream {
 public:
  using TStream::Read;
  using TStream::Write;

  // No file open.
  TFileStream();
  // Opens with am_ReadWrite, dm_DenyWrite, om_OpenAlways.
  explicit TFileStream(const std::u16string& fileName);
  // Opens with the given modes; an EFileOpenError passes to the caller and no object remains. These
  // constructors open through this class's OpenFile: a subclass that replaces OpenFile opens in its
  // own constructor.
  TFileStream(const std::u16string& fileName, TFileAccessMode accessMode, TFileDenyMode denyMode,
              TFileOpenMode openMode);

  void Dispose() override;

  // The position this stream keeps; 0 while closed.
  int64_t GetPosition() override;
  // Seeks from the start; a position the system refuses (a negative one) leaves the stream at the end
  // of the file. EFileSeekError when the offset cannot be set or read at all.
  void SetPosition(int64_t newPosition) override;
  // The file's size; 0 while closed or when the system cannot tell.
  int64_t GetSize() override;
  // Growing writes zeros up to the new size; the position becomes the smaller of the new size and the
  // old position. EFileWriteError when the file cannot be resized.
  void SetSize(int64_t newSize) override;
  // One read of up to count bytes into buffer from offset (cut to the buffer); the count read, 0 at
  // the end of the file or while closed. EFileReadError on failure.
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
  // One write of count bytes from buffer at offset (cut to the buffer); the count written, 0 while
  // closed. EFileWriteError on failure.
  int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;

  // Closes an open file first; on failure the stream is closed and EFileOpenError is raised.
  virtual void OpenFile(const std::u16string& fileName, TFileAccessMode accessMode, TFileDenyMode denyMode,
                        TFileOpenMode openMode);
  void OpenFile(const std::u16string& fileName);
  // Releases the lock, closes the file; nothing while closed.
  virtual void CloseFile();

  const std::u16string& FileName() const { return FFileName; }  // empty while closed
  int32_t Handle() const { return FHandle; }                    // -1 while closed
  bool Locked() const { return FLocked; }
  bool IsOpen() const { return FHandle >= 0; }

 protected:
  // The text of a file error: text followed by the file's name in UTF-8.
  std::string ErrorMessage(const char* text) const;

  std::u16string FFileName;
  int32_t FHandle = -1;
  int64_t FPosition = 0;
  bool FLocked = false;
};

// The functions the qxStream hooks call; in a namespace of their own because the hooks of qxStream
// carry the same names.
namespace veVuvaZedada {
// Opens an existing file for reading (am_Read, dm_DenyWrite, om_OpenExisting); nil when it is
// missing, a folder, no regular file, or cannot be opened.
TRef<TFileStream> ReadFile(const std::u16string& fileName);
// Opens for reading and writing at position 0 (emptied first when recreate is set); nil when it
// cannot be opened.
TRef<TFileStream> WriteFile(const std::u16string& fileName, bool recreate);
}  // namespace veVuvaZedada

// The file receives the whole stream (whose position is restored); false on any failure.
bool SaveStreamToFile(TStream* stream, const std::u16string& fileName);
// The stream receives the whole file and is left at position 0; false on any failure.
bool LoadStreamFromFile(const std::u16string& fileName, TStream* stream);

}  // namespace orv
