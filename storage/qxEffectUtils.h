#pragma once
// The one-line parameter strings of effects: "name:value" pairs separated by ";", the first two
// naming the effect's id and type ("id:a1;type:Fade;dur:500"). The transition code of the show
// loader and the effect dialogs build them here and read single parameters back.
//
// Nothing is escaped: a ";" or ":" inside an id, a type or a value becomes part of the structure.

#include <string_view>

#include "foundation/qxByteString.h"
#include "foundation/qxByteStringLists.h"

namespace orv {

// The UTF-8 text "id:" + id + ";type:" + type + ";" + params; params are further pairs as the caller
// gives them.
TByteString BuildEffectParam(std::u16string_view id, std::u16string_view type, std::u16string_view params);

// The value of the first pair of the list (made with ";" as its separator) whose name equals Name
// under Unicode case folding: the text after the pair's first ":" up to a second one. Empty when no
// pair matches.
TByteString GetCommaEffectParam(const TCommaList& list, const TByteString& name);

}  // namespace orv
