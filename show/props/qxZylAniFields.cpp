/*
 * Builds the look-up tables of the animated fields from the constant field list. At the unit start
 * InitAniFieldTables runs twice over the rows: the first pass resets the tables and widens each
 * group's range, the second links the fields that share a two-number INI key. Code that reads the
 * ranges, bases or slots depends on that start having run.
 */
#include "show/props/qxZylAniFields.h"

#include "foundation/SysObj.h"
#include "foundation/qxUnits.h"
#include "foundation/ziZevod.h"

namespace orv {

// Index must equal the row's position. Rows of a group must stay adjacent, because its range spans
// from its lowest to its highest row.
const TAnimatedFieldDesk ANIFIELDS[ANIFIELDCOUNT] = {
    {0, 0, u"Opacity", u"Opacity", 0, 0.01, 100},
    {1, 1, u"Pos.X", u"Position", 0, 0.01, 0},
    {1, 2, u"Pos.Y", u"", 1, 0.01, 0},
    {1, 3, u"Pos.Z", u"ZPos", 0, 0.01, 0},
    {2, 4, u"Scale.X", u"ScaleX", 0, 0.01, 100},
    {2, 5, u"Scale.Y", u"ScaleY", 0, 0.01, 100},
    {3, 6, u"Angle", u"Angle", 0, 1.0 / 360, 0},
    {3, 7, u"Angle.X", u"AngleX", 0, 1.0 / 360, 0},
    {3, 8, u"Angle.Y", u"AngleY", 0, 1.0 / 360, 0},
    {4, 9, u"Center.X", u"CenterPos", 0, 0.01, 0},
    {4, 10, u"Center.Y", u"", 1, 0.01, 0},
    {5, 11, u"Blur", u"Blur", 0, 0.01, 0},
    {5, 12, u"Blur.Dir", u"BlurDir", 0, 0.01, 0},
    {5, 13, u"Blur.Bokeh", u"Bokeh", 0, 0.01, 0},
    {7, 14, u"Frame.S", u"Zoom", 0, 0.01, 100},
    {7, 15, u"Frame.X", u"OffsX", 0, 0.01, 0},
    {7, 16, u"Frame.Y", u"OffsY", 0, 0.01, 0},
};

const char16_t* const GROUPNAMES[GROUPCOUNT] = {u"Opacity", u"Pos",  u"Scale", u"Angle",
                                                u"Center",  u"Blur", u"Color", u"Frame"};

const int32_t NOTDOTTEDFIELDS[3] = {0, 6, 11};

TByteRange GROUPRANGES[GROUPCOUNT];
int32_t CompBase[ANIFIELDCOUNT];
int32_t CompSlot[ANIFIELDCOUNT];
int32_t SlotBase[COMPSLOTCOUNT];

void InitAniFieldTables() {
  for (TByteRange& r : GROUPRANGES) r = EMPTYRANGE;
  int32_t slots = 0;
  for (int32_t i = 0; i < ANIFIELDCOUNT; ++i) {
    const TAnimatedFieldDesk& f = ANIFIELDS[i];
    ORV_ASSERT(f.Index == i, "Invalid zyl keyframe param index");
    ORV_ASSERT(f.Multiplier != 0, "Invalid keyframe Value multiplier");
    ORV_ASSERT(f.Group >= 0 && f.Group < GROUPCOUNT, "Invalid Group Range");
    CompBase[i] = -1;
    CompSlot[i] = -1;
    if (f.Group < 0 || f.Group >= GROUPCOUNT) continue;
    TByteRange& r = GROUPRANGES[f.Group];
    // The group's first field replaces the empty range, later ones stretch it: Pos.X, Pos.Y and
    // Pos.Z at rows 1 to 3 give [1, 4).
    if (r.Lo >= r.Hi) {
      r = TByteRange{uint8_t(i), uint8_t(i + 1)};
    } else {
      r.Lo = uint8_t(Min<int32_t>(r.Lo, i));
      r.Hi = uint8_t(Max<int32_t>(r.Hi, i + 1));
    }
  }
  for (int32_t i = 0; i < ANIFIELDCOUNT; ++i) {
    const int32_t c = ANIFIELDS[i].Component;
    if (c < 1) continue;
    // Component is the distance back to the base field: Center.Y at row 10 with Component 1 gives
    // base 9.
    const int32_t base = i - c;
    ORV_ASSERT(base >= 0 && ANIFIELDS[base].IniKey[0] != 0 && ANIFIELDS[i].IniKey[0] == 0, "");
    if (base < 0) continue;
    if (CompBase[base] < 0) {
      CompBase[base] = base;
      if (slots < COMPSLOTCOUNT) SlotBase[slots] = base;
      CompSlot[base] = slots++;
    }
    CompBase[i] = base;
    CompSlot[i] = CompSlot[base];
  }
  // Ties slot 0 to row 1 and slot 1 to row 9, so inserting a row above them means changing these
  // numbers too.
  ORV_ASSERT(slots == COMPSLOTCOUNT && SlotBase[0] == 1 && SlotBase[1] == 9, "");
}

namespace {

TUnitRegistration AniFieldsUnit(uo_qxZylAniFields, "qxZylAniFields", InitAniFieldTables, nullptr);

}  // namespace

}  // namespace orv
