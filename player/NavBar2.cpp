/*
 * Builds and runs a navigation bar from a skin's ini. Init reads the grid of background cells and
 * their textures; SetOrder then chooses the buttons, BuildObjects cuts their pictures through the
 * texture cache, AdjustControls lays out cells and buttons, and Render paints them into Buffer and
 * tells the owner through OnDraw. Mouse and play-state changes only add to UpdateRect, and the
 * next Render repaints that area. Init has to come before SetOrder, since the buttons are built
 * and drawn only once Initialized is set.
 */
#include "player/NavBar2.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "foundation/qxStringUtils.h"
#include "foundation/qxUTF8.h"
#include "foundation/qxUnits.h"
#include "foundation/vuZivuvoRadez.h"
#include "imaging/SysBitmapUtils.h"
#include "imaging/qxPixelFormat.h"
#include "imaging/wpLoadCallBack.h"

namespace orv {

namespace {

TAllocNavBarFunc PrevAllocNavBar = nullptr;

// Puts this bar in as the maker of navigation bars and keeps the former maker, which EndNavBar2
// puts back.
void StartNavBar2() {
  PrevAllocNavBar = AllocNavBar;
  AllocNavBar = AllocDefaultNavBar;
}

void EndNavBar2() {
  AllocNavBar = PrevAllocNavBar;
  PrevAllocNavBar = nullptr;
}

TUnitRegistration NavBar2Unit(uo_NavBar2, "NavBar2", StartNavBar2, EndNavBar2);

// The order counts: GetActionType adds a name's index here to nHome, so the button styles must
// follow the same sequence. Init also uses the names to tell which skin sections are buttons.
constexpr std::u16string_view KNOWN_ACTIONS[] = {u"home",  u"backward", u"forward", u"pause",
                                                 u"print", u"help",     u"exit"};

// Trimmed of every code unit up to 32 at both ends.
std::u16string TrimAll(std::u16string_view s) {
  return TrimLeft(TrimRight(s));
}

bool Meets(const TRect& a, const TRect& b) {
  return IsIntersectRect(a, b);
}

// A bitmap the owner handed over, as the 32-bit BGRA the pixel routines take; nil when it has no
// pixels or cannot be converted.
TRef<TSysBitmap> AsBgra32(TRef<TSysBitmap> bmp) {
  if (!bmp || bmp->Width < 1 || bmp->Height < 1 || !bmp->PixelFormat) return nullptr;
  // A bitmap already in the right format is passed on as it is, not copied.
  if (bmp->PixelFormat == PF_BGRA8) return bmp;
  TRef<TBitmap> converted = ConvertBitmap(bmp.Get(), PF_BGRA8, TSysBitmap::StaticClass());
  // The conversion returns the base bitmap type, so the class is tested before the downcast below.
  if (!converted || !InheritsFrom(converted->ClassType(), TSysBitmap::StaticClass())) return nullptr;
  return TRef<TSysBitmap>(static_cast<TSysBitmap*>(converted.Get()));
}

// The two flags have fixed places, so the four variants of one area get different keys: 0,0,20,20
// grayed gives "0,0,20,20:g-", disabled gives "0,0,20,20:-d".
std::u16string PieceKey(const TRect& r, bool grayed, bool disabled) {
  return IntToStr(r.Left) + u"," + IntToStr(r.Top) + u"," + IntToStr(r.Right) + u"," + IntToStr(r.Bottom) +
         (grayed ? u":g" : u":-") + (disabled ? u"d" : u"-");
}

// The subtraction is done in 64 bits because two 32-bit edges far apart can differ by more than 32
// bits hold.
int32_t RectWidth64(const TRect& r) {
  return NavClamp32(int64_t(r.Right) - r.Left);
}

int32_t RectHeight64(const TRect& r) {
  return NavClamp32(int64_t(r.Bottom) - r.Top);
}

// The bounds of a skin value: its list must have four items.
TRect ReadBoundsText(const std::u16string& text) {
  return NavBoundsFromList(SplitNavValueList(text));
}

}  // namespace

// Splits at commas outside double quotes and trims each item; the quotes themselves stay in the
// item. Empty text gives no items, while "0,,5" gives three, the middle one empty.
std::vector<std::u16string> SplitNavValueList(std::u16string_view text) {
  std::vector<std::u16string> items;
  if (text.empty()) return items;
  std::u16string s(text);
  // The added comma closes the last item, so the loop needs no extra step after its end.
  s += u',';
  std::u16string item;
  bool quoted = false;
  for (char16_t c : s) {
    if (c == u'"') {
      quoted = !quoted;
      item += c;
    } else if (c == u',' && !quoted) {
      items.push_back(TrimAll(item));
      item.clear();
    } else {
      item += c;
    }
  }
  return items;
}

// The skin writes left, top, width and height, the result holds edges: 10,5,20,20 becomes left 10,
// top 5, right 30, bottom 25. An item that is no number counts as 0, and a list of any other
// length gives the zero rectangle.
TRect NavBoundsFromList(const std::vector<std::u16string>& items) {
  if (items.size() != 4) {
    ORV_ASSERT_FAIL(
        "Bounds should contains 4 values. For example: BtnTextureNormalBounds=0,0,20,20. But ZYL found "
        "only " +
        std::to_string(items.size()) + " values.");
    return TRect{0, 0, 0, 0};
  }
  const int32_t left = StrToIntDef(items[0], 0), top = StrToIntDef(items[1], 0);
  const int32_t width = StrToIntDef(items[2], 0), height = StrToIntDef(items[3], 0);
  return TRect{left, top, NavClamp32(int64_t(left) + width), NavClamp32(int64_t(top) + height)};
}

// ---------------------------------------------------------------------------------------------
// Texture cache

TBmpCacheItem::TBmpCacheItem(TBmpCache* owner) : Owner(owner) {}

void TBmpCacheItem::Dispose() {
  // The cut pieces were detached from their references when GetBmpEx stored them, so the list has
  // to let go of them itself.
  if (Pieces) Pieces->ClearEx(true);
  Pieces = nullptr;
  Bitmap = nullptr;
  TRefObject::Dispose();
}

// Bounds goes in as the area wanted of the texture and comes out as the place of that area in the
// returned bitmap. A plain request gets the whole texture with the clipped area; a grayed or
// disabled one gets a separate piece that starts at 0,0. The cache keeps its own reference, so a
// caller that stores the result takes another.
TSysBitmap* TBmpCacheItem::GetBmpEx(TRect& bounds, bool grayed, bool disabled) {
  TRect piece;
  // Clips to the texture: 90,0,110,20 on a texture 100 wide and 40 high becomes 90,0,100,20. With
  // no texture or no overlap the caller gets nil and a zero rectangle.
  if (!Bitmap || !IntersectRect(piece, bounds, TRect{0, 0, Bitmap->Width, Bitmap->Height})) {
    bounds = TRect{0, 0, 0, 0};
    return nullptr;
  }
  if (!grayed && !disabled) {
    bounds = piece;
    return Bitmap.Get();
  }
  const int32_t w = piece.Right - piece.Left, h = piece.Bottom - piece.Top;
  bounds = TRect{0, 0, w, h};
  if (!Pieces) {
    Pieces = New<TStringList>();
    Pieces->SetSorted(true);
  }
  // The key is made from the clipped area, so requests that differ only beyond the texture's edge
  // share one piece.
  const std::u16string key = PieceKey(piece, grayed, disabled);
  int32_t index = 0;
  if (Pieces->Find(key, index)) return static_cast<TSysBitmap*>(Pieces->GetObject(index));
  TRef<TSysBitmap> cut = AllocSysBitmap(w, h, PF_BGRA8);
  if (!cut) return nullptr;
  // The pixels are copied first because the two effects below change them in place, and the
  // texture is shared with other buttons and cells.
  cut->AssignPixels(TRect{0, 0, w, h}, Bitmap.Get(), TPoint{piece.Left, piece.Top}, PremultiplyNone);
  if (grayed) DesaturateAlphaBmp(cut.Get());
  if (disabled) SetDisabledAlphaBmp(cut.Get());
  // The plain pointer is taken before Detach, which leaves cut empty and hands its reference to
  // the list.
  TSysBitmap* result = cut.Get();
  Pieces->AddEx(key, cut.Detach());
  return result;
}

TBmpCache::TBmpCache(TNavBar* bar) : Items(New<TStringList>()), Bar(bar) {
  Items->SetSorted(true);
}

void TBmpCache::Dispose() {
  if (Items) Items->ClearEx(true);
  Items = nullptr;
  TRefObject::Dispose();
}

// Gives the cache item of a texture, loading it on the first request. The result is an item even
// when loading fails, with a nil Bitmap, so callers can go straight on to GetBmpEx. Names that
// differ only in letter case share an item.
TBmpCacheItem* TBmpCache::GetBmp(const std::u16string& fileName) {
  const std::u16string key = WideLowerCase(fileName);
  int32_t index = 0;
  if (Items->Find(key, index)) return static_cast<TBmpCacheItem*>(Items->GetObject(index));
  TRef<TBmpCacheItem> item = New<TBmpCacheItem>(this);
  TBmpCacheItem* result = item.Get();
  // Stored before the load: a texture that could not be loaded is found here next time and the
  // owner is not asked again until Init makes a new cache.
  Items->AddEx(key, item.Detach());
  // A key the skin leaves empty names no file: asking for it would ask for the skin's folder.
  if (fileName.empty()) return result;
  if (!Bar || !Bar->OnBmpRequest) {
    ORV_ASSERT_FAIL("OnBmpRequest is not assigned: texture " + WideStringToUTF8(fileName) + " not loaded");
    return result;
  }
  TRef<TSysBitmap> fd;
  // The owner is given the skin's path joined to the name and returns the picture in fd; nil there
  // means it has none.
  Bar->OnBmpRequest(Bar, Bar->Path + fileName, fd);
  result->Bitmap = AsBgra32(std::move(fd));
  ORV_ASSERT(result->Bitmap, "Texture " + WideStringToUTF8(fileName) + " not loaded");
  return result;
}

// Works only on a cache marked IsGlobal. The whole textures are let go, while the items and their
// cut pieces stay; cells that took a texture hold it by their own reference.
void TBmpCache::ClearGlobalCache() {
  if (!IsGlobal || !Items) return;
  for (int32_t i = 0; i < Items->GetCount(); ++i)
    if (auto* item = static_cast<TBmpCacheItem*>(Items->GetObject(i))) item->Bitmap = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Cells and buttons

TNavCells::TNavCells(TNavBar* bar) : Bar(bar) {}

void TNavCells::Dispose() {
  List.clear();
  TRefObject::Dispose();
}

// Columns and rows count from 1, and a place outside the grid gives nil. Cells are made when first
// asked for.
TNavCell* TNavCells::GetCell(int32_t col, int32_t row) {
  if (!Bar || col < 1 || row < 1 || col > Bar->ColsCount || row > Bar->RowsCount) return nullptr;
  List.resize(size_t(Bar->GetCellsCount()));
  // Stored row by row: with 5 columns, column 2 of row 3 is at index 2 * 5 + 1 = 11. The index
  // depends on ColsCount, so the grid size must be settled before the first cell is asked for, as
  // Init does.
  TRef<TNavCell>& cell = List[size_t(row - 1) * size_t(Bar->ColsCount) + size_t(col - 1)];
  if (!cell) cell = New<TNavCell>();
  return cell.Get();
}

TNavObjects::TNavObjects(TNavBar* bar) : Bar(bar) {}

void TNavObjects::Dispose() {
  List.clear();
  TRefObject::Dispose();
}

// Asking for an index makes the object and raises Count to cover it: index 3 on an empty list
// makes Count 4. Code that only wants to look must therefore test the index against Count first.
TNavObject* TNavObjects::GetObject(int32_t index) {
  if (index < 0) return nullptr;
  Count = std::max(Count, index + 1);
  if (List.size() < size_t(Count)) List.resize(size_t(Count));
  TRef<TNavObject>& obj = List[size_t(index)];
  if (!obj) obj = New<TNavObject>(this);
  return obj.Get();
}

TNavObject::TNavObject(TNavObjects* owner) : Owner(owner) {}

TNavBar* TNavObject::Bar() const {
  return Owner ? Owner->Bar : nullptr;
}

const TNavTexture& TNavObject::BgOf(TObjectState s) const {
  switch (s) {
    case osHover:
      return BgHover;
    case osPressed:
      return BgPressed;
    case osDisabled:
      return BgDisabled;
    default:
      return BgNormal;
  }
}

const TNavTexture& TNavObject::BtnOf(TObjectState s) const {
  switch (s) {
    case osHover:
      return BtnHover;
    case osPressed:
      return BtnPressed;
    case osDisabled:
      return BtnDisabled;
    default:
      return BtnNormal;
  }
}

TSysBitmap* TNavObject::PlayOf(TObjectState s) const {
  switch (s) {
    case osHover:
      return BtnHoverPlay.Get();
    case osPressed:
      return BtnPressedPlay.Get();
    case osDisabled:
      return BtnDisabledPlay.Get();
    default:
      return BtnNormalPlay.Get();
  }
}

TSysBitmap* TNavObject::BgTextureCurrent() const {
  return BgOf(State).Bitmap.Get();
}

TRect TNavObject::BgTextureCurrentRect() const {
  return BgOf(State).Rect;
}

// The play pictures stand for the state in which the show is not playing. Without OnIsPlaying, or
// without play pictures in the skin, the ordinary picture is used.
TSysBitmap* TNavObject::BtnTextureCurrent() const {
  TNavBar* bar = Bar();
  if (bar && bar->OnIsPlaying && HasPlayTextures && !bar->OnIsPlaying(bar)) return PlayOf(State);
  return BtnOf(State).Bitmap.Get();
}

// Serves the play pictures too: BuildObjects cuts them with the same bounds and the same gray
// flags as the ordinary ones.
TRect TNavObject::BtnTextureCurrentRect() const {
  return BtnOf(State).Rect;
}

// Marks the button's place for repainting but draws nothing; the caller runs Render once after all
// its changes. An unchanged state marks nothing, so mouse moves within a button cost no repaint.
void TNavObject::SetState(TObjectState s) {
  if (s == State) return;
  if (TNavBar* bar = Bar()) {
    TRect r = GetRect();
    // The pressed picture stands ShiftPressed further right and down: both places are repainted.
    if (State == osPressed || s == osPressed) {
      const TRect shifted{
          NavClamp32(int64_t(r.Left) + ShiftPressed), NavClamp32(int64_t(r.Top) + ShiftPressed),
          NavClamp32(int64_t(r.Right) + ShiftPressed), NavClamp32(int64_t(r.Bottom) + ShiftPressed)};
      // A button at 10,10,30,30 with a shift of 2 is marked as 10,10,32,32, which covers both the
      // resting and the pressed picture.
      UnionRect(r, r, shifted);
    }
    bar->AddUpdateRect(r);
  }
  State = s;
}

// Repaints this button at once, for a change that comes from outside the bar's own mouse handling.
void TNavObject::Render() {
  TNavBar* bar = Bar();
  if (!bar) return;
  TRef<TNavBar> hold(bar);
  bar->AddUpdateRect(GetRect());
  bar->Render();
}

void TNavObject::OnDrawCallFromEmbeddedObject(TRefObject* /*sender*/) {
  Render();
}

// Draws the background first and the button picture centred over it. Only the button picture moves
// when pressed; the background stays.
void TNavObject::RenderButton() {
  TNavBar* bar = Bar();
  if (!bar || !bar->Buffer) return;
  TSysBitmap* buffer = bar->Buffer.Get();
  if (TSysBitmap* bg = BgTextureCurrent()) {
    const TRect r = BgTextureCurrentRect();
    AlphaBmpTo32Bmp(buffer, Left, Top, Width, Height, bg, r.Left, r.Top);
  }
  // The normal picture's size is used in each state, so hover, pressed and disabled pictures are
  // centred and drawn at that size whatever bounds they have.
  const int32_t w = RectWidth64(BtnNormal.Rect), h = RectHeight64(BtnNormal.Rect);
  // Centring example: a button at 100, 40 wide, with a picture 24 wide starts it at 100 + 8 = 108;
  // a pressed shift of 2 makes that 110.
  int64_t x = int64_t(Left) + (int64_t(Width) - w) / 2;
  int64_t y = int64_t(Top) + (int64_t(Height) - h) / 2;
  if (State == osPressed) {
    x += ShiftPressed;
    y += ShiftPressed;
  }
  if (TSysBitmap* btn = BtnTextureCurrent()) {
    const TRect r = BtnTextureCurrentRect();
    AlphaBmpTo32Bmp(buffer, NavClamp32(x), NavClamp32(y), w, h, btn, r.Left, r.Top);
  }
}

// ---------------------------------------------------------------------------------------------
// The bar

TNavBar::TNavBar()
    : Cells(New<TNavCells>(this)),
      Objects(New<TNavObjects>(this)),
      BmpCache(New<TBmpCache>(this)),
      KnownActions(New<TStringList>()) {
  Names = New<TStringList>();
  // Set before the names are added, since Init looks them up with Find.
  KnownActions->SetSorted(true);
  for (std::u16string_view name : KNOWN_ACTIONS) KnownActions->Add(name);
}

void TNavBar::Dispose() {
  Buffer = nullptr;
  Cells = nullptr;
  Objects = nullptr;
  BmpCache = nullptr;
  Names = nullptr;
  KnownActions = nullptr;
  Ini = nullptr;
  TCustomNavBar::Dispose();
}

// Ignores letter case and maps by position, so "pause", at index 3, becomes nHome + 3. Empty or
// unknown text gives nNone.
TNavButtonsStyle TNavBar::GetActionType(std::u16string_view text) {
  const std::u16string s = WideLowerCase(text);
  for (size_t i = 0; i < std::size(KNOWN_ACTIONS); ++i)
    if (s == KNOWN_ACTIONS[i]) return TNavButtonsStyle(nHome + i);
  return nNone;
}

// Nil as long as MainCol and MainRow are 0 or point outside the grid; AdjustControls then drops
// the buttons.
TNavCell* TNavBar::FMainCell() {
  return Cells ? Cells->GetCell(MainCol, MainRow) : nullptr;
}

// Reads a new skin in place of the old one. A nil ini is treated as an empty one, which leaves a
// grid without cells. No buttons are made here: the next SetOrder does that from the names
// collected here.
void TNavBar::Init(TRef<TIniFile> ini, const std::u16string& path) {
  Ini = ini ? std::move(ini) : New<TIniFile>();
  Path = path;
  // Stays false until the last line, so a Render or SetOrder that comes in meanwhile does not work
  // on a half-read grid.
  Initialized = false;
  Cells = New<TNavCells>(this);
  Objects = New<TNavObjects>(this);
  BmpCache = New<TBmpCache>(this);
  MainCol = MainRow = 0;
  LOADCALLBACK(this);

  Names->Clear();
  TSectionList* sections = Ini->Sections();
  for (int32_t i = 0; i < GetCount(sections); ++i) {
    TIniSection* section = GetItem(sections, i);
    if (!section) continue;
    std::u16string name = TrimAll(section->GetName());
    // A section "Action-home" yields the name "home", and a section called just "home" is taken
    // too. Names keeps the order of the sections, and the numbers in Order are indexes into it.
    if (WideUpperCase(std::u16string_view(name).substr(0, 7)) == u"ACTION-") name.erase(0, 7);
    int32_t index = 0;
    if (KnownActions->Find(name, index)) Names->Add(name);
  }

  RecommendedScale = Ini->ReadInteger(u"Common", u"RecommendedScale", 8);
  ColsCount = Ini->ReadInteger(u"Common", u"ColsCount", 0);
  RowsCount = Ini->ReadInteger(u"Common", u"RowsCount", 0);
  // The grid size comes from the skin, and cells are allocated for it, so it is limited before
  // GetCell is first called.
  if (ColsCount < 0 || RowsCount < 0 || ColsCount > NavBarMaxGrid || RowsCount > NavBarMaxGrid) {
    ORV_ASSERT_FAIL("Navigation bar grid of " + std::to_string(ColsCount) + " x " +
                    std::to_string(RowsCount) + " cells refused");
    ColsCount = RowsCount = 0;
  }
  MainCellOffsets.LeftOffset = Ini->ReadInteger(u"CellWithObjects", u"LeftOffset", 0);
  MainCellOffsets.TopOffset = Ini->ReadInteger(u"CellWithObjects", u"TopOffset", 0);
  MainCellOffsets.RightOffset = Ini->ReadInteger(u"CellWithObjects", u"RightOffset", 0);
  MainCellOffsets.BottomOffset = Ini->ReadInteger(u"CellWithObjects", u"BottomOffset", 0);

  const std::vector<std::u16string> cell =
      SplitNavValueList(Ini->ReadString(u"CellWithObjects", u"Cell", u""));
  // The column and row of the cell that holds the buttons, counted from 1; a part that is no
  // number becomes 1. Any other number of items leaves both at 0, which means no such cell.
  if (cell.size() == 2) {
    MainCol = StrToIntDef(cell[0], 1);
    MainRow = StrToIntDef(cell[1], 1);
  } else {
    ORV_ASSERT_FAIL("Incorrect number of parameters in field \"Cell\"");
  }

  LOADCALLBACK(this);
  for (int32_t c = 1; c <= ColsCount; ++c)
    for (int32_t r = 1; r <= RowsCount; ++r) {
      const std::u16string section = u"Cell(" + IntToStr(c) + u":" + IntToStr(r) + u")";
      TNavCell* navCell = Cells->GetCell(c, r);
      const std::u16string textureType = Ini->ReadString(section, u"TextureType", u"");
      navCell->TextureStyle = WideLowerCase(textureType) == u"repeat" ? tsRepeat : tsFixed;
      const std::vector<std::u16string> bounds = SplitNavValueList(Ini->ReadString(section, u"Bounds", u""));
      if (bounds.size() != 4)
        ORV_ASSERT_FAIL("Incorrect number of parameters in field \"Bounds\" in [Cell(" + std::to_string(c) +
                        ":" + std::to_string(r) + ")]");
      const TRect rect = NavBoundsFromList(bounds);
      TRect piece = rect;
      navCell->Bitmap =
          TRef<TSysBitmap>(BmpCache->GetBmp(Ini->ReadString(section, u"flnm_Texture", u""))->Normal(piece));
      navCell->Bounds = piece;
      // The size comes from the bounds as the skin wrote them, not from piece, so a cell keeps its
      // room in the grid even when its texture is missing.
      navCell->Width = RectWidth64(rect);
      navCell->Height = RectHeight64(rect);
    }

  LOADCALLBACK(this);
  BmpCache->ClearGlobalCache();
  LOADCALLBACK(this);
  Initialized = true;
}

// The steps depend on each other: BuildObjects sets the button sizes, AdjustControls adds them up,
// and RenderAll needs the totals. Before Init only the inherited part runs, so the order must be
// set again afterwards.
void TNavBar::SetOrder(std::span<const int32_t> order, int32_t count) {
  TCustomNavBar::SetOrder(order, count);
  if (!Initialized) return;
  BuildObjects();
  AdjustControls();
  RenderAll();
}

void TNavBar::BuildObjects() {
  Objects = New<TNavObjects>(this);
  // The skin's Count caps the buttons: an order of 7 with a Count of 5 shows the first 5. A
  // missing or negative Count shows none.
  const int64_t count = std::min<int64_t>(int64_t(Order.size()), Ini->ReadInteger(u"Objects", u"Count", 0));
  for (int32_t i = 0; i < count; ++i) {
    TNavObject* obj = Objects->GetObject(i);
    const std::u16string objSection = u"Object" + IntToStr(i + 1);
    obj->ShiftPressed = Ini->ReadInteger(objSection, u"ShiftPressed", 0);
    obj->GrayNormal = Ini->ReadBool(objSection, u"GrayNormal", false);
    obj->GrayDisabled = Ini->ReadBool(objSection, u"GrayDisabled", false);
    obj->Space = Ini->ReadInteger(objSection, u"Space", 0);
    obj->SkinLeft = Ini->ReadInteger(objSection, u"Left", 0);
    obj->SkinTop = Ini->ReadInteger(objSection, u"Top", 0);

    // Spacing and shift belong to the place, pictures and action to the button: with Order[0] = 2,
    // the first button takes its spacing from Object1 and its pictures from the third name in
    // Names.
    const std::u16string a = u"Action-" + Names->GetString(Order[size_t(i)]);
    auto read = [&](std::u16string_view key, std::u16string_view def) {
      return Ini->ReadString(a, key, def);
    };
    obj->ActionType = GetActionType(read(u"ActionType", u""));
    obj->Action = read(u"Action", u"");
    const std::u16string btnBounds = read(u"BtnTextureNormalBounds", u"");
    const std::u16string btnFile = read(u"flnm_BtnTextureNormal", u"");
    // Hover, pressed and disabled fall back to the normal picture, bounds and file each for
    // itself. A skin can thus give only other hover bounds and have them cut from the normal file.
    const std::u16string hoverBounds = read(u"BtnTextureHoverBounds", btnBounds);
    const std::u16string hoverFile = read(u"flnm_BtnTextureHover", btnFile);
    const std::u16string pressedBounds = read(u"BtnTexturePressedBounds", btnBounds);
    const std::u16string pressedFile = read(u"flnm_BtnTexturePressed", btnFile);
    const std::u16string disabledBounds = read(u"BtnTextureDisabledBounds", btnBounds);
    const std::u16string disabledFile = read(u"flnm_BtnTextureDisabled", btnFile);
    const std::u16string playFile = read(u"flnm_BtnTextureNormalPlay", u"");
    const std::u16string hoverPlayFile = read(u"flnm_BtnTextureHoverPlay", playFile);
    const std::u16string pressedPlayFile = read(u"flnm_BtnTexturePressedPlay", playFile);
    const std::u16string disabledPlayFile = read(u"flnm_BtnTextureDisabledPlay", playFile);
    const std::u16string bgBounds = read(u"BgTextureNormalBounds", u"");
    const std::u16string bgFile = read(u"flnm_BgTextureNormal", u"");
    const std::u16string bgHoverBounds = read(u"BgTextureHoverBounds", bgBounds);
    const std::u16string bgHoverFile = read(u"flnm_BgTextureHover", bgFile);
    const std::u16string bgPressedBounds = read(u"BgTexturePressedBounds", bgBounds);
    const std::u16string bgPressedFile = read(u"flnm_BgTexturePressed", bgFile);
    const std::u16string bgDisabledBounds = read(u"BgTextureDisabledBounds", bgBounds);
    const std::u16string bgDisabledFile = read(u"flnm_BgTextureDisabled", bgFile);

    const TRect btnRect = ReadBoundsText(btnBounds);
    const TRect hoverRect = ReadBoundsText(hoverBounds);
    const TRect pressedRect = ReadBoundsText(pressedBounds);
    const TRect disabledRect = ReadBoundsText(disabledBounds);
    const TRect bgRect = ReadBoundsText(bgBounds);

    auto cut = [&](TNavTexture& t, const std::u16string& file, const TRect& rect, bool grayed,
                   bool disabled) {
      // Rect is set first because GetBmpEx replaces it with the place inside the bitmap it
      // returns.
      t.Rect = rect;
      t.Bitmap = TRef<TSysBitmap>(BmpCache->GetBmp(file)->GetBmpEx(t.Rect, grayed, disabled));
    };
    // The rectangle is a copy and its changed value is dropped, since drawing takes the place from
    // the ordinary picture.
    auto cutPlay = [&](TRef<TSysBitmap>& b, const std::u16string& file, TRect rect, bool grayed,
                       bool disabled) {
      b = TRef<TSysBitmap>(BmpCache->GetBmp(file)->GetBmpEx(rect, grayed, disabled));
    };
    cut(obj->BtnNormal, btnFile, btnRect, obj->GrayNormal, false);
    cut(obj->BtnHover, hoverFile, hoverRect, false, false);
    cut(obj->BtnPressed, pressedFile, pressedRect, false, false);
    cut(obj->BtnDisabled, disabledFile, disabledRect, false, obj->GrayDisabled);
    // The normal play file decides: without it, play files named only for other states are not
    // used.
    obj->HasPlayTextures = !playFile.empty();
    if (obj->HasPlayTextures) {
      cutPlay(obj->BtnNormalPlay, playFile, btnRect, obj->GrayNormal, false);
      cutPlay(obj->BtnHoverPlay, hoverPlayFile, hoverRect, false, false);
      cutPlay(obj->BtnPressedPlay, pressedPlayFile, pressedRect, false, false);
      cutPlay(obj->BtnDisabledPlay, disabledPlayFile, disabledRect, false, obj->GrayDisabled);
    }
    cut(obj->BgNormal, bgFile, bgRect, false, false);
    cut(obj->BgHover, bgHoverFile, ReadBoundsText(bgHoverBounds), false, false);
    cut(obj->BgPressed, bgPressedFile, ReadBoundsText(bgPressedBounds), false, false);
    cut(obj->BgDisabled, bgDisabledFile, ReadBoundsText(bgDisabledBounds), false, false);
    // The normal background's bounds, as written in the skin, give the button its size for layout,
    // painting and centring, whatever the state.
    obj->Width = RectWidth64(bgRect);
    obj->Height = RectHeight64(bgRect);
  }
}

// Works from sizes to places: the buttons give the main cell its size, that cell stretches its
// column and row, running sums then place the cells, and the buttons come last because they start
// from the main cell's corner.
void TNavBar::AdjustControls() {
  TotalWidth = TotalHeight = 0;
  TNavCell* main = FMainCell();
  // Without a main cell the buttons have no place: the bar shows its cells alone.
  if (!main) Objects = New<TNavObjects>(this);
  const int32_t n = Objects->Count;
  if (main) {
    const TMainCellOffsets& o = MainCellOffsets;
    int64_t w = int64_t(o.LeftOffset) + o.RightOffset;
    int64_t h = int64_t(o.TopOffset) + o.BottomOffset;
    if (n > 0) {
      for (int32_t i = 0; i < n; ++i) {
        const TNavObject* obj = Objects->GetObject(i);
        // Space follows every button, the last one too: offsets of 5 and 5 with three buttons 30
        // wide and a Space of 2 make 10 + 3 * 32 = 106.
        w += int64_t(obj->Width) + obj->Space;
      }
      // The first button alone sets the height, and all buttons share one top line.
      h += Objects->GetObject(0)->Height;
    }
    main->Width = NavClamp32(w);
    main->Height = NavClamp32(h);
    if (n > 0) {
      // The whole column and row take the main cell's size, because the sums below read widths
      // from row 1 and heights from column 1 only.
      for (int32_t r = 1; r <= RowsCount; ++r) Cells->GetCell(MainCol, r)->Width = main->Width;
      for (int32_t c = 1; c <= ColsCount; ++c) Cells->GetCell(c, MainRow)->Height = main->Height;
    }
  }
  int64_t totalWidth = 0, totalHeight = 0;
  if (ColsCount > 0 && RowsCount > 0) {
    for (int32_t c = 1; c <= ColsCount; ++c) {
      for (int32_t r = 1; r <= RowsCount; ++r) Cells->GetCell(c, r)->X = NavClamp32(totalWidth);
      totalWidth += Cells->GetCell(c, 1)->Width;
    }
    for (int32_t r = 1; r <= RowsCount; ++r) {
      for (int32_t c = 1; c <= ColsCount; ++c) Cells->GetCell(c, r)->Y = NavClamp32(totalHeight);
      totalHeight += Cells->GetCell(1, r)->Height;
    }
  }
  if (main && n > 0) {
    // With the main cell at 20, a left offset of 5, and buttons 30 wide with a Space of 2, the
    // buttons stand at 25, 57 and 89.
    int64_t x = int64_t(main->X) + MainCellOffsets.LeftOffset;
    const int32_t top = NavClamp32(int64_t(main->Y) + MainCellOffsets.TopOffset);
    for (int32_t i = 0; i < n; ++i) {
      TNavObject* obj = Objects->GetObject(i);
      obj->Left = NavClamp32(x);
      obj->Top = top;
      x += int64_t(obj->Width) + obj->Space;
    }
  }
  // Tested on the 64-bit sums before they are narrowed and before Render allocates a buffer of
  // that size. A refused bar keeps totals of 0 and an empty grid, so nothing is drawn.
  if (totalWidth > NavBarMaxSide || totalHeight > NavBarMaxSide) {
    ORV_ASSERT_FAIL("Navigation bar of " + std::to_string(totalWidth) + " x " + std::to_string(totalHeight) +
                    " pixels refused");
    ColsCount = RowsCount = 0;
    Cells = New<TNavCells>(this);
    Objects = New<TNavObjects>(this);
    return;
  }
  TotalWidth = int32_t(totalWidth);
  TotalHeight = int32_t(totalHeight);
}

// ---------------------------------------------------------------------------------------------
// Drawing

void TNavBar::AddUpdateRect(const TRect& r) {
  // The pending area is one rectangle around everything marked, so buttons at both ends of the bar
  // also mark all that lies between them. An empty rectangle does not widen it.
  if (IsRectEmpty(r)) {
    if (IsRectEmpty(UpdateRect)) UpdateRect = EMPTYRECT;
    return;
  }
  if (IsRectEmpty(UpdateRect))
    UpdateRect = r;
  else
    UnionRect(UpdateRect, UpdateRect, r);
}

void TNavBar::RenderAll() {
  UpdateRect = TRect{0, 0, TotalWidth, TotalHeight};
  Render();
}

// Repaints the pending area back to front: cleared, cells, buttons, hue, then OnDraw. With nothing
// pending it returns at once, so callers may run it after any pass over the buttons.
void TNavBar::Render() {
  if (!Initialized || IsRectEmpty(UpdateRect) || ColsCount <= 0 || RowsCount <= 0) return;
  if (TotalWidth < 1 || TotalHeight < 1) return;
  // OnDraw may lead the owner to drop the bar, and UpdateRect is still written after it.
  TRef<TNavBar> hold(this);
  if (!Buffer || Buffer->Width != TotalWidth || Buffer->Height != TotalHeight) {
    // The old buffer is let go before the new one is made, so both need not fit in memory
    // together.
    Buffer = nullptr;
    Buffer = AllocSysBitmap(TotalWidth, TotalHeight, PF_BGRA8);
    if (!Buffer) return;
    // A new buffer holds none of the old picture, so the whole bar is painted whatever was
    // pending.
    UpdateRect = TRect{0, 0, TotalWidth, TotalHeight};
  }
  // A button grown by its pressed shift may reach past the bar; what is repainted is the buffer's.
  if (!IntersectRect(UpdateRect, UpdateRect, TRect{0, 0, Buffer->Width, Buffer->Height})) {
    UpdateRect = TRect{0, 0, 0, 0};
    return;
  }
  // The textures are blended by their alpha; without this their soft edges would be laid over the
  // picture of the last pass.
  Bmp32_FillAlpha(Buffer.Get(), UpdateRect, 0);
  LOADCALLBACK(this);
  for (int32_t c = 1; c <= ColsCount; ++c)
    for (int32_t r = 1; r <= RowsCount; ++r) RenderCell(c, r);
  LOADCALLBACK(this);
  for (int32_t i = 0; i < Objects->Count; ++i) RenderObject(i);
  LOADCALLBACK(this);
  // Applied to an area just rebuilt from the textures, so the hue change does not add up from one
  // pass to the next.
  AdjustColors32(Buffer.Get(), UpdateRect, this, Hue, 0, 0);
  if (OnDraw) OnDraw(this, UpdateRect);
  UpdateRect = TRect{0, 0, 0, 0};
}

void TNavBar::RenderCell(int32_t col, int32_t row) {
  TNavCell* cell = Cells->GetCell(col, row);
  if (!cell || !ShowBackground || !cell->Bitmap || !Buffer) return;
  const TRect r = cell->GetRect();
  if (!Meets(r, UpdateRect)) return;
  // The cell's full rectangle goes along with the clip, so a partial repaint places the texture
  // the same way as a full one.
  FillByTexture32WithClipRect(Buffer.Get(), cell->Bitmap.Get(), r, cell->Bounds, UpdateRect);
}

void TNavBar::RenderObject(int32_t index) {
  // The index is tested first because GetObject would otherwise add a button for it.
  TNavObject* obj = index >= 0 && index < Objects->Count ? Objects->GetObject(index) : nullptr;
  if (obj && Meets(obj->GetRect(), UpdateRect)) obj->RenderButton();
}

// ---------------------------------------------------------------------------------------------
// Play state and mouse

void TNavBar::SetTime(double /*time*/) {
  // The time itself is not used: the call is the occasion to ask whether the show plays. Without
  // OnIsPlaying the last known state stays.
  TRef<TNavBar> hold(this);
  bool playing = LastPlaying;
  if (OnIsPlaying) playing = OnIsPlaying(this);
  // The first check repaints even without a change, since nothing is known yet of the state the
  // bar was painted in.
  if (FirstPlayCheck || playing != LastPlaying) {
    for (int32_t i = 0; i < Objects->Count; ++i) {
      TNavObject* obj = Objects->GetObject(i);
      if (!obj->HasPlayTextures) continue;
      AddUpdateRect(obj->GetRect());
      Render();
      break;
    }
  }
  FirstPlayCheck = false;
  LastPlaying = playing;
}

void TNavBar::SetVolume(double /*volume*/) {}
void TNavBar::SetBufferWidth(int32_t /*width*/) {}
void TNavBar::SetBufferHeight(int32_t /*height*/) {}
void TNavBar::SetVertScale(double /*scale*/) {}

bool TNavBar::IsInside(int32_t x, int32_t y) const {
  return Buffer && x >= 0 && x < Buffer->Width && y >= 0 && y < Buffer->Height;
}

void TNavBar::DoMouse(int32_t button, TShiftState shift, int32_t x, int32_t y, TMouseAction action) {
  // The owner sends the mouse only while there is a picture to point at.
  if (!Buffer) return;
  // An event handler may let the owner drop the bar; it lives until this call is over.
  TRef<TNavBar> hold(this);
  switch (action) {
    case mMove:
      DoMouseMove(shift, x, y);
      break;
    case mDown:
      DoMouseDown(button, shift, x, y);
      break;
    case mUp:
      DoMouseUp(button, shift, x, y);
      break;
    default:
      ORV_ASSERT_FAIL("Unknown mouse action " + std::to_string(int32_t(action)));
      break;
  }
}

void TNavBar::DoMouseDown(int32_t button, TShiftState /*shift*/, int32_t x, int32_t y) {
  // Only button 1, the one DoMouseUp also acts on, starts a press.
  if (!IsInside(x, y) || button != 1) return;
  MousePressed = true;
  // Stays -1 when the press hits no enabled button. The press still counts then: moves show no
  // hover and the release clicks nothing.
  PressedIndex = -1;
  for (int32_t i = 0; i < Objects->Count; ++i) {
    TNavObject* obj = Objects->GetObject(i);
    if (obj->State == osDisabled) continue;
    if (obj->HitTest(x, y)) {
      obj->SetState(osPressed);
      PressedIndex = i;
    } else {
      obj->SetState(osNormal);
    }
  }
  Render();
}

void TNavBar::DoMouseMove(TShiftState shift, int32_t x, int32_t y) {
  // During a press the moves count outside the bar too, so a button dragged off comes up again.
  if (MousePressed || IsInside(x, y)) {
    // The left button is held but was not pressed on this bar, so a drag from elsewhere lights up
    // no buttons.
    if (shift.Contains(ssLeft) && !MousePressed) return;
    MouseInside = true;
    for (int32_t i = 0; i < Objects->Count; ++i) {
      TNavObject* obj = Objects->GetObject(i);
      if (obj->State == osDisabled) continue;
      if (!obj->HitTest(x, y))
        obj->SetState(osNormal);
      else if (!MousePressed)
        obj->SetState(osHover);
      else
        obj->SetState(i == PressedIndex ? osPressed : osNormal);
    }
    Render();
  } else if (MouseInside) {
    DoMouseExit();
  }
}

// A click needs press and release on the same button, still enabled. Leaving the button before the
// release gives the click up.
void TNavBar::DoMouseUp(int32_t button, TShiftState shift, int32_t x, int32_t y) {
  if (!IsInside(x, y)) {
    if (!MouseInside) return;
    MouseInside = false;
  }
  if (button != 1) return;
  if (MousePressed && PressedIndex >= 0 && PressedIndex < Objects->Count && OnObjectClick) {
    TNavObject* obj = Objects->GetObject(PressedIndex);
    if (obj->State != osDisabled && obj->HitTest(x, y)) OnObjectClick(this, PressedIndex);
  }
  // Cleared before the move below, which then treats the mouse as free and turns the button under
  // it from pressed to hover.
  MousePressed = false;
  PressedIndex = -1;
  DoMouseMove(shift, x, y);
}

void TNavBar::DoMouseExit() {
  for (int32_t i = 0; i < Objects->Count; ++i) {
    TNavObject* obj = Objects->GetObject(i);
    if (obj->State != osDisabled) obj->SetState(osNormal);
  }
  Render();
}

// The kind asked for makes no difference: each call gives a new bar, which shows nothing until
// Init and SetOrder have run.
TRef<TCustomNavBar> AllocDefaultNavBar(const std::u16string& /*kind*/) {
  return New<TNavBar>();
}

}  // namespace orv
