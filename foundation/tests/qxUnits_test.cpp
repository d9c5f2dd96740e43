/*
 * Registers a hook whose state is a plain flag and checks how unfilled hooks are listed and
 * reported.
 */
#include "foundation/qxUnits.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "testsupport/TestSupport.h"

namespace orv {
namespace {

bool TestHookFilled = true;
// The lambda reads the flag when asked, so flipping it takes effect without registering again.
const TPortingHook TestHook("TestOnlyHook", [] { return TestHookFilled; });

TEST(PortingHooks, AnUnfilledHookIsNamed) {
  EXPECT_EQ(UnfilledPortingHooks(), std::vector<std::string>{});
  TestHookFilled = false;
  EXPECT_EQ(UnfilledPortingHooks(), std::vector<std::string>{"TestOnlyHook"});
  // Restored because the hook stays registered for later tests.
  TestHookFilled = true;
}

TEST(PortingHooks, TheReportGoesToStandardErrorOneLineEach) {
  const test::TChildResult child = test::RunInChild([] {
    ReportUnfilledPortingHooks();  // all filled: nothing
    TestHookFilled = false;
    // Sends standard error into the output the parent compares.
    dup2(STDOUT_FILENO, STDERR_FILENO);
    ReportUnfilledPortingHooks();
  });
  EXPECT_EQ(child.ExitCode, 0);
  EXPECT_EQ(child.Output, "Hook not filled by any back end: TestOnlyHook\n");
}

}  // namespace
}  // namespace orv
