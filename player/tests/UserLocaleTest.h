#pragma once
// A test base that runs the locale set-up again under an environment of the test's own; the old
// environment and the locale it gives come back afterwards.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "player/SysLocal.h"
#include "player/qxZylViewerLocal.h"
#include "testsupport/FileTestUtils.h"

namespace orv::test {

class TUserLocaleTest : public testing::Test {
 protected:
  void Use(std::vector<std::pair<std::string, std::optional<std::string>>> vars) {
    FEnv.emplace();
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) FEnv->Set(name, std::nullopt);
    for (const auto& [name, value] : vars) FEnv->Set(name, value);
    InitSysLocal();
    InitViewerLocal();
  }
  void TearDown() override {
    FEnv.reset();
    InitSysLocal();
    InitViewerLocal();
  }
  std::optional<TEnvOverride> FEnv;
};

}  // namespace orv::test
