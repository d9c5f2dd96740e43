/*
 * Maps GUID texts to numbers through a hash list whose keys are the texts in UTF-8. The Ex
 * variants cut their key out of a longer text with Key, and ParseGuidString feeds a run of braced
 * GUIDs through AddEx.
 */
#include "show/loading/qxGuidStore.h"

#include "foundation/qxUTF8.h"

namespace orv {

namespace {

std::string Key(std::u16string_view text, int32_t start, int32_t count) {
  // A start below 1 is raised to 1 without shortening count. A piece beyond the text or without
  // length gives the empty key.
  if (start < 1) start = 1;
  if (size_t(start) > text.size() + 1 || count <= 0) return {};
  return std::string(WideStringToUTF8(text.substr(size_t(start - 1), size_t(count))));
}

}  // namespace

TGuidStore::TGuidStore() {
  IntHashList_Init(List);
}

TGuidStore::~TGuidStore() {
  IntHashList_Free(List);
}

void TGuidStore::Clear() {
  IntHashList_Free(List);
  IntHashList_Init(List);
}

void TGuidStore::Add(int32_t index, std::u16string_view guid) {
  IntHashList_SetValue(List, std::string(WideStringToUTF8(guid)), index);
}

void TGuidStore::AddEx(int32_t index, std::u16string_view text, int32_t start, int32_t count) {
  IntHashList_SetValue(List, Key(text, start, count), index);
}

bool TGuidStore::Remove(std::u16string_view guid) {
  return IntHashList_Remove(List, std::string(WideStringToUTF8(guid)));
}

bool TGuidStore::RemoveEx(std::u16string_view text, int32_t start, int32_t count) {
  return IntHashList_Remove(List, Key(text, start, count));
}

int32_t TGuidStore::Find(std::u16string_view guid, int32_t def) const {
  return IntHashList_GetValue(List, std::string(WideStringToUTF8(guid)), def);
}

int32_t TGuidStore::FindEx(std::u16string_view text, int32_t start, int32_t count, int32_t def) const {
  return IntHashList_GetValue(List, Key(text, start, count), def);
}

int32_t TGuidStore::ParseGuidString(int32_t index, std::u16string_view text) {
  size_t pos = 0;
  while (pos < text.size() && text[pos] == u'{') {
    const size_t close = text.find(u'}', pos);
    // The braces stay part of the key, so lookups need them too. "{A}{B}x" stores "{A}" and "{B}"
    // and returns 7; without a closing brace the rest of the text becomes one key.
    const size_t end = close == std::u16string_view::npos ? text.size() : close + 1;
    AddEx(index, text, int32_t(pos + 1), int32_t(end - pos));
    pos = end;
  }
  return pos >= text.size() ? 0 : int32_t(pos + 1);
}

}  // namespace orv
