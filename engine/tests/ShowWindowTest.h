#pragma once
// What the tests of a show playing in a toolkit window share (the viewer's own tests and the player's
// main window): SDL's offscreen driver, music through a fake audio player whose clock the test moves,
// the timers' test clock, and turns of the loop and animation pulses until a condition holds.

#include <chrono>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "app/qxApplication.h"
#include "engine/tests/MusicTestSupport.h"
#include "testsupport/TestSupport.h"
#include "toolkit/qxDrawFrameForm.h"
#include "toolkit/tests/WindowTestSupport.h"

namespace orv::test {

class TShowWindowTest : public TWindowTest {
 protected:
  void SetUp() override {
    TWindowTest::SetUp();
    if (IsSkipped()) return;
    FFake = New<TFakeAudioPlayer>();
    FMusic.emplace(FFake.Get());
  }
  // Derived fixtures free their windows first, then call this.
  void TearDown() override {
    if (App) Pump();
    FMusic.reset();
  }
  // The window whose animation pulses the test gives.
  virtual TDrawFrameForm* PulsedForm() = 0;

  // At least one turn: events pushed to SDL (keys, text) are not in the application's own queue,
  // which may well be empty.
  void Pump() {
    int turn = 0;
    do App->ProcessMessages();
    while (++turn < 1000 && !App->QueueEmpty());
  }
  // One animation pulse of the window on the timers' test clock.
  void Pulse() {
    TTestClockScope::Now += 20;
    if (TDrawFrameForm* form = PulsedForm()) form->OnPulseAniTimer(nullptr);
  }
  // Messages and pulses until Done (bounded: a show that never gets there fails). The bound is
  // time, not turns: what Done waits for is often the worker preparing a slide, and on a busy
  // machine the worker may get far fewer of these turns' time than on an idle one.
  bool Until(const std::function<bool()>& done) {
    TWatchdog dog(90, "waiting for the show");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      App->ProcessMessages();
      Pulse();
    }
    return true;
  }

  TTestClockScope FClock;
  TRef<TFakeAudioPlayer> FFake;
  std::optional<TMusicAllocScope> FMusic;
};

}  // namespace orv::test
