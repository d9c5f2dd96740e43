#include "foundation/zuVed.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/qxStream.h"
#include "foundation/qxUnits.h"
#include "testsupport/TestSupport.h"

namespace orv {
namespace {

using test::TStdOutCapture;

// Every test leaves a dropping log behind, as the program has before it installs its own.
class GlobalLog : public testing::Test {
 protected:
  void TearDown() override { ResetLog(); }
};

// Tells when it is freed.
class TWatchedLog : public TStdLog {
 public:
  explicit TWatchedLog(bool& disposed) : FDisposed(disposed) {}
  void Dispose() override {
    FDisposed = true;
    TStdLog::Dispose();
  }

 private:
  bool& FDisposed;
};

TEST_F(GlobalLog, DropsEverythingUntilALogIsInstalled) {
  TStdOutCapture capture;
  ASSERT_NE(dynamic_cast<TDumpLog*>(Log()), nullptr);
  Log()->ShowTime = true;
  Log()->Str(u"nothing");
  Log()->StdProlog();
  LogOut(u"nothing either");
  EXPECT_TRUE(capture.Lines().empty());
}

TEST_F(GlobalLog, StandardOutputLog) {
  TStdOutCapture capture;
  SetLog(New<TStdLog>().Detach());
  LogOut(u"first");
  Log()->SectionStart(u"section");
  LogOut(u"\u00E9t\u00E9");
  Log()->SectionEnd(u"");
  EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"first", "section", "  \u00E9t\u00E9"}));
}

TEST_F(GlobalLog, InstallingAndReplacing) {
  bool firstDisposed = false;
  bool secondDisposed = false;
  TLog* first = New<TWatchedLog>(firstDisposed).Detach();
  SetLog(first);
  EXPECT_EQ(Log(), first);
  SetLog(first);  // the current log again: kept, nothing freed
  EXPECT_FALSE(firstDisposed);
  EXPECT_EQ(first->RefCount(), 1);

  TLog* second = New<TWatchedLog>(secondDisposed).Detach();
  SetLog(second);
  EXPECT_TRUE(firstDisposed);
  EXPECT_EQ(Log(), second);

  SetLog(nullptr);  // a new dropping log
  EXPECT_TRUE(secondDisposed);
  EXPECT_NE(dynamic_cast<TDumpLog*>(Log()), nullptr);
}

TEST(StdDebugOut, PrintsPastTheLog) {
  TStdOutCapture capture;
  Log()->SectionStart(u"");
  StdDebugOut(u"plain");
  StdDebugOut(u"value=", -42);
  Log()->SectionEnd(u"");
  EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"plain", "value=-42"}));
}

TEST(GlobalLogUnit, EndReleasesTheLogAndLogOutDoesNothing) {
  const auto result = test::RunInChild(
      [] {
        SetLog(New<TStdLog>().Detach());
        LogOut(u"before the end");
        DISABLESHOWLEAKS = true;
        RunUnitFinalizations();
        if (Log()) StdDebugOut(u"log still installed");
        LogOut(u"after the end");
      },
      false);
  EXPECT_EQ(result.ExitCode, 0);
  EXPECT_EQ(result.Output, "before the end\n");
}

// The record of LogOnce is the process's: every test below uses keys, places and files of its own.

TEST_F(GlobalLog, LogOnceWritesAKeyOnce) {
  TStdOutCapture capture;
  // Before the program installs its log nothing is kept: the line comes once there is a log.
  EXPECT_FALSE(LogOnce(u"once:a", u"dropped a"));
  SetLog(New<TStdLog>().Detach());
  EXPECT_TRUE(LogOnce(u"once:a", u"first a"));
  EXPECT_FALSE(LogOnce(u"once:a", u"second a"));
  EXPECT_TRUE(LogOnce(u"once:b", u"first b"));
  EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"first a", "first b"}));
}

TEST_F(GlobalLog, LogOnceKeepsABoundedRecord) {
  SetLog(New<TStdLog>().Detach());
  TStdOutCapture capture;
  ASSERT_TRUE(LogOnce(u"bound:first", u"first"));
  ASSERT_FALSE(LogOnce(u"bound:first", u"repeat"));
  // Filling the record to its bound makes it start afresh, also for the keys that came again: memory
  // stays bounded whatever comes.
  for (size_t i = 0; i < LogOnceKeyLimit; ++i) LogOnce(u"bound:" + IntToStr(int32_t(i)), u"filler");
  EXPECT_TRUE(LogOnce(u"bound:first", u"first again"));
  EXPECT_TRUE(capture.Contains("first again"));
}

