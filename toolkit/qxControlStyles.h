#pragma once
// The style sheet: the look of every control comes from "styles.txt", an INI-like tree with a light
// and a dark palette ("lightcolors", "darkcolors"), the vector icons ("icons"), the states every
// control kind falls back to ("default") and one section per control kind. The sheet is built into
// the program (STYLES_TXT); a "styles.txt" in the program's start folder replaces it whole.
//
// A parsed sheet with one palette chosen is a TStylesStore. It resolves colour texts against its
// palette ("#RRGGBB", a number along the palette's range from its background "min" to its ink
// "max", or a palette key), hands out style items (one per control kind) and their states at a
// display scale, and loads the sheet's vector icons. The process keeps at most two stores, one per
// palette (GetStyles). DarkMode chooses the palette of windows created from then on.
//
// Main thread only.

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "foundation/SysObj.h"
#include "foundation/qxByteString.h"
#include "foundation/qxColorTypes.h"
#include "foundation/qxLists.h"
#include "foundation/qxStream.h"
#include "imaging/qxBitmap.h"
#include "imaging/qxImage.h"
#include "storage/qxIni.h"
#include "toolkit/qxControlStylesUtils.h"
#include "toolkit/qxVectorIcons.h"

namespace orv {

class TStylesStore;
class TStyleState;

enum TStageTyp : uint8_t {
  st_Box,        // "box"
  st_NinePatch,  // "9patch"
};

// Ramp[i] is the palette's range colour at i / 255.
using TFColorPalette = std::array<TFColorA, 256>;

// The styling of one control kind; styled controls hang their per-kind objects on its tags.
class TStyleItem : public TRefObject {
 public:
  // Frees the tags, whoever else holds them.
  void Dispose() override;
  // The state of that name at a scale (see TStylesStore::GetStateInt).
  TStyleState* GetState(const std::u16string& state, float scale);
  // The tag list, made on first use.
  TList* GetTags();
  // Nil for a nil item.
  static TList* GetTags(TStyleItem* item) { return item ? item->GetTags() : nullptr; }

  TByteString Name;
  TStylesStore* Store = nullptr;  // not owned
  TStyleItem* Next = nullptr;     // the store's chain of items
  TIniList* Section = nullptr;    // the section that styles the kind; the sheet owns it
  TRef<TList> Tags;               // owned items
};

// One look of a control kind at one scale: its colours, font and picture generator.
class TStyleState : public TRefObject {
 public:
  TStyleState(TStylesStore* store, float scale, TIniObject* obj) : Store(store), Scale(scale), Obj(obj) {}
  void Dispose() override;

  // Colours, font and type from the state's object.
  void Init();
  // The picture generator at Scale; a scale of 0 or less, or a "9patch" state, has none.
  void Update();
  // The state's item Key read as a colour text.
  TFColorA GetColor(const std::u16string& key, const TFColorA& def);
  // The shared view of that size (one more reference); nil when the state has no generator.
  TRef<TStageView> GetView(int32_t w, int32_t h);
  // Puts the state's view of that size into View; true when View changed. A nil state frees the
  // view.
  static bool UpdateView(TStyleState* state, TRef<TStageView>& view, int32_t w, int32_t h);

  TStylesStore* Store;  // not owned
  float Scale;
  TIniObject* Obj;   // the state object of the sheet
  TFColorA Color{};  // ink and frame colour
  TFColorA Fone{};   // fill colour
  TFontParams Font;  // the store's font in Color, its ink only (Fone kept as the background of a box)
  TStageTyp Typ = st_Box;
  TRef<TStageGenerator> Generator;
};

class TStylesStore : public TRefObject {
 public:
  // Parses the sheet (nil: an empty one) with the palette of that section.
  TStylesStore(TStream* stream, const std::u16string& paletteName);
  void Dispose() override;

  // The palette's key Name resolved, else Name read as a colour text; Default for an empty name.
  TFColorA GetColor(const std::u16string& name, const TFColorA& def);
  // A colour text: "#RRGGBB", a number X (the range colour at X), or a palette key resolved again
  // (at most 16 keys deep); Default for anything else.
  TFColorA GetColorInt(const TByteString& text, const TFColorA& def);
  // The colour X of the way from Min to Max, per channel, clamped.
  TFColorA GetRangeColor(float x) const;
  TStyleState* GetState(const std::u16string& section, const std::u16string& state, float scale);
  // The state object Name of the section (an alias ident, or an object), else of "default", else
  // the default "def"; states are made once per object and scale and remembered in the object.
  TStyleState* GetStateInt(TIniList* section, const std::u16string& state, float scale);
  TFColorA GetStateColor(const std::u16string& section, const std::u16string& state,
                         const std::u16string& key, const TFColorA& def);
  TStyleItem* GetStyle(const std::u16string& name);
  // The section that styles a control kind: the custom-style hook's, else the section of that name,
  // else "default".
  TIniList* GetStyleSection(const std::u16string& name);
  // The icon of the "icons" section rendered (the caller owns it); nil without one.
  TRef<TImage> LoadIcon(const std::u16string& name, int32_t w, int32_t h, const TFColorA& color,
                        int32_t angle);

  TRef<TIniFile> Ini;
  std::unordered_map<std::u16string, TStyleItem*> Items;  // by case-folded name; owned through ItemChain
  TStyleItem* ItemChain = nullptr;
  TIniSection* Palette = nullptr;
  TIniSection* Defaults = nullptr;
  TIniObject* DefObject = nullptr;
  TRef<TList> States;  // owned
  TFColorA Min = CLA_WHITE;
  TFColorA Max = CLA_BLACK;
  TFColorA DefColor{};
  TFColorA DefFone{};
  TFontParams Font;
  TRef<TVectorIcon> Icon;
  bool Dark = false;
  TFColorPalette Ramp{};

 private:
  TFColorA ResolveColor(const TByteString& text, const TFColorA& def, int32_t depth);
  TIniObject* ResolveAlias(const TByteString& path);
  TIniObject* FindStateObject(TIniList* section, const std::u16string& state);
};

// The palette of windows created from now on; true (dark) at start.
extern bool DarkMode;

// The shared store of the light or the dark palette, loaded on first use; nil when loading failed.
TStylesStore* GetStyles(bool dark);

// Recolours light-theme artwork for a palette: each colour channel v becomes P[255 - v]'s, alpha stays.
TFColorA AdaptColor(const TFColorA& c, const TFColorPalette& p);
// A light store gives the image back as it is; a dark one gives a recoloured copy (the image handed
// in is released).
TRef<TImage> AdaptImage(TStylesStore* store, TRef<TImage> image);
// A PF_BGRA8 copy of the image tinted with Color: grey pixels stay grey, the most saturated ones
// take Color almost fully.
TRef<TDirectBitmap> GetColorizedBitmap(TImage* image, const TFColor& color);
// Frees a view and clears the variable.
void FreeView(TRef<TStageView>& view);

// Chooses the section of a control kind before the sheet's own; nil: no choice. The unit installs
// one that gives a light store "light_btn" for "btn" and "light_spdbtn" for "spdbtn".
using TOnGetCustomStyle = TIniList* (*)(TStylesStore* store, const std::u16string& name);
extern TOnGetCustomStyle OnGetCustomStyle;

}  // namespace orv
