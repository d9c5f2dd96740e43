#pragma once
// Helpers of the application-layer tests: a data object that reports its disposal, an application
// whose wake-up requests the test delivers, a posted-event list whose platform half only records the
// wake-up requests, and a gate between threads.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "app/qxApplication.h"
#include "app/qxEventList.h"
#include "testsupport/TestSupport.h"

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

// The platform half of a test: wake-up requests are recorded and delivered by the test; a
// terminated application refuses them, as the real one does.
class TTestApp : public TApplication {
 public:
  bool PerformPost(int32_t serial) override {
    if (Terminated) return false;
    Serials.push_back(serial);
    return true;
  }
  void Finalize() override {}
  bool GetTerminated() override { return Terminated; }
  std::u16string GetTitle() override { return u""; }
  void SetTitle(const std::u16string&) override {}
  void Initialize() override {}
  void Run() override {}
  void ProcessMessages() override {
    const std::vector<int32_t> serials = std::exchange(Serials, {});
    for (const int32_t serial : serials) PostCallbackNotify(serial);
  }
  void Terminate() override {
    if (!Terminated) ++TerminateActions;
    TApplication::Terminate();
  }
  void LockExit(TRefObject*) override {}
  void UnlockExit(TRefObject*) override {}
  std::vector<int32_t> Serials;
  int TerminateActions = 0;
};

// The platform half records the serials it was asked to deliver; the test delivers them.
class TRecordingPostList : public TPostEventListEx {
 public:
  TRecordingPostList(int32_t buckets = 16, int32_t firstID = 1) : TPostEventListEx(buckets, firstID) {}
  bool PerformPost(int32_t serial) override {
    std::lock_guard<std::mutex> lock(FMutex);
    if (!Accept) return false;
    FSerials.push_back(serial);
    if (OnPerformPost) OnPerformPost->Open();
    return true;
  }
  std::vector<int32_t> TakeSerials() {
    std::lock_guard<std::mutex> lock(FMutex);
    return std::exchange(FSerials, {});
  }
  std::atomic<bool> Accept{true};
  TGate* OnPerformPost = nullptr;

 private:
  std::mutex FMutex;
  std::vector<int32_t> FSerials;
};

}  // namespace orv::test
