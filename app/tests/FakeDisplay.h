/*
 * Stands in for the platform behind the screen service, so that a test lays out monitors and the
 * mouse as plain fields. Queries answer from those fields at the moment of the call, while
 * activities and colour samples are recorded for later checks. The scope object frees the screen
 * on entry and again on exit, so that a screen built from one provider does not go on serving
 * under the other.
 */
#pragma once
// A desktop of the test's making for the screen service: displays, scales, pointer positions and
// display-sleep activities. Install replaces the provider and the screen object; the destructor of
// TFakeDisplayScope puts the previous provider back.

#include <map>
#include <vector>

#include "app/wpScreen.h"

namespace orv::test {

class TFakeDisplay : public TDisplayProvider {
 public:
  struct TDisplay {
    uint32_t ID;
    TDisplayRect Bounds;
    TSize Pixels;
    int32_t ColorBits;
    double Refresh;
    // The part windows may take; empty: the whole display.
    TDisplayRect Usable{};
  };

  std::vector<uint32_t> GetDisplays() override {
    std::vector<uint32_t> ids;
    for (const TDisplay& d : Displays) ids.push_back(d.ID);
    return ids;
  }
  // The order of Displays matters: the first entry is the main display, and erasing it makes the
  // next one main.
  uint32_t GetMainDisplay() override { return Displays.empty() ? 0 : Displays[0].ID; }
  TDisplayRect GetDisplayBounds(uint32_t id) override { return Find(id) ? Find(id)->Bounds : TDisplayRect{}; }
  TDisplayRect GetDisplayUsableBounds(uint32_t id) override {
    const TDisplay* d = Find(id);
    if (!d) return TDisplayRect{};
    // Both sides must be positive for Usable to count, so an entry that leaves it out reports its
    // full Bounds.
    return d->Usable.W > 0 && d->Usable.H > 0 ? d->Usable : d->Bounds;
  }
  TSize GetDisplayPixels(uint32_t id) override { return Find(id) ? Find(id)->Pixels : TSize{0, 0}; }
  int32_t GetColorBits(uint32_t id) override { return Find(id) ? Find(id)->ColorBits : 0; }
  double GetRefreshRate(uint32_t id) override { return Find(id) ? Find(id)->Refresh : 0; }
  bool GetFirstWindowScale(double& sx, double& sy) override {
    if (!HasWindow) return false;
    sx = ScaleX;
    sy = ScaleY;
    return true;
  }
  bool GetRecordedMouse(double& x, double& y) override {
    if (!HasRecordedMouse) return false;
    x = MouseX;
    y = MouseY;
    return true;
  }
  // Shares MouseX and MouseY with the recorded position; the flags only decide which of the two
  // queries succeeds.
  bool GetCurrentMouse(double& x, double& y) override {
    if (!HasCurrentEvent) return false;
    x = MouseX;
    y = MouseY;
    return true;
  }
  TRef<TRefObject> BeginActivity(const std::string& reason) override {
    ++Begun;
    LastReason = reason;
    return New<TRefObject>();
  }
  void EndActivity(TRefObject*) override { ++Ended; }
  bool SampleColor(double x, double y, double w, double h, TFColor& c) override {
    Samples.push_back(TDisplayRect{x, y, w, h});
    c = SampleResult;
    return true;
  }

  // Null for an unknown id, which the queries above turn into empty values. The pointer goes stale
  // when Displays grows or shrinks.
  TDisplay* Find(uint32_t id) {
    for (TDisplay& d : Displays)
      if (d.ID == id) return &d;
    return nullptr;
  }

  std::vector<TDisplay> Displays;
  bool HasWindow = false;
  double ScaleX = 1.0;
  double ScaleY = 1.0;
  bool HasRecordedMouse = false;
  bool HasCurrentEvent = false;
  double MouseX = 0;
  double MouseY = 0;
  int Begun = 0;
  int Ended = 0;
  std::string LastReason;
  std::vector<TDisplayRect> Samples;
  TFColor SampleResult = FColor(10, 20, 30);
};

class TFakeDisplayScope {
 public:
  TFakeDisplayScope() : Previous(DisplayProvider) {
    Fake = New<TFakeDisplay>();
    FreeScreen();
    DisplayProvider = Fake;
  }
  ~TFakeDisplayScope() {
    // The screen goes first, while the provider it was built from is still installed.
    FreeScreen();
    DisplayProvider = Previous;
  }
  TFakeDisplayScope(const TFakeDisplayScope&) = delete;
  TFakeDisplayScope& operator=(const TFakeDisplayScope&) = delete;

  TRef<TFakeDisplay> Fake;

 private:
  TRef<TDisplayProvider> Previous;
};

}  // namespace orv::test
