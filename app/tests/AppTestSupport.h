#pragma once
// Helpers of the application-layer tests: a data object that reports its disposal, a posted-event
// list whose platform half only records the wake-up requests, and a gate between threads.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "app/qxEventList.h"

namespace orv::test {

// Counts how many of its kind were disposed.
class TProbe : public TRefObject {
 public:
  explicit TProbe(int* disposed = nullptr, int tag = 0) : Disposed(disposed), Tag(tag) {}
  void Dispose() override {
    if (Disposed) ++*Disposed;
    TRefObject::Dispose();
  }
  int* Disposed;
  int Tag;
};

// A one-way gate: Wait returns once Open has been called.
class TGate {
 public:
  void Open() {
    std::lock_guard<std::mutex> lock(FMutex);
    FOpen = true;
    FCond.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(FMutex);
    FCond.wait(lock, [this] { return FOpen; });
  }

 private:
  std::mutex FMutex;
  std::condition_variable FCond;
  bool FOpen = false;
};

// The platform half records the serials it was asked to deliver; the test delivers them.
class TRecordingPostList : public TPostEventListEx {
 public:
  TRecordingPostList(int32_t buckets = 16, int32_t firstID = 1) : TPostEventListEx(buckets, firstID) {}
  bool PerformPost(int32_t serial) override {
    std::lock_guard<std::mutex> lock(FMutex);
    if (!Accept) return false;
    Serials.push_back(serial);
    if (OnPerformPost) OnPerformPost->Open();
    return true;
  }
  std::vector<int32_t> TakeSerials() {
    std::lock_guard<std::mutex> lock(FMutex);
    return std::exchange(Serials, {});
  }
  std::atomic<bool> Accept{true};
  TGate* OnPerformPost = nullptr;

 private:
  std::mutex FMutex;
  std::vector<int32_t> Serials;
};

}  // namespace orv::test
