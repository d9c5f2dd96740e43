/*
 * Implements the vector and matrix types used for 3D transforms: component access, lengths,
 * products, the builders of transform and projection matrices, and inversion. The vector methods
 * hand the address of x and a component count to shared helpers, so one body serves two, three and
 * four components. Matrix builders fill a zeroed or identity matrix at fixed column-major
 * positions, and the product operators at the end read the same positions, so the two must change
 * together. LookAt builds on the vector cross product and Normalize, and matrix division builds on
 * Inverse. Apart from the component setters, operations return new values and leave their operands
 * alone.
 */
#include "render3d/VectorMath.h"

#include <charconv>
#include <cmath>
#include <numbers>

#include "foundation/SysObj.h"

namespace orv {

namespace {

// The general number form: up to 15 significant digits, no trailing zeros.
std::string FloatText(float v) {
  char buf[64];
  // The float is widened to double first, so its binary rounding shows up in the 15 digits: 0.1f
  // prints as 0.100000001490116. to_chars ignores the locale and writes a point as decimal mark,
  // which keeps the comma free as separator in JoinText. A sign, 15 digits, a point and an
  // exponent fit easily into the 64 bytes, so the error code is not looked at.
  auto res = std::to_chars(buf, buf + sizeof(buf), static_cast<double>(v), std::chars_format::general, 15);
  return std::string(buf, res.ptr);
}

std::string JoinText(const float* c, int32_t n) {
  std::string s;
  for (int32_t i = 0; i < n; ++i) {
    if (i > 0) s += ',';
    s += FloatText(c[i]);
  }
  // Four numbers of some 21 characters with three commas stay well below this limit; it would only
  // bite for a larger n.
  if (s.size() > 255) s.resize(255);
  return s;
}

// Squares in extended precision, summed, then rounded to single precision.
float SquaredSum(const float* c, int32_t n) {
  // Summing wide keeps single-precision rounding from building up over the terms; only the final
  // sum is rounded to float.
  long double s = 0;
  for (int32_t i = 0; i < n; ++i) s += static_cast<long double>(c[i]) * c[i];
  return static_cast<float>(s);
}

// Callers pass &x and their component count, so the vector structs must keep x, y, z, w as
// adjacent floats in that order. The range is tested again after the assertion, so a bad index
// reads as 0 if execution goes on.
float Component(const float* c, int32_t n, int32_t i) {
  ORV_ASSERT(i >= 0 && i < n, "VectorMath: component index out of range");
  return (i >= 0 && i < n) ? c[i] : 0.0f;
}

void SetComp(float* c, int32_t n, int32_t i, float value) {
  ORV_ASSERT(i >= 0 && i < n, "VectorMath: component index out of range");
  // A bad index leaves the vector unchanged.
  if (i >= 0 && i < n) c[i] = value;
}

template <class V>
V Normalized(const V& v) {
  const float len = v.Length();
  // Without this exit a zero vector would become 0 times infinity, which is NaN in every
  // component. LookAt relies on getting zeros here. Otherwise (3, 4) has length 5 and becomes
  // (0.6, 0.8).
  if (len == 0.0f) return V(0.0f);
  return v * (1.0f / len);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TVec2

float TVec2::GetComponent(int32_t i) const {
  return Component(&x, 2, i);
}
void TVec2::SetComponent(int32_t i, float value) {
  SetComp(&x, 2, i, value);
}
float TVec2::SquaredLength() const {
  return SquaredSum(&x, 2);
}
float TVec2::Length() const {
  return std::sqrt(SquaredLength());
}
TVec2 TVec2::Normalize() const {
  return Normalized(*this);
}
// The second component is the signed area spanned by the two vectors and the first is its
// negative: (1, 0) with (0, 1) gives (-1, 1).
TVec2 TVec2::Cross(const TVec2& o) const {
  return TVec2(y * o.x - x * o.y, x * o.y - y * o.x);
}
std::string TVec2::Str() const {
  return JoinText(&x, 2);
}
void TVec2::Show() const {
  WriteStdOutLine(Str());
}

// ---------------------------------------------------------------------------------------------
// TVec3

float TVec3::GetComponent(int32_t i) const {
  return Component(&x, 3, i);
}
void TVec3::SetComponent(int32_t i, float value) {
  SetComp(&x, 3, i, value);
}
float TVec3::SquaredLength() const {
  return SquaredSum(&x, 3);
}
float TVec3::Length() const {
  return std::sqrt(SquaredLength());
}
TVec3 TVec3::Normalize() const {
  return Normalized(*this);
}
// Right-handed: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1). Swapping the operands flips the sign,
// and parallel vectors give zero.
TVec3 TVec3::Cross(const TVec3& o) const {
  return TVec3(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x);
}
std::string TVec3::Str() const {
  return JoinText(&x, 3);
}
void TVec3::Show() const {
  WriteStdOutLine(Str());
}

// ---------------------------------------------------------------------------------------------
// TVec4

float TVec4::GetComponent(int32_t i) const {
  return Component(&x, 4, i);
}
void TVec4::SetComponent(int32_t i, float value) {
  SetComp(&x, 4, i, value);
}
float TVec4::SquaredLength() const {
  return SquaredSum(&x, 4);
}
float TVec4::Length() const {
  return std::sqrt(SquaredLength());
}
// w counts towards the length and is scaled too: (0, 0, 3, 4) becomes (0, 0, 0.6, 0.8). To
// normalise a direction without w, go through XYZ.
TVec4 TVec4::Normalize() const {
  return Normalized(*this);
}
// The w of both operands is ignored.
TVec4 TVec4::Cross(const TVec4& o) const {
  return TVec4(XYZ().Cross(o.XYZ()), 1.0f);
}
std::string TVec4::Str() const {
  return JoinText(&x, 4);
}
void TVec4::Show() const {
  WriteStdOutLine(Str());
}

// ---------------------------------------------------------------------------------------------
// Vector operators

#define ORV_VEC_OPS(V, N)                                              \
  V operator+(const V& a, const V& b) {                                \
    V r;                                                               \
    for (int32_t i = 0; i < N; ++i) (&r.x)[i] = (&a.x)[i] + (&b.x)[i]; \
    return r;                                                          \
  }                                                                    \
  V operator-(const V& a, const V& b) {                                \
    V r;                                                               \
    for (int32_t i = 0; i < N; ++i) (&r.x)[i] = (&a.x)[i] - (&b.x)[i]; \
    return r;                                                          \
  }                                                                    \
  V operator*(const V& a, const V& b) {                                \
    V r;                                                               \
    for (int32_t i = 0; i < N; ++i) (&r.x)[i] = (&a.x)[i] * (&b.x)[i]; \
    return r;                                                          \
  }                                                                    \
  V operator/(const V& a, const V& b) {                                \
    V r;                                                               \
    for (int32_t i = 0; i < N; ++i) (&r.x)[i] = (&a.x)[i] / (&b.x)[i]; \
    return r;                                                          \
  }                                                                    \
  V operator+(const V& a, float b) {                                   \
    return a + V(b);                                                   \
  }                                                                    \
  V operator-(const V& a, float b) {                                   \
    return a - V(b);                                                   \
  }                                                                    \
  V operator*(const V& a, float b) {                                   \
    return a * V(b);                                                   \
  }                                                                    \
  V operator/(const V& a, float b) {                                   \
    return a / V(b);                                                   \
  }                                                                    \
  bool operator==(const V& a, const V& b) {                            \
    for (int32_t i = 0; i < N; ++i)                                    \
      if (!((&a.x)[i] == (&b.x)[i])) return false;                     \
    return true;                                                       \
  }

// The count must equal the number of floats in the type, since the loops index from x onward.
// Products and quotients are per component, so (6, 8) / (2, 4) is (3, 2), and a zero divisor
// follows floating-point rules instead of being caught. Equality is exact: a NaN component makes a
// vector unequal even to itself.
ORV_VEC_OPS(TVec2, 2)
ORV_VEC_OPS(TVec3, 3)
ORV_VEC_OPS(TVec4, 4)
#undef ORV_VEC_OPS

// ---------------------------------------------------------------------------------------------
// TMat4

TMat4::TMat4(float v) {
  // TMat4(1.0f) is therefore sixteen ones, not the identity.
  for (float& e : m) e = v;
}

TMat4 TMat4::Identity() {
  TMat4 r;
  r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
  return r;
}

float TMat4::GetComponent(int32_t i, int32_t j) const {
  ORV_ASSERT(i >= 0 && i < 4 && j >= 0 && j < 4, "VectorMath: matrix index out of range");
  // The column comes first: (3, 1) reads element 13, the y translation.
  return (i >= 0 && i < 4 && j >= 0 && j < 4) ? m[4 * i + j] : 0.0f;
}

void TMat4::SetComponent(int32_t i, int32_t j, float value) {
  ORV_ASSERT(i >= 0 && i < 4 && j >= 0 && j < 4, "VectorMath: matrix index out of range");
  if (i >= 0 && i < 4 && j >= 0 && j < 4) m[4 * i + j] = value;
}

TMat4 TMat4::Translate(float x, float y, float z) {
  TMat4 r = Identity();
  r.m[12] = x;
  r.m[13] = y;
  r.m[14] = z;
  return r;
}

TMat4 TMat4::Translate(float x, float y, float z, float w) {
  TMat4 r = Translate(x, y, z);
  // A TVec4 point with w = 1 leaves the product with this w; the TVec3 product does not read
  // element 15.
  r.m[15] = w;
  return r;
}

TMat4 TMat4::Scale(float x, float y, float z) {
  TMat4 r = Identity();
  r.m[0] = x;
  r.m[5] = y;
  r.m[10] = z;
  return r;
}

// A positive quarter turn takes +y to +z.
TMat4 TMat4::RotateX(float a) {
  TMat4 r = Identity();
  const float c = std::cos(a), s = std::sin(a);
  r.m[5] = c;
  r.m[6] = s;
  r.m[9] = -s;
  r.m[10] = c;
  return r;
}

// The sine signs sit the other way round than in RotateX and RotateZ in storage order, because a
// positive quarter turn about y takes +z to +x.
TMat4 TMat4::RotateY(float a) {
  TMat4 r = Identity();
  const float c = std::cos(a), s = std::sin(a);
  r.m[0] = c;
  r.m[2] = -s;
  r.m[8] = s;
  r.m[10] = c;
  return r;
}

// A positive quarter turn takes +x to +y.
TMat4 TMat4::RotateZ(float a) {
  TMat4 r = Identity();
  const float c = std::cos(a), s = std::sin(a);
  r.m[0] = c;
  r.m[1] = s;
  r.m[4] = -s;
  r.m[5] = c;
  return r;
}

// Axis-angle form; the axis must have length 1 for a pure rotation. With (0, 0, 1) the result
// equals RotateZ, while (0, 0, 2) at a quarter turn puts 4 into element 10 and so stretches z.
TMat4 TMat4::Rotate(float a, const TVec3& axis) {
  const float s = std::sin(a), c = std::cos(a), t = 1.0f - c;
  const float x = axis.x, y = axis.y, z = axis.z;
  TMat4 r;
  r.m[0] = x * x * t + c;
  r.m[1] = x * y * t + z * s;
  r.m[2] = x * z * t - y * s;
  r.m[4] = x * y * t - z * s;
  r.m[5] = y * y * t + c;
  r.m[6] = y * z * t + x * s;
  r.m[8] = x * z * t + y * s;
  r.m[9] = y * z * t - x * s;
  r.m[10] = z * z * t + c;
  r.m[15] = 1.0f;
  return r;
}

TMat4 TMat4::Rotate(const TMat4& src) {
  TMat4 r = src;
  // Clears the fourth row (3, 7, 11) and the translation column. Any scale in the 3 x 3 part
  // stays.
  r.m[3] = r.m[7] = r.m[11] = r.m[12] = r.m[13] = r.m[14] = 0.0f;
  r.m[15] = 1.0f;
  return r;
}

// The view looks along -z, so n and f are distances in front of it. With n = 1 and f = 11,
// elements 10 and 14 are both -0.1: z = -1 maps to 0 and z = -11 to 1. Nothing guards the
// divisions, so callers must keep r and l, t and b, f and n different.
TMat4 TMat4::Ortho(float l, float r, float b, float t, float n, float f) {
  TMat4 o;
  o.m[0] = 2.0f / (r - l);
  o.m[5] = 2.0f / (t - b);
  o.m[10] = -1.0f / (f - n);
  o.m[12] = -(r + l) / (r - l);
  o.m[13] = -(t + b) / (t - b);
  o.m[14] = -n / (f - n);
  o.m[15] = 1.0f;
  return o;
}

TMat4 TMat4::OrthoGL(float l, float r, float b, float t, float n, float f) {
  TMat4 o = Ortho(l, r, b, t, n, f);
  // Only the depth terms differ from Ortho. For n = 1 and f = 11 they are -0.2 and -1.2, taking z
  // = -1 to -1 and z = -11 to 1.
  o.m[10] = -2.0f / (f - n);
  o.m[14] = -(f + n) / (f - n);
  return o;
}

namespace {

// False (and the zero matrix left alone) when the projection would divide by zero.
bool PerspectiveBase(TMat4& p, float fovy, float aspect, float n, float f) {
  // Halving the angle and converting degrees to radians in one step gives pi / 360. A field of 90
  // degrees has a half-angle of 45 and a cotangent h of 1; with aspect 2, x is then scaled by 0.5
  // and y by 1.
  const double half = fovy * std::numbers::pi / 360.0;
  const double s = std::sin(half);
  if (s == 0.0 || aspect == 0.0f || f == n) return false;
  const float h = static_cast<float>(std::cos(half) / s);
  p.m[0] = h / aspect;
  p.m[5] = h;
  // Makes the resulting w equal to -z, the distance in front of the camera, so the later division
  // by w shrinks far things.
  p.m[11] = -1.0f;
  p.m[15] = 0.0f;
  return true;
}

}  // namespace

TMat4 TMat4::Perspective(float fovy, float aspect, float n, float f) {
  TMat4 p;
  if (!PerspectiveBase(p, fovy, aspect, n, f)) return TMat4();
  // With n = 1 and f = 11 both depth terms are -1.1. At z = -1 the depth is 0 / 1 = 0, at z = -11
  // it is 11 / 11 = 1.
  p.m[10] = -f / (f - n);
  p.m[14] = -(n * f) / (f - n);
  return p;
}

TMat4 TMat4::PerspectiveGL(float fovy, float aspect, float n, float f) {
  TMat4 p;
  if (!PerspectiveBase(p, fovy, aspect, n, f)) return TMat4();
  // With n = 1 and f = 11 the terms are -1.2 and -2.2, so depth after the division by w runs from
  // -1 / 1 = -1 to 11 / 11 = 1.
  p.m[10] = -(f + n) / (f - n);
  p.m[14] = -2.0f * n * f / (f - n);
  return p;
}

TMat4 TMat4::LookAt(const TVec3& eye, const TVec3& center, const TVec3& up) {
  // z points from the target back to the eye, and the order of the cross products keeps the axes
  // right-handed. If eye equals center, or up runs along the view so that its cross product is
  // zero, Normalize yields zero axes and the matrix flattens space instead of holding NaN.
  const TVec3 z = (eye - center).Normalize();
  const TVec3 x = up.Cross(z).Normalize();
  const TVec3 y = z.Cross(x).Normalize();
  TMat4 r;
  // The axes are stored as rows, which is the transpose and thus the inverse of the camera's own
  // rotation.
  r.m[0] = x.x;
  r.m[4] = x.y;
  r.m[8] = x.z;
  r.m[1] = y.x;
  r.m[5] = y.y;
  r.m[9] = y.z;
  r.m[2] = z.x;
  r.m[6] = z.y;
  r.m[10] = z.z;
  // These terms move the eye to the origin. For an eye at (0, 0, 5) looking at the origin with up
  // (0, 1, 0), element 14 is -5, so the origin lands at z = -5.
  r.m[12] = -x.Dot(eye);
  r.m[13] = -y.Dot(eye);
  r.m[14] = -z.Dot(eye);
  r.m[15] = 1.0f;
  return r;
}

TMat4 TMat4::Inverse() const {
  // Cofactors of the 4 x 4 matrix (the adjugate, transposed in place), the determinant from the
  // first column and its cofactors.
  const float* a = m;
  float inv[16];
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  // For Scale(2, 4, 5), inv[0] is 20 and the determinant 40, so element 0 of the result is 20 / 40
  // = 0.5.
  const float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  TMat4 r;
  // The zero test is exact, with no tolerance; an infinite or NaN determinant also returns the
  // zero matrix.
  if (det == 0.0f || !std::isfinite(det)) return r;
  for (int32_t i = 0; i < 16; ++i) r.m[i] = inv[i] / det;
  return r;
}

TMat4 TMat4::Transpose() const {
  TMat4 r;
  for (int32_t i = 0; i < 4; ++i)
    for (int32_t j = 0; j < 4; ++j) r.m[4 * i + j] = m[4 * j + i];
  return r;
}

void TMat4::Show() const {
  for (int32_t j = 0; j < 4; ++j) {
    // Columns are contiguous in storage, so a row is gathered in steps of four. Translate(1, 2, 3)
    // prints "[1,0,0,1]" first.
    const float row[4] = {m[j], m[4 + j], m[8 + j], m[12 + j]};
    WriteStdOutLine("[" + JoinText(row, 4) + "]");
  }
}

// ---------------------------------------------------------------------------------------------
// Matrix operators

bool operator==(const TMat4& a, const TMat4& b) {
  for (int32_t i = 0; i < 16; ++i)
    if (!(a.m[i] == b.m[i])) return false;
  return true;
}

namespace {

// f receives the element of a first, which matters for subtraction and division.
template <class F>
TMat4 EachElement(const TMat4& a, const TMat4& b, F f) {
  TMat4 r;
  for (int32_t i = 0; i < 16; ++i) r.m[i] = f(a.m[i], b.m[i]);
  return r;
}

}  // namespace

TMat4 operator+(const TMat4& a, const TMat4& b) {
  return EachElement(a, b, [](float x, float y) { return x + y; });
}
TMat4 operator-(const TMat4& a, const TMat4& b) {
  return EachElement(a, b, [](float x, float y) { return x - y; });
}
// Element (i, j) is row j of a times column i of b. Translate(5, 0, 0) * Scale(2, 2, 2) takes x =
// 1 to 7; the reverse order takes it to 12.
TMat4 operator*(const TMat4& a, const TMat4& b) {
  TMat4 r;
  for (int32_t i = 0; i < 4; ++i)
    for (int32_t j = 0; j < 4; ++j) {
      float s = 0.0f;
      for (int32_t k = 0; k < 4; ++k) s += a.m[4 * k + j] * b.m[4 * i + k];
      r.m[4 * i + j] = s;
    }
  return r;
}
// With a finite a, a singular b gives the zero matrix, because Inverse does.
TMat4 operator/(const TMat4& a, const TMat4& b) {
  return a * b.Inverse();
}
TMat4 operator+(const TMat4& a, float b) {
  return EachElement(a, TMat4(b), [](float x, float y) { return x + y; });
}
TMat4 operator-(const TMat4& a, float b) {
  return EachElement(a, TMat4(b), [](float x, float y) { return x - y; });
}
// Element 15 is scaled as well, so a TVec4 product has its w multiplied too.
TMat4 operator*(const TMat4& a, float b) {
  return EachElement(a, TMat4(b), [](float x, float y) { return x * y; });
}
TMat4 operator/(const TMat4& a, float b) {
  return EachElement(a, TMat4(b), [](float x, float y) { return x / y; });
}
TMat4 operator+(float a, const TMat4& b) {
  return EachElement(TMat4(a), b, [](float x, float y) { return x + y; });
}
TMat4 operator-(float a, const TMat4& b) {
  return EachElement(TMat4(a), b, [](float x, float y) { return x - y; });
}
TMat4 operator*(float a, const TMat4& b) {
  return EachElement(TMat4(a), b, [](float x, float y) { return x * y; });
}
// Divides the number by each element and does not use Inverse; zeros in b give infinities or NaN.
TMat4 operator/(float a, const TMat4& b) {
  return EachElement(TMat4(a), b, [](float x, float y) { return x / y; });
}

// The fourth row is not read, so a projection matrix needs the TVec4 product to obtain w.
// Directions are translated too.
TVec3 operator*(const TMat4& m, const TVec3& v) {
  const float* e = m.m;
  return TVec3(e[0] * v.x + e[4] * v.y + e[8] * v.z + e[12], e[1] * v.x + e[5] * v.y + e[9] * v.z + e[13],
               e[2] * v.x + e[6] * v.y + e[10] * v.z + e[14]);
}

// Same result as Transpose(m) * v. A Translate matrix has zeros in elements 3, 7 and 11, so its
// offset has no effect here.
TVec3 operator*(const TVec3& v, const TMat4& m) {
  const float* e = m.m;
  return TVec3(v.x * e[0] + v.y * e[1] + v.z * e[2] + e[3], v.x * e[4] + v.y * e[5] + v.z * e[6] + e[7],
               v.x * e[8] + v.y * e[9] + v.z * e[10] + e[11]);
}

TVec4 operator*(const TMat4& m, const TVec4& v) {
  TVec4 r;
  for (int32_t j = 0; j < 4; ++j)
    (&r.x)[j] = m.m[j] * v.x + m.m[4 + j] * v.y + m.m[8 + j] * v.z + m.m[12 + j] * v.w;
  return r;
}

// Equals Transpose(m) * v; for a pure rotation matrix that applies the opposite rotation.
TVec4 operator*(const TVec4& v, const TMat4& m) {
  TVec4 r;
  for (int32_t k = 0; k < 4; ++k)
    (&r.x)[k] = v.x * m.m[4 * k] + v.y * m.m[4 * k + 1] + v.z * m.m[4 * k + 2] + v.w * m.m[4 * k + 3];
  return r;
}

}  // namespace orv
