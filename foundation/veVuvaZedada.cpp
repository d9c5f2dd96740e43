#include "foundation/veVuvaZedada.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/posix/posixFileAPI.h"
#include "foundation/posix/posixRetry.h"
#include "foundation/qxUTF8.h"
#include "foundation/qxUnits.h"
#include "foundation/zuVed.h"

namespace orv {

namespace {

constexpr int32_t kZeroChunk = 32768;

std::string FileErrorMessage(const char* text, const std::u16string& fileName) {
  return std::string(text) + WideStringToUTF8(fileName);
}

// Why a file opened for reading is refused, for the refusal of a media file in progress; then the
// open error.
[[noreturn]] void RefuseNotRegular(const std::u16string& fileName) {
  NoteRefusal(u"not a regular file");
  throw EFileOpenError(FileErrorMessage("Error Open File: ", fileName));
}

TRef<TStream> HookReadFile(const std::u16string& fileName) {
  return veVuvaZedada::ReadFile(fileName);
}

TRef<TStream> HookWriteFile(const std::u16string& fileName, bool recreate) {
  return veVuvaZedada::WriteFile(fileName, recreate);
}

void InitFileStreams() {
  ReadFile = HookReadFile;
  WriteFile = HookWriteFile;
}

TUnitRegistration FileStreamUnit(uo_veVuvaZedada, "veVuvaZedada", InitFileStreams, nullptr);

}  // namespace

TFileStream::TFileStream() = default;

TFileStream::TFileStream(const std::u16string& fileName) {
  TFileStream::OpenFile(fileName);
}

TFileStream::TFileStream(const std::u16string& fileName, TFileAccessMode accessMode, TFileDenyMode denyMode,
                         TFileOpenMode openMode) {
  TFileStream::OpenFile(fileName, accessMode, denyMode, openMode);
}

void TFileStream::Dispose() {
  CloseFile();
  TStream::Dispose();
}

std::string TFileStream::ErrorMessage(const char* text) const {
  return FileErrorMessage(text, FFileName);
}

void TFileStream::OpenFile(const std::u16string& fileName, TFileAccessMode accessMode, TFileDenyMode denyMode,
                           TFileOpenMode openMode) {
  CloseFile();
  int flags = accessMode == am_Read ? O_RDONLY : O_RDWR;
  switch (openMode) {
    case om_OpenAlways:
      flags |= O_CREAT;
      break;
    case om_CreateAlways:
      flags |= O_CREAT | O_TRUNC;
      break;
    case om_CreateNew:
      flags |= O_CREAT | O_TRUNC | O_EXCL;
      break;
    case om_OpenExisting:
      break;
  }
  const std::string native = PosixPath(fileName);
  // A file opened to be read is streamed as data with a size and positions: a pipe, a socket or a
  // device is no such file (opening a pipe for reading waits for a writer, a device may never end).
  // It is refused by what the name leads to before it is opened; the opened file is looked at again
  // in case the name changed meanwhile, opened without waiting so that even then nothing blocks.
  const bool readOnly = accessMode == am_Read;
  struct stat st;
  if (readOnly && !native.empty() && stat(native.c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
      !S_ISDIR(st.st_mode))
    RefuseNotRegular(fileName);
  int fd = -1;
  if (!native.empty()) {
    fd = RetryOnInterrupt(
        [&] { return open(native.c_str(), flags | O_CLOEXEC | (readOnly ? O_NONBLOCK : 0), 0666); });
  }
  const int openError = fd < 0 ? errno : 0;
  FLocked = false;
  if (fd >= 0 && fstat(fd, &st) == 0) {
    // A folder opens read-only on this system but is no file to stream.
    if (S_ISDIR(st.st_mode)) {
      close(fd);
      fd = -1;
    } else if (readOnly && !S_ISREG(st.st_mode)) {
      close(fd);
      RefuseNotRegular(fileName);
    }
  }
  if (fd >= 0 && readOnly) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (fd < 0) {
    // A file that is there and cannot be opened (no descriptor left, no right to read it) is no
    // missing file: a media file refused for it says why.
    if (openError != 0 && openError != ENOENT && openError != ENOTDIR)
      NoteRefusal(u"cannot be opened (" + UTF8ToWideString(std::strerror(openError)) + u")");
    throw EFileOpenError(FileErrorMessage("Error Open File: ", fileName));
  }
  if (denyMode == dm_DenyReadWrite) {
    const int locked = RetryOnInterrupt([fd] { return flock(fd, LOCK_EX | LOCK_NB); });
    if (locked != 0) {
      close(fd);
      throw EFileOpenError(FileErrorMessage("Error DenyReadWrite mode : ", fileName));
    }
    FLocked = true;
  }
  FHandle = fd;
  FFileName = fileName;
  FPosition = 0;
}

void TFileStream::OpenFile(const std::u16string& fileName) {
  OpenFile(fileName, am_ReadWrite, dm_DenyWrite, om_OpenAlways);
}

void TFileStream::CloseFile() {
  if (FHandle < 0) return;
  if (FLocked) flock(FHandle, LOCK_UN);
  close(FHandle);
  FHandle = -1;
  FLocked = false;
  FPosition = 0;
  FFileName.clear();
}

int64_t TFileStream::GetPosition() {
  return FHandle >= 0 ? FPosition : 0;
}

void TFileStream::SetPosition(int64_t newPosition) {
  if (FHandle < 0) return;
  off_t offset = lseek(FHandle, off_t(newPosition), SEEK_SET);
  if (offset < 0) offset = lseek(FHandle, 0, SEEK_END);
  if (offset < 0) offset = lseek(FHandle, 0, SEEK_CUR);
  if (offset < 0) throw EFileSeekError(ErrorMessage("Error Seek File: "));
  FPosition = offset;
}

int64_t TFileStream::GetSize() {
  struct stat st;
  if (FHandle < 0 || fstat(FHandle, &st) != 0) return 0;
  return st.st_size;
}

void TFileStream::SetSize(int64_t newSize) {
  if (FHandle < 0) return;
  const int64_t size = GetSize();
  const int64_t position = FPosition;
  if (newSize > size) {
    static const uint8_t zeros[kZeroChunk] = {};
    SetPosition(size);
    for (int64_t left = newSize - size; left > 0;) {
      const int32_t written = Write(zeros, 0, int32_t(std::min<int64_t>(left, kZeroChunk)));
      if (written <= 0) throw EFileWriteError(ErrorMessage("Error Write File: "));
      left -= written;
    }
  }
  SetPosition(std::min(newSize, position));
  const int result = RetryOnInterrupt([&] { return ftruncate(FHandle, off_t(newSize)); });
  if (result != 0) throw EFileWriteError(ErrorMessage("Error Write File: "));
}

int32_t TFileStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  if (FHandle < 0) return 0;
  const int32_t first = CutArrayRange(buffer.size(), offset, count);
  if (count == 0) return 0;
  const ssize_t n = RetryOnInterrupt([&] { return read(FHandle, buffer.data() + first, size_t(count)); });
  if (n < 0) throw EFileReadError(ErrorMessage("Error Read File: "));
  FPosition += n;
  return int32_t(n);
}

int32_t TFileStream::Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) {
  if (FHandle < 0) return 0;
  const int32_t first = CutArrayRange(buffer.size(), offset, count);
  if (count == 0) return 0;
  const ssize_t n = RetryOnInterrupt([&] { return write(FHandle, buffer.data() + first, size_t(count)); });
  if (n < 0) throw EFileWriteError(ErrorMessage("Error Write File: "));
  FPosition += n;
  return int32_t(n);
}

