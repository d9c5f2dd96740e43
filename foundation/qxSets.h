#pragma once
// The one flag-set type: a set over the members of an enumeration, one bit per member, held in the
// smallest unsigned integer that has a bit for every member (Count is one past the largest member).
// It has the operations of a Pascal set: membership, union (+), difference (-), intersection (*),
// inclusion (<=, >=) and equality.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace orv {

template <size_t Count>
using TSetBits = std::conditional_t<
    (Count <= 8), uint8_t,
    std::conditional_t<(Count <= 16), uint16_t, std::conditional_t<(Count <= 32), uint32_t, uint64_t>>>;

template <class E, size_t Count = 32>
class TSet {
  static_assert(Count >= 1 && Count <= 64, "a set holds 1 to 64 members");

 public:
  using TBits = TSetBits<Count>;

  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> values) {
    for (E v : values) Include(v);
  }
  // The set whose member k is bit k of Bits; bits beyond Count are dropped.
  static constexpr TSet FromBits(uint64_t bits) {
    TSet s;
    s.FBits = TBits(bits & Mask());
    return s;
  }
  // Every member below Count.
  static constexpr TSet All() { return FromBits(Mask()); }

  constexpr TBits Bits() const { return FBits; }
  constexpr bool Contains(E v) const { return InRange(v) && ((FBits >> Index(v)) & 1u); }
  constexpr bool IsEmpty() const { return FBits == 0; }
  // Members outside 0 .. Count - 1 are ignored.
  constexpr TSet& Include(E v) {
    if (InRange(v)) FBits = TBits(FBits | (TBits(1) << Index(v)));
    return *this;
  }
  constexpr TSet& Exclude(E v) {
    if (InRange(v)) FBits = TBits(FBits & ~(TBits(1) << Index(v)));
    return *this;
  }
  constexpr void Clear() { FBits = 0; }

  constexpr TSet operator+(TSet o) const { return FromBits(FBits | o.FBits); }
  constexpr TSet operator-(TSet o) const { return FromBits(FBits & ~o.FBits); }
  constexpr TSet operator*(TSet o) const { return FromBits(FBits & o.FBits); }
  constexpr TSet operator+(E v) const { return TSet(*this).Include(v); }
  constexpr TSet operator-(E v) const { return TSet(*this).Exclude(v); }
  constexpr TSet& operator+=(TSet o) { return *this = *this + o; }
  constexpr TSet& operator-=(TSet o) { return *this = *this - o; }
  constexpr TSet& operator*=(TSet o) { return *this = *this * o; }
  constexpr TSet& operator+=(E v) { return Include(v); }
  constexpr TSet& operator-=(E v) { return Exclude(v); }
  // Inclusion: every member of this set is in o.
  constexpr bool operator<=(TSet o) const { return (FBits & ~o.FBits) == 0; }
  constexpr bool operator>=(TSet o) const { return o <= *this; }
  constexpr bool operator==(const TSet&) const = default;

 private:
  static constexpr uint64_t Mask() { return Count == 64 ? ~uint64_t(0) : (uint64_t(1) << Count) - 1; }
  static constexpr auto Index(E v) { return static_cast<std::underlying_type_t<E>>(v); }
  static constexpr bool InRange(E v) { return uint64_t(Index(v)) < Count; }

  TBits FBits = 0;
};

}  // namespace orv
