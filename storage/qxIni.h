#pragma once
// The in-memory tree of the INI-like text in which show projects, effect and preset libraries, style
// sheets, container directories and link files are written. A TIniFile root holds its own items (the
// lines before the first section) followed by its sections; sections and "object ... end" blocks hold
// items and further objects. Every line is one item, so comments, blank lines and the order of lines
// survive a load and a save.
//
// Names and values are UTF-8 byte strings; names (idents, section and object names, object types)
// match under Unicode case folding, and of two equal names in one list the later one is found. Each
// list keeps a hash of its named items, built at the first look-up by name and kept up to date by
// inserts and deletes while it has room.
//
// Ownership: a list holds one reference to each of its items. Add and Insert take the item as a TRef:
// the reference passed becomes the list's when the item is placed and is given up when it is refused;
// moving an item that already has an owner gives up the old owner's reference. Delete hands the list's
// reference back to the caller, and Free of an owned item takes it out of its list first. Look-ups and the
// find-or-create operations return pointers that the tree owns.
//
// The text syntax and its reader and writers: see qxIniParser2. A file read and written back keeps
// its comments, blank lines and order; the first cycle normalises line ends to CR LF, indentation
// (two spaces per object level), the blanks around "=" and inside "[...]", keyword case, and joins a
// repeated section header into the first section of that name.
//
// Read operations that must accept nil (a missing section, a missing ident) are the free functions at
// the end of this header: they give nil, the caller's default or an empty text instead of raising.
//
// Reading, writing, copies, teardown and path walks run without recursion, so a tree nested arbitrarily
// deep cannot exhaust the stack; the reader also keeps object headers nested deeper than
// MaxIniNestingDepth as text lines, for the sake of the code that walks the tree later.
//
// Threads: readers on several threads may share a tree. The one write a look-up makes, building a
// list's hash, happens once under a lock and is published atomically, so concurrent look-ups of one
// list see either no hash (and wait for the builder) or the complete one. Anything that changes a tree
// (inserts, deletes, renames, values, find-or-create, loading) needs the tree to itself.

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/SysObjBlocks.h"
#include "foundation/qxByteString.h"
#include "foundation/qxByteStringLists.h"
#include "foundation/qxStream.h"
#include "storage/qxIniInterfaces.h"
#include "storage/qxIniParser2.h"

namespace orv {

class TIniList;
class TIniSection;
class TIniObject;
class TIniFile;
class TObjectList;
class TSectionList;
class TLimitedBytesSaver;

// How deep the reader nests objects; an "object" header deeper than this, and its "end", are kept
// as text lines of the innermost object. Such a header still open where that object ends gets an
// "end" text line there, so the saved text reads back as the same tree.
constexpr int32_t MaxIniNestingDepth = 512;
// The largest text TIniFile::SaveToStream writes, byte order mark included: the most ReadTextData
// reads back (MaxTextDataSize). Tests lower it to reach it with small trees.
extern int64_t IniSaveSizeLimit;

// What an item is an instance of; each class carries its own bit and those of its bases, so
// IsInstance(ic_Section) holds for sections and roots.
enum TIniClass : uint8_t {
  ic_Item = 1,
  ic_List = 2,
  ic_Section = 4,
  ic_Object = 8,
  ic_File = 16,
};

// One line of the text: an ident line (Id and value), or a text line (comment, blank line, anything
// that is no item) with an empty Id; lists extend it into blocks.
class TIniItem : public TTextWriter {
 public:
  static constexpr TIniClass ClassBit = ic_Item;

  // The value of an ident line, the whole text of a text line, the type of an object; empty for a
  // section. Free to change: nothing is keyed on it.
  TByteString Data;

  TIniItem();
  // A free item with these bytes.
  TIniItem(TByteString id, TByteString data);

  // Takes the item out of its owner first.
  void Dispose() override;

