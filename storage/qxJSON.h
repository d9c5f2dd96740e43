#pragma once
// The system's JSON document model: a tree of reference-counted nodes whose scalars are held as
// their UTF-8 text, dot-separated paths that reach and create nodes, a writer (compact or indented,
// keys quoted or bare), the tree builder that the reader drives, and the entry points between trees
// and texts, streams and files. Button descriptions and per-letter text animations are read and
// written through here.
//
// One class holds arrays and objects alike: a container is an object as soon as one of its items
// carries a key, so an empty container is both and is written "{}". Keys are case-sensitive.
//
// Numbers keep the text they were read with (sign, digits, fraction, exponent, in JSON spelling)
// and are converted only when read, with 64-bit integers and doubles, so no value is cut to 32 bits
// or to a few decimals on its way through a tree. ToInt gives a whole number from 2^31 up to 2^32-1
// as the signed 32-bit value of the same bits, so a colour written as 4294967295 reads as 0xFFFFFFFF.
//
// Ownership: a list holds one reference to each of its items. Operations that put a node into a list
// take a TRef: the list keeps that reference, and when nothing is stored it is given up. A node that
// stood in another list leaves it, and that list gives up its own reference. Operations that take a
// node out hand the list's reference to the caller as a TRef.
//
// Copies, writing and teardown walk the tree without recursion, so no nesting depth exhausts the
// stack; the reader refuses texts nested deeper than MaxJSONNestingDepth.
//
// Operations that must accept a nil node or list are static members taking the pointer
// (TJSONItem::Find(item, path)); the member forms are for nodes known to exist. A nil node, a nil
// list or an index out of range gives nil, 0, -1, false or an empty text.
//
// No locks: a tree, a writer and a builder belong to one thread at a time.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/SysObjBlocks.h"
#include "foundation/qxByteString.h"
#include "foundation/qxStream.h"
#include "storage/qxJSONParser.h"
#include "storage/qxMaps.h"

namespace orv {

enum TJSONItemTip : uint8_t {
  jit_Null = 0,
  jit_Bool = 1,    // value text "1" or "0"
  jit_String = 2,  // the UTF-8 text without escapes
  jit_Int = 3,     // decimal text
  jit_Float = 4,   // decimal text with a fraction or an exponent
  jit_Array = 5,   // a container whose items carry no keys (also every empty container)
  jit_Object = 6,  // a container with at least one keyed item
};

// Key look-up in containers is case-sensitive.
constexpr bool JSON_IGNORECASE = false;

// Write options, combined as bits.
enum TJSONWriteOption : uint8_t {
  // A line feed after each opening bracket and separating comma and before each closing bracket of
  // a non-empty container; two spaces of indentation per level.
  jwo_Multiline = 1 << 0,
  // Keys without quotation marks, where the reader takes them back as bare words.
  jwo_NoQuotesIdents = 1 << 1,
};
using TJSONWriteOptions = uint8_t;

// The largest stream content ReadJSONFromStream reads.
constexpr int64_t MaxJSONStreamSize = 64 * 1024 * 1024;

class TJSONList;

// A node; a plain TJSONItem is the null value.
class TJSONItem : public TRefObject {
 public:
  // Detaches the node from its list first.
  void Dispose() override;

  virtual TJSONList* GetItems();
  virtual TJSONItemTip GetTip();
  // A deep copy with no list.
  virtual TRef<TJSONItem> CloneInt();

  // The value text; empty for containers and null.
  static TByteString _GetValue(TJSONItem* item);
  static TJSONList* _GetItems(TJSONItem* item);
  static TJSONItemTip _GetTip(TJSONItem* item);
  // The node's key in its list; empty in no list or without a key.
  static TByteString GetID(TJSONItem* item);
  static std::u16string GetKey(TJSONItem* item);
  // The value text as UTF-16.
  static std::u16string ToString(TJSONItem* item);
  // The value as a whole number: integer text, or number text of a whole value. 32 bits: from -2^31
  // to 2^32-1 (the upper half as the value of the same bits); anything else gives the default.
  static int32_t ToInt(TJSONItem* item, int32_t def);
  static int64_t ToInt64(TJSONItem* item, int64_t def);
  static double ToFloat(TJSONItem* item, double def);
  // "1" true, "0" false, anything else the default (a string "true" too).
  static bool ToBool(TJSONItem* item, bool def);
  // True for jit_Array, and for jit_Object without items; IsObject the other way round.
  static bool IsArray(TJSONItem* item);
  static bool IsObject(TJSONItem* item);
  // The direct child under key; nil for scalars and for an empty key.
  static TJSONItem* FindID(TJSONItem* item, const TByteString& key);
  // The node at a dot-separated path (empty parts are skipped; an empty path is the node itself);
  // nil when a step is missing or leads through a scalar.
  static TJSONItem* Find(TJSONItem* item, std::u16string_view path);
  // The container at a path, made where missing; a scalar on the way is released and a new
  // container appended under its key. Nil when item is no container.
  static TJSONItem* GetObject(TJSONItem* item, std::u16string_view path);
  // Puts value under the last part of the path, in the container the parts before it lead to
  // (made as GetObject does); an item already under that key is released and value takes its
  // position. Gives value, now held by the tree; nil (value given up) when there is no container or
  // the last part is empty.
  static TJSONItem* SetValue(TJSONItem* item, std::u16string_view path, TRef<TJSONItem> value);
  // Takes the node out of its list and hands over the list's reference; a node in no list comes back
  // as it is.
  static TRef<TJSONItem> Remove(TJSONItem* item);
  static TRef<TJSONItem> Clone(TJSONItem* item);

