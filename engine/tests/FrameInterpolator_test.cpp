// The clock smoother fed with raw times, checked against the values worked out by hand.

#include <cmath>

#include <gtest/gtest.h>

#include "engine/qxFrameInterpolation.h"

namespace orv {
namespace {

constexpr double Eps = 1e-9;

TEST(FrameInterpolator, PassesThroughThenSmoothesAJump) {
  TRef<TFrameInterpolator> fi = New<TFrameInterpolator>();
  for (int pulse = 1; pulse <= 48; ++pulse) ASSERT_DOUBLE_EQ(fi->Pulse(10.0 * pulse), 10.0 * pulse) << pulse;
  EXPECT_FALSE(fi->IsWorking());
  EXPECT_NEAR(fi->Pulse(490), 490, Eps);
  EXPECT_TRUE(fi->IsWorking());
  // The 330 ms step joins the ring: 490 + (320 - 10 + 330) / 32, then a sixth of what remains.
  EXPECT_NEAR(fi->Pulse(820), 561.6666666666666, Eps);
}

TEST(FrameInterpolator, ConstantStepConvergesOnTheRawTime) {
  TRef<TFrameInterpolator> fi = New<TFrameInterpolator>();
  double raw = 0;
  for (int pulse = 1; pulse <= 48; ++pulse) fi->Pulse(raw += 16);
  // Put the output 60 ms behind through one uneven step, then feed even steps again.
  raw += 76;
  double out = fi->Pulse(raw);
  double error = raw - out;
  for (int pulse = 0; pulse < 31; ++pulse) out = fi->Pulse(raw += 16);
  for (int pulse = 0; pulse < 40; ++pulse) {
    const double before = raw - out;
    out = fi->Pulse(raw += 16);
    EXPECT_NEAR(raw - out, before * 5.0 / 6.0, 1e-6) << pulse;
  }
  EXPECT_LT(std::abs(raw - out), std::abs(error));
}

TEST(FrameInterpolator, PauseKeepsPassThroughPulsesAndTheRing) {
  TRef<TFrameInterpolator> fi = New<TFrameInterpolator>();
  fi->SetPaused(true);
  for (int pulse = 1; pulse <= 100; ++pulse) ASSERT_DOUBLE_EQ(fi->Pulse(1000.0 + pulse), 1000.0 + pulse);
  fi->SetPaused(false);
  // The pulse after resuming passes through, and the pause used none of the 16 pass-through
  // pulses: 16 more pass through, then 32 while the ring fills.
  for (int pulse = 1; pulse <= 49; ++pulse) ASSERT_DOUBLE_EQ(fi->Pulse(10.0 * pulse), 10.0 * pulse) << pulse;
  EXPECT_NEAR(fi->Pulse(820), 561.6666666666666, Eps);

  // A pause in the middle: its pulses and the first after resuming pass through; then smoothing
  // goes on at once with the ring from before the pause.
  TRef<TFrameInterpolator> fj = New<TFrameInterpolator>();
  for (int pulse = 1; pulse <= 49; ++pulse) fj->Pulse(10.0 * pulse);
  fj->SetPaused(true);
  EXPECT_DOUBLE_EQ(fj->Pulse(5000), 5000);
  fj->SetPaused(false);
  EXPECT_DOUBLE_EQ(fj->Pulse(5010), 5010);
  // Steps of 10 in the ring, one leaves and 40 joins: 5010 + 350 / 32, then a sixth of the rest.
  EXPECT_NEAR(fj->Pulse(5050), 5020.9375 + (5050 - 5020.9375) / 6.0, Eps);
}

}  // namespace
}  // namespace orv