  // True when item lies inside this list (below it through the owner links).
  virtual bool IsParentOf(const TIniItem* item) const;
  // Told after the item entered (true) or before it leaves (false) its owner.
  virtual void OwnerChange(bool inserted);
  // A free copy.
  virtual TRef<TIniItem> Dup();
  // An item with a name that is no block.
  virtual bool IsIdent() const;
  // WriteEx with no indent.
  void Write(TTextSaver* saver) override;
  // The item's text: an ident line writes the indent, the ident, "=" and the value; a text line the
  // indent and its text; an empty item an empty line without indent. Every line ends with WriteLF.
  virtual void WriteEx(TTextSaver* saver, int32_t indent);

  TIniList* Owner() const { return FOwner; }
  // Position in the owner; 0 for a free item.
  int32_t Index() const { return FIndex; }
  const TByteString& Id() const { return FId; }
  bool IsInstance(TIniClass cls) const { return (FClass & cls) != 0; }

  const TByteString& GetData() const { return Data; }
  std::u16string GetValue() const;
  void SetValue(std::u16string_view value);
  std::u16string GetName() const;
  void SetName(std::u16string_view name);
  // Renames: a change of case keeps the item where it is in its hash chain; another name takes it
  // out of its owner and puts it back at the same position, hashed under the new name.
  void SetId(const TByteString& newId);
  TCommaList GetCommaList(uint8_t separator) const;
  // Exact: the bytes equal the text; otherwise equal under case folding.
  bool IsEqual(std::u16string_view text, bool exact) const;
  // Position of the first name equal to Data (under case folding when foldCase is set), else def.
  int32_t Select(std::span<const std::u16string_view> names, bool foldCase, int32_t def) const;
  int32_t Select(std::initializer_list<std::u16string_view> names, bool foldCase, int32_t def) const {
    return Select(std::span<const std::u16string_view>(names.begin(), names.size()), foldCase, def);
  }
  int32_t ToInt(int32_t def) const;
  int64_t ToInt64(int64_t def) const;
  double ToFloat(double def) const;
  // True only for "1", false only for "0", the default for anything else.
  bool ToBool(bool def) const;
  void SetInt(int32_t value);
  void SetInt64(int64_t value);
  // Up to 16 decimals, trailing zeros dropped.
  void SetFloat(double value);
  void SetBool(bool value);
  // Takes the item out of its owner; the owner's reference passes to the caller. False for a free
  // item.
  bool Remove();

 protected:
  void WriteItemLine(TTextSaver* saver, int32_t indent) const;

  uint8_t FClass = ic_Item;

 private:
  friend class TIniList;
  friend class TIniObject;
  friend class TIniSection;
  friend class TIniFile;
  friend class TObjectList;

  // A new name; its hash is worked out when the item enters a list's hash.
  void AssignId(TByteString id);
  // A new name whose case-folded hash the caller has already worked out.
  void AssignId(TByteString id, uint32_t hash);
  // Leaves the owner without telling it: the owner is being emptied. An item leaves its list just
  // before its release, so that the release touches it once rather than in a pass of its own first.
  void Detach() {
    FOwner = nullptr;
    FIndex = 0;
    FHashNext = nullptr;
  }
  // The case-folded hash of the name, worked out at the first call after the name changed. Only the
  // tree's writer and the one thread that builds a hash call it, so the item is not shared yet.
  uint32_t IdHash();

  // Whether FIdHash belongs to the present name.
  bool FIdHashed = false;
  TIniList* FOwner = nullptr;
  int32_t FIndex = 0;
  // Kept with the item, so that a look-up compares the names of the items whose hash matches alone
  // and a hash grown for more items does not read every name again.
  uint32_t FIdHash = 0;
  TIniItem* FHashNext = nullptr;  // next of the owner's bucket chain while the owner has a hash
  TByteString FId;
};

// An item that holds an ordered list of items.
class TIniList : public TIniItem {
 public:
  static constexpr TIniClass ClassBit = ic_List;

  TIniList();

  // Clear, then what TIniItem does.
  void Dispose() override;
  bool IsParentOf(const TIniItem* item) const override;
  // A free list of the same class with copies of the name, type, items and ident position.
  TRef<TIniItem> Dup() override;
  bool IsIdent() const override { return false; }

