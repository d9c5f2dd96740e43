/*
 * Exercises a worker thread that makes images and shadows from a queue and hands them to callbacks
 * on the main thread. NeedBitmap queues a task under a key, the worker fetches what it needs
 * through the accessor and posts the result, and the callback runs when the main thread processes
 * its messages, which Pump does. The tests can hold the worker inside a fetch, so that the queue
 * stands still while requests are replaced, forgotten or closed. Each test starts with a fresh
 * producer.
 */
#include "generators/qxZylTextThread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/qxApplication.h"
#include "drawing/tests/DrawingTestSupport.h"
#include "foundation/vuViziriv2.h"
#include "generators/tests/GeneratorTestUtils.h"
#include "generators/tests/ShadowTestSupport.h"
#include "testsupport/TestStrings.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::TShadowShow;

// One delivery as the callback saw it.
struct TDelivery {
  std::u16string Name;
  TRef<TImage> Image;
  TRef<TShadow> Shadow;
  bool OnMainThread = false;
};

// The callback is bound to this object's address, so a receiver must outlive the deliveries meant
// for it. Got needs no lock, as results are delivered on the thread that reads it.
struct TReceiver {
  std::vector<TDelivery> Got;
  void Receive(const std::u16string& fn, TRef<TImage> image, TRef<TShadow> shd) {
    Got.push_back(TDelivery{fn, std::move(image), std::move(shd), IsMainThread()});
  }
  TImageCallback Callback() { return TImageCallback::Of<&TReceiver::Receive>(this); }
};

// A producer whose list and box the tests can see, and which says when it is gone.
class TTestProducer : public TAsynTextProducer {
 public:
  using TAsynTextProducer::TAsynTextProducer;
  void Dispose() override {
    // The function is moved to a local first because the base Dispose may end the object's life,
    // after which no member may be touched.
    std::function<void()> gone = std::move(OnGone);
    TAsynTextProducer::Dispose();
    if (gone) gone();
  }
  int32_t TaskCount() {
    // The worker uses the same list, so it is counted under the producer's lock.
    Lock();
    const int32_t n = Tasks->Count();
    Unlock();
    return n;
  }
  TAppPostBox* Box() { return PostBox.Get(); }
  std::function<void()> OnGone;
};

const std::u16string kBox = u"Shadow: 0:0:300:100:0:0:0:8:0:8:255:255:0:0:";

class TextShadowWorker : public ::testing::Test {
 protected:
  void SetUp() override {
    test::UseTestFonts();
    test::StartGraphics();
    if (!App) GTEST_SKIP() << "no application";
    Show.Put(
        u"alpha.png",
        test::MakeImage(
            40, 30, [](int32_t x, int32_t) { return x < 20 ? CLA_WHITE : CLA_TRANSPARENT; }, u"alpha.png"));
    Producer = New<TTestProducer>(Show.Accessor.Get());
  }
  void TearDown() override {
    // A test may have closed the producer or let go of it already, so this has to cope with null
    // and with a second Close.
    if (Producer) Producer->Close();
    Producer = nullptr;
    Pump([] { return false; }, 0);  // what the closed box still had goes
  }

  // Delivers posted results on this (the main) thread until Done holds; false when it did not
  // within the limit.
  static bool Pump(const std::function<bool()>& done, int32_t limitMs = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
      // Messages come first, then the condition, then the clock. So even a limit of 0 runs one
      // round, and a result that arrives at the last moment still counts.
      App->ProcessMessages();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::yield();
    }
  }

  // Queues a task for the picture "hold.png" under Key and waits until the worker is held inside the
  // accessor fetching it (Show.Release lets it go on).
  bool HoldFirstTask(TReceiver& receiver, const std::u16string& key) {
    Show.Put(u"hold.png", test::MakeImage(
                              8, 8, [](int32_t, int32_t) { return CLA_WHITE; }, u"hold.png"));
    // The hold must be in place before the task is queued, or the worker could fetch the picture
    // and run on before anyone stops it.
    Show.Hold(u"hold.png");
    Producer->NeedBitmap(receiver.Callback(), key, u"hold.png", ImageShadow(1, u"hold.png"), false);
    return Show.WaitHeld(20);
  }

  // A shadow text of an image object: its crop and a relative size.
  static std::u16string ImageShadow(float size, const std::u16string& file = u"alpha.png") {
    TShadowParams p;
    p.CropRect = TFloatRect{0, 0, 40, 30};
    // This size is relative to the picture. The worker turns it into pixels as sqrt(width x
    // height) / 400 x size, taken from the crop set above.
    p.Size = size;
    p.FileName = file;
    return ShadowParamsToString(p);
  }

  TShadowShow Show;
  TRef<TTestProducer> Producer;
};