// Raises what Raise raises and hands it to the helper at Place, as a catch block that goes on does.
void CatchAt(const char* place, const std::function<void()>& raise) {
  try {
    raise();
  } catch (...) {
    LogCaughtException(place);
  }
}

TEST_F(GlobalLog, CaughtExceptionsOncePerPlaceWithKindAndMessage) {
  struct TCase {
    const char* Place;
    std::function<void()> Raise;
    std::string Line;
  };
  const TCase cases[] = {
      {"Frame.Own", [] { throw EStreamReadError("short read"); }, "Frame.Own: EStreamReadError: short read"},
      {"Frame.OwnNoText", [] { throw EStreamReadError(); },
       "Frame.OwnNoText: EStreamReadError: EStreamReadError"},
      {"Frame.Standard", [] { throw std::runtime_error("boom"); }, "Frame.Standard: runtime_error: boom"},
      {"Frame.Other", [] { throw 42; }, "Frame.Other: unknown exception"},
  };
  SetLog(New<TStdLog>().Detach());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Place);
    TStdOutCapture capture;
    // A frame that fails on every turn: one line, the first failure's.
    for (int32_t turn = 0; turn < 3; ++turn) CatchAt(c.Place, c.Raise);
    CatchAt(c.Place, [] { throw std::logic_error("another failure at the same place"); });
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{c.Line});
  }
}

TEST_F(GlobalLog, CaughtExceptionOutsideACatchWritesNothing) {
  SetLog(New<TStdLog>().Detach());
  TStdOutCapture capture;
  LogCaughtException("Nowhere.Caught");
  EXPECT_TRUE(capture.Lines().empty());
  // Nor does that use up the place.
  CatchAt("Nowhere.Caught", [] { throw std::runtime_error("now"); });
  EXPECT_EQ(capture.Lines(), std::vector<std::string>{"Nowhere.Caught: runtime_error: now"});
}

TEST_F(GlobalLog, RefusalsSayWhatWasNotedOncePerFileAndReason) {
  SetLog(New<TStdLog>().Detach());
  TStdOutCapture capture;
  // What the caller gets from the code below it, and the line it writes.
  struct TCase {
    std::function<void()> Below;
    std::u16string File;
    std::string Line;  // empty: none
  };
  const TCase cases[] = {
      {[] {}, u"refusal-a.png", "Picture refused: refusal-a.png: not read"},
      {[] { NoteRefusal(u"too large"); }, u"refusal-b.png", "Picture refused: refusal-b.png: too large"},
      // The first reason counts: the decoder that refused, not the fallbacks asked after it.
      {[] {
         NoteRefusal(u"first reason");
         NoteRefusal(u"second reason");
       },
       u"refusal-c.png", "Picture refused: refusal-c.png: first reason"},
      // A line of the code's own is the refusal's one line.
      {[] { LogRefusalInOwnWords(u"decoder: ", u"refusal-d.png", u"its own words"); }, u"refusal-d.png",
       "decoder: refusal-d.png: its own words"},
      // A refusal written at once is spelled as the caller's and is the refusal's one line.
      {[] { LogRefusal(rf_Picture, u"refusal-f.png", u"written at once"); }, u"refusal-f.png",
       "Picture refused: refusal-f.png: written at once"},
      // Read well with nothing to give: no refusal, whatever was noted before.
      {[] {
         NoteRefusal(u"not mine");
         NoteNoRefusal();
       },
       u"refusal-e.png", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Line);
    capture.Clear();
    for (int32_t attempt = 0; attempt < 3; ++attempt) {
      TRefusalScope scope;
      c.Below();
      scope.Refuse(rf_Picture, c.File, u"not read");
    }
    EXPECT_EQ(capture.Lines(),
              c.Line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Line});
  }
  // Another reason for the same file is another line.
  capture.Clear();
  {
    TRefusalScope scope;
    NoteRefusal(u"too large again");
    scope.Refuse(rf_Picture, u"refusal-b.png", u"not read");
  }
  EXPECT_EQ(capture.Lines(), std::vector<std::string>{"Picture refused: refusal-b.png: too large again"});
}

TEST_F(GlobalLog, RefusalNotesGoToTheInnermostScope) {
  SetLog(New<TStdLog>().Detach());
  TStdOutCapture capture;
  NoteRefusal(u"without a scope");  // goes nowhere
  {
    TRefusalScope outer;
    {
      TRefusalScope inner;
      NoteRefusal(u"inner reason");
      inner.Refuse(rf_Sound, u"nest-inner.wav", u"default");
    }
    outer.Refuse(rf_Clip, u"nest-outer.mp4", u"outer default");
  }
  EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"Sound refused: nest-inner.wav: inner reason",
                                                       "Clip refused: nest-outer.mp4: outer default"}));
}

}  // namespace
}  // namespace orv
