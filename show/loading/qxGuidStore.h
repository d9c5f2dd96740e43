#pragma once
// A table from GUID texts to numbers, the keys compared byte for byte in UTF-8.

#include <cstdint>
#include <string>

#include "foundation/qxHashUtils.h"

namespace orv {

struct TGuidStore {
  TGuidStore();
  ~TGuidStore();
  TGuidStore(const TGuidStore&) = delete;
  TGuidStore& operator=(const TGuidStore&) = delete;

  void Clear();
  void Add(int32_t index, std::u16string_view guid);
  // The substring of Count characters from the 1-based Start.
  void AddEx(int32_t index, std::u16string_view text, int32_t start, int32_t count);
  bool Remove(std::u16string_view guid);
  bool RemoveEx(std::u16string_view text, int32_t start, int32_t count);
  int32_t Find(std::u16string_view guid, int32_t def) const;
  int32_t FindEx(std::u16string_view text, int32_t start, int32_t count, int32_t def) const;
  // Stores the index under every braced GUID from the text's start while they follow each other
  // directly; 0 when the whole text was consumed, else the 1-based position where it stopped.
  int32_t ParseGuidString(int32_t index, std::u16string_view text);

  TIntHashList List{};
};

}  // namespace orv
