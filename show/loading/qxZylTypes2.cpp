#include "show/loading/qxZylTypes2.h"

namespace orv {

TZylEffect::TZylEffect(int32_t kind) : Kind(kind) {}

void TZylEffect::Dispose() {
  Section = nullptr;
  TRefObject::Dispose();
}

void TZylEffect::SetSmooth(double value) {
  Smooth = value < 0.1 ? 0.001 : value;
}

void TZylFilter::Dispose() {
  Effect = nullptr;
  DrawFilter = nullptr;
  TRefObject::Dispose();
}

}  // namespace orv