  TByteString _GetValue() { return FValue; }
  TByteString GetID() { return GetID(this); }
  std::u16string GetKey() { return GetKey(this); }
  std::u16string ToString() { return ToString(this); }
  int32_t ToInt(int32_t def) { return ToInt(this, def); }
  int64_t ToInt64(int64_t def) { return ToInt64(this, def); }
  double ToFloat(double def) { return ToFloat(this, def); }
  bool ToBool(bool def) { return ToBool(this, def); }
  bool IsArray() { return IsArray(this); }
  bool IsObject() { return IsObject(this); }
  TJSONItem* FindID(const TByteString& key) { return FindID(this, key); }
  TJSONItem* Find(std::u16string_view path) { return Find(this, path); }
  TJSONItem* GetObject(std::u16string_view path) { return GetObject(this, path); }
  TJSONItem* SetValue(std::u16string_view path, TRef<TJSONItem> value) {
    return SetValue(this, path, std::move(value));
  }
  TRef<TJSONItem> Remove() { return Remove(this); }
  TRef<TJSONItem> Clone() { return Clone(this); }

  // The list that holds the node (nil in none) and the node's position in it.
  TJSONList* Parent() const { return FParent; }
  int32_t Index() const { return FIndex; }

 protected:
  TByteString FValue;

 private:
  friend class TJSONList;
  TJSONList* FParent = nullptr;  // not owned
  int32_t FIndex = 0;
};

// A scalar: its value text and kind.
class TJSONValue : public TJSONItem {
 public:
  TJSONValue(TByteString text, TJSONItemTip tip);

  TJSONItemTip GetTip() override;
  TRef<TJSONItem> CloneInt() override;

 private:
  TJSONItemTip FTip;
};

// A container, array and object alike.
class TJSONObject : public TJSONItem {
 public:
  TJSONObject();
  // Releases the list and with it every item.
  void Dispose() override;

  TJSONList* GetItems() override;
  // jit_Object when an item carries a key, else jit_Array.
  TJSONItemTip GetTip() override;
  TRef<TJSONItem> CloneInt() override;

  // Empties the container, then fills it with deep copies of the source's items: under their keys
  // when the source is an object, without keys when it is an array; nothing from a scalar or nil.
  static void Assign(TJSONObject* target, TJSONItem* source);
  void Assign(TJSONItem* source) { Assign(this, source); }

 private:
  TJSONList* FList = nullptr;  // owned
};

// The ordered items of one container with their keys.
class TJSONList : public TRefObject {
 public:
  explicit TJSONList(TJSONItem* owner);
  // Clear, then the inherited teardown.
  void Dispose() override;

  // The container whose list this is; not owned.
  TJSONItem* Owner() const { return FOwner; }
  // How many items carry a key slot: items at or beyond this index have no key.
  int32_t KeyCount() const { return FKeys.GetCount(); }