  // A block writes its header, its items and its footer; a bare list writes as a single item line.
  void WriteEx(TTextSaver* saver, int32_t indent) override;

  // A new empty list of the same class.
  virtual TRef<TIniList> Alloc();
  // Detaches every item and gives up the list's reference to each.
  virtual void Clear();
  // Clear, then copies of the source's items when it is a list. Any other writer is written out and
  // read back: leading text lines are skipped, the contents of a first section or object header (or
  // the lines from a first ident on) become the items, up to the next section header or unmatched
  // "end". Assigning a list to itself changes nothing.
  virtual void Assign(TTextWriter* source);

  int32_t Count() const { return FCount; }
  // Nil outside 0 .. Count - 1.
  TIniItem* GetItem(int32_t index) const;
  // Where GetIdent puts a new ident: one past the last ident the list received.
  int32_t IdentEnd() const { return FIdentEnd; }
  // Items with a name: those the hash holds.
  int32_t HashedCount() const { return FHashedCount; }
  // 0 while no hash is built.
  int32_t BucketCount() const { return FBucketCount.load(std::memory_order_acquire); }
  // The child objects in item order; nil until the first one arrives.
  TObjectList* Objects() const { return FObjects.Get(); }
  // Position of this list in its owner's object list (objects) or the root's section list (sections).
  int32_t ObjectIndex() const { return FObjectIndex; }

  // Insert at Count; the position, or -1 when refused.
  int32_t Add(TRef<TIniItem> item);
  // Places item at position (0 .. Count), moving it from its owner when it has one. Refused (false,
  // the tree unchanged, the reference passed given up) for nil, a position outside the list, the list
  // itself or one of its owners, and a section anywhere but directly in a root.
  bool Insert(int32_t position, TRef<TIniItem> item);
  // Takes out the item at position; nil outside the list.
  TRef<TIniItem> Delete(int32_t position);
  // Appends one empty slot and returns its position.
  int32_t AllocItem();
  // Builds the hash when missing; the bucket count, 0 when no item has a name. Safe on several threads
  // at once as long as none changes the list.
  int32_t NeedHash();

  // The last item of the class (or a class derived from it) with that name; nil for an empty name.
  TIniItem* Find(std::u16string_view name, TIniClass cls);
  template <class T>
  T* Find(std::u16string_view name) {
    return static_cast<T*>(Find(name, T::ClassBit));
  }
  // Find for the name at s[start, start + count) (1-based start); nil when count < 1.
  TIniItem* FindEx(std::u16string_view s, int32_t start, int32_t count, TIniClass cls);
  // Find for the name followed by the decimal text of number, without building the joined text.
  TIniItem* FindNum(std::u16string_view name, int32_t number, TIniClass cls);
  TIniItem* FindIdent(std::u16string_view name);
  // FindIdent of the bytes s[start, start + count).
  TIniItem* FindIdentEx(const TByteString& s, int32_t start, int32_t count);
  TIniItem* FindIdentNum(std::u16string_view name, int32_t number);
  // The ident of that name, made (with an empty value, at IdentEnd) when missing; nil for an empty
  // name.
  TIniItem* GetIdent(std::u16string_view name);
  // GetIdent of name + number; the name may be empty.
  TIniItem* GetIdentNum(std::u16string_view name, int32_t number);
  TIniItem* GetIdentEx(const TByteString& s, int32_t start, int32_t count);
  std::u16string GetString(std::u16string_view name, std::u16string_view def);
  bool GetBool(std::u16string_view name, bool def);
  void SetString(std::u16string_view name, std::u16string_view value);
  TIniObject* FindObject(std::u16string_view name);
  // The last child object with that name whose type equals type under case folding.
  TIniObject* FindObjectEx(std::u16string_view name, std::u16string_view type);
  // The first child object in item order of that type.
  TIniObject* FindObjectByType(std::u16string_view type);
  TIniObject* FindFirstObject() const;
  // The child object after child; child must be a child object of this list.
  TIniObject* FindNextObject(const TIniObject* child) const;
  // The item at a ":"-separated path, made when missing (ParseIniPath).
  TIniItem* ParsePath(std::u16string_view path);

