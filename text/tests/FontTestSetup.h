#pragma once
// The font tests run on their own fontconfig file, which lists only the DejaVu and Liberation fonts.

#include <gtest/gtest.h>

#include "text/ft/ftFontLibrary.h"

namespace orv::test {

inline void UseTestFonts() {
  static const bool loaded = FtUseFontConfigFile(ORV_TEST_DATA_DIR "/fonts.conf");
  ASSERT_TRUE(loaded);
}

}  // namespace orv::test
