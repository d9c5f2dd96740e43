#pragma once
// The seventeen animated values of a show object, their eight groups and the tables built from
// them at the unit start: which fields each group covers, and which fields share one two-number
// INI key ("Position" and "CenterPos").

#include <cstdint>

namespace orv {

constexpr int32_t ANIFIELDCOUNT = 17;
constexpr int32_t GROUPCOUNT = 8;
// Group 6 has no field: it marks key frames that carry colour filters.
constexpr int32_t COLORGROUP = 6;

struct TAnimatedFieldDesk {
  int32_t Group;
  int32_t Index;
  const char16_t* CalcName;
  const char16_t* IniKey;  // empty for the second number of a two-number key
  int32_t Component;
  double Multiplier;
  float Default;
};

extern const TAnimatedFieldDesk ANIFIELDS[ANIFIELDCOUNT];
extern const char16_t* const GROUPNAMES[GROUPCOUNT];
// Fields whose calculator name has no group prefix: Opacity, Angle, Blur.
extern const int32_t NOTDOTTEDFIELDS[3];

// A half-open range [Lo, Hi) of small indices; empty when Lo >= Hi.
struct TByteRange {
  uint8_t Lo;
  uint8_t Hi;
};
constexpr TByteRange EMPTYRANGE{255, 0};
constexpr TByteRange NULLRANGE{0, 0};

// Field range of each group (Color: empty).
extern TByteRange GROUPRANGES[GROUPCOUNT];
// Per field: the base field of its two-number key, or -1.
extern int32_t CompBase[ANIFIELDCOUNT];
// Per field: the slot (0 "Position", 1 "CenterPos") of its two-number key, or -1.
extern int32_t CompSlot[ANIFIELDCOUNT];
constexpr int32_t COMPSLOTCOUNT = 2;
extern int32_t SlotBase[COMPSLOTCOUNT];

// Builds the tables above; each failed check prints an assertion and the build goes on.
void InitAniFieldTables();

struct TKFGroupInfo {
  int32_t First = 0;
  int32_t Last = -1;
  int32_t Prev = 0;
  int32_t Next = 0;
  double InvDelta = 0;
  double K = 0;
};
using TKFGroups = TKFGroupInfo[GROUPCOUNT];
using TKFValues = float[ANIFIELDCOUNT];

// Bit g = group g.
using TGroupSet = uint8_t;
constexpr TGroupSet DEFGROUPSET = 255;

}  // namespace orv
