// The main of every test executable: the unit starts run before the tests and the unit ends after
// them, as in the program. A porting hook that no linked back end filled fails the run.
#include <string>

#include <gtest/gtest.h>

#include "foundation/SysObj.h"
#include "foundation/qxUnits.h"

namespace {

class TPortingHooksFilled : public testing::Environment {
 public:
  void SetUp() override {
    for (const std::string& name : orv::UnfilledPortingHooks())
      ADD_FAILURE() << "Hook not filled by any back end: " << name;
  }
};

// A check that fails again and again prints only its first lines; each test starts with no count
// of what earlier tests failed, so that it sees the first failures it causes itself.
class TAssertionCountsPerTest : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo&) override { orv::ReportAssertionRepeats(); }
};

}  // namespace

int main(int argc, char** argv) {
  orv::SetProcessArguments(argc, argv);
  orv::RunUnitInitializations();
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new TPortingHooksFilled);
  testing::UnitTest::GetInstance()->listeners().Append(new TAssertionCountsPerTest);
  const int result = RUN_ALL_TESTS();
  orv::RunUnitFinalizations();
  return result;
}
