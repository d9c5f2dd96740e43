// The animated values of a description at a slide time.

#include <cmath>

#include "foundation/qxSplines.h"
#include "show/props/qxZylObjectProps.h"

namespace orv {

namespace {

bool HasGroup(const TZylKeyFrame* kf, int32_t g) {
  return (kf->Groups & (1u << g)) != 0;
}

// The result of GetValue is ignored, so v starts at 0 to be defined even when the call stores
// nothing.
float FieldValue(const TZylKeyFrame* kf, int32_t field) {
  float v = 0;
  kf->GetValue(field, v);
  return v;
}

}  // namespace

void TZylObjectProps::UpdateModRanges() {
  GroupModRange = EMPTYRANGE;
  ValueModRange = EMPTYRANGE;
  for (int32_t i = 0; i < KeyFrames.Count; ++i) {
    ExpandRangeByList(GroupModRange, KeyFrames.Items[size_t(i)]->GroupMods);
    ExpandRangeByList(ValueModRange, KeyFrames.Items[size_t(i)]->ValueMods);
  }
}

// Rebuilds the key frame indexes of one group from scratch. With the group present in key frames 1
// and 3, First = Prev = Next = 1 and Last = 3. With no carrier Last stays negative, which the
// callers test before they use Prev as an index.
void TZylObjectProps::InitGroupInfo(int32_t g) {
  TKFGroupInfo& info = Groups[g];
  info = TKFGroupInfo();
  for (int32_t j = 0; j < KeyFrames.Count; ++j) {
    if (!HasGroup(KeyFrames.Items[size_t(j)], g)) continue;
    if (info.Last < 0) info.First = j;
    info.Last = j;
  }
  info.Prev = info.Next = info.First;
}

// Moves the Prev/Next pair from where the last call left it, so small time steps need little
// searching. K is the progress from Prev to Next: with keys at 1000 and 3000, t = 1500 gives 500 /
// 2000 = 0.25. Outside the keys the pair collapses onto First or Last.
void TZylObjectProps::UpdateGroupInterval(int32_t g, double t) {
  TKFGroupInfo& G = Groups[g];
  auto T = [&](int32_t j) { return KeyFrames.Items[size_t(j)]->Time; };
  auto has = [&](int32_t j) { return HasGroup(KeyFrames.Items[size_t(j)], g); };
  // After the last key K runs over the rest of the slide, for the modifiers; the value itself is
  // held. With practically no time left the factor is 0 instead of a division by zero.
  auto endDelta = [&](int32_t j) {
    const double d = SlideTimes.Duration - T(j);
    return d > 1e-4 ? 1 / d : 0.0;
  };
  auto span = [&](int32_t a, int32_t b) {
    const double d = T(b) - T(a);
    return d > 1e-4 ? 1 / d : 0.0;
  };
  if (G.First > G.Last) return;
  if (G.First == G.Last) {
    G.Prev = G.Next = G.First;
    if (t >= T(G.Prev)) {
      G.InvDelta = endDelta(G.Last);
      G.K = (t - T(G.Prev)) * G.InvDelta;
    } else {
      G.InvDelta = 0;
      G.K = 0;
    }
    return;
  }
  // Next trails behind on the carriers passed on the way back. If t lies before First too, both
  // end there and the factor 0 makes K 0.
  if (t < T(G.Prev)) {
    if (G.Prev > G.First) {
      G.Next = G.Prev;
      do {
        --G.Prev;
        if (has(G.Prev)) {
          if (t >= T(G.Prev)) break;
          G.Next = G.Prev;
        }
      } while (G.Prev != G.First);
      G.InvDelta = G.Prev < G.Next ? span(G.Prev, G.Next) : 0;
    } else if (G.Next != G.Prev) {
      G.Next = G.Prev;
      G.InvDelta = 0;
    }
  } else if (t >= T(G.Next)) {
    if (G.Next < G.Last) {
      G.Prev = G.Next;
      do {
        ++G.Next;
        if (has(G.Next)) {
          // Strictly less, so of several keys at the same time the last one becomes Prev.
          if (t < T(G.Next)) break;
          G.Prev = G.Next;
        }
      } while (G.Next != G.Last);
      G.InvDelta = G.Prev < G.Next ? span(G.Prev, G.Next) : endDelta(G.Last);
    } else if (G.Prev != G.Next) {
      G.Prev = G.Next;
      G.InvDelta = endDelta(G.Last);
    }
  }
  G.K = (t - T(G.Prev)) * G.InvDelta;
}

float TZylObjectProps::GetValueByGroup(int32_t i, const TKFGroupInfo& G, double /*time*/) const {
  if (G.Last < 0) return ANIFIELDS[i].Default;
  const TZylKeyFrame* prev = KeyFrames.Items[size_t(G.Prev)];
  const float a0 = FieldValue(prev, i);
  if (G.Prev >= G.Next) return a0;
  const TZylKeyFrame* next = KeyFrames.Items[size_t(G.Next)];
  const float a1 = FieldValue(next, i);
  // Fields 15 and 16 are interpolated weighted by field 14 times the scale minus 1. With s = 1,
  // field 14 going 2 to 4 and the value 0 to 30, K = 0.5 gives (3 * 30 / 2) / (3 - 1) = 22.5, not
  // 15. Values[14] must already belong to this time, which the ascending field loop in SetTime
  // ensures.
  if ((i == 15 || i == 16) && std::fabs(a0 - a1) > 1e-4) {
    const double z0 = FieldValue(prev, 14);
    const double z1 = FieldValue(next, 14);
    if (std::fabs(z0 - z1) > 1e-4) {
      const double s = i == 15 ? FramingScaleX : FramingScaleY;
      const double h = Values[14] * s - 1;
      if (h > 0) {
        const double a = (z0 * s - 1) * a0;
        const double b = (z1 * s - 1) * a1;
        return float((a + (b - a) * G.K) / h);
      }
    }
  }
  // The neighbouring keys give the slope at both ends; at the ends of the list the own value
  // stands in for the missing one. For two keys 0 and 60 with Smooth 1 the inner control values
  // are 10 and 50.
  if ((i == 1 || i == 2) && (prev->Smooth > 0 || next->Smooth > 0)) {
    const float ap = G.Prev > 0 ? FieldValue(KeyFrames.Items[size_t(G.Prev - 1)], i) : a0;
    const float an = G.Next < KeyFrames.Count - 1 ? FieldValue(KeyFrames.Items[size_t(G.Next + 1)], i) : a1;
    const float c1 = a0 + prev->Smooth * (a1 - ap) / 6;
    const float c2 = a1 - next->Smooth * (an - a0) / 6;
    return float(CubicSplineOpt(a0, c1, c2, a1, G.K));
  }
  return float(a0 + (double(a1) - a0) * G.K);
}

void TZylObjectProps::SetTime(double time, bool recursive) {
  LastTime = time;
  // The indexes in Groups refer to positions in the key frame list, so a new revision must rebuild
  // them before an interval is searched.
  const bool changed = KeyFrames.Revision != LastKFRevision;
  LastKFRevision = KeyFrames.Revision;
  if (KeyFrames.Count >= 2) {
    if (changed) {
      UpdateModRanges();
      for (int32_t g = 0; g < GROUPCOUNT; ++g) InitGroupInfo(g);
    }
    const double t = time < 0 ? 0 : (time > SlideTimes.Duration ? double(SlideTimes.Duration) : time);
    for (int32_t g = 0; g < GROUPCOUNT; ++g) UpdateGroupInterval(g, t);
    // Group modifiers come before the values, because GetValueByGroup reads the K they work on.
    if (MODENABLED)
      for (int32_t g = GroupModRange.Lo; g < GroupModRange.Hi; ++g) {
        TKFGroupInfo& G = Groups[g];
        if (G.Last < 0) continue;
        Exec(ModListGet(KeyFrames.Items[size_t(G.Prev)]->GroupMods, g), G.K);
      }
    for (int32_t i = 0; i < ANIFIELDCOUNT; ++i) Values[i] = GetValueByGroup(i, Groups[ANIFIELDS[i].Group], t);
    // A separate pass after the loop above, so that fields 15 and 16 are computed from field 14
    // before its own modifier runs.
    if (MODENABLED)
      for (int32_t i = ValueModRange.Lo; i < ValueModRange.Hi; ++i) {
        const TKFGroupInfo& G = Groups[ANIFIELDS[i].Group];
        if (G.Last < 0) continue;
        ExecFloat(ModListGet(KeyFrames.Items[size_t(G.Prev)]->ValueMods, i), Values[i]);
      }
  } else if (KeyFrames.Count == 1) {
    TZylKeyFrame* k = KeyFrames.Items[0];
    // The time left after the key is the divisor of f below, hence the lower limit. A key at 2000
    // in a slide of 8000 gives f = 0.5 at time 5000.
    const bool withMods = MODENABLED && k->GetModsCount() > 0 && SlideTimes.Duration - k->Time > 1e-4;
    if (withMods || changed) {
      Groups[COLORGROUP].Last = HasGroup(k, COLORGROUP) ? 0 : -1;
      if (withMods && k->Time < time) {
        const double f = (time - k->Time) / (SlideTimes.Duration - k->Time);
        for (int32_t g = 0; g < GROUPCOUNT; ++g)
          if (HasGroup(k, g)) Groups[g].K = f;
        for (int32_t g = 0; g < GROUPCOUNT; ++g)
          if (HasGroup(k, g) && IsModAssigned(k->GroupMods, g))
            Exec(ModListGet(k->GroupMods, g), Groups[g].K);
        for (int32_t i = 0; i < ANIFIELDCOUNT; ++i) {
          if (HasGroup(k, ANIFIELDS[i].Group)) {
            Values[i] = FieldValue(k, i);
            ExecFloat(ModListGet(k->ValueMods, i), Values[i]);
          } else {
            Values[i] = ANIFIELDS[i].Default;
          }
        }
      } else {
        for (int32_t i = 0; i < ANIFIELDCOUNT; ++i) Values[i] = FieldValue(k, i);
      }
    }
  }
  // Children receive the caller's time rather than the clamped one.
  if (recursive)
    for (int32_t i = 0; i < Items.Count; ++i) Items.GetItem(i)->SetTime(time, true);
}

}  // namespace orv
