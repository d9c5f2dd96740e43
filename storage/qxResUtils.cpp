/*
 * Reads and writes a resource container and opens icon groups from resource sources. A container
 * holds a magic, blocks made of a 32-bit length and the bytes, an ini directory that maps section
 * and key to a block's offset, and last the directory's length. TQxResWriter appends blocks in Add
 * and writes the directory in Finish; TQxResSource loads the directory first and fetches blocks on
 * demand. Both sides form their keys with ResTypeSection and ResNameKey, so a change there affects
 * existing containers. TResIconGroup works on top of a TResSource, and OpenIconGroup leads from an
 * icon id to an open group.
 */
#include "storage/qxResUtils.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>
#include <utility>

#include "foundation/qxByteString.h"
#include "foundation/qxCaseFolding.h"
#include "foundation/qxFileUtils.h"
#include "foundation/qxGuards.h"
#include "foundation/qxStringUtils.h"
#include "foundation/qxUTF8.h"
#include "foundation/roDeroVidod.h"

namespace orv {

// OpenRes turns to this function for files it cannot open as a container itself; while it is null,
// such files give nullptr.
TOpenResFunc OpenResFunc = nullptr;

namespace {

// Smallest container: the magic, a directory of at least four bytes and its length.
constexpr int64_t kMinContainerSize = 14;
// Icon group header: reserved word, type word, count word.
constexpr int64_t kGroupHeaderSize = 6;
// Past this the next doubling of a name list would leave the 32-bit counts.
constexpr size_t kMaxResListCapacity = size_t(1) << 29;
// A directory line holds a 32-bit offset, so no block may start beyond it.
constexpr int64_t kMaxBlockOffset = INT32_MAX;

// A stored id as a resource name: the id decoded with its first "_" dropped. False for an id that
// names no resource: bytes that are no UTF-8, or a lone "_" (names are never empty). No writer makes
// such ids; a damaged directory may hold them.
bool KeyToName(const TByteString& id, std::u16string& name) {
  if (!UTF8ToWideStringBErr(id.Bytes(), 0, id.GetLen(), name)) return false;
  // Undoes the prefix of ResNameKey, and takes off one "_" only: "_101" becomes "101" and "__x"
  // becomes "_x".
  if (!name.empty() && name[0] == u'_') name.erase(0, 1);
  return !name.empty();
}

}  // namespace

// The two icon kinds have fixed section names whatever type.Name holds; other types use their own
// name as the section.
std::u16string ResTypeSection(const TResType& type) {
  switch (type.BaseType) {
    case rbt_IconGroup:
      return u"icogrp";
    case rbt_Icon:
      return u"icon";
    case rbt_Custom:
      break;
  }
  return type.Name;
}

// Prefixes a name that starts with a digit or with "_" itself, which lets KeyToName drop a leading
// "_" without asking where it came from: "101" gives "_101", "_x" gives "__x", "app" stays. An
// empty name gives an empty key, which the reader and the writer take as a refusal.
std::u16string ResNameKey(std::u16string_view name) {
  if (name.empty()) {
    ORV_ASSERT_FAIL("");
    return {};
  }
  const char16_t first = name[0];
  if ((first >= u'0' && first <= u'9') || first == u'_') return u"_" + std::u16string(name);
  return std::u16string(name);
}

// ---------------------------------------------------------------------------------------------
// TMemStream

TMemStream::TMemStream(TBytes data) {
  FData = std::move(data);
  // Measured on FData, since data has been moved from. The size is kept in 32 bits, so the bytes
  // must not exceed INT32_MAX.
  FSize = static_cast<int32_t>(FData.size());
  FPosition = 0;
}

// ---------------------------------------------------------------------------------------------
// TResList

TResList::TResList(const TResType& type) : FNames(16), FType(type) {}

int32_t TResList::AllocItem() {
  if (size_t(FCount) >= FNames.size()) {
    const size_t capacity = FNames.empty() ? 16 : FNames.size() * 2;
    try {
      // The limit is reported as a failed allocation so that both cases end in the handler below:
      // -1, with the count and the names unchanged.
      if (capacity > kMaxResListCapacity) throw std::bad_alloc();
      FNames.resize(capacity);
    } catch (const std::bad_alloc&) {
      ORV_ASSERT_FAIL("");
      return -1;
    }
  }
  return FCount++;
}

int32_t TResList::AddItem(std::u16string name) {
  const int32_t index = AllocItem();
  if (index >= 0) FNames[size_t(index)] = std::move(name);
  return index;
}

std::u16string TResList::GetItem(int32_t index) const {
  if (index < 0 || index >= FCount) return {};
  return FNames[size_t(index)];
}

// ---------------------------------------------------------------------------------------------
// TResSource

std::u16string TResSource::GetResID(const TResType& type, int32_t index) {
  if (index < 0) return {};
  // Asks for just enough names to reach index; the sources here ignore that number and list
  // everything. INT32_MAX is passed as it is because adding 1 would overflow.
  TRef<TResList> list = GetResList(type, index == INT32_MAX ? index : index + 1);
  return list ? list->GetItem(index) : std::u16string();
}

TRef<TStream> TResSource::GetResStream(const TResType& type, std::u16string_view name) {
  TBytes data = GetResData(type, name);
  // Empty data stands for a missing resource, so a resource of zero bytes gives no stream either.
  if (data.empty()) return nullptr;
  return New<TMemStream>(std::move(data));
}

void TMemoryResSource::Put(const TResType& type, const std::u16string& name, TBytes data) {
  // Items are appended without looking for an equal name: after two puts under one name GetResList
  // gives it twice, and GetResData returns the data put first.
  FItems.push_back({ResTypeSection(type), name, std::move(data)});
}

TRef<TResList> TMemoryResSource::GetResList(const TResType& type, int32_t) {
  TRef<TResList> list = New<TResList>(type);
  const std::u16string section = ResTypeSection(type);
  for (const TItem& item : FItems)
    if (item.Section == section) list->AddItem(item.Name);
  return list;
}

TBytes TMemoryResSource::GetResData(const TResType& type, std::u16string_view name) {
  const std::u16string section = ResTypeSection(type);
  for (const TItem& item : FItems)
    if (item.Section == section && item.Name == name) return item.Data;
  return {};
}

// ---------------------------------------------------------------------------------------------
// TQxResSource

void TQxResSource::Dispose() {
  Close();
  TResSource::Dispose();
}

void TQxResSource::Close() {
  FDirectory.Reset();
  FDirStart = 0;
  FStream.Reset();
}

bool TQxResSource::Open(TStream* stream, bool ownsStream) {
  // The new reference is taken before Close, so reopening the stream already held cannot free it.
  TRef<TStream> held = TRef<TStream>::Hold(stream, ownsStream);
  Close();
  if (!held) return false;
  FStream = std::move(held);
  // A stream without a readable frame is not kept.
  auto close = MakeScopeGuard([this] { Close(); });
  // ReadFrame can fail by its result or by an exception from the stream; the guard closes the
  // source in both cases, and only success dismisses it.
  const bool ok = ReadFrame();
  if (ok) close.Dismiss();
  return ok;
}

// Finds the directory from the end of the stream: with a size of 100 and a directory length of 20
// in the last four bytes, the directory starts at 76. FDirStart keeps that start, and GetResData
// uses it as the upper bound for blocks.
bool TQxResSource::ReadFrame() {
  const int64_t size = FStream->GetSize();
  if (size < kMinContainerSize) return false;
  FStream->SetPosition(0);
  uint8_t magic[QxResMagicSize];
  FStream->ReadBuffer(magic);
  if (std::memcmp(magic, QxResMagic, QxResMagicSize) != 0) return false;

  FStream->SetPosition(size - 4);
  const int64_t dirSize = FStream->ReadInteger();
  const int64_t dirStart = size - 4 - dirSize;
  // Checked before the length is used to allocate: it must not be negative, and the directory must
  // not reach back into the magic.
  if (dirSize < 0 || dirStart < QxResMagicSize) return false;

  TBytes text(static_cast<size_t>(dirSize));
  FStream->SetPosition(dirStart);
  FStream->ReadBuffer(text);
  // The loader gets a stream of its own that ends with the directory, so it does not run on into
  // the length that follows.
  TRef<TMemStream> dirStream = New<TMemStream>(std::move(text));
  FDirectory = New<TIniFile>();
  FDirStart = dirStart;
  return FDirectory->LoadFromStream(dirStream.Get());
}

TRef<TResList> TQxResSource::GetResList(const TResType& type, int32_t /*count*/) {
  if (!IsOpen()) return nullptr;
  TRef<TResList> list = New<TResList>(type);
  TIniSection* section = FDirectory->GetSection(ResTypeSection(type));
  std::u16string name;
  for (int32_t i = 0; i < section->Count(); ++i) {
    const TIniItem* item = section->GetItem(i);
    if (!item->IsIdent() || item->Id().IsEmpty()) continue;
    if (KeyToName(item->Id(), name)) list->AddItem(std::move(name));
  }
  return list;
}

TBytes TQxResSource::GetResData(const TResType& type, std::u16string_view name) {
  if (!IsOpen()) return {};
  const std::u16string key = ResNameKey(name);
  if (key.empty()) return {};
  // Every bound is checked in 64 bits: a block must lie wholly between the magic and the directory,
  // whatever offset and length a damaged file claims.
  const int64_t offset = FDirectory->ReadInteger(ResTypeSection(type), key, 0);
  // A name missing from the directory reads as offset 0, which lies inside the magic and is
  // refused by the same test as a bad offset. The four bytes added leave room for the length.
  if (offset < QxResMagicSize || offset + 4 > FDirStart) return {};
  FStream->SetPosition(offset);
  const int64_t length = FStream->ReadInteger();
  // With the directory at 76 and a block at 60, the length occupies 60 .. 63 and may be at most
  // 12. The test stands before the allocation, so its size is bounded by the container.
  if (length <= 0 || offset + 4 + length > FDirStart) return {};
  TBytes data(static_cast<size_t>(length));
  FStream->ReadBuffer(data);
  return data;
}

// ---------------------------------------------------------------------------------------------
// TQxResWriter

TQxResWriter::TQxResWriter(TStream* stream, bool ownsStream)
    : FStream(TRef<TStream>::Hold(stream, ownsStream)) {
  ORV_ASSERT(stream != nullptr, "");
  if (!FStream) return;
  FStream->SetPosition(0);
  // Whatever the stream held before is discarded.
  FStream->SetSize(0);
  FStream->WriteBuffer(ByteSpan(std::string_view(QxResMagic, QxResMagicSize)));
  FDirectory = New<TIniFile>();
}

void TQxResWriter::Dispose() {
  // Writes the directory if Finish has not been called yet. A failure is swallowed here so that
  // the base Dispose still runs; a caller that needs the outcome has to call Finish first.
  try {
    Finish();
  } catch (const std::exception&) {
  }
  TRefObject::Dispose();
}

bool TQxResWriter::Add(TResSource* source, const TResType& type, std::u16string_view name,
                       std::u16string_view newName) {
  if (!source || !FStream) return false;
  const TBytes data = source->GetResData(type, name);
  if (data.empty()) return false;
  const std::u16string key = ResNameKey(newName.empty() ? name : newName);
  if (key.empty()) return false;
  // The block goes wherever the stream stands, so whoever shares the stream must leave its
  // position at the end between calls.
  const int64_t offset = FStream->GetPosition();
  // The offset and the length are both stored as 32-bit numbers, so larger ones are refused before
  // anything is written.
  if (offset < QxResMagicSize || offset > kMaxBlockOffset || data.size() > size_t(INT32_MAX)) return false;

  FStream->WriteInteger(static_cast<int32_t>(data.size()));
  FStream->WriteBuffer(data);
  // The line goes in only after the block is whole, so a failed write leaves no line that points at it.
  FDirectory->WriteString(ResTypeSection(type), key, Int64ToStr(offset));

  if (type.BaseType != rbt_IconGroup) return true;
  // A group's data refers to its images by ID, so the images are copied along with it under their
  // own IDs; newName renames the group alone. A group that does not open is still copied as plain
  // data and counts as success. If an image fails, the result is false, but the blocks already
  // written and their directory lines remain.
  TRef<TResIconGroup> group = New<TResIconGroup>(source, false);
  bool result = true;
  if (group->OpenGroup(name)) {
    for (int32_t i = 0; i < group->Count() && result; ++i)
      result = Add(source, RESTYPE_ICON, IntToStr(group->GetEntry(i)->ID), u"");
  }
  return result;
}

bool TQxResWriter::Finish() {
  if (!FStream) return false;
  // Both members are emptied before any writing, so a second call, such as the one from Dispose,
  // returns false even if this one fails halfway, and Add refuses from here on.
  TRef<TStream> stream = std::move(FStream);
  TRef<TIniFile> directory = std::move(FDirectory);
  stream->SetPosition(stream->GetSize());
  const int64_t start = stream->GetPosition();
  if (!directory->SaveToStream(stream.Get(), true)) return false;
  // The directory's size is known only once it is written, so it is measured from the positions
  // and stored behind it, where ReadFrame looks for it.
  const int64_t length = stream->GetPosition() - start;
  if (length < 0 || length > INT32_MAX) return false;
  stream->WriteInteger(static_cast<int32_t>(length));
  return true;
}

// ---------------------------------------------------------------------------------------------
// TIconDirEntry

bool TIconDirEntry::Load(TStream* stream) {
  // Reads 14 bytes, and the order of the reads is the stored layout. When the stream ends early,
  // the fields read so far keep their new values and the result is false.
  try {
    Width = stream->ReadByte();
    Height = stream->ReadByte();
    ColorCount = stream->ReadByte();
    Reserved = stream->ReadByte();
    Planes = stream->ReadWord();
    // A plane count of zero is taken as one.
    if (Planes == 0) Planes = 1;
    BitCount = stream->ReadWord();
    BytesInRes = stream->ReadDWord();
    ID = stream->ReadWord();
  } catch (const EStreamReadError&) {
    return false;
  }
  return true;
}

TSize TIconDirEntry::GetSize() const {
  // A size byte cannot hold 256, so 0 stands for it: a stored 0 by 0 is 256 by 256, while 48 stays
  // 48.
  return TSize{Width == 0 ? 256 : Width, Height == 0 ? 256 : Height};
}

// ---------------------------------------------------------------------------------------------
// TResIconGroup

TResIconGroup::TResIconGroup(TResSource* source, bool ownsSource)
    : FSource(TRef<TResSource>::Hold(source, ownsSource)) {
  ORV_ASSERT(source != nullptr, "");
}

void TResIconGroup::Dispose() {
  CloseGroup();
  FSource = nullptr;
  TRefObject::Dispose();
}

void TResIconGroup::CloseGroup() {
  FEntries.clear();
  FName.clear();
}

// Accepts a group only as a whole: type 1, at least one entry, and a stream that ends exactly
// after the last entry, so three images need 6 + 3 * 14 = 48 bytes. On failure the entries and the
// name are left empty, and the previously open group is gone in either case.
bool TResIconGroup::OpenGroup(std::u16string_view name) {
  CloseGroup();
  if (name.empty() || !FSource) return false;
  TRef<TStream> stream = FSource->GetResStream(RESTYPE_ICONGROUP, name);
  if (!stream || stream->GetSize() < kGroupHeaderSize) return false;

  uint16_t type = 0;
  uint16_t count = 0;
  try {
    stream->ReadWord();  // reserved
    type = stream->ReadWord();
    count = stream->ReadWord();
  } catch (const EStreamReadError&) {
    // A header cut short is turned into values that the test below rejects.
    type = 0;
    count = 0;
  }
  if (type != 1 || count == 0) return false;

  for (int32_t i = 0; i < count; ++i) {
    TRef<TIconDirEntry> entry = New<TIconDirEntry>();
    if (stream->GetCount() < TIconDirEntry::EntrySize || !entry->Load(stream.Get())) {
      CloseGroup();
      return false;
    }
    FEntries.push_back(std::move(entry));
  }
  if (stream->GetPosition() != stream->GetSize() || FEntries.empty()) {
    CloseGroup();
    return false;
  }
  FName = name;
  return true;
}

TIconDirEntry* TResIconGroup::GetEntry(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  // The entry stays owned by the group: the pointer is good until the group is closed or another
  // one is opened, unless the caller takes a reference.
  return FEntries[size_t(index)].Get();
}

int32_t TResIconGroup::GetNearestIndex(int32_t wantWidth, int32_t wantHeight) const {
  struct TCandidate {
    int32_t Index;
    int32_t Width;
    int32_t Height;
    int32_t BitCount;
  };
  auto candidate = [this](int32_t index) {
    const TIconDirEntry* entry = FEntries[size_t(index)].Get();
    const TSize size = entry->GetSize();
    return TCandidate{index, size.cx, size.cy, entry->BitCount};
  };
  // Must come before candidate(0), which reads the first entry without a check.
  if (FEntries.empty()) return -1;
  TCandidate smaller = candidate(0);
  TCandidate larger = smaller;
  larger.Index = -1;
  for (int32_t i = 1; i < Count(); ++i) {
    const TCandidate c = candidate(i);
    if (wantWidth > c.Width || wantHeight > c.Height) {
      if (smaller.BitCount < c.BitCount || smaller.Width < c.Width || smaller.Height < c.Height) smaller = c;
    } else if (larger.BitCount < c.BitCount || larger.Width > c.Width || larger.Height > c.Height) {
      larger = c;
    }
  }
  return larger.Index >= 0 ? larger.Index : smaller.Index;
}

TRef<TStream> TResIconGroup::GetImageStream(int32_t index) {
  const TIconDirEntry* entry = GetEntry(index);
  if (!entry || !FSource) return nullptr;
  // Images are stored under their ID in decimal: ID 3 is asked for as "3", which a container keeps
  // under the key "_3".
  return FSource->GetResStream(RESTYPE_ICON, IntToStr(entry->ID));
}

// ---------------------------------------------------------------------------------------------
// Routines

bool HasPngSignature(TStream* stream) {
  if (!stream) return false;
  const int64_t position = stream->GetPosition();
  uint8_t head[sizeof(PngSignature)];
  const int32_t got = stream->ReadFully(head, 0, int32_t(sizeof(head)));
  // The position is put back even after a short read, so the caller can go on to decode the stream
  // from where it stood.
  stream->SetPosition(position);
  return got == int32_t(sizeof(head)) && std::memcmp(head, PngSignature, sizeof(head)) == 0;
}

TRef<TResSource> OpenRes(const std::u16string& fileName) {
  if (CompareFold(ExtractFileExt(fileName), u".qxres")) {
    if (TRef<TStream> stream = ReadFile(fileName)) {
      TRef<TQxResSource> source = New<TQxResSource>();
      // Detach hands the file stream over to the source, which then keeps it open. If the
      // container cannot be opened, control falls through to OpenResFunc below.
      if (source->Open(stream.Detach(), true)) return source;
    }
  }
  return OpenResFunc ? OpenResFunc(fileName) : nullptr;
}

std::u16string SplitIconID(std::u16string_view iconID, int32_t& index) {
  index = 0;
  std::u16string file(iconID);
  // The last comma separates the index, so earlier ones stay in the file part: "a,b.qxres,2"
  // splits into "a,b.qxres" and 2. Without a comma the index is 0; text after it that is no number
  // also gives 0 but is still cut off.
  const size_t comma = iconID.rfind(u',');
  if (comma != std::u16string_view::npos) {
    int32_t value = 0;
    if (WideVal(iconID.substr(comma + 1), value) == 0) index = value;
    file.resize(comma);
  }
  if (!file.empty()) RestPath(file);
  return file;
}

// A negative index gives the group's name as a number, and any other is a position in the source's
// list of groups: -5 opens the group named "5", 0 the first one listed. A position past the end
// gives an empty name, which OpenGroup refuses, so the result is nullptr.
TRef<TResIconGroup> OpenIconGroup(std::u16string_view iconID) {
  int32_t index = 0;
  const std::u16string fileName = SplitIconID(iconID, index);
  TRef<TResSource> source = OpenRes(fileName);
  if (!source) return nullptr;
  // -index in 64 bits: the most negative index has no 32-bit negation.
  const std::u16string groupName =
      index < 0 ? Int64ToStr(-int64_t(index)) : source->GetResID(RESTYPE_ICONGROUP, index);
  // The group takes over the source and keeps it alive for later image reads. After Detach the
  // local reference is empty, so the name has to be looked up before this line.
  TRef<TResIconGroup> group = New<TResIconGroup>(source.Detach(), true);
  if (!group->OpenGroup(groupName)) return nullptr;
  return group;
}

}  // namespace orv