  static int32_t GetCount(const TJSONList* list);
  // Nil outside 0 .. count - 1.
  static TJSONItem* GetItem(const TJSONList* list, int32_t index);
  // Empty at or beyond the key count.
  static TByteString GetID(const TJSONList* list, int32_t index);
  static std::u16string GetKey(const TJSONList* list, int32_t index);
  // The index of the item under key, -1 when none or the key is empty.
  static int32_t IndexOf(TJSONList* list, std::u16string_view key);
  static int32_t IndexOfID(TJSONList* list, const TByteString& key);
  // Makes room for one more item at the end and gives its index. The new slot is empty (nil) until
  // the caller places an item there.
  static int32_t AllocItem(TJSONList* list);
  // Places item at index (0 .. count), moving the later items up; an item that stood in this list is
  // taken out first (an index beyond the shortened list then means its end). An index below the
  // key count gets an empty key. False, with item given up, for a bad index, a nil item, or an item
  // that holds this list.
  static bool InsertItem(TJSONList* list, int32_t index, TRef<TJSONItem> item);
  // InsertItem at the end; the index or -1.
  static int32_t AddItem(TJSONList* list, TRef<TJSONItem> item);
  // Stores item under key: in place of an item already under that key (which is released), else
  // appended. An empty key appends without a key. Gives the index, -1 when nothing was stored. A nil
  // item is an assertion; the item under the key is then released and its former index given.
  static int32_t AddID(TJSONList* list, const TByteString& key, TRef<TJSONItem> item);
  static int32_t Add(TJSONList* list, std::u16string_view key, TRef<TJSONItem> item);
  // Takes the item out, moving the later ones down; the caller receives the list's reference.
  static TRef<TJSONItem> RemoveItem(TJSONList* list, int32_t index);
  // Removes and releases the item under key; false when there is none.
  static bool Delete(TJSONList* list, std::u16string_view key);
  // Empties the list and releases every former item.
  static void Clear(TJSONList* list);

  int32_t GetCount() const { return FCount; }
  TJSONItem* GetItem(int32_t index) const { return GetItem(this, index); }
  TByteString GetID(int32_t index) const { return GetID(this, index); }
  std::u16string GetKey(int32_t index) const { return GetKey(this, index); }
  int32_t IndexOf(std::u16string_view key) { return IndexOf(this, key); }
  int32_t IndexOfID(const TByteString& key) { return IndexOfID(this, key); }
  // In line while there is room: every item of a read tree passes here.
  int32_t AllocItem() {
    if (size_t(FCount) >= FItems.size()) return AllocItem(this);
    FItems[size_t(FCount)] = nullptr;
    return FCount++;
  }
  bool InsertItem(int32_t index, TRef<TJSONItem> item) { return InsertItem(this, index, std::move(item)); }
  int32_t AddItem(TRef<TJSONItem> item) { return AddItem(this, std::move(item)); }
  int32_t AddID(const TByteString& key, TRef<TJSONItem> item) { return AddID(this, key, std::move(item)); }
  int32_t Add(std::u16string_view key, TRef<TJSONItem> item) { return Add(this, key, std::move(item)); }
  TRef<TJSONItem> RemoveItem(int32_t index) { return RemoveItem(this, index); }
  bool Delete(std::u16string_view key) { return Delete(this, key); }
  void Clear() { Clear(this); }

 private:
  friend class TJSONItem;
  friend class TJSONBuilder;
  // Takes the item at index out of the list without releasing it.
  TJSONItem* TakeOut(int32_t index);
  // Moves every item into doomed (with the reference the list held) and empties the list.
  void DetachAll(std::vector<TJSONItem*>& doomed);
  // Gives up the references in doomed.
  static void ReleaseNodes(std::vector<TJSONItem*>& doomed);
  // False (with an assertion) when item is the owner or holds it: storing it would make a cycle.
  bool MayHold(TJSONItem* item, const char* operation) const;
  // Takes item out of the list it stands in; that list gives up its reference.
  static void LeaveList(TJSONItem* item);
  void Place(int32_t index, TJSONItem* item);
  // Stores item, whose reference the list takes over, under key as AddID does once the item is known
  // to stand in no list and not to hold this one.
  int32_t Store(TByteString key, TJSONItem* item);
  // IndexOfID for adding: a list of a few keys without a hash yet is searched from its end instead,
  // so building a tree of small objects makes no hash per object (a later look-up still makes one).
  int32_t IndexOfIDToAdd(const TByteString& key);

