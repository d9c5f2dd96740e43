#pragma once
// Which project section holds slide n. Every project path has one order table, shared by every
// source of that project; slide n is held by section "Slide" followed by Pairs[n].Index + 1. Also
// the random permutation the music playlist uses.

#include <cstdint>
#include <deque>

#include "foundation/SysObj.h"
#include "storage/qxIni.h"

namespace orv {

struct TPair {
  int32_t Index = 0;
  int32_t Key = 0;
};

// Entries live in a deque, so growing the table never moves one that another thread is reading.
class TSlideRandomList : public TRefObject {
 public:
  explicit TSlideRandomList(TIniFile* ini);
  std::deque<TPair> Pairs;
};

// The section of slide N (N >= 0); nil when the project has none. A negative N gives nil.
TIniSection* GetSlideSection(TIniFile* ini, int32_t n);
// Puts slide N back at section N in the project's order table.
void RestoreSlideIndex(TIniFile* ini, int32_t n);
// The cached table of the project; nil for a project without a path.
TSlideRandomList* GetSlideRandomList(TIniFile* ini);
// Gives the first Count pairs random keys and sorts them by key.
void RandomizePairsList(TPair* pairs, int32_t count);

}  // namespace orv
