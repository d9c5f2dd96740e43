#pragma once
// The one service of the preset store that the text units need: a preset's name or data text by kind
// and id. The store itself belongs to show loading, which is built on this folder and so cannot be
// included from here; it fills PresetStoreGetString when it starts, and tests fill it with fakes.

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// Named presets in a stock and a user INI file; defined by show loading.
class TPresetStore;

// Which text of a preset is asked for.
enum TPresetDataType : uint8_t {
  pdt_Name = 0,
  pdt_Data = 1,
};

// Looks the preset with that id up in the store's global list, then in its local list, of the given
// kind, and gives its name or its data text; empty when there is no such preset. The store is
// passed as the caller has it, nil included.
using TPresetGetStringFunc = std::u16string (*)(TPresetStore* store, std::u16string_view kind,
                                                std::u16string_view id, TPresetDataType dataType);

// Nil until show loading starts.
extern TPresetGetStringFunc PresetStoreGetString;

// TPresetStore.GetString through the hook: empty text while the hook is unset.
void PresetStore_GetString(TPresetStore* store, std::u16string& text, std::u16string_view kind,
                           std::u16string_view id, TPresetDataType dataType);

}  // namespace orv