  // Appends copies of every item of source (the list is not cleared first). Sections only go into a
  // root: elsewhere they are left out.
  void AssignIniList(TIniList* source);

  // WriteEx of every item in order.
  void WriteItems(TTextSaver* saver, int32_t indent);
  // Appends the items of the lines from params.Pos on. With a root (the root's own parse) a section
  // header continues the root's last section of that name or appends a new one, and an "end" outside
  // any object is a text line; without one, a section header or an unmatched "end" ends the parse
  // (the line is consumed). An object whose "end" is missing ends at the end of the text or at the
  // next section header.
  void Parse(TIniParserParams& params, TIniFile* root);

 protected:
  // What a block writes before its items, and the indent of its items; false when the list writes as
  // a single item line (it has then written it).
  virtual bool WriteHeader(TTextSaver* saver, int32_t indent, int32_t& itemIndent);
  // What a block writes after its items.
  virtual void WriteFooter(TTextSaver* saver, int32_t indent);
  // The common start of the Assigns: Clear, then copies of a list source. True, with the text the
  // source writes, for any other writer, whose text is then read.
  bool BeginAssign(TTextWriter* source, TByteString& text);

 private:
  friend class TIniItem;
  friend class TIniObject;
  friend class TIniSection;
  friend class TIniFile;
  friend class TObjectList;

  TIniItem* DeleteItem(int32_t position);
  // Forgets the hash (a writer's step); the next look-up builds it again.
  void DropHash();
  // The first entry of the hash's chain that passes match: the last such item of the list.
  template <class TMatch>
  TIniItem* FindInChain(uint32_t hash, const TMatch& match);
  // The item named name followed by the digits of number that passes test.
  template <class TTest>
  TIniItem* FindNumWith(std::u16string_view name, int32_t number, const TTest& test);
  TIniItem* FindExactItem(std::u16string_view name);
  // The last item whose name is bytes[first, first + count) and that is an ident (identOnly) or an
  // instance of cls.
  TIniItem* FindBytes(std::span<const uint8_t> bytes, int32_t first, int32_t count, TIniClass cls,
                      bool identOnly);
  // FindBytes with the name's case-folded hash already worked out.
  TIniItem* FindHashedBytes(uint32_t hash, std::span<const uint8_t> bytes, int32_t first, int32_t count,
                            TIniClass cls, bool identOnly);
  TIniItem* AddIdent(TByteString id);
  TRef<TIniList> DupList();
  // Gives up the list's reference to each of items, which the list no longer counts; each leaves it
  // (Detach) just before its release. See qxIni.cpp for the order.
  static void ReleaseItems(std::vector<TIniItem*, TObjectArrayAllocator<TIniItem*>>&& items);
  void AppendItem(TByteString id, TByteString data);
  // Gives the parse its next part of a longer text in params (Init); false when none is left.
  using TNextTextPart = std::function<bool(TIniParserParams& params)>;
  // Parse of a text of textSize bytes that comes in parts: nextPart is asked for the next one where
  // params ends (the parts end after whole lines, so that no line and no pair of line ends is cut).
  void ParseParts(TIniParserParams& params, TIniFile* root, int64_t textSize, const TNextTextPart& nextPart);
  // Insert at Count of a new item that is no section and holds no items, the list taking over the
  // reference: the reader's step, which needs none of Insert's checks. The caller tells a new
  // object's owner of it (TIniObject::OwnerChange); a plain item needs no telling.
  void AppendNew(TRef<TIniItem> given);
  // Links a named item just placed at position into the hash (when one is built) and counts it.
  void HashPlaced(TIniItem* item, int32_t position);

  // capacity = size; slots from FCount on are nil. A read tree's arrays come from its blocks.
  std::vector<TIniItem*, TObjectArrayAllocator<TIniItem*>> FItems;
  int32_t FCount = 0;
  // The hash: FBucketCount chains, 0 while none is built. A reader uses FBuckets only after it has read
  // a non-zero FBucketCount, which the builder publishes last.
  std::vector<TIniItem*> FBuckets;
  std::atomic<int32_t> FBucketCount{0};
  int32_t FHashedCount = 0;
  int32_t FIdentEnd = 0;
  TRef<TObjectList> FObjects;
  int32_t FObjectIndex = 0;
};

// A "[name]" block; the name is its Id.
class TIniSection : public TIniList {
 public:
  static constexpr TIniClass ClassBit = ic_Section;

