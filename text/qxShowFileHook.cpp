/*
 * Holds the hook pointer and passes a request on only when accessor and hook are both set.
 */
#include "text/qxShowFileHook.h"

namespace orv {

TFileAccessorGetStreamFunc FileAccessorGetStreamHook = nullptr;

TRef<TStream> FileAccessorGetStream(TFileAccessor* accessor, const std::u16string& name) {
  if (!accessor || !FileAccessorGetStreamHook) return nullptr;
  return FileAccessorGetStreamHook(accessor, name);
}

}  // namespace orv
