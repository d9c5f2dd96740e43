#pragma once
// Small value types for the 3D layer: vectors of two to four single-precision components and 4 x 4
// matrices stored column-major (element k is column k / 4, row k % 4; the translation sits in
// elements 12, 13, 14), the layout the shader programs receive unchanged. Vectors are column
// vectors: M * v transforms v, and A * B applies B first. Coordinates are right-handed; rotation
// angles are in radians, the field of view of the perspective builders in degrees. Ortho and
// Perspective map near/far to depth 0/1, OrthoGL and PerspectiveGL to -1/1.
//
// Degenerate input to Perspective, PerspectiveGL, Inverse and "/" (far = near, aspect 0, a field of
// view whose half-angle sine is 0, a determinant of 0) gives the zero matrix rather than infinities.

#include <cstdint>
#include <string>

namespace orv {

struct TVec2 {
  float x = 0, y = 0;

  TVec2() = default;
  TVec2(float ax, float ay) : x(ax), y(ay) {}
  // Every component set to the value.
  TVec2(float v) : x(v), y(v) {}  // NOLINT: a number converts to a vector implicitly

  float GetComponent(int32_t i) const;
  void SetComponent(int32_t i, float value);
  float SquaredLength() const;
  float Length() const;
  // The zero vector for a zero length.
  TVec2 Normalize() const;
  TVec2 Negate() const { return TVec2(-x, -y); }
  float Dot(const TVec2& o) const { return x * o.x + y * o.y; }
  // (y·o.x − x·o.y, x·o.y − y·o.x).
  TVec2 Cross(const TVec2& o) const;
  // The components joined by "," (at most 255 characters).
  std::string Str() const;
  // Str and a line break to standard output.
  void Show() const;
};

struct TVec3 {
  float x = 0, y = 0, z = 0;

  TVec3() = default;
  TVec3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
  TVec3(const TVec2& xy, float az) : x(xy.x), y(xy.y), z(az) {}
  TVec3(float v) : x(v), y(v), z(v) {}  // NOLINT: a number converts to a vector implicitly

  float GetComponent(int32_t i) const;
  void SetComponent(int32_t i, float value);
  float SquaredLength() const;
  float Length() const;
  TVec3 Normalize() const;
  TVec3 Negate() const { return TVec3(-x, -y, -z); }
  float Dot(const TVec3& o) const { return x * o.x + y * o.y + z * o.z; }
  TVec3 Cross(const TVec3& o) const;
  TVec2 XY() const { return TVec2(x, y); }
  static TVec3 Up() { return TVec3(0, 1, 0); }
  std::string Str() const;
  void Show() const;
};

struct TVec4 {
  float x = 0, y = 0, z = 0, w = 0;