  // With withEmptyItem the section starts with one blank line, which stays after the idents added
  // later (so a saved new section ends with a blank line).
  explicit TIniSection(bool withEmptyItem = false);

  void OwnerChange(bool inserted) override;
  // A section without the blank line.
  TRef<TIniList> Alloc() override;

 protected:
  // "[name]" at column 0; the items keep the indent.
  bool WriteHeader(TTextSaver* saver, int32_t indent, int32_t& itemIndent) override;
};

// An "object name:type" ... "end" block; the name is its Id, the type its Data.
class TIniObject : public TIniList {
 public:
  static constexpr TIniClass ClassBit = ic_Object;

  TIniObject();
  TIniObject(std::u16string_view name, std::u16string_view type);

  // A new object. With an owner it is placed after the owner's last child object (at the owner's
  // IdentEnd when it has none) and the tree holds it; the result is then one more reference. Without
  // one, the result is the only reference.
  static TRef<TIniObject> Create(TIniList* owner, std::u16string_view name, std::u16string_view type);

  void OwnerChange(bool inserted) override;
  TRef<TIniList> Alloc() override;

 protected:
  // "object", or "object name" with ":type" when there is a type (or a ":" alone when the name holds
  // one); the items two spaces further in, then "end".
  bool WriteHeader(TTextSaver* saver, int32_t indent, int32_t& itemIndent) override;
  void WriteFooter(TTextSaver* saver, int32_t indent) override;
};

// The list of a list's child objects (or of a root's sections) in item order. It holds no references.
class TObjectList : public TRefObject {
 public:
  int32_t GetCount() const { return FCount; }
  // Nil outside the list.
  TIniList* GetItem(int32_t index) const;
  int32_t AllocItem();
  // Places list after every entry whose Index is not greater than its own; returns that position.
  int32_t Insert(TIniList* list);
  // Removes and gives the entry; nil outside the list.
  TIniList* Delete(int32_t position);
  void Clear();

 private:
  std::vector<TIniList*, TObjectArrayAllocator<TIniList*>> FItems;  // capacity = size
  int32_t FCount = 0;
};

class TSectionList : public TObjectList {
 public:
  TIniSection* GetItem(int32_t index) const;
};

// The root of a tree.
class TIniFile : public TIniSection {
 public:
  static constexpr TIniClass ClassBit = ic_File;

  TIniFile();

  void Dispose() override;
  TRef<TIniList> Alloc() override;
  void Clear() override;
  // Clear, then copies of a list's items; any other writer is written out and read back whole.
  void Assign(TTextWriter* source) override;

  TSectionList* Sections() const { return FSections.Get(); }

  // Clear, then the rest of the stream as text (any byte order mark, see ReadTextData) read into the
  // tree; false, with an empty tree, when it cannot be read.
  bool LoadFromStream(TStream* stream);
  // LoadFromStream of the file opened through the ReadFile hook; false when it cannot be opened.
  bool LoadFromFile(const std::u16string& fileName);
  // Writes the tree (after a UTF-8 byte order mark with withPrefix). False for a nil stream or when
  // writing raised; bytes already handed on stay in the stream. The last flush comes after that: its
  // error (EStreamWriteError for a short write) reaches the caller. A tree whose text would be longer
  // than IniSaveSizeLimit (deep nesting indents every line) would not load again: it gives false
  // with a line in the log, and the stream gets nothing.
  bool SaveToStream(TStream* stream, bool withPrefix);
  // Saves the tree with a byte order mark: written to a new file in the same folder, which then
  // replaces the named one (a symbolic link keeps pointing at its file, which is replaced; the old
  // file's permissions carry over). False, with the old file untouched, when anything fails.
  bool SaveToFile(const std::u16string& fileName);
  // The tree's text in the escaped single-value form (Text2IniValue), without byte order mark.
  bool SaveToValueString(TByteString& value);
  // Clear, then the tree of a value made by SaveToValueString; false (empty tree) on a bad escape.
  bool LoadFromValueString(const TByteString& value);

