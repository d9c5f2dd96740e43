/*
 * Holds what the kinds of bar share: the side limit, the creation hook, the release of both
 * buffers and the bounded button order.
 */
#include "engine/CustomNavBar.h"

#include <algorithm>

namespace orv {

int32_t NavBarMaxSide = 16384;
TAllocNavBarFunc AllocNavBar = nullptr;

void TCustomNavBar::Dispose() {
  Buffer = nullptr;
  ExitBuffer = nullptr;
  TRefObject::Dispose();
}

void TCustomNavBar::SetOrder(std::span<const int32_t> order, int32_t count) {
  const size_t n = std::min(order.size(), size_t(std::max(count, 0)));
  Order.assign(order.begin(), order.begin() + ptrdiff_t(n));
}

}  // namespace orv
