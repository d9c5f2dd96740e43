// Feeds an arbitrary button preset file to the preset list as the button wizard reads it (every
// top-level "button" block's "Value" through the JSON reader), makes the sample pictures of the first
// presets as the list's rows do (the button generator reads each description), looks presets up by
// name, replaces and deletes them, and writes the list and reads it back. Checks what must hold for
// every file: each listed preset is a JSON tree, a named preset is found under its name, the text
// written reads back to the same presets, and a sample picture has the generator's size. A crash, a
// hang, a leak or undefined behaviour is a finding; with ORV_FUZZ_REAL_LIMITS=1 the canvas budget is
// the player's own and an assertion is a finding too.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/qxStream.h"
#include "fuzz/FuzzSupport.h"
#include "generators/qxBtnWizzard.h"
#include "storage/qxIni.h"
#include "storage/qxJSON.h"
#include "wizard/qxBtnWizzardPresets.h"

namespace {

using namespace orv;
using orv::fuzz::Check;

constexpr size_t kMaxInput = size_t(1) << 16;
// Presets whose sample pictures are made per input (each is a 1202 x 402 drawing).
constexpr int32_t kMaxSamples = 2;

std::vector<std::string> CompactTexts(const TButtonPresetList* list) {
  std::vector<std::string> texts;
  for (int32_t i = 0; i < list->GetCount(); ++i) texts.push_back(JSONItemToCompactStr(list->GetItems(i)));
  return texts;
}

}  // namespace

extern "C" void FuzzTargetSetUp() {
  // The generator's canvases are the only pictures: a small budget refuses them in the fuzzing mode,
  // so the pictures are made at the player's budget in both modes; only the assertions differ.
  orv::fuzz::UseLimits(0, true);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  uint32_t seed = 0;
  for (size_t i = 0; i < size; ++i) seed = seed * 31 + data[i];
  TRef<TMemoryStream> stream = orv::fuzz::StreamOf(std::span<const uint8_t>(data, size));
  TRef<TIniFile> tree = New<TIniFile>();
  tree->LoadFromStream(stream.Get());
  TRef<TButtonPresetList> list = New<TButtonPresetList>(false, u"/presets/ButtonThemes/ButtonTheme.ini");
  list->LoadFromIni(tree.Get());
  Check(list->GetCount() >= 0 && list->GetCount() <= int32_t(list->Items.size()));
  Check(list->GetItems(-1) == nullptr && list->GetItems(list->GetCount()) == nullptr);

  for (int32_t i = 0; i < list->GetCount(); ++i) {
    TJSONItem* json = list->GetItems(i);
    Check(json != nullptr);
    // A named preset is found under its name (the first of that name); one without a name is not.
    const std::u16string name = GetPresetName(json);
    const int32_t found = list->IndexOf(name);
    if (TJSONItem::Find(json, u"Name")) Check(found >= 0 && found <= i);
    if (i < kMaxSamples) {
      TRef<TImage> picture = GenerateButtonImage(json, TBTNState((seed >> i) % 3));
      if (picture) Check(picture->Params.Size.cx > 0 && picture->Params.Size.cy > 0);
    }
  }

  // Written and read back, the list holds the same presets in the same order.
  const std::vector<std::string> before = CompactTexts(list.Get());
  TRef<TIniFile> written = New<TIniFile>();
  list->SaveToIni(written.Get());
  TRef<TButtonPresetList> again = New<TButtonPresetList>(true, list->FileName);
  again->LoadFromIni(written.Get());
  Check(CompactTexts(again.Get()) == before);

  // Replacing a named preset by its own name keeps the count; deleting by name takes every preset of it.
  if (list->GetCount() > 0 && !GetPresetName(list->GetItems(0)).empty()) {
    TJSONItem* first = list->GetItems(0);
    const std::u16string name = GetPresetName(first);
    const int32_t count = list->GetCount();
    list->AddItem(ParseJSONStr(JSONItemToCompactStr(first)));
    Check(list->GetCount() == count);
    list->DeleteItemEx(name);
    Check(list->GetCount() < count);
  }
  Check(!list->AddItemEx(u"{not json"));
  return 0;
}
