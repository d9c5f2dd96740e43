#pragma once
// TStringList, the system's list of UTF-16 strings each with an optional object, and TStrings, which
// hands a string list around through the reference-counted interface IStrings (for example the
// item names of a packed show).
//
// A string list may keep itself sorted: without ignore case by UTF-16 code units, with ignore case
// through the platform's comparison (CompareString of vuZivuvoRadez), not through the Unicode case
// folding that keys use. Equal strings are allowed. Positions are made without items by SetCount and
// Insert; the item is made on first touch (GetItem and everything that goes through it), so a large
// count is cheap. The whole list converts from and to one UTF-8 text with CR LF between lines.
// The list frees its items; the objects attached to them belong to the caller unless ClearEx(true)
// releases them. No locking: a list shared between threads is guarded by its owner.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/SysObj.h"
#include "foundation/qxByteString.h"
#include "foundation/qxLists.h"
#include "foundation/qxSort.h"

namespace orv {

// {5B0E6C3A-9F41-4D27-8C1E-3A7D2F6B9E05}
constexpr TGUID IID_IStrings{0x5B0E6C3A, 0x9F41, 0x4D27, {0x8C, 0x1E, 0x3A, 0x7D, 0x2F, 0x6B, 0x9E, 0x05}};

// A string collection seen through a reference-counted interface; it shares the count of the object
// that implements it.
class IStrings : public IUnknown {
 public:
  virtual int32_t GetCount() = 0;
  virtual void SetCount(int32_t n) = 0;
  virtual void Clear() = 0;
  virtual int32_t Add(std::u16string_view s) = 0;
  virtual bool Insert(int32_t i, std::u16string_view s) = 0;
  virtual void Delete(int32_t i) = 0;
  virtual void AssignStrings(IStrings* src) = 0;
  virtual std::u16string GetString(int32_t i) = 0;
  virtual void SetString(int32_t i, std::u16string_view s) = 0;

 protected:
  ~IStrings() = default;
};

// One position of a string list: its text and an object the item does not count.
class TStringItem : public TRefObject {
 public:
  virtual void SetText(std::u16string_view s);
  virtual void SetObj(TRefObject* obj);
  // Copies text and object.
  virtual void Assign(const TStringItem* src);

  const std::u16string& GetText() const { return FText; }
  TRefObject* GetObj() const { return FObj; }

 protected:
  std::u16string FText;
  TRefObject* FObj = nullptr;
};

class TStringList : public TSorter, public IStrings {
 public:
  TStringList();
  void Dispose() override;

  int32_t QueryInterface(const TGUID& iid, void** obj) override {
    return TRefObject::QueryInterface(iid, obj);
  }
  int32_t _AddRef() override { return TRefObject::_AddRef(); }
  int32_t _Release() override { return TRefObject::_Release(); }

  // The sorter. Compare(Obj, J) takes the searched string as a const std::u16string_view*.
  using TSorter::Compare;
  using TSorter::Find;
  using TSorter::Sort;
  int32_t GetCount() override;
  // 0 for I = J; positions without items sort first and equal each other; else CompareStr.
  int32_t Compare(int32_t i, int32_t j) override;
  // The empty key equals a position without an item and sorts before every item (even an empty
  // one); any other key sorts after a position without an item and by CompareStr against items.
  int32_t Compare(const void* obj, int32_t j) override;
  void Exchange(int32_t i, int32_t j) override;
  // Lo is clamped up to 0 and Hi down to the last position.
  void Sort(int32_t lo, int32_t hi) override;

