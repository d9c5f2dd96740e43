// Every engine test draws its texts (navigation bar captions, logos' placeholders, the error pictures
// of objects without a file) in the text tests' own font set, never in the machine's fonts: the
// pictures stay the same on every machine, and fontconfig's reader of the machine's configuration
// is never asked (it loses a block while it parses, which the leak check would report).
#include <gtest/gtest.h>

#include "text/ft/ftFontLibrary.h"

namespace {

class TEngineTestFonts : public testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(orv::FtUseFontConfigFile(ORV_TEST_FONTS_CONF)); }
};

testing::Environment* const EngineTestFonts = testing::AddGlobalTestEnvironment(new TEngineTestFonts);

}  // namespace
