#pragma once
// The current show time that the playback engine publishes to its slide loader thread and slide
// producer. One thread writes it, others read it; an atomic double keeps every read whole.

#include <atomic>

#include "foundation/SysObj.h"

namespace orv {

class ITiming {
 public:
  virtual double GetTime() = 0;

 protected:
  ~ITiming() = default;
};

class TTiming : public TRefObject, public ITiming {
 public:
  explicit TTiming(double time = 0) : Time(time) {}
  double GetTime() override { return Time.load(std::memory_order_relaxed); }

  std::atomic<double> Time;
};

}  // namespace orv
