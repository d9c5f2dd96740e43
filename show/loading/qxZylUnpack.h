#pragma once
// The reader of packed shows: one file that carries every file of a show as items of a container,
// standing alone or appended behind another file such as an executable. It finds the container,
// inflates its directory (an INI tree with one section per item), checks where the directory was
// written against where it is found, and hands out one stream per item.
//
// Layout: items, then the raw-deflate directory, then the 64-bit directory offset D (from the
// container start S) and the trailer ".dne". An appended container is followed by its own 64-bit
// length. All integers are signed 64-bit little-endian.
//
// Safety rules of this reader:
//   - An item name is only a key into the directory, never a path on the disk: absolute names and
//     ".." mean nothing here, and ExtractFile writes only the destination its caller names.
//   - Inflation (directory and deflated items) stops with EZylUnpackError naming the item (or the
//     directory) as soon as its output passes the bound of ZylUnpackSettings; nothing is kept beyond
//     it.
//   - Positions and sizes are checked against the container before anything is read: a directory
//     outside the container is "Slide-show File Damaged"; an item with a negative position or size is
//     no item; an item reaching past the end raises "Insufficient Source Size".
//   - The cipher key is a setting handed to the cipher stream; it is never written to any log.

#include <cstdint>
#include <string>

#include "foundation/SysObj.h"
#include "foundation/qxStream.h"
#include "foundation/qxStreamUtils.h"
#include "foundation/qxStrings.h"
#include "foundation/veVuvaZedada.h"
#include "foundation/wpExceptions.h"
#include "storage/qxIni.h"

namespace orv {

ORV_DECLARE_EXCEPTION(EZylUnpackError, TCommonException);

enum TPackMethod : int32_t { pm_Store = 0, pm_Deflate = 1, pm_Crypt = 2 };

// Settings of every reader made from then on.
struct TZylUnpackSettings {
  // The container key handed to the cipher stream unchanged.
  std::string Key = "F3D7E0B4A6C2D8F0E4B6A2C0F8D4E2B6";
  // Most bytes the directory may inflate to. A directory holds, for each item, its name and three
  // short keys (about 45 bytes beside the name): 16 MiB lists 100,000 items (the slide cap) with
  // names of 120 characters, more than any show carries. A text beyond that is no directory but a
  // damaged or hostile file, refused before it is parsed: the tree of 16 MiB of short lines takes up
  // to 8 times that in memory, and seconds to build.
  int64_t MaxDirectorySize = int64_t(16) << 20;
  // Most bytes a deflated item may inflate to. An item is read whole into memory, so its bound stays
  // within what a memory stream holds.
  int64_t MaxItemSize = TMemoryStream::MaxSize;
};
extern TZylUnpackSettings ZylUnpackSettings;

// Finds a container in the stream: true with its end E and start S. A stream ending in ".dne" is a
// stand-alone container; else ".dne" at N - 12 marks an appended one whose length is at N - 8.
bool IsZylShow(TStream* stream, int64_t& endPos, int64_t& startPos);
bool IsZylShowFile(const std::u16string& fileName);

// The stream of one item: a window on the source at [position, position + size), inflated whole into
// memory (bounded by maxInflated, the item's name naming it in the error) or deciphered with the key.
// Nil for a nil source. An owned source goes with the result (or at once for a deflated item). With
// a progress callback, the window read last (for a deflated item a window over the inflated bytes)
// calls it every progressStep bytes.
TRef<TStream> UnpackStream(TStream* source, int64_t position, int64_t size, TPackMethod method,
                           bool ownsSource, const std::string& key, int64_t maxInflated = -1,
                           const std::u16string& itemName = {}, TProgressCallback progress = nullptr,
                           int32_t progressStep = 32768);

// Item name to section name ("[" "<", "]" ">", characters below 32 as "#" and two hex digits) and
// back ("<" "[", ">" "]"; "#" escapes stay).
std::u16string StoreFileName(std::u16string_view name);
std::u16string RestoreFileName_(std::u16string_view name);

class TUnpackStruc : public TRefObject {
 public:
  // Parses the inflated directory text.
  explicit TUnpackStruc(TStream* stream);
  TIniSection* FindSection(std::u16string_view itemName);
  int32_t GetSections(TStringList* list);

  TRef<TIniFile> Ini;
};

class TZylUnpack : public TRefObject {
 public:
  // Opens the file and reads its directory; see GetOpend and ErrorText.
  explicit TZylUnpack(const std::u16string& fileName);
  // A second reader on the same container with its own file handle, sharing the directory.
  explicit TZylUnpack(TZylUnpack* other);
  void Dispose() override;

  void Close();
  bool GetOpend() const { return bool(FSource); }
  bool LoadHeader();
  bool GetFileInfo(std::u16string_view itemName, int64_t& position, int64_t& size, TPackMethod& method);
  // Read through this reader's own file handle: one thread at a time, and not beyond the reader.
  TRef<TStream> Extract(std::u16string_view itemName);
  bool ExtractFile(std::u16string_view itemName, const std::u16string& destFileName);
  TRef<TStream> GetStreamInt(int64_t position, int64_t size, TPackMethod method);
  // A new read-only handle on the container file; nil when closed or it cannot be opened.
  TRef<TFileStream> GetSrcDup();
  // The item names in directory order without "$protection$"; nil while closed and none were made.
  TRef<TStringList> GetItemNames();

  const std::u16string& FileName() const { return FFileName; }
  const std::u16string& Version() const { return FVersion; }
  const std::u16string& ErrorText() const { return FErrorText; }
  const std::string& Key() const { return FKey; }
  int64_t ContainerEnd() const { return FContainerEnd; }
  int64_t Shift() const { return FShift; }
  int64_t MaxItemSize() const { return FMaxItemSize; }

 private:
  TRef<TFileStream> FSource;
  int64_t FContainerEnd = 0;
  int64_t FShift = 0;
  TRef<TUnpackStruc> FStruc;
  TRef<TStringList> FItemNames;
  std::u16string FFileName;
  std::u16string FVersion;
  std::u16string FErrorText;
  std::string FKey;
  int64_t FMaxDirectorySize = 0;
  int64_t FMaxItemSize = 0;
};

// Opens a reader on the file; when it opened, Version receives the packing program's version text,
// else ErrorText (when given) why it did not (empty for a file that holds no container).
bool GetZylExeFileVersion(const std::u16string& fileName, std::u16string& version,
                          std::u16string* errorText = nullptr);

// A project previewed in place of the executable it will become: while ProjectFile is set, the
// executable's name stands for the project, so a show that calls itself (or is called) by its future
// executable name opens. Main thread.
struct TPreviewReplacement {
  std::u16string ExeName;
  std::u16string ProjectFile;
};
extern TPreviewReplacement ReplaceExeByPreviewFile;
// Whether fileName is the executable name of the previewed project.
bool IsPreviewedExe(const std::u16string& fileName);

}  // namespace orv
