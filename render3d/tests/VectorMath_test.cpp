/*
 * Checks the vector and matrix types against values that can be worked out by hand: products,
 * rotations, projections, the view matrix, inverses and text output. Together the expectations fix
 * the conventions callers build on: elements are stored column by column with a translation in
 * elements 12 to 14, the right factor of a product applies first, and a view looks down minus z.
 * Results that carry rounding from sines or inverses are compared with a tolerance.
 */
#include "render3d/VectorMath.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

namespace orv {
namespace {

// An invertible matrix with every element different.
TMat4 Sample() {
  // None of the scale factors is 0, so the determinant is 2 * 3 * 0.5 = 3 and Inverse has a real
  // result to give. The translation is the leftmost factor, so 1, -2, 3 stand unchanged in
  // elements 12 to 14.
  return TMat4::Translate(1, -2, 3) * TMat4::RotateX(0.3f) * TMat4::Scale(2, 3, 0.5f) * TMat4::RotateZ(1.1f);
}

void ExpectNear(const TMat4& a, const TMat4& b, float eps) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], eps) << "element " << i;
}

TEST(VectorMath, IdentityIsNeutralOnBothSides) {
  const TMat4 a = Sample();
  EXPECT_EQ(M4 * a, a);
  EXPECT_EQ(a * M4, a);
}

TEST(VectorMath, TransformsOfPoints) {
  const TVec3 p = TMat4::Translate(1, 2, 3) * TVec3(0, 0, 0);
  EXPECT_EQ(p, TVec3(1, 2, 3));
  // A quarter turn takes +x to +y. Pi / 2 is rounded as a float, so its cosine is not exactly 0
  // and the check needs a tolerance.
  const TVec3 r = TMat4::RotateZ(std::numbers::pi_v<float> / 2) * TVec3(1, 0, 0);
  EXPECT_NEAR(r.x, 0, 1e-6);
  EXPECT_NEAR(r.y, 1, 1e-6);
  EXPECT_NEAR(r.z, 0, 1e-6);
  // The transposed form reads the matrix by rows: translation in elements 3, 7, 11.
  TMat4 t = M4;
  t.m[3] = 5;
  // x is 1 * 1 + 5 = 6; elements 7 and 11 are still 0, so y and z stay 1.
  EXPECT_EQ(TVec3(1, 1, 1) * t, TVec3(6, 1, 1));
  // Column-major product: B applies first.
  const TMat4 tr = TMat4::Translate(1, 0, 0) * TMat4::Scale(2, 2, 2);
  // Scaling gives (2, 2, 2), then the translation makes x 3. The other order would give x = (1 +
  // 1) * 2 = 4.
  EXPECT_EQ(tr * TVec3(1, 1, 1), TVec3(3, 2, 2));
  EXPECT_EQ(tr * TVec4(1, 1, 1, 1), TVec4(3, 2, 2, 1));
  // Row vector times M: component k is v dotted with column k.
  EXPECT_EQ(TVec4(1, 1, 1, 1) * TMat4::Translate(1, 2, 3), TVec4(1, 1, 1, 7));
}

TEST(VectorMath, RotateAboutAxisMatchesTheAxisRotations) {
  // Angles are in radians: none, a positive and a negative one, and one just short of half a turn.
  for (float a : {0.0f, 0.7f, -2.0f, 3.1f}) {
    ExpectNear(TMat4::Rotate(a, TVec3(0, 0, 1)), TMat4::RotateZ(a), 1e-6f);
    ExpectNear(TMat4::Rotate(a, TVec3(1, 0, 0)), TMat4::RotateX(a), 1e-6f);
    ExpectNear(TMat4::Rotate(a, TVec3(0, 1, 0)), TMat4::RotateY(a), 1e-6f);
  }
  // Rotate(m) keeps the upper 3 x 3 only.
  const TMat4 r = TMat4::Rotate(Sample());
  const TMat4 s = Sample();
  for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) EXPECT_EQ(r.m[i], s.m[i]);
  // Sample has a translation in 12 to 14, so these zeros show that it was dropped.
  for (int i : {3, 7, 11, 12, 13, 14}) EXPECT_EQ(r.m[i], 0.0f);
  EXPECT_EQ(r.m[15], 1.0f);
}

