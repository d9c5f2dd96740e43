#pragma once
// Helpers of the thread and monitor tests: a record of an object's disposal (behind the gate of
// testsupport/TestSupport.h that hands the turn between the test and its threads).

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <pthread.h>

#include "foundation/vuViziriv2.h"
#include "testsupport/TestSupport.h"

namespace orv::test {

// Tells when an object was disposed, and on which thread.
struct TDisposal {
  TGate Gate;
  std::atomic<TThreadID> OnThread{0};

  void Record() {
    OnThread = GetCurrentThreadID();
    Gate.Open();
  }
};

// While it lives, every thread start of the process fails: the default stack it asks for can never
// be mapped. The test that makes one must not run other threads' starts meanwhile.
class TThreadStartBlock {
 public:
  TThreadStartBlock() {
    FSaved = pthread_getattr_default_np(&FDefault) == 0;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    Active = FSaved && pthread_attr_setstacksize(&attr, size_t(1) << 46) == 0 &&
             pthread_setattr_default_np(&attr) == 0;
    pthread_attr_destroy(&attr);
  }
  ~TThreadStartBlock() {
    if (!FSaved) return;
    pthread_setattr_default_np(&FDefault);
    pthread_attr_destroy(&FDefault);
  }
  TThreadStartBlock(const TThreadStartBlock&) = delete;
  TThreadStartBlock& operator=(const TThreadStartBlock&) = delete;

  bool Active = false;

 private:
  pthread_attr_t FDefault;
  bool FSaved = false;
};

}  // namespace orv::test