  // The last section of that name; the root itself for an empty name.
  TIniSection* FindSection(std::u16string_view name);
  // FindSection, else a new section (with its blank line) appended to the root.
  TIniSection* GetSection(std::u16string_view name);
  TIniSection* FindSectionNum(std::u16string_view name, int32_t number);
  TIniSection* GetSectionNum(std::u16string_view name, int32_t number);

  // The reads give the default when the section or ident is missing or the text does not parse; an
  // empty section name reads the root's own items.
  std::u16string ReadString(std::u16string_view section, std::u16string_view ident, std::u16string_view def);
  int32_t ReadInteger(std::u16string_view section, std::u16string_view ident, int32_t def);
  double ReadFloat(std::u16string_view section, std::u16string_view ident, double def);
  bool ReadBool(std::u16string_view section, std::u16string_view ident, bool def);
  TCommaList ReadCommaList(std::u16string_view section, std::u16string_view ident, uint8_t separator);
  // The writes make the section and the ident when missing; an empty ident name writes nothing.
  void WriteString(std::u16string_view section, std::u16string_view ident, std::u16string_view value);
  void WriteInteger(std::u16string_view section, std::u16string_view ident, int32_t value);
  void WriteFloat(std::u16string_view section, std::u16string_view ident, double value);
  void WriteBool(std::u16string_view section, std::u16string_view ident, bool value);

 protected:
  // No header: the root's own lines stand first.
  bool WriteHeader(TTextSaver* saver, int32_t indent, int32_t& itemIndent) override;

 private:
  TIniItem* IdentToWrite(std::u16string_view section, std::u16string_view ident);
  void ParseWhole(const TByteString& text);
  // Parse of a text that lies in memory that is not the tree's, in copied parts.
  void ParseInWindows(std::span<const uint8_t> text);
  // Writes the tree's text into text; whether it fits IniSaveSizeLimit (logs why not).
  bool FitsSaveSizeLimit(TLimitedBytesSaver* text, bool withPrefix);