  TJSONItem* FOwner;
  // Its length is the capacity. A parsed tree's arrays come from its blocks.
  std::vector<TJSONItem*, TObjectArrayAllocator<TJSONItem*>> FItems;
  int32_t FCount = 0;
  TIdList FKeys;  // may be shorter than the items; an empty key marks an item without a key
};

// Factories; each gives a new node with its one reference.
TRef<TJSONItem> JSONNull();
TRef<TJSONValue> JSONBool(bool b);
TRef<TJSONValue> JSONString(std::u16string_view s);
// Text and kind taken as they are.
TRef<TJSONValue> JSONValue(const TByteString& text, TJSONItemTip tip);
TRef<TJSONValue> JSONInt(int32_t n);
TRef<TJSONValue> JSONInt64(int64_t n);
// Fixed-point text with at most that many decimals, trailing zeros and a bare point dropped.
TRef<TJSONValue> JSONFloat(double x, int32_t decimals);
TRef<TJSONObject> JSONArray();
TRef<TJSONObject> JSONObject();

// The container that holds the last part of path (made as GetObject does on the parts before the
// last "."), with path cut to its last part. Without a "." in path: item, and path unchanged.
TJSONItem* ParseJSONPath(TJSONItem* item, std::u16string& path);

// Collects JSON text in memory, or passes it to a stream in blocks of the buffer's size.
struct TJSONWriter {
  TBytes Buffer;  // its length is the capacity
  int32_t Used = 0;
  TStream* Stream = nullptr;  // not owned
  TJSONWriteOptions Options = 0;
  int32_t Level = 0;  // nesting depth, for the indentation

  // With a stream, a buffer of bufferSize bytes; without one, the buffer grows as needed.
  void Init(TJSONWriteOptions options, TStream* stream, int32_t bufferSize);
  void AddBytes(std::span<const uint8_t> bytes);
  void AddByte(uint8_t b);
  void Add(const TByteString& text);
  // Two spaces per level in a multi-line text.
  void AddSpaces();
  // Passes the waiting bytes to the stream; a short write raises EStreamWriteError.
  void Flush();
  // Appends the text of item (nil is null); false when a node of no known kind is met.
  bool Write(TJSONItem* item);
  int32_t GetBufSize() const { return Used; }
  // Copies the first min(length, used) bytes (no more than buffer holds) and gives that count.
  int32_t GetBufBytes(std::span<uint8_t> buffer, int32_t length) const;
  TByteString GetByteString() const;
  // Flushes and gives the stream back, forgetting it; the writer never releases a stream.
  TStream* CloseStream();

 private:
  struct TOpenList {
    TJSONList* List;
    int32_t Next;
    bool IsObject;
  };
  // Writes a scalar or an empty container, or opens a container and pushes it on open.
  bool WriteNode(TJSONItem* item, std::vector<TOpenList>& open);
  void WriteKey(const TByteString& key);
  void AddEscaped(const TByteString& text);
};

// The tree builder the reader drives.
class TJSONBuilder : public TCustomJSONBuilder {
 public:
  // Releases a tree that was not handed out.
  void Dispose() override;

  int32_t NewList(TByteString key, bool isObject) override;
  void EndList() override;
  void NewValue(TByteString key, TByteString text, TJSONValueTip tip) override;
  // Releases the tree and starts over.
  void Clear();

  TJSONItem* Root() const { return FRoot; }
  // Hands the tree over; the builder forgets it.
  TRef<TJSONItem> TakeRoot();
  TJSONList* CurrentList() const { return FCurrent; }
  int32_t Depth() const { return FDepth; }

 private:
  TJSONList* FCurrent = nullptr;
  TJSONItem* FRoot = nullptr;  // owned until handed out
  int32_t FDepth = 0;
  // A second top-level container: read into while its events come, then dropped.
  TRef<TJSONItem> FStray;
};

// Writes item (nil as "null") through a 4096-byte buffer; false for a nil stream or a failed write.
// Errors of the stream pass as its exceptions. The stream is not released.
bool JSONItemToStream(TStream* stream, TJSONItem* item, TJSONWriteOptions options);
// Creates or empties the file through the WriteFile hook; false when it cannot be opened.
bool JSONItemToFile(const std::u16string& fileName, TJSONItem* item, TJSONWriteOptions options);
// Empty for nil or a failed write.
TByteString JSONItemToText(TJSONItem* item, TJSONWriteOptions options);
// Bare keys, no line breaks, as an 8-bit string of the UTF-8 bytes.
std::string JSONItemToCompactStr(TJSONItem* item);
// The tree of the first value of the text; nil for an empty or malformed text. Never raises.
TRef<TJSONItem> ParseJSON(const TByteString& text);
TRef<TJSONItem> ParseJSONStr(std::string_view s);
// Parses the bytes from the stream's position to its end; nil for a nil stream or a content larger
// than MaxJSONStreamSize.
TRef<TJSONItem> ReadJSONFromStream(TStream* stream);
// Through the ReadFile hook; nil for a missing or unreadable file.
TRef<TJSONItem> ReadJSONFromFile(const std::u16string& fileName);

}  // namespace orv
