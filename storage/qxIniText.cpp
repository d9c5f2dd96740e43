// The text side of the INI tree: the reader that builds a tree from classified lines, the writers of
// the tree classes, assignment from other writers, the load and save entry points, and the escaped
// single-value form.

#include <algorithm>
#include <charconv>
#include <exception>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "foundation/SysObjBlocks.h"
#include "foundation/qxFileReplace.h"
#include "foundation/qxLog.h"
#include "foundation/qxUTF8.h"
#include "foundation/roDeroVidod.h"
#include "storage/qxIni.h"
#include "storage/qxText.h"

namespace orv {

namespace {

constexpr uint8_t kEquals[1] = {'='};
constexpr uint8_t kBackslash[1] = {'\\'};
constexpr uint8_t kEscapedLF[2] = {'\\', 'n'};
constexpr uint8_t kOpenBracket[1] = {'['};
constexpr uint8_t kCloseBracket[1] = {']'};
constexpr uint8_t kColon[1] = {':'};
constexpr uint8_t kObject[7] = {'o', 'b', 'j', 'e', 'c', 't', ' '};
constexpr uint8_t kEnd[3] = {'e', 'n', 'd'};

const TByteString& EndText() {
  static const TByteString text("end");
  return text;
}

// The whole text of the last classified line from its first non-blank byte, trimmed: how an object
// header past the nesting limit is kept.
TByteString LineText(const TIniParserParams& params) {
  const std::span<const uint8_t> bytes = params.Text.Bytes();
  const int32_t size = int32_t(bytes.size());
  const int32_t first = std::min(params.LineStart + params.Indent, size);
  int32_t end = first;
  while (end < size && bytes[size_t(end)] != 13 && bytes[size_t(end)] != 10) ++end;
  while (end > first && bytes[size_t(end - 1)] <= 32) --end;
  return params.Text.Copy(first, end - first);
}

std::u16string NumberText(int64_t n) {
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  return std::u16string(static_cast<const char*>(digits), end);
}

// Decodes the escapes of bytes[first, first + count); false for a bad escape.
bool DecodeIniValue(std::span<const uint8_t> bytes, int32_t first, int32_t count, TBytes& out) {
  out.clear();
  out.reserve(size_t(count));
  const int32_t end = first + count;
  for (int32_t i = first; i < end; ++i) {
    const uint8_t b = bytes[size_t(i)];
    if (b != '\\') {
      out.push_back(b);
      continue;
    }
    if (++i >= end) return false;
    const uint8_t next = bytes[size_t(i)];
    if (next == '\\') {
      out.push_back('\\');
    } else if (next == 'n') {
      out.push_back(13);
      out.push_back(10);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

// Collects a tree's text in memory while it stays within limit bytes; past it, only counts the
// rest (the bytes already collected are dropped), so a refused save still knows the whole size.
// The text is kept as a list of the stream saver's pieces: a full piece is set aside as it is and a
// new one begins, so no byte is copied twice and no large array is grown (growing one by doubling
// cost more than a second walk of the tree).
class TLimitedBytesSaver : public TTextSaver {
 public:
  explicit TLimitedBytesSaver(int64_t limit) : FLimit(limit) { NewPiece(); }
  void NeedSpace() override {
    FCounted += FUsed;
    if (FCounted > FLimit) {
      // Over the limit: count from here on, keep nothing.
      FPieces.clear();
      FPieces.shrink_to_fit();
      FUsed = 0;
      return;
    }
    FPieces.push_back(std::move(FBuffer));
    NewPiece();
  }
  int64_t Size() const { return FCounted + FUsed; }
  // Hands the collected text to the stream in its pieces; only whole while Size() is within the
  // limit. Every piece but the last is written inside writing's own error handling: one the stream
  // refuses gives false and nothing after it is written. The last one is written after that, and its
  // error (EStreamWriteError for a short write) reaches the caller, as the last flush of a stream
  // saver does.
  bool WriteTo(TStream* stream) {
    try {
      for (const TBytes& piece : FPieces)
        if (stream->WriteFully(piece, 0, int32_t(piece.size())) != int32_t(piece.size())) return false;
    } catch (const std::exception&) {
      return false;
    }
    FPieces.clear();
    if (FUsed > 0 && stream->WriteFully(FBuffer, 0, FUsed) != FUsed) throw EStreamWriteError();
    return true;
  }

 private:
  void NewPiece() {
    FBuffer = TBytes(size_t(TStreamTextSaver::StreamSaverBufferSize));
    FCapacity = TStreamTextSaver::StreamSaverBufferSize;
    FUsed = 0;
  }

  int64_t FLimit;
  int64_t FCounted = 0;  // the bytes of the pieces before the current one
  std::vector<TBytes> FPieces;
};

// ---------------------------------------------------------------------------------------------
// Writers

void TIniItem::Write(TTextSaver* saver) {
  WriteEx(saver, 0);
}

void TIniItem::WriteEx(TTextSaver* saver, int32_t indent) {
  WriteItemLine(saver, indent);
}

void TIniItem::WriteItemLine(TTextSaver* saver, int32_t indent) const {
  if (!FId.IsEmpty() || !Data.IsEmpty()) {
    saver->WriteSpaces(indent);
    if (!FId.IsEmpty()) {
      saver->WriteByteString(FId);
      saver->WriteBytes(kEquals, 0, 1);
    }
    if (!Data.IsEmpty()) saver->WriteByteString(Data);
  }
  saver->WriteLF();
}

void TIniList::WriteEx(TTextSaver* saver, int32_t indent) {
  int32_t itemIndent = indent;
  if (!WriteHeader(saver, indent, itemIndent)) return;
  WriteItems(saver, itemIndent);
  WriteFooter(saver, indent);
}

bool TIniList::WriteHeader(TTextSaver* saver, int32_t indent, int32_t& /*itemIndent*/) {
  WriteItemLine(saver, indent);
  return false;
}

void TIniList::WriteFooter(TTextSaver* /*saver*/, int32_t /*indent*/) {}

void TIniList::WriteItems(TTextSaver* saver, int32_t indent) {
  struct TFrame {
    TIniList* List;
    int32_t Next;
    int32_t Indent;      // the block's own indent, for its footer
    int32_t ItemIndent;  // the indent of its items
  };
  std::vector<TFrame> stack{{this, 0, indent, indent}};
  while (!stack.empty()) {
    TFrame& frame = stack.back();
    if (frame.Next >= frame.List->FCount) {
      if (stack.size() > 1) frame.List->WriteFooter(saver, frame.Indent);
      stack.pop_back();
      continue;
    }
    TIniItem* item = frame.List->FItems[size_t(frame.Next++)];
    const int32_t itemIndent = frame.ItemIndent;
    if (!item->IsInstance(ic_List)) {
      item->WriteEx(saver, itemIndent);
      continue;
    }
    TIniList* block = static_cast<TIniList*>(item);
    int32_t innerIndent = itemIndent;
    if (block->WriteHeader(saver, itemIndent, innerIndent))
      stack.push_back({block, 0, itemIndent, innerIndent});
  }
}

bool TIniSection::WriteHeader(TTextSaver* saver, int32_t indent, int32_t& itemIndent) {
  saver->WriteBytes(kOpenBracket, 0, 1);
  saver->WriteByteString(FId);
  saver->WriteBytes(kCloseBracket, 0, 1);
  saver->WriteLF();
  itemIndent = indent;
  return true;
}

bool TIniObject::WriteHeader(TTextSaver* saver, int32_t indent, int32_t& itemIndent) {
  saver->WriteSpaces(indent);
  const bool bare = FId.IsEmpty() && Data.IsEmpty();
  saver->WriteBytes(kObject, 0, bare ? 6 : 7);
  saver->WriteByteString(FId);
  // The reader takes the name up to the last ":", so a name that holds one needs the ":" of an
  // empty type after it to read back unchanged.
  const std::span<const uint8_t> name = FId.Bytes();
  if (!Data.IsEmpty() || std::find(name.begin(), name.end(), ':') != name.end()) {
    saver->WriteBytes(kColon, 0, 1);
    saver->WriteByteString(Data);
  }
  saver->WriteLF();
  itemIndent = indent + 2;
  return true;
}

void TIniObject::WriteFooter(TTextSaver* saver, int32_t indent) {
  saver->WriteSpaces(indent);
  saver->WriteBytes(kEnd, 0, 3);
  saver->WriteLF();
}

bool TIniFile::WriteHeader(TTextSaver* /*saver*/, int32_t indent, int32_t& itemIndent) {
  itemIndent = indent;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Reader

void TIniList::AppendItem(TByteString id, TByteString data) {
  AppendNew(New<TIniItem>(std::move(id), std::move(data)));
}

namespace {

TByteString SharedId(TByteStringShare& shared, const TIniParserParams& params) {
  return shared.Get(params.Text, params.IdPos, params.IdLen);
}

TByteString SharedData(TByteStringShare& shared, const TIniParserParams& params) {
  return shared.Get(params.Text, params.DataPos, params.DataLen);
}

// The root's sections by name while one parse adds to them. Most headers of a large text bring a
// new name; looking each up among the root's sections (a chain of them in cold memory per header,
// and the root's hash built again from all its items whenever it filled) cost more than reading the
// section's lines. Here a small bit set, one bit per name's hash, settles a new name at once (a
// clear bit: no section has it); the names come into a table that keeps each hash beside its section
// in batches, so that their scattered writes overlap instead of each waiting for its own. Only a set
// bit (a name seen before, or now and then another name's bit) searches the recent names and the
// table. The root's own hash is first built by the look-ups after the parse. Of two sections with one
// name the later one is found, as the root's look-up finds it.
class TSectionIndex {
 public:
  explicit TSectionIndex(TIniFile* root) : FRoot(root) {}

  // The last section of the name bytes[first, first + count) (with its hash); nil for an empty name.
  TIniSection* Find(uint32_t hash, std::span<const uint8_t> bytes, int32_t first, int32_t count) {
    if (count <= 0) return nullptr;
    if (FSeen.empty()) Build();
    if (!Seen(hash)) return nullptr;
    for (auto it = FRecent.rbegin(); it != FRecent.rend(); ++it)
      if (it->Hash == hash && it->Section->Id().CompareBytesFoldCase(bytes, first, count) == 0)
        return it->Section;
    for (uint32_t i = HashBucket(hash, FMask + 1);; i = (i + 1) & FMask) {
      const TSlot& slot = FSlots[i];
      if (!slot.Section) return nullptr;
      if (slot.Hash == hash && slot.Section->Id().CompareBytesFoldCase(bytes, first, count) == 0)
        return slot.Section;
    }
  }
  // A section with a name that Find did not find, which the root received after every one the index
  // holds; a section without a name is never found.
  void Add(uint32_t hash, TIniSection* section) {
    if (section->Id().IsEmpty()) return;
    if (FSeen.empty()) Build();
    ++FNames;
    if (FNames * kBitsPerName > int64_t(FSeen.size()) * 64) GrowSeen();
    MarkSeen(hash);
    FRecent.push_back(TSlot{hash, section});
    if (FRecent.size() >= kRecent) Flush();
  }

 private:
  struct TSlot {
    uint32_t Hash = 0;
    TIniSection* Section = nullptr;
  };
  // The bit set keeps at least this many bits per name: a new name then finds its bit set by another
  // name's in about one case of sixteen.
  static constexpr int64_t kBitsPerName = 16;
  static constexpr size_t kRecent = 256;

  bool Seen(uint32_t hash) const {
    const uint32_t bit = HashBucket(hash, uint32_t(FSeen.size()) * 64);
    return (FSeen[bit >> 6] >> (bit & 63)) & 1;
  }
  void MarkSeen(uint32_t hash) {
    const uint32_t bit = HashBucket(hash, uint32_t(FSeen.size()) * 64);
    FSeen[bit >> 6] |= uint64_t(1) << (bit & 63);
  }

  // The sections the root holds already, the later of two with one name kept.
  void Build() {
    FSeen.assign(64, 0);
    Resize(16);
    const TSectionList* sections = FRoot->Sections();
    const int32_t count = orv::GetCount(sections);
    for (int32_t i = 0; i < count; ++i) {
      TIniSection* section = sections->GetItem(i);
      if (section->Id().IsEmpty()) continue;
      const uint32_t hash = section->Id().GetUTF8HashFoldCase();
      if (Replace(hash, section)) continue;
      ++FNames;
      if (FNames * kBitsPerName > int64_t(FSeen.size()) * 64) GrowSeen();
      MarkSeen(hash);
      Insert(TSlot{hash, section});
    }
  }

  // Puts section in place of the table's entry with the same name; false when there is none.
  bool Replace(uint32_t hash, TIniSection* section) {
    const std::span<const uint8_t> name = section->Id().Bytes();
    for (uint32_t i = HashBucket(hash, FMask + 1); FSlots[i].Section; i = (i + 1) & FMask) {
      TSlot& slot = FSlots[i];
      if (slot.Hash == hash && slot.Section->Id().CompareBytesFoldCase(name, 0, int32_t(name.size())) == 0) {
        slot.Section = section;
        return true;
      }
    }
    return false;
  }

  void Flush() {
    for (const TSlot& entry : FRecent) Insert(entry);
    FRecent.clear();
  }

  // Into the table, at a load of one half or less.
  void Insert(const TSlot& entry) {
    if (uint32_t(FCount + 1) * 2 > FMask + 1) Resize((FMask + 1) * 2);
    uint32_t i = HashBucket(entry.Hash, FMask + 1);
    while (FSlots[i].Section) i = (i + 1) & FMask;
    FSlots[i] = entry;
    ++FCount;
  }

  void Resize(uint32_t size) {
    std::vector<TSlot> old(size);
    old.swap(FSlots);
    FMask = size - 1;
    FCount = 0;
    for (const TSlot& slot : old)
      if (slot.Section) Insert(slot);
  }

  void GrowSeen() {
    FSeen.assign(FSeen.size() * 2, 0);
    for (const TSlot& slot : FSlots)
      if (slot.Section) MarkSeen(slot.Hash);
    for (const TSlot& slot : FRecent) MarkSeen(slot.Hash);
  }

  TIniFile* FRoot;
  std::vector<uint64_t> FSeen;  // empty until the first header
  std::vector<TSlot> FSlots;
  uint32_t FMask = 0;
  int32_t FCount = 0;
  int64_t FNames = 0;          // in the table and among the recent ones
  std::vector<TSlot> FRecent;  // names not in the table yet, in the order they came
};

}  // namespace

void TIniList::Parse(TIniParserParams& params, TIniFile* root) {
  params.EndPos = std::min(params.EndPos, params.Text.GetLen());
  ParseParts(params, root, params.EndPos - params.Pos, TNextTextPart());
}

void TIniList::ParseParts(TIniParserParams& params, TIniFile* root, int64_t textSize,
                          const TNextTextPart& nextPart) {
  TIniList* block = this;       // where lines go while no object is open
  std::vector<TIniList*> open;  // the objects this parse opened, innermost last
  int32_t unnested = 0;         // headers past the nesting limit still waiting for their "end"
  // Headers past the limit are text, so the writer cannot tell them from the real headers before
  // them: when the innermost object ends without their "end" lines (at a section header or at the
  // end of the text), the object's own closing "end" would read back as theirs, and every save
  // would add more. Their missing "end" lines become text here, so what is written reads back the
  // same.
  const auto closeUnnested = [&] {
    for (; unnested > 0; --unnested) open.back()->AppendItem(TByteString(), EndText());
  };
  TSectionIndex sections(root);
  TByteStringShare shared(textSize);
  // The items of the lines come and go together: they are taken from blocks of their own.
  TObjectBlockScope blocks(textSize);
  for (;;) {
    if (params.Pos >= params.EndPos) {
      if (!nextPart || !nextPart(params)) break;
      continue;
    }
    TIniList* current = open.empty() ? block : open.back();
    switch (ParseIniLine(params)) {
      case ilt_Text:
        current->AppendItem(TByteString(), SharedData(shared, params));
        break;
      case ilt_Ident:
        current->AppendItem(SharedId(shared, params), SharedData(shared, params));
        break;
      case ilt_Section: {
        closeUnnested();
        if (!root) return;
        // Open objects end here: the lines after the header belong to the section, not to them.
        open.clear();
        const uint32_t hash = params.GetIdHash();
        if (TIniSection* found = sections.Find(hash, params.Text.Bytes(), params.IdPos, params.IdLen)) {
          block = found;
        } else {
          TRef<TIniSection> section = New<TIniSection>(false);
          section->AssignId(params.GetId(), hash);
          TIniSection* placed = section.Get();
          if (root->Add(std::move(section)) >= 0) {
            block = placed;
            sections.Add(hash, placed);
          }
        }
        break;
      }
      case ilt_Object: {
        if (open.size() >= size_t(MaxIniNestingDepth)) {
          ++unnested;
          current->AppendItem(TByteString(), LineText(params));
          break;
        }
        TRef<TIniObject> object = New<TIniObject>();
        object->AssignId(SharedId(shared, params));
        object->Data = SharedData(shared, params);
        TIniObject* placed = object.Get();
        current->AppendNew(std::move(object));
        placed->OwnerChange(true);
        open.push_back(placed);
        break;
      }
      case ilt_ObjectEnd:
        if (unnested > 0) {
          --unnested;
          current->AppendItem(TByteString(), EndText());
        } else if (!open.empty()) {
          open.pop_back();
        } else if (root) {
          current->AppendItem(TByteString(), EndText());
        } else {
          return;
        }
        break;
    }
  }
  closeUnnested();
}

// ---------------------------------------------------------------------------------------------
// Assignment

bool TIniList::BeginAssign(TTextWriter* source, TByteString& text) {
  if (source == this) return false;
  const TRef<TTextWriter> hold(source);  // Clear may release the last other reference to it
  Clear();
  if (!source) return false;
  if (auto* list = dynamic_cast<TIniList*>(source)) {
    AssignIniList(list);
    return false;
  }
  TRef<TBytesTextSaver> saver = New<TBytesTextSaver>();
  saver->Assign(source);
  text = ByteString(saver->ExtractBytes());
  return true;
}

void TIniList::Assign(TTextWriter* source) {
  TIniParserParams params;
  if (!BeginAssign(source, params.Text)) return;
  params.Init(params.Text);
  while (params.Pos < params.EndPos) {
    const int32_t lineStart = params.Pos;
    switch (ParseIniLine(params)) {
      case ilt_Text:
        continue;
      case ilt_Ident:
        params.Pos = lineStart;
        Parse(params, nullptr);
        return;
      case ilt_Section:
      case ilt_Object:
        Parse(params, nullptr);
        return;
      case ilt_ObjectEnd:
        return;
    }
  }
}

void TIniFile::Assign(TTextWriter* source) {
  TByteString text;
  if (BeginAssign(source, text)) ParseWhole(text);
}

// ---------------------------------------------------------------------------------------------
// Load and save

void TIniFile::ParseWhole(const TByteString& text) {
  TIniParserParams params;
  params.Init(text);
  Parse(params, this);
}

// A text that lies in memory already is read through a window of copies of a few hundred kB, each
// ending after a whole line: the window stays in the cache while its lines are read, and a large
// text takes no array of its own size (for the largest texts a fresh mapping whose every page the
// system had to clear again on each load). The copies keep the tree's strings from referring to
// memory that is not theirs.
void TIniFile::ParseInWindows(std::span<const uint8_t> text) {
  constexpr size_t kWindow = 256 * 1024;
  std::span<const uint8_t> rest = text;
  TSharedBytes window;
  // A cut after a line end and before a byte that is none splits no line and no pair of line ends.
  const auto isCut = [&rest](size_t at) { return IsLineEnd(rest[at - 1]) && !IsLineEnd(rest[at]); };
  const auto next = [&](TIniParserParams& params) {
    if (rest.empty()) return false;
    size_t n = rest.size();
    if (n > kWindow) {
      n = kWindow;
      while (n > 0 && !isCut(n)) --n;
      if (n == 0) {  // a line longer than the window: the window takes all of it
        n = kWindow;
        while (n < rest.size() && !isCut(n)) ++n;
      }
    }
    // The window's array is filled again once no byte string refers to it (a string of a whole
    // part may): a new array for every part cost the heap a search and, now and then, fresh pages.
    params.Text = TByteString();
    TBytes buffer;
    window.TakeBuffer(buffer);
    buffer.assign(rest.begin(), rest.begin() + ptrdiff_t(n));
    window = TSharedBytes::Adopt(std::move(buffer));
    TByteString part;
    part.Data = window;
    params.Init(part);
    rest = rest.subspan(n);
    return true;
  };
  TIniParserParams params;
  ParseParts(params, this, int64_t(text.size()), next);
}

bool TIniFile::LoadFromStream(TStream* stream) {
  Clear();
  std::span<const uint8_t> inMemory;
  if (TextInMemory(stream, DefTextCodePage, inMemory)) {
    ParseInWindows(inMemory);
    return true;
  }
  TByteString text;
  if (!LoadTextFromStream(stream, false, text)) return false;
  ParseWhole(text);
  return true;
}

bool TIniFile::LoadFromFile(const std::u16string& fileName) {
  TRef<TStream> stream = ReadFile(fileName);
  if (!stream) {
    Clear();
    return false;
  }
  return LoadFromStream(stream.Get());
}

int64_t IniSaveSizeLimit = MaxTextDataSize;

// The text is made in memory first and handed to the stream only when it fits, so a refused save
// leaves the stream (and the file that SaveToFile would replace) as it was; the tree is walked once.
bool TIniFile::SaveToStream(TStream* stream, bool withPrefix) {
  if (!stream) return false;
  TRef<TLimitedBytesSaver> text = New<TLimitedBytesSaver>(IniSaveSizeLimit);
  if (!FitsSaveSizeLimit(text.Get(), withPrefix)) return false;
  const TRef<TStream> held(stream);  // the stream stays alive while the pieces go out
  return text->WriteTo(stream);
}

bool TIniFile::FitsSaveSizeLimit(TLimitedBytesSaver* text, bool withPrefix) {
  try {
    if (withPrefix) text->WritePrefix();
    WriteEx(text, 0);
  } catch (const std::exception&) {
    return false;  // as a save that raises while writing
  }
  if (text->Size() <= IniSaveSizeLimit) return true;
  LogOut(u"INI text not saved: it would take " + NumberText(text->Size()) + u" bytes, more than the " +
         NumberText(IniSaveSizeLimit) + u" bytes that can be loaded again");
  return false;
}

bool TIniFile::SaveToFile(const std::u16string& fileName) {
  TFileReplacement replacement;
  TStream* stream = replacement.BeginThrough(fileName, WriteFile);
  if (!stream) return false;
  try {
    if (!SaveToStream(stream, true)) return false;
    stream->SetSize(stream->GetPosition());
  } catch (const std::exception&) {
    return false;
  }
  return replacement.Commit();
}

bool TIniFile::SaveToValueString(TByteString& value) {
  TRef<TValueTextSaver> saver = New<TValueTextSaver>();
  WriteEx(saver.Get(), 0);
  value = ByteString(saver->ExtractBytes());
  return true;
}

bool TIniFile::LoadFromValueString(const TByteString& value) {
  Clear();
  TBytes text;
  if (!DecodeIniValue(value.Bytes(), 0, value.GetLen(), text)) return false;
  ParseWhole(ByteString(std::move(text)));
  return true;
}

TRef<TIniFile> OpenIni(const std::u16string& fileName) {
  TRef<TIniFile> root = New<TIniFile>();
  if (!root->LoadFromFile(fileName)) return nullptr;
  return root;
}

bool LoadIniList(TIniList* list, TStream* stream, int32_t count) {
  if (!list) return false;
  list->Clear();
  if (!stream) return false;
  try {
    const int64_t n =
        std::max<int64_t>(0, std::min<int64_t>(count, stream->GetSize() - stream->GetPosition()));
    TBytes bytes(static_cast<size_t>(n));
    if (stream->ReadFully(bytes, 0, int32_t(n)) != n) return false;
    TIniParserParams params;
    params.Init(ByteString(std::move(bytes)));
    list->Parse(params, nullptr);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool LoadIniListEx(TIniList* list, const TByteString& s, int32_t start, int32_t count) {
  if (!list) return false;
  list->Clear();
  start = std::max(start, 0);
  const int32_t n = std::min<int64_t>(count, int64_t(s.GetLen()) - start);
  if (n <= 0) return false;
  TIniParserParams params;
  params.Text = s;
  params.Pos = start;
  params.EndPos = start + n;
  list->Parse(params, nullptr);
  return true;
}

bool SaveIniList(TStream* stream, TIniList* list) {
  if (!stream || !list) return false;
  TRef<TStreamTextSaver> saver = New<TStreamTextSaver>(stream, false);
  const bool ok = SaveIniListEx(saver.Get(), list);
  saver->Close();
  return ok;
}

bool SaveIniListEx(TTextSaver* saver, TIniList* list) {
  if (!saver || !list) return false;
  try {
    list->WriteItems(saver, 0);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Escaped single-value form

void TValueTextSaver::WriteString(std::u16string_view text, int32_t start, int32_t count) {
  const int32_t first = CutStringRange(text.size(), start, count);
  const int32_t end = first + count;
  int32_t from = first;
  for (int32_t i = first; i < end; ++i) {
    if (text[size_t(i)] != u'\\') continue;
    TTextSaver::WriteString(text, from + 1, i - from + 1);
    WriteBytesOld(kBackslash, 0, 1);
    from = i + 1;
  }
  TTextSaver::WriteString(text, from + 1, end - from);
}

void TValueTextSaver::WriteLF() {
  WriteBytesOld(kEscapedLF, 0, 2);
}

void TValueTextSaver::WriteBytes(std::span<const uint8_t> bytes, int32_t start, int32_t count) {
  const int32_t first = CutArrayRange(bytes.size(), start, count);
  const int32_t end = first + count;
  int32_t from = first;
  for (int32_t i = first; i < end; ++i) {
    if (bytes[size_t(i)] != '\\') continue;
    TTextSaver::WriteBytes(bytes, from, i - from + 1);
    WriteBytesOld(kBackslash, 0, 1);
    from = i + 1;
  }
  TTextSaver::WriteBytes(bytes, from, end - from);
}

void TValueTextSaver::WriteBytesOld(std::span<const uint8_t> bytes, int32_t start, int32_t count) {
  TTextSaver::WriteBytes(bytes, start, count);
}

TByteString Text2IniValue(std::u16string_view text) {
  TByteStringBuilder b;
  const int32_t size = int32_t(text.size());
  int32_t run = 0;  // start of the characters not written yet
  for (int32_t i = 0; i < size; ++i) {
    const char16_t c = text[size_t(i)];
    if (c >= 32 && c != u'\\') continue;
    b.InsertString(-1, text, run + 1, i - run);
    if (c == u'\\') {
      b.InsertBytes(-1, kBackslash, 0, 1);
      b.InsertBytes(-1, kBackslash, 0, 1);
    } else if (IsLineEnd(c)) {
      b.InsertBytes(-1, kEscapedLF, 0, 2);
      const char16_t next = i + 1 < size ? text[size_t(i + 1)] : 0;
      if (IsLineEnd(next) && next != c) ++i;  // CR LF and LF CR are one line end
    }
    run = i + 1;
  }
  b.InsertString(-1, text, run + 1, size - run);
  return b.Close();
}

TByteString IniValue2Text2(const TByteString& value, int32_t start, int32_t count) {
  const int32_t first = CutArrayRange(size_t(value.GetLen()), start, count);
  TBytes text;
  if (!DecodeIniValue(value.Bytes(), first, count, text)) return TByteString();
  return ByteString(std::move(text));
}

std::u16string IniValue2Text(const TByteString& value) {
  return IniValue2Text2(value, 0, value.GetLen()).ToString();
}

}  // namespace orv
