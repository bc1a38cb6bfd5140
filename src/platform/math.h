#pragma once
// Vectors, rotations and the angle helpers the scripts are written against.
//
// Axes: +Y is up, +Z is forward, +X is right. Rotations follow the left-hand rule seen from the
// axis tip: a positive turn about +Y swings +Z towards +X (a right turn), a positive turn about +X
// tips +Z down (looking at the floor), a positive turn about +Z swings +Y towards -X. GLM's
// quaternions already rotate this way, so a Quat from glm::angleAxis means the same thing here.
//
// Euler angles are degrees, as the scene files and the scripts use them: x = pitch, y = yaw,
// z = roll, applied roll first, then pitch, then yaw (q = yaw * pitch * roll). Angles read back
// from a rotation lie in [0, 360).
//
// Every helper is total: zero vectors, equal inputs, a zero time step or a zero smoothing time
// give a finite answer (usually "stay where you are" or the identity), never NaN or infinity.
// Garbage in (NaN or infinite arguments) is not cleaned up.
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/norm.hpp>
#include <limits>

namespace fl {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat3 = glm::mat3;
using Mat4 = glm::mat4;

inline constexpr float infinity = std::numeric_limits<float>::infinity();
inline constexpr float degToRad = 0.017453292519943295f;
inline constexpr float radToDeg = 57.29577951308232f;

inline constexpr Vec3 up{0, 1, 0};
inline constexpr Vec3 down{0, -1, 0};
inline constexpr Vec3 forward{0, 0, 1};
inline constexpr Vec3 back{0, 0, -1};
inline constexpr Vec3 right{1, 0, 0};
inline constexpr Vec3 left{-1, 0, 0};
inline constexpr Vec3 zero3{0, 0, 0};
inline constexpr Vec3 one3{1, 1, 1};
inline constexpr Quat quatIdentity{1, 0, 0, 0};  // glm order: w, x, y, z

// ---- colours

struct Color {
  float r = 0, g = 0, b = 0, a = 1;

  static const Color white, black, red, green, blue, yellow, cyan, magenta, grey, clear;