TEST_F(TextShadowWorker, TheWorkerIsAnActiveMonitorThreadOfItsClass) {
  TRef<TAsynTextProducer> plain = New<TAsynTextProducer>(Show.Accessor.Get());
  // Its thread is "ActiveThread:" and the class name.
  EXPECT_EQ(plain->ClassName(), "TAsynTextProducer");
  EXPECT_EQ(plain->GetState(), as_Working);
  EXPECT_FALSE(plain->GetClosed());
  plain->Close();
  EXPECT_TRUE(plain->GetClosed());
  EXPECT_TRUE(plain->WaitCloseActivityEx(10000));
}

TEST_F(TextShadowWorker, AnImageAndItsShadowReachTheCallbackOnTheMainThread) {
  TReceiver r;
  Producer->NeedBitmap(r.Callback(), u"obj", u"alpha.png", ImageShadow(10), false);
  ASSERT_TRUE(Pump([&] { return !r.Got.empty(); }));
  const TDelivery& d = r.Got[0];
  EXPECT_TRUE(d.OnMainThread);
  EXPECT_EQ(test::Utf8(d.Name), "alpha.png");
  ASSERT_TRUE(d.Image);
  EXPECT_EQ(test::ImageSize(d.Image.Get()), (TSize{40, 30}));
  ASSERT_TRUE(d.Shadow);
  ASSERT_TRUE(d.Shadow->Image);
  EXPECT_EQ(test::Utf8(d.Shadow->Params.FileName), "alpha.png");
  // The shadow's own parameters keep the requested size of 10. The size in pixels appears in the
  // file name of the shadow's image.
  EXPECT_EQ(d.Shadow->Params.Size, 10);
  // The pixel size: sqrt(40 x 30) / 400 x 10 = 0.87.
  EXPECT_EQ(test::Utf8(d.Shadow->Image->Params.FileName),
            "Shadow: 0:0:40:30:0:0:0:0.87:0:0:0:0:0:0:alpha.png");
  EXPECT_EQ(Producer->TaskCount(), 0);
}

TEST_F(TextShadowWorker, ShadowOnlyDeliversNoNameAndNoImage) {
  TReceiver r;
  Producer->NeedBitmap(r.Callback(), u"obj", u"alpha.png", ImageShadow(4), true);
  ASSERT_TRUE(Pump([&] { return !r.Got.empty(); }));
  EXPECT_EQ(r.Got[0].Name, u"");
  EXPECT_FALSE(r.Got[0].Image);
  ASSERT_TRUE(r.Got[0].Shadow);
  EXPECT_TRUE(r.Got[0].Shadow->Image);
}

TEST_F(TextShadowWorker, WithoutAFileNameTheShadowIsABox) {
  TReceiver r;
  Producer->NeedBitmap(r.Callback(), u"box", u"", kBox + ShadowNoFile, false);
  ASSERT_TRUE(Pump([&] { return !r.Got.empty(); }));
  EXPECT_EQ(r.Got[0].Name, u"");
  EXPECT_FALSE(r.Got[0].Image);
  ASSERT_TRUE(r.Got[0].Shadow);
  EXPECT_TRUE(r.Got[0].Shadow->IsBox);
  // The box grows by a margin on both sides: 300 + 2 x 23 = 346, where 23 agrees with ceil((8 + 1)
  // x 2.5) for the size 8 in kBox.
  EXPECT_EQ(r.Got[0].Shadow->Params.CropRect.Right, 346);
  EXPECT_TRUE(r.Got[0].Shadow->Image);
}

