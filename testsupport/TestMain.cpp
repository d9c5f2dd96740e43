// The main of every test executable: the unit starts run before the tests and the unit ends after
// them, as in the program.
#include <gtest/gtest.h>

#include "foundation/qxUnits.h"

int main(int argc, char** argv) {
  orv::SetProcessArguments(argc, argv);
  orv::RunUnitInitializations();
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  orv::RunUnitFinalizations();
  return result;
}
