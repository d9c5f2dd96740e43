#pragma once
// Button pictures of slide buttons. A skin is a folder with a "btn.ini" description and its image
// files, or a generated button ("CustomBtn:" + its JSON description). For each state (normal,
// hovered, pressed) the description names nine rectangles of a state image: four corners, four
// edges and the centre. A producer draws a state at any width by keeping the corners, repeating one
// source column of the edges and the centre across the width, and tints the result in hue,
// saturation and lightness. The pictures are named "Button: state:width:hue:saturation:lightness:"
// followed by the skin name, and are asked for through the show's file accessor, which caches them
// by that name.
//
// Skin part images are kept in one process-wide cache (skin name + "/" + file name), filled through
// the loader of the producer that last drew a skin button. Button pictures are made on the loader
// threads of every open show, so the cache and the drawing share one lock.

#include <array>
#include <cstdint>
#include <string>

#include "drawing/DrawManager3D3.h"
#include "foundation/SysObj.h"
#include "foundation/qxColorTypes.h"
#include "foundation/qxHashLists.h"
#include "foundation/qxLists.h"
#include "foundation/qxStream.h"
#include "foundation/ziZevod.h"
#include "generators/qxBtnWizzard.h"
#include "generators/qxGeneratorTypes.h"
#include "imaging/qxImage.h"
#include "storage/qxIni.h"
#include "text/qxTextProducer2.h"

namespace orv {

class TFileAccessor;

// How a button object filters its picture when it draws it: the drawer's TFilteringMode
// (drawing/DrawManager3D3.h), one type for both, so that the button object can hand it on.

constexpr TButtonState DEF_BTNSTATE = bs_Normal;
// The skin description in a skin folder.
extern const std::u16string DEF_INIFILE;

// One part: the image file's name within the skin and its rectangle in that image (absolute pixel
// coordinates, Right and Bottom exclusive).
struct TBtnIniString {
  std::u16string Name;
  TRect Rect{0, 0, 0, 0};
};

// The positions of the nine parts in a section, in the order of the description.
enum TBtnIniPart : uint8_t {
  bip_LeftTop,
  bip_Top,
  bip_RightTop,
  bip_Right,
  bip_RightBottom,
  bip_Bottom,
  bip_LeftBottom,
  bip_Left,
  bip_Center
};

using TBtnIniSection = std::array<TBtnIniString, 9>;

struct TBtnIniFile {
  std::array<TBtnIniSection, 3> Parts;
  TFColor Color{0, 0, 0};  // the button's text colour
  float BtnOffset = 0;
  float BtnMinWidth = 0;
  TFilteringMode Filtering = fm_Default;
  // The size every state image must have: (normal Right part's Right, normal Bottom part's Bottom).
  TSize BtnSize{0, 0};
};

// Loads a skin image by its key: the skin name, "/" and the file name; nil when there is none.
using TBtnLoadImageEvent = TMethod<TRef<TImage>(const std::u16string& key)>;

class TButtonProducer;

// The process-wide cache of skin images: key -> the images loaded for it.
class THashBitmaps : public THashList {
 public:
  THashBitmaps();

  // The key's first image (the cache keeps it; no reference for the caller). A missing key is loaded
  // through Owner's loader and kept even when nothing was loaded, so a missing file is asked for
  // once. Callers hold ButtonLock.
  TImage* GetBitmap(const std::u16string& key);
  // The key's first image, or nil; never loads.
  TImage* FindBitmap(const std::u16string& key);
  // Adds only when the key is absent; the cache takes Image's reference.
  void AddBitmap(const std::u16string& key, TRef<TImage> image);

  // The producer whose loader fills misses; not owned (a producer clears it when it goes).
  TButtonProducer* Owner = nullptr;
};

// The cache (nil before the unit starts and after it ends) and the lock of the cache and of every
// button drawing.
extern TRef<THashBitmaps> HashBitmaps;
extern TRef<TCriticalSection> ButtonLock;

class TButtonProducer : public TRefObject {
 public:
  TButtonProducer();
  void Dispose() override;

  // Loads the INI text of a "btn.ini", sets Name and reads it. False when the text cannot be read.
  bool ReadFromStream(TStream* stream, const std::u16string& name);
  bool ReadFromFile(const std::u16string& fileName, const std::u16string& name);
  // Describes a generated button from its JSON text: the three state images come from Accessor under
  // "CustomBtn:" + state + ":" + Data, and the parts are laid out on their margins. A state image the
  // accessor does not give (nil, or a picture not of the generated size) is laid out on the
  // generated size, and that state is drawn as the error picture.
  void ReadFromString(const std::u16string& data, TFileAccessor* accessor);
  // Reads the 27 parts and [TextParams]; Loaded := true.
  void ReadIni(TIniFile* ini);
  // The picture of a state at Width; the caller owns it. Nil when the canvas (Width x the skin's
  // height) lies outside the canvas limits.
  TRef<TImage> GetBtnBitmap(TButtonState state, bool custom, int32_t width, int32_t hue, int32_t saturation,
                            int32_t lightness);
  // Text in yellow on blue.
  TRef<TImage> GetErrTxtBitmap(const std::u16string& text);

  TBtnIniFile Ini;
  std::u16string Name;
  TRef<TTextProducer> TextProducer;
  bool Loaded = false;
  std::array<TRef<TImage>, 3> StateImages;
  TBtnLoadImageEvent OnLoadImage;
  TProgressCallBack OnProgress;

 private:
  TRef<TImage> CreateBtnBitmap(TButtonState state, bool custom, int32_t width, int32_t hue,
                               int32_t saturation, int32_t lightness);
  // Copies the source rows [srcTop, srcBottom) shifted down by rowShift; destination columns
  // [dstLeft, dstLeft + count) take source column srcLeft + k, or srcLeft alone when repeat is set.
  // Clipped to both bitmaps; false when the progress report cancelled.
  bool CopyPart(TSysBitmap* dst, TSysBitmap* src, int64_t srcTop, int64_t srcBottom, int64_t rowShift,
                int64_t dstLeft, int64_t count, int64_t srcLeft, bool repeat);
};

class TButtonProducerHost : public TRefObject {
 public:
  explicit TButtonProducerHost(TBtnLoadImageEvent onLoadImage = nullptr,
                               TProgressCallBack onProgress = nullptr);
  void Dispose() override;

  // The producer of that exact (case-sensitive) name, the newest first; made (not yet loaded) and
  // given the host's two methods when there is none.
  TButtonProducer* GetProducer(const std::u16string& name);

  TRef<TList> Producers;  // owns its producers
  TBtnLoadImageEvent OnLoadImage;
  TProgressCallBack OnProgress;
};

// "Button: " + state + ":" + width + ":" + hue + ":" + saturation + ":" + lightness + ":" + skin name.
std::u16string BtnParamsToString(const std::u16string& skinName, TButtonState state, int32_t width,
                                 int32_t hue, int32_t saturation, int32_t lightness);
// Reads from the ninth character on (the first eight are skipped unchecked): five integers (an
// invalid one gives 0; a state outside 0 .. 2 gives bs_Normal) and the rest of the text, ":"
// included, as the skin name.
void StringToBtnParams(const std::u16string& text, std::u16string& skinName, TButtonState& state,
                       int32_t& width, int32_t& hue, int32_t& saturation, int32_t& lightness);
// "CustomBtn:" + state + ":" + JSON: the state (invalid gives 0) and everything after it.
void StringToBtnPresParams(const std::u16string& text, TButtonState& state, std::u16string& data);

}  // namespace orv