  bool operator==(const Color&) const = default;
  Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
  Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
  Color operator+(const Color& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
  Vec4 toVec4() const { return {r, g, b, a}; }
  static Color fromVec4(const Vec4& v) { return {v.x, v.y, v.z, v.w}; }
};

inline constexpr Color Color::white{1, 1, 1, 1};
inline constexpr Color Color::black{0, 0, 0, 1};
inline constexpr Color Color::red{1, 0, 0, 1};
inline constexpr Color Color::green{0, 1, 0, 1};
inline constexpr Color Color::blue{0, 0, 1, 1};
inline constexpr Color Color::yellow{1, 0.92156863f, 0.015686275f, 1};
inline constexpr Color Color::cyan{0, 1, 1, 1};
inline constexpr Color Color::magenta{1, 0, 1, 1};
inline constexpr Color Color::grey{0.5f, 0.5f, 0.5f, 1};
inline constexpr Color Color::clear{0, 0, 0, 0};

Color lerp(const Color& a, const Color& b, float t);  // t clamped to [0, 1]
Color lerpUnclamped(const Color& a, const Color& b, float t);
bool approximately(const Color& a, const Color& b, float tolerance = 1e-4f);

// ---- scalars

float clamp01(float v);
float lerp(float a, float b, float t);  // t clamped to [0, 1]
float lerpUnclamped(float a, float b, float t);
// Where v lies between a and b, clamped to [0, 1]; 0 when a == b.
float inverseLerp(float a, float b, float v);
// t wrapped into [0, length); 0 when length <= 0.
float repeat(float t, float length);
// t bounced between 0 and length; 0 when length <= 0.
float pingPong(float t, float length);
// Equal within a few float steps of the larger magnitude (for comparing computed values).
bool approximately(float a, float b);
// Steps current towards target by at most maxDelta (a negative maxDelta steps away).
float moveTowards(float current, float target, float maxDelta);

// ---- angles in degrees

// Shortest signed turn from a to b, in (-180, 180].
float deltaAngle(float a, float b);
// a turned towards b along the shortest way by the fraction t (clamped). Not wrapped: t = 0 gives
// a exactly, so callers that keep a running angle see no jump.
float lerpAngle(float a, float b, float t);
// Like moveTowards, along the shortest way round; returns target itself once within reach.
float moveTowardsAngle(float current, float target, float maxDelta);

// ---- smoothing
//
// A critically damped spring that reaches the target in about smoothTime seconds, with its
// velocity carried between calls by the caller. The exponential is replaced by a cubic fit, as
// game code has always done, which is exact enough and cheap. The result never passes the target;
// once it would, it lands on the target with velocity 0. A time step of 0 (or below) changes
// nothing. smoothTime is floored at 0.0001 s; maxSpeed (units per second) limits how far from the
// target the spring may pull, pass `infinity` for no limit.
float smoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed, float deltaTime);
Vec3 smoothDamp(const Vec3& current, const Vec3& target, Vec3& velocity, float smoothTime, float maxSpeed,
                float deltaTime);
// Towards target along the shortest way round; like lerpAngle the result is not wrapped.
float smoothDampAngle(float current, float target, float& velocity, float smoothTime, float maxSpeed, float deltaTime);

// ---- vectors

// Unit vector, or the zero vector when v is too short to have a direction.
Vec2 normalizeSafe(const Vec2& v);
Vec3 normalizeSafe(const Vec3& v);
Vec2 lerp(const Vec2& a, const Vec2& b, float t);  // t clamped to [0, 1]
Vec3 lerp(const Vec3& a, const Vec3& b, float t);
Vec2 lerpUnclamped(const Vec2& a, const Vec2& b, float t);
Vec3 lerpUnclamped(const Vec3& a, const Vec3& b, float t);
Vec3 moveTowards(const Vec3& current, const Vec3& target, float maxDistance);
// Unsigned angle between two directions, 0..180; 0 when either is the zero vector.
float angleBetween(const Vec3& from, const Vec3& to);
// The angle from `from` to `to`, positive when the turn about `axis` is positive (so
// signedAngle(forward, right, up) is +90).
float signedAngle(const Vec3& from, const Vec3& to, const Vec3& axis);
// v without its component along normal; v itself when normal is the zero vector.
Vec3 projectOnPlane(const Vec3& v, const Vec3& normal);
Vec3 project(const Vec3& v, const Vec3& onto);
Vec3 reflectVector(const Vec3& v, const Vec3& normal);  // mirror v in the plane of normal
// v shortened to maxLength if longer.
Vec3 clampLength(const Vec3& v, float maxLength);

// ---- rotations

Quat eulerToQuat(const Vec3& deg);
Vec3 quatToEuler(const Quat& q);              // each component in [0, 360)
Quat angleAxis(float deg, const Vec3& axis);  // identity for a zero axis
// The shortest rotation taking direction from onto direction to; identity for zero vectors.
Quat fromToRotation(const Vec3& from, const Vec3& to);
// The rotation whose +Z is forward and whose +Y leans as close to up as it can. A zero forward
// gives the identity; a forward along up (straight up or down) gives the plain pitch of
// fromToRotation(+Z, forward), so looking straight down is pitch +90 with no yaw.
Quat lookRotation(const Vec3& forward, const Vec3& up = fl::up);
// Shortest-way spherical interpolation; slerp clamps t to [0, 1], slerpUnclamped extrapolates.
Quat slerp(const Quat& a, const Quat& b, float t);
Quat slerpUnclamped(const Quat& a, const Quat& b, float t);
// Normalised linear interpolation along the shortest way, t clamped.
Quat lerp(const Quat& a, const Quat& b, float t);
// Angle of the rotation between a and b in degrees, 0..180.
float angleBetween(const Quat& a, const Quat& b);
// from turned towards to by at most maxDegrees.
Quat rotateTowards(const Quat& from, const Quat& to, float maxDegrees);
// Unit quaternion, or the identity for a zero one.
Quat normalizeSafe(const Quat& q);
bool approximately(const Quat& a, const Quat& b, float toleranceDeg = 0.01f);  // same rotation

// ---- matrices

Mat4 trs(const Vec3& pos, const Quat& rot, const Vec3& scale);

struct Decomposed {
  Vec3 position{0};
  Quat rotation{1, 0, 0, 0};
  Vec3 scale{1};
};
// Splits an affine matrix built from translation, rotation and scale (shear is dropped). A
// mirrored matrix comes back with a negative x scale; a zero scale on an axis gives scale 0 there
// and a rotation built from the remaining axes.
Decomposed decompose(const Mat4& m);

}  // namespace fl
