#pragma once
// The in-memory byte stream that holds a compressed JPEG file; the JPEG library's data source reads
// the decoder's input from it.

#include <cstdint>

#include "foundation/ziZevod.h"

namespace orv {

class TJStream {
 public:
  // Below 1 empties the stream; otherwise the size changes and the storage grows to fit (it never
  // shrinks).
  void SetSize(int32_t newSize);
  // Clamped to 0..Size.
  void SetPosition(int32_t p);
  // The bytes copied, at most Count and what is left.
  int32_t Read(void* buffer, int32_t count);
  // Count bytes (none below 1); the storage doubles until they fit.
  int32_t Write(const void* buffer, int32_t count);

  int32_t Size = 0;
  int32_t Position = 0;
  TBytes Memory;
};

}  // namespace orv
