/*
 * Keeps a growable byte buffer with one shared 32-bit position for reading and writing; Memory can
 * be longer than Size, so the valid bytes end at Size, and the methods keep Position within
 * 0..Size.
 */
#include "imaging/qxJStream.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace orv {

void TJStream::SetSize(int32_t newSize) {
  if (newSize < 1) {
    Memory = {};
    Size = 0;
    Position = 0;
    return;
  }
  if (newSize == Size) return;
  Size = newSize;
  if (int64_t(Memory.size()) < newSize) Memory.resize(size_t(newSize));
  Position = std::min(Position, Size);
}

void TJStream::SetPosition(int32_t p) {
  Position = p < 1 ? 0 : std::min(p, Size);
}

int32_t TJStream::Read(void* buffer, int32_t count) {
  const int32_t n = std::min(count, Size - Position);
  if (n < 1) return 0;
  std::memcpy(buffer, Memory.data() + Position, size_t(n));
  Position += n;
  return n;
}

int32_t TJStream::Write(const void* buffer, int32_t count) {
  if (count < 1) return 0;
  const int64_t need = int64_t(Position) + count;
  // Size and Position are 32-bit: a write that would pass their range is refused.
  if (need > INT32_MAX) return 0;
  if (need > int64_t(Memory.size())) {
    // The capacity is 64-bit so that doubling cannot overflow. With 100 bytes of storage and 250
    // needed it goes 100, 200, 400; empty storage takes exactly what is needed, since doubling 0
    // would loop forever.
    int64_t cap = int64_t(Memory.size());
    if (cap < 1)
      cap = need;
    else
      while (cap < need) cap *= 2;
    Memory.resize(size_t(cap));
  }
  std::memcpy(Memory.data() + Position, buffer, size_t(count));
  Position += count;
  Size = std::max(Size, Position);
  return count;
}

}  // namespace orv
