#pragma once
// The one record of lines that would come again and again: how often each key came, for the code
// that writes a line when something happens and must not write it each time (the global log's lines
// written once, the assertion printer's repeated failures). The caller decides from the count what
// to write.
//
// The record is bounded. When a new key finds it full, the keys whose counts no longer matter are
// forgotten to make room: those counted at most KeptPast times (their next coming starts afresh).
// Keys counted more often are kept, and when every kept key is such a one, the new key is not
// counted at all. A record whose counts never matter past the first (KeptPast at its maximum) so
// starts afresh when it is full.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <variant>

namespace orv {

// Not locked: the caller serialises its calls.
template <class TKey, class TNote = std::monostate>
class TRepeatLimiter {
 public:
  static constexpr uint64_t kNeverKept = std::numeric_limits<uint64_t>::max();

  struct TEntry {
    uint64_t Count = 0;  // the comings of the key since it was last forgotten
    TNote Note{};        // what the caller keeps with the key; made when the key is counted first
  };

  TRepeatLimiter(size_t limit, uint64_t keptPast) : FLimit(limit), FKeptPast(keptPast) {}

  // Counts one more coming of the key: its entry, whose Count includes this one (1 when the key is
  // new or was forgotten), or nil when the record is full of keys that must be kept. The entry stays
  // valid until the next call.
  TEntry* Count(const TKey& key) {
    auto it = FEntries.find(key);
    if (it == FEntries.end()) {
      if (FEntries.size() >= FLimit) {
        if (FKept >= FEntries.size()) return nullptr;
        std::erase_if(FEntries, [this](const auto& entry) { return entry.second.Count <= FKeptPast; });
      }
      it = FEntries.emplace(key, TEntry()).first;
    }
    TEntry& entry = it->second;
    if (entry.Count++ == FKeptPast) ++FKept;
    return &entry;
  }

  // Calls visit(key, entry) for each key kept, in no particular order.
  template <class TVisit>
  void ForEach(TVisit visit) const {
    for (const auto& [key, entry] : FEntries) visit(key, entry);
  }

  // Forgets every key.
  void Clear() {
    FEntries.clear();
    FKept = 0;
  }

  size_t Size() const { return FEntries.size(); }

 private:
  size_t FLimit;
  uint64_t FKeptPast;
  std::unordered_map<TKey, TEntry> FEntries;
  size_t FKept = 0;  // keys counted more than FKeptPast times
};

}  // namespace orv