TEST_F(TextShadowWorker, ATextCastsTheShadowOfItsWholePictureSizedByItsFont) {
  const std::u16string ident = test::TextIdent(u"DejaVu Sans", {u"Shade"}, 1);
  TShadowParams p;
  // Crop, border and mip values are set to odd ones on purpose. For a text the worker has to
  // replace them with those of the whole picture and keep just the size.
  p.CropRect = TFloatRect{5, 5, 9, 9};
  p.BorderOffs = TFloatPoint{7, 7};
  p.BorderAlpha = 0;
  p.MipIndex = 2;
  p.Size = 20;
  TReceiver r;
  Producer->NeedBitmap(r.Callback(), u"text", ident, ShadowParamsToString(p), false);
  ASSERT_TRUE(Pump([&] { return !r.Got.empty(); }));
  const TDelivery& d = r.Got[0];
  ASSERT_TRUE(d.Image);
  EXPECT_EQ(d.Name, ident);
  auto* store = dynamic_cast<TTextBitmapStore*>(d.Image->Store.Get());
  ASSERT_TRUE(store);
  ASSERT_TRUE(d.Shadow && d.Shadow->Image);
  const TShadowParams& s = d.Shadow->Params;
  EXPECT_EQ(s.MipIndex, 0);
  EXPECT_EQ(s.CropRect.Left, 0);
  EXPECT_EQ(s.CropRect.Right, float(d.Image->Params.Size.cx));
  EXPECT_EQ(s.CropRect.Bottom, float(d.Image->Params.Size.cy));
  EXPECT_EQ(s.BorderOffs.X, 0);
  EXPECT_EQ(s.BorderAlpha, 255);
  EXPECT_EQ(s.Size, 20);
  const TShadowParams made = StringToShadowParams(d.Shadow->Image->Params.FileName);
  // The size is read back from a file name that holds two decimals, so it may be off by 0.005 from
  // rounding.
  EXPECT_NEAR(made.Size, store->Store.GetFontHeight() / 400 * 1.1 * 20, 0.006);
  // Guards the check above, which a font height of 0 would also pass.
  EXPECT_GT(made.Size, 1);
}

TEST_F(TextShadowWorker, ANewerRequestReplacesTheWaitingOneOfItsKey) {
  TReceiver held, first, second;
  ASSERT_TRUE(HoldFirstTask(held, u"held"));
  Producer->NeedBitmap(first.Callback(), u"obj", u"alpha.png", ImageShadow(33), false);
  Producer->NeedBitmap(second.Callback(), u"obj", u"alpha.png", ImageShadow(44), false);
  // The held task still counts, and the two requests under one key leave a single entry.
  EXPECT_EQ(Producer->TaskCount(), 2);
  Show.Release();
  ASSERT_TRUE(Pump([&] { return !second.Got.empty(); }));
  EXPECT_EQ(held.Got.size(), 1u);
  EXPECT_TRUE(first.Got.empty());
  ASSERT_EQ(second.Got.size(), 1u);
  EXPECT_EQ(second.Got[0].Shadow->Params.Size, 44);
  // The replaced request was never made (its pixel size would be sqrt(40 x 30) / 400 x 33 = 2.86).
  const std::vector<std::u16string> asked = Show.Requests();
  // A shadow is asked for by a name that carries its pixel size, so the log tells which requests
  // were made. Size 44 gives 34.64 / 400 x 44 = 3.81 and must be there once.
  EXPECT_EQ(std::count(asked.begin(), asked.end(), u"Shadow: 0:0:40:30:0:0:0:2.86:0:0:0:0:0:0:alpha.png"), 0);
  EXPECT_EQ(std::count(asked.begin(), asked.end(), u"Shadow: 0:0:40:30:0:0:0:3.81:0:0:0:0:0:0:alpha.png"), 1);
  EXPECT_EQ(Producer->TaskCount(), 0);
}

