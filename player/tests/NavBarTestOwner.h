#pragma once
// What the navigation-bar tests share: skin pictures drawn by the tests as PNG files, and an owner
// that drives a bar the way the engine's navigation panel does (events before Init, Init, width,
// height or scale, order, time and volume) and records every event the bar raises.

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/CustomNavBar.h"
#include "foundation/qxUTF8.h"
#include "imaging/SysBitmap.h"
#include "imaging/qxImage.h"
#include "imaging/qxPixelFormat.h"
#include "storage/qxIni.h"
#include "testsupport/GoldenPicture.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"

namespace orv::test {

// A rectangle of one colour in a picture.
struct TPiece {
  TRect Rect;
  TFColorA Color;
};

inline TRef<TSysBitmap> MakePicture(int32_t w, int32_t h, const std::vector<TPiece>& pieces) {
  TRef<TSysBitmap> b = AllocSysBitmap(w, h, PF_BGRA8);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) b->Pixels32[y][x] = TFColorA{0, 0, 0, 0};
  for (const TPiece& p : pieces)
    for (int32_t y = std::max(p.Rect.Top, 0); y < std::min(p.Rect.Bottom, h); ++y)
      for (int32_t x = std::max(p.Rect.Left, 0); x < std::min(p.Rect.Right, w); ++x)
        b->Pixels32[y][x] = p.Color;
  return b;
}

// A PNG file of W x H, transparent but for the pieces.
inline void WritePicture(const std::string& path, int32_t w, int32_t h, const std::vector<TPiece>& pieces) {
  ASSERT_TRUE(WritePngFile(MakePicture(w, h, pieces).Get(), path)) << path;
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

constexpr TFColorA Opaque(uint8_t r, uint8_t g, uint8_t b) {
  return TFColorA{b, g, r, 255};
}

class TBarOwner {
 public:
  // The skin file and the pictures beside it are in Folder.
  explicit TBarOwner(std::string folder) : Folder(std::move(folder)) {}
  TBarOwner(const TBarOwner&) = delete;
  TBarOwner& operator=(const TBarOwner&) = delete;

  // Steps 1 to 3: the kind from the skin's [Common] "VideoStyle", the bar from the factory, the
  // events, ShowBackground and Hue, then Init with the tree and the folder with its delimiter (or
  // with PathOverride when set).
  TCustomNavBar* Create(const std::string& skinName) {
    TRef<TIniFile> ini = New<TIniFile>();
    EXPECT_TRUE(ini->LoadFromFile(Wide(Folder + "/" + skinName)));
    const std::u16string kind = ini->ReadInteger(u"Common", u"VideoStyle", 0) == 1 ? u"video" : u"";
    EXPECT_NE(AllocNavBar, nullptr);
    Bar = AllocNavBar(kind);
    Bar->OnDraw = TOnDraw::Of<&TBarOwner::Draw>(this);
    Bar->OnObjectClick = TOnObjectClick::Of<&TBarOwner::Click>(this);
    Bar->OnIsPlaying = TOnIsPlaying::Of<&TBarOwner::IsPlaying>(this);
    if (SupplyBitmaps) Bar->OnBmpRequest = TOnBmpRequest::Of<&TBarOwner::BmpRequest>(this);
    Bar->OnGetTotalTime = TOnGetTotalTime::Of<&TBarOwner::GetTotalTime>(this);
    Bar->OnPosChange = TOnValueChange::Of<&TBarOwner::PosChange>(this);
    Bar->OnVolumeChange = TOnValueChange::Of<&TBarOwner::VolumeChange>(this);
    Bar->OnPauseChange = TNotifyEvent::Of<&TBarOwner::PauseChange>(this);
    if (kind == u"video" && ExitApart) {
      Bar->OnExitDraw = TOnDraw::Of<&TBarOwner::ExitDraw>(this);
      Bar->OnIsExitArea = TIsExitArea::Of<&TBarOwner::IsExitArea>(this);
    }
    Bar->ShowBackground = ShowBackground;
    Bar->Hue = Hue;
    Bar->Init(ini, Wide(PathOverride.empty() ? Folder + "/" : PathOverride));
    return Bar.Get();
  }

  // Steps 4 to 7 with the show's button names: width, then height (when Height is above 0) or
  // scale, the order of the names the bar knows, time 0 and the volume.
  void Show(int32_t width, int32_t height, double scale, const std::vector<std::u16string>& names) {
    Bar->SetBufferWidth(width);
    if (height > 0)
      Bar->SetBufferHeight(height);
    else
      Bar->SetVertScale(scale);
    std::vector<int32_t> order;
    for (const std::u16string& n : names)
      if (const int32_t i = Bar->Names->IndexOf(n); i >= 0) order.push_back(i);
    Bar->SetOrder(order, int32_t(order.size()));
    Bar->SetTime(0);
    Bar->SetVolume(Volume);
  }

  void ClearEvents() {
    Draws.clear();
    ExitDraws = 0;
    Clicks.clear();
    Positions.clear();
    Volumes.clear();
    PauseChanges = 0;
  }

  std::string Folder;
  TRef<TCustomNavBar> Bar;
  bool SupplyBitmaps = true;
  bool ExitApart = true;
  std::string PathOverride;
  bool ShowBackground = true;
  int32_t Hue = 0;
  bool Playing = true;
  bool ExitArea = false;
  double Total = 0;
  double Volume = 0.7;

  std::vector<std::string> Requests;  // file names asked for, relative to Folder
  std::vector<TRect> Draws;
  int32_t ExitDraws = 0;
  std::vector<int32_t> Clicks;
  std::vector<double> Positions;
  std::vector<double> Volumes;
  int32_t PauseChanges = 0;
  // What a click handler sees of the bar's buttons at the moment of the click (set by the tests).
  std::function<void()> OnClickSeen;

 private:
  void Draw(TRefObject*, const TRect& r) { Draws.push_back(r); }
  void ExitDraw(TRefObject*, const TRect&) { ++ExitDraws; }
  void Click(TRefObject*, int32_t index) {
    Clicks.push_back(index);
    if (OnClickSeen) OnClickSeen();
  }
  bool IsPlaying(TRefObject*) { return Playing; }
  bool IsExitArea() { return ExitArea; }
  double GetTotalTime(TRefObject*) { return Total; }
  void PosChange(TRefObject*, double v) {
    EXPECT_TRUE(std::isfinite(v));
    Positions.push_back(v);
  }
  void VolumeChange(TRefObject*, double v) {
    EXPECT_TRUE(std::isfinite(v));
    Volumes.push_back(v);
  }
  void PauseChange(TRefObject*) {
    ++PauseChanges;
    Playing = !Playing;
  }
  // Decodes the file through the image loaders, as the engine's file accessor does, and hands over
  // a bitmap of the picture's own pixel format.
  void BmpRequest(TRefObject*, const std::u16string& fn, TRef<TSysBitmap>& fd) {
    std::string name = WideStringToUTF8(fn);
    if (name.rfind(Folder + "/", 0) == 0) name.erase(0, Folder.size() + 1);
    Requests.push_back(name);
    TRef<TImage> image = LoadImageFromFile(fn);
    if (!image) return;
    TBitmap* b = image->GetOriginalBitmap();
    if (!b) return;
    TRef<TBitmap> copy = ConvertBitmap(b, nullptr, TSysBitmap::StaticClass());
    if (copy) fd = TRef<TSysBitmap>(static_cast<TSysBitmap*>(copy.Get()));
  }
};

}  // namespace orv::test
