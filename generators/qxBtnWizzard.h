#pragma once
// Generated buttons: a button look made from a small description instead of a skin of image files.
// Each of the three states (normal, hovered, pressed) has a fill (one colour, or a two- or
// three-colour gradient across or down the button) and a border (corner radius, width, colour); a
// hovered or pressed description takes every field it does not override from the normal one. The
// generator rasterises a state into a 1202 x 402 picture (a 1200 x 400 button and a spare pixel
// pair), and the description travels as JSON text, which shows name as "CustomBtn:" + JSON.
//
// Colour texts are eight upper-case hexadecimal digits: alpha, blue, green, red.

#include <array>
#include <cstdint>
#include <string>

#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "foundation/ziZevod.h"
#include "generators/qxGeneratorTypes.h"
#include "imaging/qxImage.h"
#include "storage/qxJSON.h"

namespace orv {

// Normal, hovered, pressed.
enum TBTNState : uint8_t { bsNone, bsHot, bsPressed };

enum TBTNFillColorType : uint8_t { fctSingle, fctYGradient, fctY3Gradient, fctHGradient, fctH3Gradient };

// The separators of the comma text form of a description.
constexpr char16_t CDELIMITER = u',';
constexpr char16_t CDELIMITER2 = u'|';

// The positions of the override flags in TButtonDescription::Enables.
enum TBtnDescField : uint8_t {
  bdf_Radius,
  bdf_Width,
  bdf_BorderColor,
  bdf_FillType,
  bdf_Color1,
  bdf_Color2,
  bdf_Color3
};

struct TButtonDescription {
  double Radius = 0;  // fraction of the button height; pixels: height x Radius x 0.5
  double Width = 0;   // fraction of the button height; pixels: height x Width x 0.25
  TFColorA BorderColor = CLA_TRANSPARENT;
  TBTNFillColorType FillType = fctSingle;
  TFColorA Color1 = CLA_GRAY;
  TFColorA Color2 = CLA_GRAY;
  TFColorA Color3 = CLA_GRAY;  // only for the three-colour gradients
  // True where a hovered or pressed description has its own value, false where the normal
  // description's value counts.
  std::array<bool, 7> Enables{};

  // Reads the "FillColor" and "Border" members (made empty when missing, as TJSONItem::GetObject
  // does); a missing value reads as no radius, no width, a transparent border, a single fill and grey
  // fill colours. Enables is left alone. A nil object reads as an empty one.
  void SetJSON(TJSONItem* obj);
  TRef<TJSONObject> GetJSON() const;
  // radius,width,border,type,color1|color2|color3
  std::u16string GetData() const;
  // False, and nothing changed, unless Text has five items; otherwise the fields are taken in order
  // until one is refused (a negative radius or width, a fill type outside 0 .. 4), which answers false
  // and keeps the fields already taken.
  bool SetData(const std::u16string& text);
  // Sets the override flags of this (hovered or pressed) description against the normal one.
  void UpdateEnables(const TButtonDescription& normal);
  // The size of every generated button (without the spare pixels of the picture).
  static TSize Size() { return TSize{1200, 400}; }
};

bool operator==(const TButtonDescription& a, const TButtonDescription& b);

// The normal description of a new generator.
extern const TButtonDescription DEF_BTNDESCRIPTION;
// The editor's default look (a red three-part vertical gradient with an orange border) in all three
// states.
extern const std::u16string DEF_BTNPRESET;

class TButtonGenerator : public TRefObject {
 public:
  TButtonGenerator();

  // Parses Text as JSON: nothing changes when it is no JSON object; otherwise SetJSON, then the
  // override flags of the hovered and pressed states are set against the normal state.
  void SetData(const std::u16string& text);
  // The compact JSON text of GetJSON.
  std::u16string GetData() const;
  // "Name" when present, then each state from "None", "Hot" and "Pressed" (members added to Json
  // when missing, so a missing state reads empty).
  void SetJSON(TJSONItem* json);
  // "Name", "None", "Hot", "Pressed", each state as it looks (BtnDataEx).
  TRef<TJSONObject> GetJSON() const;
  void SetID(const std::u16string& name) { Name = name; }
  // The description a state is drawn with: a hovered or pressed one with the fields it does not
  // override taken from the normal one.
  TButtonDescription BtnDataEx(TBTNState state) const;
  // The picture of a state; nil for a state outside the three.
  TRef<TImage> GetButton(TBTNState state) const;
  // A 1202 x 402 picture of the description, named "".
  static TRef<TImage> GenerateButtonBitmap(const TButtonDescription& description);
  // The content rectangle of the state's picture (its own stored description), absolute pixels.
  TRect GetMargins(TBTNState state) const;

  std::u16string Name;
  std::array<TButtonDescription, 3> Descriptions;
};

// The "Name" string of a generator's JSON; empty when there is none.
std::u16string GetPresetName(TJSONItem* json);
// The picture of one state of a generator's JSON.
TRef<TImage> GenerateButtonImage(TJSONItem* json, TBTNState state);
// A transparent W x H picture with the icon of the program's string resource Name (a BMP) placed
// near its middle; transparent when there is no such icon; nil for a size outside the canvas limits.
TRef<TImage> CreateCenteredIconImage(int32_t w, int32_t h, const std::u16string& name);
std::u16string ColorToHexText(const TFColorA& color);
// Pairs that are missing or no hexadecimal number read as 0.
TFColorA HexTextToColor(std::u16string_view text);

// The program's string resources: the bytes stored under a name, empty when there are none. Any
// thread; nil means the program carries none.
using TStrResFunc = TByteString (*)(const std::u16string& name);
extern TStrResFunc FindStrRes;

}  // namespace orv