  TRef<TSectionList> FSections;
};

// Walks (and with create builds) the path of blocks separated by separator: on a root the first
// segment names a section, further segments name child objects (an empty one the first child object),
// and the last segment names any item of the block reached (made as an ident when missing). A path
// ending with the separator gives the block named before it, an empty path the start list. Nil when a
// block is missing and create is false. Segments are not trimmed.
TIniItem* ParseIniPath(TIniList* list, std::u16string_view path, char16_t separator, bool create);

// ---------------------------------------------------------------------------------------------
// Escaped single-value form and list loading

// Writes the escaped single-value form: backslashes doubled, every line end as backslash and "n".
class TValueTextSaver : public TBytesTextSaver {
 public:
  void WriteString(std::u16string_view text, int32_t start, int32_t count) override;
  void WriteLF() override;
  void WriteBytes(std::span<const uint8_t> bytes, int32_t start, int32_t count) override;
  // Bytes as they are.
  void WriteBytesOld(std::span<const uint8_t> bytes, int32_t start, int32_t count);
};

// A text as one value line: a backslash becomes two, each line end (CR LF, LF CR, CR, LF) a backslash
// and "n", other characters below 32 are dropped.
TByteString Text2IniValue(std::u16string_view text);
// The decoded bytes of value[start, start + count): two backslashes give one, backslash and "n" give
// CR LF. Any other backslash is a bad escape and gives an empty result.
TByteString IniValue2Text2(const TByteString& value, int32_t start, int32_t count);
std::u16string IniValue2Text(const TByteString& value);

// A new root loaded from the file; nil when loading fails.
TRef<TIniFile> OpenIni(const std::u16string& fileName);
// Clear, then the next min(count, rest of the stream) bytes, as they are (no byte order mark or
// code page handling), read into the list without a root; false when they do not all arrive.
bool LoadIniList(TIniList* list, TStream* stream, int32_t count);
// Clear, then s[start, start + count) read into the list without a root; false for an empty range.
// Each line is read to its own end, also past the range.
bool LoadIniListEx(TIniList* list, const TByteString& s, int32_t start, int32_t count);
// The list's items without byte order mark; false when writing raised (the last flush raises as in
// TIniFile::SaveToStream).
bool SaveIniList(TStream* stream, TIniList* list);
// The list's items into a saver; false when writing raised.
bool SaveIniListEx(TTextSaver* saver, TIniList* list);

// ---------------------------------------------------------------------------------------------
// Nil-safe forms: a nil item or list gives nil, the default or an empty result.

inline TByteString GetData(const TIniItem* item) {
  return item ? item->Data : TByteString();
}
inline std::u16string GetValue(const TIniItem* item) {
  return item ? item->GetValue() : std::u16string();
}
inline void SetValue(TIniItem* item, std::u16string_view value) {
  if (item) item->SetValue(value);
}
inline TCommaList GetCommaList(const TIniItem* item, uint8_t separator) {
  return item ? item->GetCommaList(separator) : EmptyCommaList();
}
inline bool IsEqual(const TIniItem* item, std::u16string_view text, bool exact) {
  return item && item->IsEqual(text, exact);
}
inline int32_t Select(const TIniItem* item, std::span<const std::u16string_view> names, bool foldCase,
                      int32_t def) {
  return item ? item->Select(names, foldCase, def) : def;
}
inline int32_t ToInt(const TIniItem* item, int32_t def) {
  return item ? item->ToInt(def) : def;
}
inline int64_t ToInt64(const TIniItem* item, int64_t def) {
  return item ? item->ToInt64(def) : def;
}
inline double ToFloat(const TIniItem* item, double def) {
  return item ? item->ToFloat(def) : def;
}
inline bool ToBool(const TIniItem* item, bool def) {
  return item ? item->ToBool(def) : def;
}
inline void SetInt(TIniItem* item, int32_t value) {
  if (item) item->SetInt(value);
}
inline void SetInt64(TIniItem* item, int64_t value) {
  if (item) item->SetInt64(value);
}
inline void SetFloat(TIniItem* item, double value) {
  if (item) item->SetFloat(value);
}
inline void SetBool(TIniItem* item, bool value) {
  if (item) item->SetBool(value);
}
inline bool Remove(TIniItem* item) {
  return item && item->Remove();
}

inline TRef<TIniItem> Delete(TIniList* list, int32_t position) {
  return list ? list->Delete(position) : TRef<TIniItem>();
}
inline TIniItem* Find(TIniList* list, std::u16string_view name, TIniClass cls) {
  return list ? list->Find(name, cls) : nullptr;
}
template <class T>
T* Find(TIniList* list, std::u16string_view name) {
  return list ? list->Find<T>(name) : nullptr;
}
inline TIniItem* FindEx(TIniList* list, std::u16string_view s, int32_t start, int32_t count, TIniClass cls) {
  return list ? list->FindEx(s, start, count, cls) : nullptr;
}
inline TIniItem* FindNum(TIniList* list, std::u16string_view name, int32_t number, TIniClass cls) {
  return list ? list->FindNum(name, number, cls) : nullptr;
}
inline TIniItem* FindIdent(TIniList* list, std::u16string_view name) {
  return list ? list->FindIdent(name) : nullptr;
}
inline TIniItem* FindIdentEx(TIniList* list, const TByteString& s, int32_t start, int32_t count) {
  return list ? list->FindIdentEx(s, start, count) : nullptr;
}
inline TIniItem* FindIdentNum(TIniList* list, std::u16string_view name, int32_t number) {
  return list ? list->FindIdentNum(name, number) : nullptr;
}
inline TIniItem* GetIdent(TIniList* list, std::u16string_view name) {
  return list ? list->GetIdent(name) : nullptr;
}
inline TIniItem* GetIdentNum(TIniList* list, std::u16string_view name, int32_t number) {
  return list ? list->GetIdentNum(name, number) : nullptr;
}
inline TIniItem* GetIdentEx(TIniList* list, const TByteString& s, int32_t start, int32_t count) {
  return list ? list->GetIdentEx(s, start, count) : nullptr;
}
inline std::u16string GetString(TIniList* list, std::u16string_view name, std::u16string_view def) {
  return list ? list->GetString(name, def) : std::u16string(def);
}
inline bool GetBool(TIniList* list, std::u16string_view name, bool def) {
  return list ? list->GetBool(name, def) : def;
}
inline void SetString(TIniList* list, std::u16string_view name, std::u16string_view value) {
  if (list) list->SetString(name, value);
}
inline TIniObject* FindObject(TIniList* list, std::u16string_view name) {
  return list ? list->FindObject(name) : nullptr;
}
inline TIniObject* FindObjectEx(TIniList* list, std::u16string_view name, std::u16string_view type) {
  return list ? list->FindObjectEx(name, type) : nullptr;
}
inline TIniObject* FindObjectByType(TIniList* list, std::u16string_view type) {
  return list ? list->FindObjectByType(type) : nullptr;
}
inline TIniItem* ParsePath(TIniList* list, std::u16string_view path) {
  return list ? list->ParsePath(path) : nullptr;
}

inline int32_t GetCount(const TObjectList* list) {
  return list ? list->GetCount() : 0;
}
inline TIniList* GetItem(const TObjectList* list, int32_t index) {
  return list ? list->GetItem(index) : nullptr;
}
inline TIniSection* GetItem(const TSectionList* list, int32_t index) {
  return list ? list->GetItem(index) : nullptr;
}
inline TIniList* Delete(TObjectList* list, int32_t position) {
  return list ? list->Delete(position) : nullptr;
}

inline TIniSection* FindSection(TIniFile* root, std::u16string_view name) {
  return root ? root->FindSection(name) : nullptr;
}
inline TIniSection* GetSection(TIniFile* root, std::u16string_view name) {
  return root ? root->GetSection(name) : nullptr;
}
inline TIniSection* FindSectionNum(TIniFile* root, std::u16string_view name, int32_t number) {
  return root ? root->FindSectionNum(name, number) : nullptr;
}
inline TIniSection* GetSectionNum(TIniFile* root, std::u16string_view name, int32_t number) {
  return root ? root->GetSectionNum(name, number) : nullptr;
}
inline std::u16string ReadString(TIniFile* root, std::u16string_view section, std::u16string_view ident,
                                 std::u16string_view def) {
  return root ? root->ReadString(section, ident, def) : std::u16string(def);
}
inline int32_t ReadInteger(TIniFile* root, std::u16string_view section, std::u16string_view ident,
                           int32_t def) {
  return root ? root->ReadInteger(section, ident, def) : def;
}
inline double ReadFloat(TIniFile* root, std::u16string_view section, std::u16string_view ident, double def) {
  return root ? root->ReadFloat(section, ident, def) : def;
}
inline bool ReadBool(TIniFile* root, std::u16string_view section, std::u16string_view ident, bool def) {
  return root ? root->ReadBool(section, ident, def) : def;
}
inline TCommaList ReadCommaList(TIniFile* root, std::u16string_view section, std::u16string_view ident,
                                uint8_t separator) {
  return root ? root->ReadCommaList(section, ident, separator) : EmptyCommaList();
}
inline void WriteString(TIniFile* root, std::u16string_view section, std::u16string_view ident,
                        std::u16string_view value) {
  if (root) root->WriteString(section, ident, value);
}
inline void WriteInteger(TIniFile* root, std::u16string_view section, std::u16string_view ident,
                         int32_t value) {
  if (root) root->WriteInteger(section, ident, value);
}
inline void WriteFloat(TIniFile* root, std::u16string_view section, std::u16string_view ident, double value) {
  if (root) root->WriteFloat(section, ident, value);
}
inline void WriteBool(TIniFile* root, std::u16string_view section, std::u16string_view ident, bool value) {
  if (root) root->WriteBool(section, ident, value);
}

}  // namespace orv