TEST(VectorMath, Projections) {
  // The angle is in degrees: the cotangent of 45 is 1, hence elements 0 and 5. With near 1 and far
  // 3, element 10 is 3 / (1 - 3) = -1.5 and element 14 is 1 * 3 / (1 - 3) = -1.5. Depth at z = -1
  // is then (1.5 - 1.5) / 1 = 0, and at z = -3 it is (4.5 - 1.5) / 3 = 1.
  const TMat4 p = TMat4::Perspective(90, 1, 1, 3);
  const struct {
    int index;
    float value;
  } cases[] = {{0, 1}, {5, 1}, {10, -1.5f}, {11, -1}, {14, -1.5f}, {15, 0}, {1, 0}, {12, 0}};
  for (const auto& c : cases) EXPECT_NEAR(p.m[c.index], c.value, 1e-6) << "element " << c.index;
  const TMat4 g = TMat4::PerspectiveGL(90, 1, 1, 3);
  // The same planes for a depth of -1 to 1: (3 + 1) / (1 - 3) = -2 and 2 * 3 * 1 / (1 - 3) = -3.
  EXPECT_NEAR(g.m[10], -2.0f, 1e-6);
  EXPECT_NEAR(g.m[14], -3.0f, 1e-6);
  // Ortho maps near to 0 and far to 1; OrthoGL to -1 and 1.
  const TMat4 o = TMat4::Ortho(0, 4, 0, 2, 1, 3);
  // Near and far are distances in front of the viewer, so the near plane at 1 lies at z = -1.
  EXPECT_NEAR((o * TVec3(4, 2, -1)).z, 0.0f, 1e-6);
  EXPECT_NEAR((o * TVec3(4, 2, -3)).z, 1.0f, 1e-6);
  EXPECT_EQ(o * TVec3(4, 2, -1), TVec3(1, 1, 0));
  const TMat4 og = TMat4::OrthoGL(0, 4, 0, 2, 1, 3);
  EXPECT_NEAR((og * TVec3(0, 0, -1)).z, -1.0f, 1e-6);
  EXPECT_NEAR((og * TVec3(0, 0, -3)).z, 1.0f, 1e-6);
  // Degenerate input gives the zero matrix, never infinities.
  EXPECT_EQ(TMat4::Perspective(90, 1, 2, 2), TMat4());
  // Aspect 0 and angle 0 would each lead to a division by zero, just as equal near and far planes
  // do.
  EXPECT_EQ(TMat4::Perspective(90, 0, 1, 3), TMat4());
  EXPECT_EQ(TMat4::PerspectiveGL(0, 1, 1, 3), TMat4());
}

TEST(VectorMath, LookAtPutsTheEyeAtTheOriginLookingDownMinusZ) {
  const TVec3 eye(1, 2, 5), center(1, 2, 0);
  const TMat4 v = TMat4::LookAt(eye, center, TVec3::Up());
  const TVec3 e = v * eye;
  EXPECT_NEAR(e.Length(), 0, 1e-6);
  const TVec3 c = v * center;
  EXPECT_NEAR(c.x, 0, 1e-6);
  EXPECT_NEAR(c.y, 0, 1e-6);
  // The target is 5 units from the eye, so it lands 5 units down minus z.
  EXPECT_NEAR(c.z, -5, 1e-5);
  // Eye on the target: a zero vector normalises to zero, no NaN.
  const TMat4 d = TMat4::LookAt(eye, eye, TVec3::Up());
  for (float x : d.m) EXPECT_FALSE(std::isnan(x));
}

TEST(VectorMath, TransposeAndInverse) {
  const TMat4 a = Sample();
  EXPECT_EQ(Transpose(Transpose(a)), a);
  EXPECT_EQ(a.Transpose().m[1], a.m[4]);
  // Both orders are checked, since a matrix product depends on the order of its factors.
  ExpectNear(a * Inverse(a), M4, 1e-5f);
  ExpectNear(Inverse(a) * a, M4, 1e-5f);
  // Dividing by a matrix multiplies by its inverse; it does not divide element by element.
  ExpectNear(a / a, M4, 1e-5f);
  // A singular matrix has no inverse: the zero matrix.
  EXPECT_EQ(Inverse(TMat4::Scale(1, 0, 1)), TMat4());
}