// ---------------------------------------------------------------------------------------------
// Module functions

namespace veVuvaZedada {

TRef<TFileStream> ReadFile(const std::u16string& fileName) {
  if (!FileExists(fileName)) return nullptr;
  try {
    return New<TFileStream>(fileName, am_Read, dm_DenyWrite, om_OpenExisting);
  } catch (...) {
    // The answer: no stream. The caller says what it could not read.
    return nullptr;
  }
}

TRef<TFileStream> WriteFile(const std::u16string& fileName, bool recreate) {
  try {
    return New<TFileStream>(fileName, am_ReadWrite, dm_DenyWrite, recreate ? om_CreateAlways : om_OpenAlways);
  } catch (...) {
    // The answer: no stream. The caller says what it could not write.
    return nullptr;
  }
}

}  // namespace veVuvaZedada

bool SaveStreamToFile(TStream* stream, const std::u16string& fileName) {
  if (!stream) return false;
  try {
    TRef<TFileStream> file = New<TFileStream>(fileName, am_Write, dm_DenyWrite, om_CreateAlways);
    file->Assign(stream);
    return true;
  } catch (...) {
    // The answer is the result.
    return false;
  }
}

bool LoadStreamFromFile(const std::u16string& fileName, TStream* stream) {
  if (!stream) return false;
  try {
    TRef<TFileStream> file = New<TFileStream>(fileName, am_Read, dm_DenyWrite, om_OpenExisting);
    stream->Assign(file.Get());
    return true;
  } catch (...) {
    // The answer is the result.
    return false;
  }
}

}  // namespace orv
