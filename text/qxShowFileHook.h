#pragma once
// The show's files as the text stores reach them. The file accessor belongs to show loading, which
// builds on this folder; so the text code names the accessor type without its definition and opens
// its items through a hook that show loading fills when it starts (tests fill it with a fake).

#include <string>

#include "foundation/SysObj.h"
#include "foundation/qxStream.h"

namespace orv {

class TFileAccessor;

// The stream of the show file or item of that name, nil when the show has none. The caller owns it.
using TFileAccessorGetStreamFunc = TRef<TStream> (*)(TFileAccessor* accessor, const std::u16string& name);

// Nil until show loading installs it.
extern TFileAccessorGetStreamFunc FileAccessorGetStreamHook;

// The item through the hook; nil without an accessor, without a hook or without such an item.
TRef<TStream> FileAccessorGetStream(TFileAccessor* accessor, const std::u16string& name);

}  // namespace orv
