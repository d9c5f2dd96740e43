#pragma once
// Lists of parameter names with ids and the parser of parameter strings of the form
// "name: value; name: value". Names are compared without regard to case; a list of six names or
// more is searched through a hash table built on first need and dropped when an item is added.
//
// Any thread, one list per thread.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/qxByteString.h"
#include "foundation/ziZevod.h"

namespace orv {

struct TParamInfo {
  TByteString Name;  // UTF-8
  int32_t ID = 0;
};
using TParamInfoArray = std::vector<TParamInfo>;

// Receives one parsed item; false stops the parse.
using TSetParamFunc = TMethod<bool(int32_t index, const TByteString& value)>;

struct TParamInfoList {
  struct THashSlot {
    int32_t First = 0;  // 1-based index of the first item of the slot; 0 none
    int32_t Next = 0;   // 1-based index of the item after this one in its slot; 0 none
  };

  TParamInfoArray Items;
  int32_t Count = 0;
  std::vector<THashSlot> Hash;

  int32_t GetCount() const { return Count; }
  // The index of a new item; the hash table is emptied.
  int32_t AllocItem();
  // The hash mask, or -1 while the list is searched linearly.
  int32_t GetHash();
  // The item whose name equals the range of the text (UTF-16, 1-based Start; UTF-8 bytes, 0-based
  // Start) without regard to case; -1 when none does.
  int32_t IndexOf(std::u16string_view name, int32_t start, int32_t length);
  int32_t IndexOfEx(const TByteString& text, int32_t start, int32_t length);
  // The id of the named item, or -1.
  int32_t ParamIndex(std::u16string_view name);
  // Hands every item of the text to SetFunc in order; true when every item was well formed, known,
  // had a value and was taken (also for an empty text or one of blanks).
  bool ParseParamString(std::u16string_view text, const TSetParamFunc& setFunc);
  bool ParseParamStringEx(const TByteString& text, const TSetParamFunc& setFunc);
};

// Appends the name (stored as UTF-8) with its id; the new index.
int32_t AddParamInfo(TParamInfoList& list, std::u16string_view name, int32_t id);
// Builds the source's hash table when it needs one, then shares its arrays.
void CopyParamList(TParamInfoList& dest, TParamInfoList& source);

}  // namespace orv
