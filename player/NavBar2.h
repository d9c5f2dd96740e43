#pragma once
// The skinned navigation bar: a grid of textured cells, one of which (the main cell) holds a row of
// buttons for the show's actions ("home", "backward", "forward", "pause", "print", "help", "exit").
// Everything it looks like comes from its skin, an INI tree with [Common], [CellWithObjects],
// [Cell(c:r)], [Objects], [Object<n>] and [Action-<name>] sections, and from texture files that the
// owner decodes on request; grey and disabled looks are cut from them once and kept in the texture
// cache. The bar repaints only what changed (UpdateRect), turns the hue of what it repainted, shows
// the pause button's play look while the show is paused, and raises OnObjectClick for a press and a
// release of the left button on one button.
//
// Skins come from shows: every malformed value is a failed check and loading goes on with empty
// rectangles; a grid above NavBarMaxGrid cells or a bar above NavBarMaxSide pixels on a side is
// refused, and every texture rectangle is clipped to its file's bitmap.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/CustomNavBar.h"
#include "foundation/SysObj.h"
#include "foundation/qxStrings.h"
#include "foundation/ziZevod.h"
#include "imaging/SysBitmap.h"
#include "storage/qxIni.h"

namespace orv {

class TNavBar;
class TNavObjects;

enum TTextureStyle : uint8_t { tsFixed, tsRepeat, tsStretch };
enum TObjectState : uint8_t { osNormal, osHover, osPressed, osDisabled };
enum TNavButtonsStyle : uint8_t { nNone, nHome, nBackward, nForward, nPause, nPrint, nHelp, nExit };

// Margins of the button row inside the main cell.
struct TMainCellOffsets {
  int32_t LeftOffset = 0;
  int32_t TopOffset = 0;
  int32_t RightOffset = 0;
  int32_t BottomOffset = 0;
};

// A piece of a texture: the bitmap (borrowed from the cache) and the piece's rectangle in it.
struct TNavTexture {
  TRef<TSysBitmap> Bitmap;
  TRect Rect{0, 0, 0, 0};
};

// The items of a skin value list ("Cell" and the keys ending in Bounds): the text with a "," put
// after it, split at commas outside double quotes (which stay in the items), every item trimmed. An
// empty text gives no items.
std::vector<std::u16string> SplitNavValueList(std::u16string_view text);
// A bounds list: left, top, width, height as integers (0 for an item that is no number), giving
// (left, top, left + width, top + height). Any other number of items is a failed check naming the
// count and gives (0, 0, 0, 0).
TRect NavBoundsFromList(const std::vector<std::u16string>& items);

// One whole texture file and the grey and disabled pieces cut from it.
class TBmpCacheItem : public TRefObject {
 public:
  explicit TBmpCacheItem(class TBmpCache* owner);
  void Dispose() override;

  // Without a flag, the whole file bitmap; Bounds, clipped to it, addresses the piece. With a flag,
  // a bitmap of just the piece (made once per rectangle and flags): grey (R+G+B)/3 when Grayed, then
  // grey with a quarter of the alpha when Disabled; Bounds becomes (0, 0, width, height). Nil, and
  // Bounds empty, without a file bitmap or when Bounds has nothing inside it.
  TSysBitmap* GetBmpEx(TRect& bounds, bool grayed, bool disabled);
  TSysBitmap* Normal(TRect& bounds) { return GetBmpEx(bounds, false, false); }
  TSysBitmap* Grayed(TRect& bounds) { return GetBmpEx(bounds, true, false); }
  TSysBitmap* Disabled(TRect& bounds) { return GetBmpEx(bounds, false, true); }

  // The whole texture file, 32-bit BGRA; nil when the owner could not supply it.
  TRef<TSysBitmap> Bitmap;
  // Piece key to piece bitmap (one reference each); made on first use.
  TRef<TStringList> Pieces;
  TBmpCache* Owner = nullptr;
};

// The texture files of a skin, one item per file name without regard to letter case.
class TBmpCache : public TRefObject {
 public:
  explicit TBmpCache(TNavBar* bar);
  void Dispose() override;

  // The item of a file; a new name asks the bar's OnBmpRequest once for Path followed by the name.
  // A file the owner cannot supply is a failed check and leaves the item without a bitmap. An empty
  // name names no file: its item stays empty without a request.
  TBmpCacheItem* GetBmp(const std::u16string& fileName);
  // In a global cache, frees every item's file bitmap (what was cut from them stays); a bar's own
  // cache keeps them.
  void ClearGlobalCache();

  // Lower-cased file name to item (one reference each), sorted.
  TRef<TStringList> Items;
  bool IsGlobal = false;
  TNavBar* Bar = nullptr;
};

// One background cell of the grid.
class TNavCell : public TRefObject {
 public:
  TRect GetRect() const { return TRect{X, Y, X + Width, Y + Height}; }

  TRef<TSysBitmap> Bitmap;
  // The cell's piece in Bitmap, clipped to it.
  TRect Bounds{0, 0, 0, 0};
  // Kept from the skin; every cell is tiled whatever it says.
  TTextureStyle TextureStyle = tsFixed;
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Width = 0;
  int32_t Height = 0;
};

// The cell grid, cell (Col, Row) at list index (Row - 1) x ColsCount + (Col - 1).
class TNavCells : public TRefObject {
 public:
  explicit TNavCells(TNavBar* bar);
  void Dispose() override;
  // Cell (Col, Row), 1-based, made on first access; nil outside the grid.
  TNavCell* GetCell(int32_t col, int32_t row);

  std::vector<TRef<TNavCell>> List;
  TNavBar* Bar = nullptr;
};

// One button of the row.
class TNavObject : public TRefObject {
 public:
  explicit TNavObject(TNavObjects* owner);

