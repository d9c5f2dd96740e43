/*
 * Composes button pictures of a given state, width and colour shift from a nine-part description.
 * A producer first reads the description, from a skin's ini data or from the text of a generated
 * button, and ReadIni turns both into the same part table. GetBtnBitmap then holds ButtonLock
 * while the parts are drawn onto a new canvas, which is recoloured and named. Source pictures come
 * from the producer's own StateImages or from the shared HashBitmaps cache, which loads through
 * the producer set as its Owner. Lock and cache exist only between the start and end of the
 * registered unit.
 */
#include "generators/ButtonGenerator2.h"

#include <algorithm>

#include "foundation/qxByteStringLists.h"
#include "foundation/qxCaseFolding.h"
#include "foundation/qxGuards.h"
#include "foundation/qxStrings.h"
#include "foundation/qxUnits.h"
#include "foundation/vuViziriv2.h"
#include "imaging/SysBitmap.h"
#include "imaging/SysBitmapUtils.h"
#include "imaging/qxNinePatchUtils.h"
#include "imaging/qxPixelFormat.h"
#include "show/loading/ZylConversionUtils2.h"
#include "show/loading/qxZylFileAccessor2.h"
#include "text/qxTextVectorizer.h"

namespace orv {

const std::u16string DEF_INIFILE = u"btn.ini";

TRef<THashBitmaps> HashBitmaps;
TRef<TCriticalSection> ButtonLock;

namespace {

const char16_t* const SectionNames[3] = {u"NormalState", u"HoverState", u"ClickState"};
// The order must match the bip_ enumerators: ReadIni stores parts by this index, while
// CreateBtnBitmap fetches them by enumerator. ReadFromString lists its nine values in the same
// order.
const char16_t* const PartKeys[9] = {u"LeftTop", u"Top",        u"RightTop", u"Right", u"RightBottom",
                                     u"Bottom",  u"LeftBottom", u"Left",     u"Center"};
const char16_t* const PresetImageNames[3] = {u"preset_normal", u"preset_hover", u"preset_click"};
// The order in which a skin button's parts are drawn.
constexpr TBtnIniPart DrawOrder[9] = {bip_Center,  bip_Top,      bip_Bottom,      bip_Left,      bip_Right,
                                      bip_LeftTop, bip_RightTop, bip_RightBottom, bip_LeftBottom};

// The size every generated state picture has: the button and its spare pixels.
TSize GeneratedImageSize() {
  const TSize s = TButtonDescription::Size();
  return TSize{s.cx + 2, s.cy + 2};
}

// The decimal integer of a name field; anything else gives the default.
int32_t FieldInt(std::u16string_view field, int32_t def) {
  return StringToByteString(field).ToIntDef(def);
}

// A state number outside the three reads as the normal state, so no state indexes past the parts.
TButtonState ToButtonState(int32_t n) {
  return n >= bs_Normal && n <= bs_Click ? TButtonState(n) : bs_Normal;
}

// Splits "name,left,top,right,bottom", the form PartValue writes. Numbers that are missing fall
// back to 0, so an absent key leaves an empty rectangle.
TBtnIniString ParsePart(const std::u16string& text) {
  const TCommaList items = StringToCommaList(text, uint8_t(','));
  TBtnIniString part;
  part.Name = items.GetItem(0);
  part.Rect = TRect{items.ToInt(1, 0), items.ToInt(2, 0), items.ToInt(3, 0), items.ToInt(4, 0)};
  return part;
}

std::u16string PartValue(const std::u16string& name, int32_t l, int32_t t, int32_t r, int32_t b) {
  return name + u"," + IntToStr(l) + u"," + IntToStr(t) + u"," + IntToStr(r) + u"," + IntToStr(b);
}

TFilteringMode ReadFiltering(const std::u16string& text) {
  if (CompareFold(text, u"Nearest")) return fm_Nearest;
  if (CompareFold(text, u"Bilinear")) return fm_Bilinear;
  return fm_Default;
}

void StartButtonGenerator() {
  ButtonLock = New<TCriticalSection>();
  HashBitmaps = New<THashBitmaps>();
}

void EndButtonGenerator() {
  TRef<THashBitmaps> cache;
  {
    // Only the handover needs the lock. Once it is released, GetBtnBitmap finds HashBitmaps null
    // and answers with an error picture, and the cache can be emptied without holding up other
    // threads. The lock itself goes last.
    TLockGuard guard(ButtonLock.Get());
    cache = std::move(HashBitmaps);
  }
  if (cache) cache->Clear(true);
  cache = nullptr;
  ButtonLock = nullptr;
}

TUnitRegistration ButtonGeneratorUnit(uo_ButtonGenerator2, "ButtonGenerator2", StartButtonGenerator,
                                      EndButtonGenerator);

}  // namespace

// ---------------------------------------------------------------------------------------------
// Names

std::u16string BtnParamsToString(const std::u16string& skinName, TButtonState state, int32_t width,
                                 int32_t hue, int32_t saturation, int32_t lightness) {
  // The skin name comes last because it may itself contain colons; the five numbers before it
  // cannot.
  return u"Button: " + IntToStr(state) + u":" + IntToStr(width) + u":" + IntToStr(hue) + u":" +
         IntToStr(saturation) + u":" + IntToStr(lightness) + u":" + skinName;
}

void StringToBtnParams(const std::u16string& text, std::u16string& skinName, TButtonState& state,
                       int32_t& width, int32_t& hue, int32_t& saturation, int32_t& lightness) {
  int32_t numbers[5] = {0, 0, 0, 0, 0};
  skinName.clear();
  // Skips the eight characters of "Button: " without checking them. "Button: 1:120:0:0:0:My:Skin"
  // gives state 1, width 120, three zeros and the skin name "My:Skin". A text shorter than the
  // prefix leaves all numbers 0 and the name empty.
  size_t pos = 8;
  for (int32_t field = 0; field < 5 && pos <= text.size(); ++field) {
    size_t end = text.find(u':', pos);
    if (end == std::u16string::npos) end = text.size();
    numbers[field] = FieldInt(std::u16string_view(text).substr(pos, end - pos), 0);
    // When no colon follows, this puts pos one past the text's size, which ends the loop and also
    // leaves the skin name empty.
    pos = end + 1;
  }
  if (pos <= text.size()) skinName = text.substr(pos);
  state = ToButtonState(numbers[0]);
  width = numbers[1];
  hue = numbers[2];
  saturation = numbers[3];
  lightness = numbers[4];
}

// Splits the names ReadFromString asks the accessor for: "CustomBtn:2:abc" gives state 2 and the
// data "abc". Everything after the second colon is data, further colons included; without a second
// colon the state is still read and the data stays empty.
void StringToBtnPresParams(const std::u16string& text, TButtonState& state, std::u16string& data) {
  state = bs_Normal;
  data.clear();
  const size_t first = text.find(u':');
  if (first == std::u16string::npos) return;
  size_t end = text.find(u':', first + 1);
  if (end == std::u16string::npos) end = text.size();
  state = ToButtonState(FieldInt(std::u16string_view(text).substr(first + 1, end - first - 1), 0));
  if (end < text.size()) data = text.substr(end + 1);
}

// ---------------------------------------------------------------------------------------------
// THashBitmaps

THashBitmaps::THashBitmaps() : THashList(200) {}

// Looks in the cache without loading. The pointer is borrowed from the cache, so callers must hold
// ButtonLock for as long as they use it.
TImage* THashBitmaps::FindBitmap(const std::u16string& key) {
  TKeyItem* item = nullptr;
  if (!GetExistingKeyItem(key, item)) return nullptr;
  return static_cast<TImage*>(item->First());
}

// Loads a picture on the first request for its key. The key is stored even when the loader gives
// nothing, so a failed load is not tried again on every draw.
TImage* THashBitmaps::GetBitmap(const std::u16string& key) {
  if (IsKeyExists(key)) return FindBitmap(key);
  TRef<TImage> image;
  if (Owner && Owner->OnLoadImage) image = Owner->OnLoadImage(key);
  // Taken before the move, which empties image; from then on the cache holds the reference.
  TImage* result = image.Get();
  AddBitmap(key, std::move(image));
  return result;
}

// The first picture under a key stays: a later one for the same key is released when the parameter
// goes out of scope. A null picture still creates the key, which is how GetBitmap remembers a
// failed load.
void THashBitmaps::AddBitmap(const std::u16string& key, TRef<TImage> image) {
  bool isNew = false;
  TKeyItem* item = GetKeyItemEx(key, isNew);
  if (isNew && image) item->Add(image.Detach());
}

// ---------------------------------------------------------------------------------------------
// TButtonProducer

TButtonProducer::TButtonProducer() {
  TextProducer = New<TTextProducer>();
}

void TButtonProducer::Dispose() {
  {
    // The cache must not keep calling the loader of a producer that is gone.
    TLockGuard guard(ButtonLock.Get());
    if (HashBitmaps && HashBitmaps->Owner == this) HashBitmaps->Owner = nullptr;
  }
  for (TRef<TImage>& image : StateImages) image = nullptr;
  TextProducer = nullptr;
  TRefObject::Dispose();
}

// A failed load still goes through ReadIni, so Ini is filled and Loaded becomes true either way.
// The return value is the only sign of the failure.
bool TButtonProducer::ReadFromStream(TStream* stream, const std::u16string& name) {
  TRef<TIniFile> ini = New<TIniFile>();
  const bool ok = stream && ini->LoadFromStream(stream);
  Name = name;
  ReadIni(ini.Get());
  return ok;
}

bool TButtonProducer::ReadFromFile(const std::u16string& fileName, const std::u16string& name) {
  TRef<TIniFile> ini = New<TIniFile>();
  const bool ok = ini->LoadFromFile(fileName);
  Name = name;
  ReadIni(ini.Get());
  return ok;
}

// Describes a generated button as if it were a skin: it asks the accessor for one picture per
// state, writes the matching parts into an ini in memory and lets ReadIni parse them. A null
// accessor leaves the state pictures empty but the layout complete.
void TButtonProducer::ReadFromString(const std::u16string& data, TFileAccessor* accessor) {
  Name = u"CustomBtn:" + data;
  TRef<TButtonGenerator> generator = New<TButtonGenerator>();
  generator->SetData(data);
  TRef<TIniFile> ini = New<TIniFile>();
  const TSize generated = GeneratedImageSize();
  for (int32_t s = 0; s < 3; ++s) {
    StateImages[s] = accessor ? accessor->GetImage(u"CustomBtn:" + IntToStr(s) + u":" + data) : nullptr;
    // What the accessor gives for a name it cannot make (its grey "not found" picture) is no state
    // picture; the parts then keep the generated layout and the state draws the error picture.
    TSize size = generated;
    if (StateImages[s] && StateImages[s]->Params.Size == generated) size = StateImages[s]->Params.Size;
    const TRect m = generator->GetMargins(TBTNState(s));
    const std::u16string n = PresetImageNames[s];
    const int32_t w = size.cx, h = size.cy;
    // The margins are cut lines, not thicknesses, and the nine parts tile the picture. For a size
    // of 100 x 40 and margins 10, 8, 90, 32 the Right part is 90, 8, 100, 32 and the Bottom part
    // 10, 32, 90, 40.
    const std::u16string values[9] = {PartValue(n, 0, 0, m.Left, m.Top),
                                      PartValue(n, m.Left, 0, m.Right, m.Top),
                                      PartValue(n, m.Right, 0, w, m.Top),
                                      PartValue(n, m.Right, m.Top, w, m.Bottom),
                                      PartValue(n, m.Right, m.Bottom, w, h),
                                      PartValue(n, m.Left, m.Bottom, m.Right, h),
                                      PartValue(n, 0, m.Bottom, m.Left, h),
                                      PartValue(n, 0, m.Top, m.Left, m.Bottom),
                                      PartValue(n, m.Left, m.Top, m.Right, m.Bottom)};
    for (int32_t p = 0; p < 9; ++p) ini->WriteString(SectionNames[s], PartKeys[p], values[p]);
  }
  ini->WriteString(u"TextParams", u"Color", u"0,0,0");
  ini->WriteString(u"TextParams", u"BtnOffset", u"50");
  ini->WriteString(u"TextParams", u"BtnMinWidth", u"100");
  ini->WriteString(u"TextParams", u"Filtering", u"Default");
  ReadIni(ini.Get());
}

void TButtonProducer::ReadIni(TIniFile* ini) {
  ORV_ASSERT(ini != nullptr, "");
  for (int32_t s = 0; s < 3; ++s)
    for (int32_t p = 0; p < 9; ++p)
      Ini.Parts[s][p] = ParsePart(ReadString(ini, SectionNames[s], PartKeys[p], u""));
  TIniSection* text = ini ? ini->FindSection(u"TextParams") : nullptr;
  Ini.Color = ReadRGB(FindIdent(text, u"Color"), TFColor{0, 0, 0});
  Ini.BtnOffset = float(ini ? ini->ReadFloat(u"TextParams", u"BtnOffset", 0) : 0);
  Ini.BtnMinWidth = float(ini ? ini->ReadFloat(u"TextParams", u"BtnMinWidth", 0) : 0);
  Ini.Filtering = ReadFiltering(ReadString(ini, u"TextParams", u"Filtering", u""));
  // The button size is not stored in the ini but taken from the normal state's outer edges, 100 x
  // 40 in the example of ReadFromString. The pictures of all three states are checked against this
  // one size.
  Ini.BtnSize =
      TSize{Ini.Parts[bs_Normal][bip_Right].Rect.Right, Ini.Parts[bs_Normal][bip_Bottom].Rect.Bottom};
  Loaded = true;
}

TRef<TImage> TButtonProducer::GetBtnBitmap(TButtonState state, bool custom, int32_t width, int32_t hue,
                                           int32_t saturation, int32_t lightness) {
  // Held for the whole drawing, because the cache's Owner is shared by all producers and the
  // cached pictures are used through borrowed pointers.
  TLockGuard guard(ButtonLock.Get());
  if (!HashBitmaps) return GetErrTxtBitmap(u"FileOpenError");
  return CreateBtnBitmap(state, custom, width, hue, saturation, lightness);
}

TRef<TImage> TButtonProducer::GetErrTxtBitmap(const std::u16string& text) {
  // Also reached from GetBtnBitmap and CreateBtnBitmap with the lock already held, so ButtonLock
  // must allow the same thread to enter again.
  TLockGuard guard(ButtonLock.Get());
  TRef<TStringList> lines = New<TStringList>();
  lines->Add(text);
  TRef<TVectorText> vector = AllocVectorText(DEFFONTPARAMS, lines.Get());
  if (!vector || !TextProducer) return nullptr;
  TextProducer->SetText(vector, true);
  return TextProducer->GetBitmap(FColorA(255, 255, 0, 255), FColorA(0, 0, 255, 255), 1.0);
}

// Copies source rows srcTop to srcBottom, end excluded, to the rows rowShift further down, into
// count columns from dstLeft. With repeat, the single source column srcLeft fills the whole width;
// otherwise columns are copied one to one. OnProgress is asked after each row, and a cancel
// returns false with the part half drawn. The 64-bit parameters keep sums of extreme 32-bit
// coordinates from overflowing.
bool TButtonProducer::CopyPart(TSysBitmap* dst, TSysBitmap* src, int64_t srcTop, int64_t srcBottom,
                               int64_t rowShift, int64_t dstLeft, int64_t count, int64_t srcLeft,
                               bool repeat) {
  // Rows and columns that fall outside either bitmap are left out; a description may name any
  // rectangle.
  int64_t y0 = std::max<int64_t>({srcTop, 0, -rowShift});
  int64_t y1 = std::min<int64_t>({srcBottom, src->Height, dst->Height - rowShift});
  int64_t x0 = std::max<int64_t>(dstLeft, 0), x1 = std::min<int64_t>(dstLeft + count, dst->Width);
  if (repeat) {
    // The one column to repeat lies outside the source, so the column range is emptied; the rows
    // still run and report progress.
    if (srcLeft < 0 || srcLeft >= src->Width) x1 = x0;
  } else {
    // Solves 0 <= srcLeft + (x - dstLeft) < src->Width for x, so that the copy below needs no
    // check per pixel.
    x0 = std::max<int64_t>(x0, dstLeft - srcLeft);
    x1 = std::min<int64_t>(x1, dstLeft - srcLeft + src->Width);
  }
  for (int64_t y = y0; y < y1; ++y) {
    const TFColorA* s = src->Pixels32[int32_t(y)];
    TFColorA* d = dst->Pixels32[int32_t(y + rowShift)];
    for (int64_t x = x0; x < x1; ++x) d[x] = s[repeat ? srcLeft : srcLeft + (x - dstLeft)];
    if (OnProgress) {
      bool cancel = false;
      OnProgress(this, cancel);
      if (cancel) return false;
    }
  }
  return true;
}

// Needs ButtonLock held and HashBitmaps present, as GetBtnBitmap ensures. Only the width is free;
// the height is the description's own. An unusable source picture gives a picture of an error
// text, whose size need not be the requested one.
TRef<TImage> TButtonProducer::CreateBtnBitmap(TButtonState state, bool custom, int32_t width, int32_t hue,
                                              int32_t saturation, int32_t lightness) {
  state = ToButtonState(state);
  const TBtnIniSection& parts = Ini.Parts[state];
  const int32_t w = width, h = Ini.BtnSize.cy;
  if (!IsGeneratedSizeValid(w, h) || !AllocImageFromBitmap) return nullptr;
  TRef<TSysDirectWrapper> canvas = AllocDirectSysBitmap(w, h, PF_BGRA8);
  // Left and top are edges measured from 0, right and bottom are thicknesses. Right part 90, 8,
  // 100, 32 and Bottom part 10, 32, 90, 40 give r = 10 and b = 8. The subtraction is done in 64
  // bits and clamped, since the rectangles come unchecked from text.
  const int32_t l = parts[bip_Left].Rect.Right;
  const int32_t t = parts[bip_Top].Rect.Bottom;
  const int32_t r = int32_t(std::clamp<int64_t>(
      int64_t(parts[bip_Right].Rect.Right) - parts[bip_Right].Rect.Left, INT32_MIN, INT32_MAX));
  const int32_t b = int32_t(std::clamp<int64_t>(
      int64_t(parts[bip_Bottom].Rect.Bottom) - parts[bip_Bottom].Rect.Top, INT32_MIN, INT32_MAX));
  const std::u16string centerKey = Name + u"/" + parts[bip_Center].Name;
  TImage* image = StateImages[state].Get();
  auto sizeOk = [this](TImage* img) { return img && img->Params.Size == Ini.BtnSize; };

  if (custom) {
    // A generated button's picture comes with the producer; a miss in the cache loads nothing.
    if (!image) image = HashBitmaps->FindBitmap(centerKey);
    // A picture of another size is refused because the part rectangles are measured on one of
    // exactly BtnSize.
    TBitmap* source = sizeOk(image) && image->Store ? image->Store->GetBitmap(0, PF_BGRA8, nullptr) : nullptr;
    if (!source) return GetErrTxtBitmap(u"Incorrect Image: " + parts[bip_Center].Name);
    T9Patch patch;
    Init9Patch(patch, source, l, t, r, b);
    Draw9PatchBitmap(canvas->Bitmap.Get(), TRect{0, 0, w, h}, patch);
    Free9Patch(patch);
  } else {
    // Must precede GetBitmap: without an owner the key would be stored empty, and later requests
    // would load nothing either.
    HashBitmaps->Owner = this;
    if (!image) image = HashBitmaps->GetBitmap(centerKey);
    TSysBitmap* src = nullptr;
    // CopyPart needs direct access to pixel rows, so a bitmap of another class becomes null and
    // ends in the error picture below.
    if (sizeOk(image) && image->Store)
      src = dynamic_cast<TSysBitmap*>(image->Store->GetBitmap(0, PF_BGRA8, TSysBitmap::StaticClass()));
    // The canvas column where the right parts start and the row where the bottom parts start. For
    // width 200, height 40, r = 10 and b = 8 these are 190 and 32, leaving columns 10 to 189 for
    // the stretched middle.
    const int64_t wr = int64_t(w) - r, hb = int64_t(h) - b;
    for (TBtnIniPart part : DrawOrder) {
      // Without a source this returns on the first pass, so the text names the centre part, the
      // first in DrawOrder.
      if (!src) return GetErrTxtBitmap(u"Incorrect Image: " + parts[part].Name);
      const TRect& p = parts[part].Rect;
      TSysBitmap* dst = canvas.Get();
      switch (part) {
        case bip_Center:
          // The rows lie between the top and bottom parts rather than at the Center rectangle's
          // own, and one source column is stretched across. Shading from top to bottom survives;
          // detail from left to right does not.
          CopyPart(dst, src, t, hb, 0, l, wr - l, p.Left, true);
          break;
        case bip_Top:
          CopyPart(dst, src, p.Top, p.Bottom, 0, l, wr - l, p.Left, true);
          break;
        case bip_Bottom:
          // The shift moves the part's first row to hb. It is 0 when the part ends at the button's
          // lower edge, as 32 to 40 does with hb = 32.
          CopyPart(dst, src, p.Top, p.Bottom, hb - p.Top, l, wr - l, p.Left, true);
          break;
        case bip_Left:
          CopyPart(dst, src, t, hb, 0, p.Left, int64_t(p.Right) - p.Left, p.Left, false);
          break;
        case bip_Right:
          // Keeps the part's width but starts it at wr, so source column 90 lands on column 190 of
          // a button 200 wide.
          CopyPart(dst, src, t, hb, 0, wr, int64_t(p.Right) - p.Left, p.Left, false);
          break;
        case bip_LeftTop:
          CopyPart(dst, src, p.Top, p.Bottom, 0, p.Left, int64_t(p.Right) - p.Left, p.Left, false);
          break;
        case bip_RightTop:
          CopyPart(dst, src, p.Top, p.Bottom, 0, wr, int64_t(p.Right) - p.Left, p.Left, false);
          break;
        case bip_RightBottom:
          CopyPart(dst, src, p.Top, p.Bottom, hb - p.Top, wr, int64_t(p.Right) - p.Left, p.Left, false);
          break;
        case bip_LeftBottom:
          CopyPart(dst, src, p.Top, p.Bottom, hb - p.Top, p.Left, int64_t(p.Right) - p.Left, p.Left, false);
          break;
      }
    }
  }
  // Recolours the finished canvas, not the source, so the cached picture can serve other colours.
  AdjustColors32(canvas.Get(), TRect{0, 0, w, h}, this, hue, saturation, lightness);
  return AllocImageFromBitmap(TRef<TBitmap>(std::move(canvas)),
                              BtnParamsToString(Name, state, w, hue, saturation, lightness));
}

// ---------------------------------------------------------------------------------------------
// TButtonProducerHost

TButtonProducerHost::TButtonProducerHost(TBtnLoadImageEvent onLoadImage, TProgressCallBack onProgress)
    : OnLoadImage(onLoadImage), OnProgress(onProgress) {
  Producers = New<TList>();
}

void TButtonProducerHost::Dispose() {
  // The list holds the references detached in GetProducer, so they must be released before the
  // list itself.
  if (Producers) Producers->FreeItems();
  Producers = nullptr;
  TRefObject::Dispose();
}

// Returns the producer of exactly this name, or adds a new one that still has to be read. The host
// keeps ownership. The read methods set Name again, so they must end up with the name asked for
// here, or the next request makes another producer.
TButtonProducer* TButtonProducerHost::GetProducer(const std::u16string& name) {
  for (int32_t i = Producers->Count() - 1; i >= 0; --i) {
    auto* producer = static_cast<TButtonProducer*>(Producers->GetItems(i));
    if (producer && producer->Name == name) return producer;
  }
  TRef<TButtonProducer> producer = New<TButtonProducer>();
  // Named at once, so a skin that fails to load is not made again on every request.
  producer->Name = name;
  producer->OnLoadImage = OnLoadImage;
  producer->OnProgress = OnProgress;
  TButtonProducer* result = producer.Get();
  Producers->Add(producer.Detach());
  return result;
}

}  // namespace orv
