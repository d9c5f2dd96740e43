#pragma once
// The recently accepted colours of the colour dialog: one cache for the whole process, newest first,
// which its owner may bind to a section of an INI-like tree ("Count", then "Color0", "Color1", ...,
// each the 32-bit value of the colour's bytes blue, green, red, alpha as an unsigned decimal) so
// that every change is written there at once.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"

namespace orv {

class TIniList;

using TFColorAArray = std::vector<TFColorA>;

// The most colours read from a bound section, whatever its "Count" says: a broken or hostile file
// cannot make the cache allocate more than this.
constexpr int32_t kMaxColorCacheRead = 65536;

class TColorCache : public TRefObject {
 public:
  // Bound to an empty section of its own.
  TColorCache();
  // Unbinds (an own section goes with it).
  void Dispose() override;

  // Moves C to the front: a colour already held (all four bytes equal) moves there from its place,
  // a new one takes a new slot while fewer than MaxCount are held, else the oldest slot. True when C
  // was not held yet.
  virtual bool AddColor(const TFColorA& c, int32_t maxCount);

  // Binds Section (borrowed; nil unbinds) and reads the colours from it; from then on every change
  // is mirrored there. Unbinding keeps the colours in memory.
  void SetIniSec(TIniList* section);
  // CLA_TRANSPARENT outside 0 .. Count - 1.
  TFColorA GetColor(int32_t index) const;
  // Nothing outside 0 .. Count - 1.
  void SetColor(int32_t index, const TFColorA& c);
  // A negative count is 0; dropped slots become CLA_TRANSPARENT, new ones 0 in the section.
  void SetCount(int32_t count);
  // One more slot at the end, the capacity growing to 16 or doubling when full; its index.
  int32_t AllocItem();

  int32_t Count() const { return fCount; }
  int32_t Capacity() const { return int32_t(fColors.size()); }

 private:
  int32_t fCount = 0;
  TFColorAArray fColors;  // its length is the capacity; slots from fCount on are CLA_TRANSPARENT
  TRef<TIniList> fSection;
};

// The process's cache, made on first use.
TColorCache* ColorCache();
// Replaces the process's cache (its reference passes to the module); the old one is freed unless
// it is the same object.
void SetColorCache(TRef<TColorCache> cache);

}  // namespace orv