TEST_F(TextShadowWorker, AForgottenKeyGetsNothingWhetherWaitingOrBeingMade) {
  TReceiver made, waiting, later;
  ASSERT_TRUE(HoldFirstTask(made, u"gone"));
  Producer->NeedBitmap(waiting.Callback(), u"gone2", u"alpha.png", ImageShadow(2), false);
  Producer->ForgetReceiver(u"gone");   // being made
  Producer->ForgetReceiver(u"gone2");  // waiting: dropped at once
  // The task being made stays in the list until its result comes back.
  EXPECT_EQ(Producer->TaskCount(), 1);
  Producer->NeedBitmap(later.Callback(), u"later", u"alpha.png", ImageShadow(3), false);
  Show.Release();
  // Results arrive in order: once the later one is here, the forgotten one was finished and dropped.
  ASSERT_TRUE(Pump([&] { return !later.Got.empty(); }));
  EXPECT_TRUE(made.Got.empty());
  EXPECT_TRUE(waiting.Got.empty());
  EXPECT_EQ(Producer->TaskCount(), 0);
  // The forgotten one was made all the same.
  bool asked = false;
  // The colon matters: a shadow's name ends in ":hold.png", while the plain fetch of the picture
  // asks for "hold.png" alone.
  for (const std::u16string& name : Show.Requests()) asked = asked || name.ends_with(u":hold.png");
  EXPECT_TRUE(asked);
}

TEST_F(TextShadowWorker, ADeliveryOfAnUnknownTaskIsReportedAndDropped) {
  TReceiver r;
  TRef<TImageTask> stray = New<TImageTask>();
  stray->Callback = r.Callback();
  TReceiver probe;
  Producer->NeedBitmap(probe.Callback(), u"p", u"", kBox + ShadowNoFile, false);
  test::TStdOutCapture out;
  // The message gets a reference of its own through the detached copy. The test keeps stray, so it
  // can check the count afterwards.
  ASSERT_TRUE(Producer->Box()->PostMessage(0, TRef<TImageTask>(stray).Detach()));
  ASSERT_TRUE(Pump([&] { return probe.Got.size() == 1 && out.Contains("Text/Shadow task not found"); }))
      << out.Text();
  EXPECT_TRUE(out.Contains("Assertion: Text/Shadow task not found in TaskList")) << out.Text();
  EXPECT_TRUE(r.Got.empty());
  EXPECT_EQ(stray->RefCount(), 1);  // the post office gave its reference back
}

TEST_F(TextShadowWorker, CloseWhileAJobIsInsideTheAccessorLeavesItTouchingNothingFreed) {
  TReceiver held, queued;
  ASSERT_TRUE(HoldFirstTask(held, u"held"));
  Producer->NeedBitmap(queued.Callback(), u"q1", u"alpha.png", ImageShadow(2), false);
  Producer->NeedBitmap(queued.Callback(), u"q2", u"", kBox + ShadowNoFile, false);
  EXPECT_EQ(Producer->TaskCount(), 3);

  // Close gives the worker about half a second, then drops every task and returns.
  Producer->Close();
  EXPECT_TRUE(Producer->GetClosed());
  // The list is empty although the worker still sits in the accessor. Requests made from now on
  // must not fill it again.
  EXPECT_EQ(Producer->TaskCount(), 0);
  TReceiver after;
  Producer->NeedBitmap(after.Callback(), u"after", u"alpha.png", ImageShadow(2), false);
  Producer->ForgetReceiver(u"after");
  EXPECT_EQ(Producer->TaskCount(), 0);

  // The host lets go of the producer and of its accessor while the job still runs.
  std::mutex lock;
  std::condition_variable cond;
  bool gone = false;
  Producer->OnGone = [&] {
    std::lock_guard<std::mutex> guard(lock);
    gone = true;
    // Notifying under the lock keeps the waiting test from returning and destroying this condition
    // variable while the call is still running.
    cond.notify_all();
  };
  // Both references go before the worker is released, so from here on the running job has to keep
  // alive whatever it still uses.
  Producer = nullptr;
  Show.Accessor = nullptr;
  Show.Release();
  {
    std::unique_lock<std::mutex> guard(lock);
    ASSERT_TRUE(cond.wait_for(guard, std::chrono::seconds(20), [&] { return gone; }))
        << "the worker did not end";
  }
  EXPECT_TRUE(Pump([] { return true; }));
  EXPECT_TRUE(held.Got.empty());
  EXPECT_TRUE(queued.Got.empty());
  EXPECT_TRUE(after.Got.empty());
}

}  // namespace
}  // namespace orv