  // Makes a new item; List and Index tell a derived class where it goes.
  virtual TRef<TStringItem> AllocString(TStringList* list, int32_t index);
  // With ignore case: the platform's comparison finds them equal; else exact equality.
  virtual bool IsEqualStr(std::u16string_view a, std::u16string_view b);
  // With ignore case: the platform's comparison; else -1, 0 or 1 by UTF-16 code units.
  virtual int32_t CompareStr(std::u16string_view a, std::u16string_view b);
  // Lowering frees the items from the end; raising adds positions without items. N < 0 does nothing.
  void SetCount(int32_t n) override;
  // The item at I, made now when the position has none; nil outside the list.
  virtual TStringItem* GetItem(int32_t i);
  // The item's text; empty outside the list.
  std::u16string GetString(int32_t i) override;
  // Sets the text and sorts again when sorted; nothing outside the list.
  void SetString(int32_t i, std::u16string_view s) override;
  // Frees every item; attached objects are untouched.
  void Clear() override;
  // With releaseObjects, first takes every attached object off its item and releases it.
  virtual void ClearEx(bool releaseObjects);
  // Texts and objects of Src; the sorted and ignore-case flags stay.
  virtual void Assign(TStringList* src);
  // Texts of Src; existing items keep their objects.
  void AssignStrings(IStrings* src) override;
  // Append the items (texts and objects) or the texts of Src; then sort when sorted.
  virtual void AddStrings(TStringList* src);
  virtual void AddStrings(IStrings* src);
  int32_t Add(std::u16string_view s) override;
  // Appends, or in a sorted list inserts where Find puts it; returns the index.
  virtual int32_t AddEx(std::u16string_view s, TRefObject* obj);
  // Inserts at 0 .. count, then sorts when sorted; false for any other I.
  bool Insert(int32_t i, std::u16string_view s) override;
  void Delete(int32_t i) override;
  // Removes position I and frees its item; returns its object (not released), or nil.
  virtual TRefObject* DeleteEx(int32_t i);
  // Sorted: the index Find reports, or -1. Unsorted: the first equal item, for the empty string also
  // the first position without an item; -1 when none.
  virtual int32_t IndexOf(std::u16string_view s);
  // Bisection search of a sorted list; the ranged form clamps like Sort(Lo, Hi).
  virtual bool Find(std::u16string_view s, int32_t& index);
  virtual bool Find(std::u16string_view s, int32_t lo, int32_t hi, int32_t& index);
  // String literals would otherwise go to the sorter's Find with an untyped key.
  bool Find(const char16_t* s, int32_t& index) { return Find(std::u16string_view(s), index); }
  bool Find(const char16_t* s, int32_t lo, int32_t hi, int32_t& index) {
    return Find(std::u16string_view(s), lo, hi, index);
  }

  TRefObject* GetObject(int32_t i);
  // Nothing outside the list.
  void SetObject(int32_t i, TRefObject* obj);

  bool Sorted() const { return FSorted; }
  bool IgnoreCase() const { return FIgnoreCase; }
  void SetSorted(bool value);
  void SetIgnoreCase(bool value);

  // The texts joined by CR LF as UTF-8, no break after the last.
  TByteString GetByteString();
  // Clear, then one string per line of the UTF-8 text (CR, LF, CR LF and LF CR end a line; a break
  // at the very end leaves a last, empty line).
  void SetByteString(const TByteString& text);

 protected:
  void* GetInterface(const TGUID& iid) override;

 private:
  // The item at a position inside the list, without making one.
  TStringItem* ItemAt(int32_t i) const { return static_cast<TStringItem*>(FItems->GetItems(i)); }
  void SortIfSorted();
  // Position D + i takes the text and object (PutItems) or the text (PutTexts) of Src's string i;
  // the list is cut or grown to D + Src's count first and sorted after, when sorted.
  void PutItems(TStringList* src, int32_t d);
  void PutTexts(IStrings* src, int32_t d);

  TRef<TList> FItems;
  bool FIgnoreCase = false;
  bool FSorted = false;
};

// A string list handed out through IStrings.
class TStrings : public TRefObject, public IStrings {
 public:
  TStrings();
  void Dispose() override;

  int32_t QueryInterface(const TGUID& iid, void** obj) override {
    return TRefObject::QueryInterface(iid, obj);
  }
  int32_t _AddRef() override { return TRefObject::_AddRef(); }
  int32_t _Release() override { return TRefObject::_Release(); }

  int32_t GetCount() override;
  void SetCount(int32_t n) override;
  void Clear() override;
  int32_t Add(std::u16string_view s) override;
  bool Insert(int32_t i, std::u16string_view s) override;
  void Delete(int32_t i) override;
  // Appends the texts of Src to what the list holds.
  void AssignStrings(IStrings* src) override;
  std::u16string GetString(int32_t i) override;
  void SetString(int32_t i, std::u16string_view s) override;

  TStringList* List() const { return FList.Get(); }

 protected:
  void* GetInterface(const TGUID& iid) override;

 private:
  TRef<TStringList> FList;
};

}  // namespace orv