  TRect GetRect() const { return TRect{Left, Top, Left + Width, Top + Height}; }
  bool HitTest(int32_t x, int32_t y) const {
    return Left <= x && x < int64_t(Left) + Width && Top <= y && y < int64_t(Top) + Height;
  }
  // Nothing when S is the state already. Otherwise the button's rectangle (grown by ShiftPressed
  // when the old or the new state is osPressed) goes into the bar's UpdateRect and the state
  // changes; the caller renders.
  void SetState(TObjectState s);
  // Adds the button's rectangle to the bar's UpdateRect and renders the bar.
  void Render();
  // Draws the background and the button picture of the current state at the button's place.
  void RenderButton();
  // Content embedded in the button asks for a repaint.
  void OnDrawCallFromEmbeddedObject(TRefObject* sender);

  TSysBitmap* BgTextureCurrent() const;
  TRect BgTextureCurrentRect() const;
  // The play-look piece while the show is not playing and the button has one.
  TSysBitmap* BtnTextureCurrent() const;
  TRect BtnTextureCurrentRect() const;

  TNavBar* Bar() const;

  TNavObjects* Owner = nullptr;
  TObjectState State = osNormal;
  TNavTexture BtnNormal, BtnHover, BtnPressed, BtnDisabled;
  TNavTexture BgNormal, BgHover, BgPressed, BgDisabled;
  // Play look per state, addressed by the rectangles of the regular pieces.
  TRef<TSysBitmap> BtnNormalPlay, BtnHoverPlay, BtnPressedPlay, BtnDisabledPlay;
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Space = 0;
  int32_t ShiftPressed = 0;
  bool GrayNormal = false;
  bool GrayDisabled = false;
  bool HasPlayTextures = false;
  // Read from the skin; the bar does not act on them.
  TNavButtonsStyle ActionType = nNone;
  std::u16string Action;
  int32_t SkinLeft = 0;
  int32_t SkinTop = 0;

 private:
  const TNavTexture& BgOf(TObjectState s) const;
  const TNavTexture& BtnOf(TObjectState s) const;
  TSysBitmap* PlayOf(TObjectState s) const;
};

// The buttons in display order.
class TNavObjects : public TRefObject {
 public:
  explicit TNavObjects(TNavBar* bar);
  void Dispose() override;
  // Button Index (0-based), made on first access; the list grows to Count. Nil for a negative
  // index.
  TNavObject* GetObject(int32_t index);

  std::vector<TRef<TNavObject>> List;
  int32_t Count = 0;
  TNavBar* Bar = nullptr;
};

class TNavBar : public TCustomNavBar {
 public:
  TNavBar();
  void Dispose() override;

  void Init(TRef<TIniFile> ini, const std::u16string& path) override;
  // Then, once Init has run, builds the buttons, lays out and paints everything.
  void SetOrder(std::span<const int32_t> order, int32_t count) override;
  void DoMouse(int32_t button, TShiftState shift, int32_t x, int32_t y, TMouseAction action) override;
  // Follows the play state (Time itself is not used).
  void SetTime(double time) override;
  // The size comes from the skin: these do nothing.
  void SetVolume(double volume) override;
  void SetBufferWidth(int32_t width) override;
  void SetBufferHeight(int32_t height) override;
  void SetVertScale(double scale) override;

  static TNavButtonsStyle GetActionType(std::u16string_view text);
  int32_t GetCellsCount() const { return ColsCount * RowsCount; }
  // The main cell; nil when the skin names none inside the grid.
  TNavCell* FMainCell();

  // An empty R only turns an empty UpdateRect into EmptyRect; otherwise R replaces an empty
  // UpdateRect or widens it to the bounding rectangle of both.
  void AddUpdateRect(const TRect& r);
  // Repaints UpdateRect, then empties it.
  void Render();
  void RenderAll();
  void RenderCell(int32_t col, int32_t row);
  void RenderObject(int32_t index);
  // Gives every cell and button its place (Width, Height, X, Y, Left, Top) and sets TotalWidth and
  // TotalHeight; a bar above NavBarMaxSide pixels on a side is refused and loses its cells.
  void AdjustControls();

  void DoMouseDown(int32_t button, TShiftState shift, int32_t x, int32_t y);
  void DoMouseMove(TShiftState shift, int32_t x, int32_t y);
  void DoMouseUp(int32_t button, TShiftState shift, int32_t x, int32_t y);
  void DoMouseExit();

  TRef<TIniFile> Ini;
  std::u16string Path;
  int32_t TotalWidth = 0;
  int32_t TotalHeight = 0;
  int32_t ColsCount = 0;
  int32_t RowsCount = 0;
  TRef<TNavCells> Cells;
  TRef<TNavObjects> Objects;
  TMainCellOffsets MainCellOffsets;
  int32_t MainCol = 0;
  int32_t MainRow = 0;
  TRef<TBmpCache> BmpCache;
  TRect UpdateRect{0, 0, 0, 0};
  bool LastPlaying = true;
  bool FirstPlayCheck = true;
  bool MousePressed = false;
  int32_t PressedIndex = -1;
  bool MouseInside = false;
  bool Initialized = false;
  TRef<TStringList> KnownActions;
  // Read from [Common]; the bar does not act on it.
  int32_t RecommendedScale = 8;

 private:
  void BuildObjects();
  bool IsInside(int32_t x, int32_t y) const;
};

// The factory the unit installs into AllocNavBar: a new TNavBar whatever the kind.
TRef<TCustomNavBar> AllocDefaultNavBar(const std::u16string& kind);

}  // namespace orv
