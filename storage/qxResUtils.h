#pragma once
// Named data resources kept in one file of our own format, the "QXRES0" container (".qxres"), and
// the icon groups stored in it. The icons of the user interface come from such a container.
//
// File layout (integers little-endian):
//   0            the magic "QXRES0"
//   6            data blocks in the order they were added, each a 32-bit signed length L and L bytes
//   after them   the directory: INI-tree text in UTF-8 with a byte order mark and CR LF lines
//   size - 4     the 32-bit signed length of the directory
// The directory has one section per resource type ("icogrp", "icon", or a custom type's own name);
// each line maps a resource name to the decimal file offset of its block's length field. A name whose
// first character is a digit or "_" is stored with one "_" put before it, so that no key starts with
// a digit; since names starting with "_" get one too, listings give the name back by dropping it.
//
// An icon group is the group header (reserved word, type 1, count N) and N entries of 14 bytes; each
// entry names its image by number: the image is the "icon" resource of that decimal name, PNG data or
// the bitmap form of an icon image. Decoding an image belongs to the imaging subsystem; this unit
// chooses the entry and hands out the image's data stream.
//
// Ownership: an object created with an owning flag takes over the reference the caller passes with
// it (the caller gives it up, e.g. with TRef::Detach) and releases it with itself, also when the
// object refuses the stream or source. Without the flag a source, a writer and a group take a
// reference of their own, so what they borrow stays alive while they use it.
//
// Nothing here is locked: a source, writer or group belongs to one thread at a time, and every data
// request moves the position of the source's shared stream.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxStream.h"
#include "foundation/ziZevod.h"
#include "storage/qxIni.h"

namespace orv {

enum TResBaseType : uint8_t {
  rbt_IconGroup = 0,
  rbt_Icon = 1,
  rbt_Custom = 2,
};

struct TResType {
  TResBaseType BaseType;
  std::u16string Name;  // used only with rbt_Custom
};

inline const TResType RESTYPE_ICONGROUP{rbt_IconGroup, {}};
inline const TResType RESTYPE_ICON{rbt_Icon, {}};

// The container's first six bytes.
inline constexpr char QxResMagic[] = "QXRES0";
inline constexpr int32_t QxResMagicSize = 6;
// The eight bytes every PNG file starts with.
inline constexpr uint8_t PngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// The directory section of a resource type: "icogrp", "icon" or the custom type's name.
std::u16string ResTypeSection(const TResType& type);
// The directory key of a resource name: "_" put before a name that starts with a digit or "_". An
// empty name reports an assertion and gives an empty key.
std::u16string ResNameKey(std::u16string_view name);

// A memory stream that takes the byte array over as its memory, without copying it.
class TMemStream : public TMemoryStream {
 public:
  explicit TMemStream(TBytes data);
};

// The names of the resources of one type, in directory order.
class TResList : public TRefObject {
 public:
  explicit TResList(const TResType& type);

  // The index of a new empty slot; the capacity starts at 16 and doubles. When no room can be made
  // an assertion is reported and the result is -1.
  int32_t AllocItem();
  // The index of the new name, -1 when there was no room.
  int32_t AddItem(std::u16string name);

  int32_t Count() const { return FCount; }
  int32_t Capacity() const { return static_cast<int32_t>(FNames.size()); }
  // Empty outside 0 .. Count - 1.
  std::u16string GetItem(int32_t index) const;
  const TResType& Type() const { return FType; }

 private:
  std::vector<std::u16string> FNames;  // capacity = size; slots from FCount on are empty
  int32_t FCount = 0;
  TResType FType;
};

// An abstract source of resources.
class TResSource : public TRefObject {
 public:
  // The name of the index-th resource of the type; empty when there are not that many.
  virtual std::u16string GetResID(const TResType& type, int32_t index);
  // The names of all resources of the type (count: how many the caller needs at least); nil when the
  // source has nothing to list.
  virtual TRef<TResList> GetResList(const TResType& type, int32_t count) = 0;
  // The data of one resource; empty when there is none.
  virtual TBytes GetResData(const TResType& type, std::u16string_view name) = 0;
  // A new memory stream at position 0 over GetResData; nil when the data is empty.
  virtual TRef<TStream> GetResStream(const TResType& type, std::u16string_view name);
};

// Resources held in memory, listed in the order they were put in: what a container is written from
// when its resources are made by the program.
class TMemoryResSource : public TResSource {
 public:
  void Put(const TResType& type, const std::u16string& name, TBytes data);
  TRef<TResList> GetResList(const TResType& type, int32_t count) override;
  TBytes GetResData(const TResType& type, std::u16string_view name) override;

 private:
  struct TItem {
    std::u16string Section;
    std::u16string Name;
    TBytes Data;
  };
  std::vector<TItem> FItems;
};

// The reader of a container. The directory is parsed once, at Open; each resource is read from the
// stream when it is asked for, so the stream stays open while the source is.
class TQxResSource : public TResSource {
 public:
  // Close.
  void Dispose() override;
  TRef<TResList> GetResList(const TResType& type, int32_t count) override;
  // The block of the name's directory line. A block counts only when it lies wholly between the magic
  // and the directory; anything else (no line, a bad offset or length) gives an empty result.
  TBytes GetResData(const TResType& type, std::u16string_view name) override;

  // Closes, takes the stream (see the ownership rules above) and reads the container's frame and
  // directory. False, with the source closed again, for a nil stream, a file of fewer than 14 bytes,
  // another magic, a directory length that does not fit between the magic and the length field, or
  // a directory that does not load. A stream error passes to the caller after the source has closed.
  bool Open(TStream* stream, bool ownsStream);
  // Releases the stream and the directory.
  void Close();