TEST(VectorMath, VectorMembers) {
  EXPECT_EQ(TVec3(0, 0, 0).Normalize(), TVec3(0, 0, 0));
  EXPECT_EQ(TVec2(3, 4).Length(), 5.0f);
  EXPECT_EQ(TVec2(3, 4).SquaredLength(), 25.0f);
  EXPECT_NEAR(TVec3(0, 3, 4).Normalize().z, 0.8f, 1e-6);
  EXPECT_EQ(TVec3(1, 2, 3).Str(), "1,2,3");
  EXPECT_EQ(TVec4(0.5f, -1, 0, 2).Str(), "0.5,-1,0,2");
  EXPECT_EQ(TVec3(1, 0, 0).Cross(TVec3(0, 1, 0)), TVec3(0, 0, 1));
  // The w components 7 and 9 play no part, and the result gets w = 1.
  EXPECT_EQ(TVec4(1, 0, 0, 7).Cross(TVec4(0, 1, 0, 9)), TVec4(0, 0, 1, 1));
  // For two components the cross product is a vector, here (2, -2), not a single number.
  EXPECT_EQ(TVec2(1, 2).Cross(TVec2(3, 4)), TVec2(2 * 3 - 1 * 4, 1 * 4 - 2 * 3));
  EXPECT_EQ(TVec3(1, 2, 3).Dot(TVec3(4, 5, 6)), 32.0f);
  EXPECT_EQ(TVec4(1, 2, 3, 4).XYZ(), TVec3(1, 2, 3));
  EXPECT_EQ(TVec3(1, 2, 3).XY(), TVec2(1, 2));
  EXPECT_EQ(TVec3(1, 2, 3).Negate(), TVec3(-1, -2, -3));
  EXPECT_EQ(TVec3(2.0f), TVec3(2, 2, 2));
  EXPECT_EQ(TVec3(1, 2, 3) * 2.0f, TVec3(2, 4, 6));
  EXPECT_EQ(TVec3(1, 2, 3) / TVec3(1, 2, 3), TVec3(1, 1, 1));
  EXPECT_EQ(V4(V2(1, 2), 3, 4), Vec4(1, 2, 3, 4));
  // Equality follows float rules, so a NaN makes a vector unequal even to its own copy.
  EXPECT_FALSE(TVec2(NAN, 1) == TVec2(NAN, 1));
  TVec3 v;
  v.SetComponent(2, 9);
  EXPECT_EQ(v.GetComponent(2), 9.0f);
  TMat4 m;
  // Column first, then row: 3 * 4 + 1 = 13.
  m.SetComponent(3, 1, 4);
  EXPECT_EQ(m.m[13], 4.0f);
  EXPECT_EQ(m.GetComponent(3, 1), 4.0f);
  EXPECT_EQ(2.0f - M4, TMat4(2.0f) - M4);
  // A number divided by a matrix works per element, and the one-value constructor fills elements
  // off the diagonal too: 1 / 4 = 0.25 in element 7.
  EXPECT_EQ((1.0f / TMat4(4.0f)).m[7], 0.25f);
}

TEST(VectorMath, ShowWritesRowsAndComponents) {
  test::TStdOutCapture out;
  TVec3(1, 2, 3).Show();
  TMat4::Translate(7, 8, 9).Show();
  const auto lines = out.Lines();
  // One line for the vector and four for the matrix; the check is fatal because the lines are
  // indexed below.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "1,2,3");
  // Rows are printed, not storage order, so the translation closes the first three matrix lines.
  EXPECT_EQ(lines[1], "[1,0,0,7]");
  EXPECT_EQ(lines[3], "[0,0,1,9]");
  EXPECT_EQ(lines[4], "[0,0,0,1]");
}

}  // namespace
}  // namespace orv
