#include "foundation/zuVed.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace orv
