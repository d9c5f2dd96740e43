#include <gtest/gtest.h>
#include "foundation/SysObj.h"
TEST(Smoke, Create) { auto o = orv::New<orv::TRefObject>(); EXPECT_EQ(o->RefCount(), 1); }
