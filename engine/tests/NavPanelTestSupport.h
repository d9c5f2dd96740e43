#pragma once
// A navigation bar of the tests' making behind AllocNavBar: it records how its owner drives it,
// paints plain pictures of the sizes its description file asks for ([Fake] "BarW", "BarH", "ExitW",
// "ExitH"), and clicks the cell the test names when the mouse is released on it.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/CustomNavBar.h"
#include "engine/ZylNavigationPanel3.h"
#include "imaging/SysBitmap.h"
#include "imaging/qxPixelFormat.h"
#include "show/loading/qxZylFileAccessor2.h"
#include "storage/qxIni.h"
#include "testsupport/FileTestUtils.h"
#include "testsupport/TestSupport.h"

namespace orv::test {

struct TMouseCall {
  int32_t Button;
  int32_t X, Y;
  TMouseAction Action;
};

class TFakeNavBar : public TCustomNavBar {
 public:
  inline static std::vector<std::u16string> Kinds;   // kinds the factory was asked for
  inline static TFColorA BarColor{0, 0, 255, 255};   // red (BGRA)
  inline static TFColorA ExitColor{255, 0, 0, 255};  // blue

  void Init(TRef<TIniFile> ini, const std::u16string& path) override {
    Calls.push_back("Init");
    Folder = path;
    BarW = ini->ReadInteger(u"Fake", u"BarW", 400);
    BarH = ini->ReadInteger(u"Fake", u"BarH", 40);
    ExitW = ini->ReadInteger(u"Fake", u"ExitW", 0);
    ExitH = ini->ReadInteger(u"Fake", u"ExitH", 0);
    Names = New<TStringList>();
    for (const char16_t* n :
         {u"HOME", u"forward", u"backward", u"print", u"pause", u"help", u"exit", u"slides"})
      Names->Add(n);
    // Asks for one cell picture, as the skinned bar does while it loads.
    if (OnBmpRequest) OnBmpRequest(this, path + u"cell.png", CellPicture);
  }
  void SetOrder(std::span<const int32_t> order, int32_t count) override {
    TCustomNavBar::SetOrder(order, count);
    Calls.push_back("SetOrder");
    Paint();
  }
  void DoMouse(int32_t button, TShiftState, int32_t x, int32_t y, TMouseAction action) override {
    Mouse.push_back({button, x, y, action});
    if (action == mUp && OnObjectClick && ClickOnUp != kNoClick) OnObjectClick(this, ClickOnUp);
  }
  void SetTime(double time) override {
    Calls.push_back("SetTime");
    Time = time;
  }
  void SetVolume(double volume) override {
    Calls.push_back("SetVolume");
    Volume = volume;
  }
  void SetBufferWidth(int32_t width) override {
    Calls.push_back("SetBufferWidth");
    Width = width;
  }
  void SetBufferHeight(int32_t height) override {
    Calls.push_back("SetBufferHeight");
    Height = height;
  }
  void SetVertScale(double scale) override {
    Calls.push_back("SetVertScale");
    VertScale = scale;
  }

  // Paints both pictures anew and tells the owner.
  void Paint() {
    if (BarW >= 0 && BarH >= 0) {
      Buffer = AllocSysBitmap(BarW, BarH, PF_BGRA8);
      for (int32_t y = 0; y < BarH; ++y)
        for (int32_t x = 0; x < BarW; ++x) Buffer->Pixels32[y][x] = BarColor;
      if (OnDraw) OnDraw(this, TRect{0, 0, BarW, BarH});
    }
    if (ExitW > 0 && ExitH > 0 && OnExitDraw) {
      ExitBuffer = AllocSysBitmap(ExitW, ExitH, PF_BGRA8);
      for (int32_t y = 0; y < ExitH; ++y)
        for (int32_t x = 0; x < ExitW; ++x) ExitBuffer->Pixels32[y][x] = ExitColor;
      OnExitDraw(this, TRect{0, 0, ExitW, ExitH});
    }
  }

  static constexpr int32_t kNoClick = -1000;
  std::vector<std::string> Calls;
  std::vector<TMouseCall> Mouse;
  std::u16string Folder;
  TRef<TSysBitmap> CellPicture;
  int32_t ClickOnUp = kNoClick;
  int32_t BarW = 0, BarH = 0, ExitW = 0, ExitH = 0;
  int32_t Width = -1, Height = -1;
  double VertScale = -1, Time = -1, Volume = -1;
};

inline TRef<TCustomNavBar> AllocFakeNavBar(const std::u16string& kind) {
  TFakeNavBar::Kinds.push_back(kind);
  return New<TFakeNavBar>();
}

// The fake bar behind AllocNavBar for the life of the object.
class TFakeNavBarKinds {
 public:
  TFakeNavBarKinds() : FSaved(AllocNavBar) {
    AllocNavBar = AllocFakeNavBar;
    TFakeNavBar::Kinds.clear();
  }
  ~TFakeNavBarKinds() { AllocNavBar = FSaved; }
  TFakeNavBarKinds(const TFakeNavBarKinds&) = delete;
  TFakeNavBarKinds& operator=(const TFakeNavBarKinds&) = delete;

 private:
  TAllocNavBarFunc FSaved;
};

inline TFakeNavBar* FakeBar(TNavPanel* panel) {
  return dynamic_cast<TFakeNavBar*>(panel->NavBar.Get());
}

// A show folder on the disk reached through a file accessor.
struct TShowFolder {
  TShowFolder() {
    Source = New<TRealFileSource>();
    Accessor = New<TFileAccessor>(Source.Get());
  }
  std::u16string File(const std::string& name) const { return U(Dir.File(name)); }
  void Write(const std::string& name, const std::string& text) const { MakeFile(Dir.File(name), text); }

  TTempDir Dir;
  TRef<TFileSource> Source;
  TRef<TFileAccessor> Accessor;
};

}  // namespace orv::test
