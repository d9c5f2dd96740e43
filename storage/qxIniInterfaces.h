#pragma once
// The writing side shared by the tree storages: a TTextWriter is anything that can put itself out as
// text (INI trees, JSON trees).

#include "foundation/SysObj.h"

namespace orv {

class TTextWriter : public TRefObject {};

}  // namespace orv
