/*
 * Forwards preset lookups through a replaceable function pointer.
 */
#include "text/qxPresetStoreHook.h"

namespace orv {

TPresetGetStringFunc PresetStoreGetString = nullptr;

void PresetStore_GetString(TPresetStore* store, std::u16string& text, std::u16string_view kind,
                           std::u16string_view id, TPresetDataType dataType) {
  // Assigned on both paths, so no text from an earlier call survives.
  text = PresetStoreGetString ? PresetStoreGetString(store, kind, id, dataType) : std::u16string();
}

}  // namespace orv