  TVec4() = default;
  TVec4(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
  TVec4(const TVec3& xyz, float aw) : x(xyz.x), y(xyz.y), z(xyz.z), w(aw) {}
  TVec4(const TVec2& xy, float az, float aw) : x(xy.x), y(xy.y), z(az), w(aw) {}
  TVec4(float v) : x(v), y(v), z(v), w(v) {}  // NOLINT: a number converts to a vector implicitly

  float GetComponent(int32_t i) const;
  void SetComponent(int32_t i, float value);
  float SquaredLength() const;
  float Length() const;
  TVec4 Normalize() const;
  TVec4 Negate() const { return TVec4(-x, -y, -z, -w); }
  float Dot(const TVec4& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
  // The vector product of the x, y, z parts, with w = 1.
  TVec4 Cross(const TVec4& o) const;
  TVec2 XY() const { return TVec2(x, y); }
  TVec3 XYZ() const { return TVec3(x, y, z); }
  std::string Str() const;
  void Show() const;
};

struct TMat4 {
  float m[16] = {};

  TMat4() = default;
  // All 16 elements set to the value.
  TMat4(float v);  // NOLINT: a number converts to a matrix implicitly

  static TMat4 Identity();
  // Element 4·i + j: column i, row j.
  float GetComponent(int32_t i, int32_t j) const;
  void SetComponent(int32_t i, int32_t j, float value);

  static TMat4 Translate(float x, float y, float z);
  static TMat4 Translate(const TVec3& xyz) { return Translate(xyz.x, xyz.y, xyz.z); }
  static TMat4 Translate(float x, float y, float z, float w);
  static TMat4 Scale(float x, float y, float z);
  static TMat4 RotateX(float a);
  static TMat4 RotateY(float a);
  static TMat4 RotateZ(float a);
  // Rotation about the axis as given (not normalised).
  static TMat4 Rotate(float a, const TVec3& axis);
  // The upper-left 3 x 3 of m with no translation.
  static TMat4 Rotate(const TMat4& m);
  static TMat4 Ortho(float l, float r, float b, float t, float n, float f);
  static TMat4 OrthoGL(float l, float r, float b, float t, float n, float f);
  static TMat4 Perspective(float fovy, float aspect, float n, float f);
  static TMat4 PerspectiveGL(float fovy, float aspect, float n, float f);
  // A camera at eye looking at center along −z.
  static TMat4 LookAt(const TVec3& eye, const TVec3& center, const TVec3& up);

  TMat4 Inverse() const;
  TMat4 Transpose() const;
  const float* Ptr() const { return m; }
  float* Ptr() { return m; }
  // Four lines "[a,b,c,d]", one per row.
  void Show() const;
};

// The identity matrix.
inline const TMat4 M4 = TMat4::Identity();

inline TVec2 Vec2(float x, float y) {
  return TVec2(x, y);
}
inline TVec2 V2(float x, float y) {
  return TVec2(x, y);
}
inline TVec3 Vec3(float x, float y, float z) {
  return TVec3(x, y, z);
}
inline TVec3 Vec3(const TVec2& xy, float z) {
  return TVec3(xy, z);
}
inline TVec3 V3(float x, float y, float z) {
  return TVec3(x, y, z);
}
inline TVec3 V3(const TVec2& xy, float z) {
  return TVec3(xy, z);
}
inline TVec4 Vec4(float x, float y, float z, float w) {
  return TVec4(x, y, z, w);
}
inline TVec4 Vec4(const TVec3& xyz, float w) {
  return TVec4(xyz, w);
}
inline TVec4 Vec4(const TVec2& xy, float z, float w) {
  return TVec4(xy, z, w);
}
inline TVec4 V4(float x, float y, float z, float w) {
  return TVec4(x, y, z, w);
}
inline TVec4 V4(const TVec3& xyz, float w) {
  return TVec4(xyz, w);
}
inline TVec4 V4(const TVec2& xy, float z, float w) {
  return TVec4(xy, z, w);
}
inline TMat4 Inverse(const TMat4& m) {
  return m.Inverse();
}
inline TMat4 Transpose(const TMat4& m) {
  return m.Transpose();
}

// Component-wise arithmetic; a number applies to every component.
TVec2 operator+(const TVec2& a, const TVec2& b);
TVec2 operator-(const TVec2& a, const TVec2& b);
TVec2 operator*(const TVec2& a, const TVec2& b);
TVec2 operator/(const TVec2& a, const TVec2& b);
TVec2 operator+(const TVec2& a, float b);
TVec2 operator-(const TVec2& a, float b);
TVec2 operator*(const TVec2& a, float b);
TVec2 operator/(const TVec2& a, float b);
bool operator==(const TVec2& a, const TVec2& b);

TVec3 operator+(const TVec3& a, const TVec3& b);
TVec3 operator-(const TVec3& a, const TVec3& b);
TVec3 operator*(const TVec3& a, const TVec3& b);
TVec3 operator/(const TVec3& a, const TVec3& b);
TVec3 operator+(const TVec3& a, float b);
TVec3 operator-(const TVec3& a, float b);
TVec3 operator*(const TVec3& a, float b);
TVec3 operator/(const TVec3& a, float b);
bool operator==(const TVec3& a, const TVec3& b);

TVec4 operator+(const TVec4& a, const TVec4& b);
TVec4 operator-(const TVec4& a, const TVec4& b);
TVec4 operator*(const TVec4& a, const TVec4& b);
TVec4 operator/(const TVec4& a, const TVec4& b);
TVec4 operator+(const TVec4& a, float b);
TVec4 operator-(const TVec4& a, float b);
TVec4 operator*(const TVec4& a, float b);
TVec4 operator/(const TVec4& a, float b);
bool operator==(const TVec4& a, const TVec4& b);

// Element-wise exact comparison.
bool operator==(const TMat4& a, const TMat4& b);
TMat4 operator+(const TMat4& a, const TMat4& b);
TMat4 operator-(const TMat4& a, const TMat4& b);
// The product in the column-major sense: B applies first.
TMat4 operator*(const TMat4& a, const TMat4& b);
// A × Inverse(B).
TMat4 operator/(const TMat4& a, const TMat4& b);
TMat4 operator+(const TMat4& a, float b);
TMat4 operator-(const TMat4& a, float b);
TMat4 operator*(const TMat4& a, float b);
TMat4 operator/(const TMat4& a, float b);
TMat4 operator+(float a, const TMat4& b);
TMat4 operator-(float a, const TMat4& b);
TMat4 operator*(float a, const TMat4& b);
TMat4 operator/(float a, const TMat4& b);
// A point with w = 1, no division.
TVec3 operator*(const TMat4& m, const TVec3& v);
// The transposed form: v·row + the fourth column entry.
TVec3 operator*(const TVec3& v, const TMat4& m);
// M·v.
TVec4 operator*(const TMat4& m, const TVec4& v);
// The row vector times M: component k = v · (elements 4k .. 4k + 3).
TVec4 operator*(const TVec4& v, const TMat4& m);

}  // namespace orv