  bool IsOpen() const { return FStream != nullptr; }
  TStream* Stream() const { return FStream.Get(); }
  TIniFile* Directory() const { return FDirectory.Get(); }
  // Offset of the directory's first byte; 0 while closed.
  int64_t DirectoryStart() const { return FDirStart; }

 private:
  bool ReadFrame();

  TRef<TStream> FStream;  // one reference while open
  TRef<TIniFile> FDirectory;
  int64_t FDirStart = 0;
};

// The writer of a container: copies resources from other sources into the target stream. The file
// is valid once Finish has run; releasing the writer runs it when nobody did.
class TQxResWriter : public TRefObject {
 public:
  // A nil stream reports an assertion (the writer then adds nothing). Empties the stream and writes
  // the magic; a stream error passes to the caller and no writer remains.
  TQxResWriter(TStream* stream, bool ownsStream);

  // Finish, when not done; an error while finishing cannot be reported from here: callers that need
  // to know whether the file is complete call Finish themselves.
  void Dispose() override;

  // Copies the resource name of the type from source, stored under newName when that is not empty.
  // False for a nil source, empty data, an empty name, a finished writer, or a block that would lie
  // beyond the reach of the directory's 32-bit offsets. An icon group brings its images along: the
  // result is then that of the last image copied (the copying stops at the first failure), true
  // when the group lists none or does not open. A stream error passes to the caller; the resource
  // then gets no directory line.
  bool Add(TResSource* source, const TResType& type, std::u16string_view name, std::u16string_view newName);

  // Writes the directory with its byte order mark at the end of the stream, then its length, and
  // releases the directory and the stream. True when everything was written (a later call returns
  // false). A stream error passes to the caller after the stream is released.
  bool Finish();

  TStream* Stream() const { return FStream.Get(); }
  TIniFile* Directory() const { return FDirectory.Get(); }

 private:
  TRef<TStream> FStream;
  TRef<TIniFile> FDirectory;
};

// One entry of an icon group: the fields of its 14 bytes.
class TIconDirEntry : public TRefObject {
 public:
  static constexpr int32_t EntrySize = 14;

  uint8_t Width = 0;   // 0 means 256
  uint8_t Height = 0;  // 0 means 256
  uint8_t ColorCount = 0;
  uint8_t Reserved = 0;
  uint16_t Planes = 0;  // a stored 0 is read as 1
  uint16_t BitCount = 0;
  uint32_t BytesInRes = 0;
  uint16_t ID = 0;  // the image: the "icon" resource of this decimal name

  // Reads the 14 bytes from the stream's position; false when the stream ends first.
  bool Load(TStream* stream);
  // Width and height, 0 read as 256.
  TSize GetSize() const;
};

// One opened icon group of a source.
class TResIconGroup : public TRefObject {
 public:
  // A nil source reports an assertion; the group then opens nothing. With ownsSource the group takes
  // over the caller's reference to the source; otherwise it adds a reference of its own.
  TResIconGroup(TResSource* source, bool ownsSource);

  // CloseGroup, then gives up the group's reference to the source.
  void Dispose() override;

  // Reads the group's header and entries. False (closed) for an empty name, missing data, fewer than
  // 6 bytes, a type other than 1, no entries, an entry cut short, or bytes after the last entry.
  bool OpenGroup(std::u16string_view name);
  void CloseGroup();

  // The entry whose image suits the wanted size best; -1 for an empty group. Meant for entries
  // listed from the largest image down: the smallest image at least as large as wanted (the deeper
  // one of equal sizes), else the largest.
  int32_t GetNearestIndex(int32_t wantWidth, int32_t wantHeight) const;
  // The data of the entry's image as a new memory stream at position 0; nil outside the entries or
  // when the source has no data for it.
  TRef<TStream> GetImageStream(int32_t index);

  int32_t Count() const { return static_cast<int32_t>(FEntries.size()); }
  // Nil outside 0 .. Count - 1.
  TIconDirEntry* GetEntry(int32_t index) const;
  // The name of the open group; empty while closed.
  const std::u16string& Name() const { return FName; }
  TResSource* Source() const { return FSource.Get(); }

 private:
  TRef<TResSource> FSource;
  std::vector<TRef<TIconDirEntry>> FEntries;
  std::u16string FName;
};

// True when the stream's next eight bytes are the PNG signature; the position is restored. An image
// is taken for PNG by this test alone, whatever its group entry says.
bool HasPngSignature(TStream* stream);

// Opens resource files of other kinds for OpenRes; nil unless an application installs one.
using TOpenResFunc = TRef<TResSource> (*)(const std::u16string& FN);
extern TOpenResFunc OpenResFunc;

// A container source over the file (its extension ".qxres" under case folding, opened through the
// ReadFile hook); for another extension or when that fails, OpenResFunc's result when the hook is set,
// else nil.
TRef<TResSource> OpenRes(const std::u16string& fileName);
// Splits an icon location "file,index" at its last ",": index gets the decimal number after it (0
// when that is no number), the result is the file part, made usable by RestPath when not empty.
// Without a "," the whole text is the file part and index is 0.
std::u16string SplitIconID(std::u16string_view iconID, int32_t& index);
// The group of an icon location, opened and owning its source: a negative index names the group by
// the decimal text of -index, any other index is the position of the group in the "icogrp" listing.
// Nil when the file, the group or its entries are missing.
TRef<TResIconGroup> OpenIconGroup(std::u16string_view iconID);

}  // namespace orv
