#include "platform/math.h"

#include <algorithm>
#include <cmath>

namespace fl {

namespace {

constexpr double kDegToRadD = 0.017453292519943295;
constexpr double kRadToDegD = 57.29577951308232;

// Wraps into [0, 360) after the cast to float, where a value a hair under 360 would round up.
float wrap360(double deg) {
  double d = std::fmod(deg, 360.0);
  if (d < 0) d += 360.0;
  float f = static_cast<float>(d) + 0.0f;  // + 0 turns -0 into 0
  return f >= 360.0f ? 0.0f : f;
}

// A small spring factor that stands in for exp(-omega * dt); good to a fraction of a percent.
float springDecay(float omega, float deltaTime) {
  float x = omega * deltaTime;
  return 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
}

}  // namespace

// ---- colours

Color lerp(const Color& a, const Color& b, float t) { return lerpUnclamped(a, b, clamp01(t)); }
Color lerpUnclamped(const Color& a, const Color& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
bool approximately(const Color& a, const Color& b, float tolerance) {
  return std::fabs(a.r - b.r) <= tolerance && std::fabs(a.g - b.g) <= tolerance && std::fabs(a.b - b.b) <= tolerance &&
         std::fabs(a.a - b.a) <= tolerance;
}

// ---- scalars

float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
float lerp(float a, float b, float t) { return lerpUnclamped(a, b, clamp01(t)); }
float lerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }

float inverseLerp(float a, float b, float v) {
  if (a == b) return 0.0f;
  return clamp01((v - a) / (b - a));
}

float repeat(float t, float length) {
  if (!(length > 0.0f)) return 0.0f;
  float r = t - std::floor(t / length) * length;
  if (r < 0.0f) r = 0.0f;
  return r >= length ? 0.0f : r;
}

float pingPong(float t, float length) {
  if (!(length > 0.0f)) return 0.0f;
  float r = repeat(t, length * 2.0f);
  return length - std::fabs(r - length);
}

bool approximately(float a, float b) {
  float scale = std::max(std::fabs(a), std::fabs(b));
  return std::fabs(b - a) < std::max(1e-6f * scale, std::numeric_limits<float>::epsilon() * 8.0f);
}

float moveTowards(float current, float target, float maxDelta) {
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + (target > current ? maxDelta : -maxDelta);
}

// ---- angles

float deltaAngle(float a, float b) {
  float d = repeat(b - a, 360.0f);
  return d > 180.0f ? d - 360.0f : d;
}

float lerpAngle(float a, float b, float t) { return a + deltaAngle(a, b) * clamp01(t); }

float moveTowardsAngle(float current, float target, float maxDelta) {
  float d = deltaAngle(current, target);
  if (-maxDelta < d && d < maxDelta) return target;
  return moveTowards(current, current + d, maxDelta);
}

// ---- smoothing

float smoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed, float deltaTime) {
  if (!(deltaTime > 0.0f)) return current;
  if (current == target) {
    // Sitting on the target already: any velocity left would carry it past, which is the one
    // thing this spring promises not to do.
    velocity = 0.0f;
    return target;
  }
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float decay = springDecay(omega, deltaTime);
  float change = current - target;
  const float goal = target;
  float maxChange = std::max(0.0f, maxSpeed) * smoothTime;
  change = std::clamp(change, -maxChange, maxChange);
  target = current - change;
  float temp = (velocity + omega * change) * deltaTime;
  velocity = (velocity - omega * temp) * decay;
  float output = target + (change + temp) * decay;
  bool approachingFromBelow = goal > current;
  if (approachingFromBelow ? output >= goal : output <= goal) {
    output = goal;
    velocity = 0.0f;
  }
  return output;
}

Vec3 smoothDamp(const Vec3& current, const Vec3& targetIn, Vec3& velocity, float smoothTime, float maxSpeed,
                float deltaTime) {
  if (!(deltaTime > 0.0f)) return current;
  if (current == targetIn) {
    velocity = Vec3(0);
    return targetIn;
  }
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float decay = springDecay(omega, deltaTime);
  Vec3 change = clampLength(current - targetIn, std::max(0.0f, maxSpeed) * smoothTime);
  Vec3 target = current - change;
  Vec3 temp = (velocity + omega * change) * deltaTime;
  velocity = (velocity - omega * temp) * decay;
  Vec3 output = target + (change + temp) * decay;
  // Past the target along the way we came, or on it: land there and stop.
  if (glm::dot(targetIn - current, output - targetIn) >= 0.0f) {
    output = targetIn;
    velocity = Vec3(0);
  }
  return output;
}

float smoothDampAngle(float current, float target, float& velocity, float smoothTime, float maxSpeed, float deltaTime) {
  return smoothDamp(current, current + deltaAngle(current, target), velocity, smoothTime, maxSpeed, deltaTime);
}

// ---- vectors

Vec2 normalizeSafe(const Vec2& v) {
  double len = std::sqrt(double(v.x) * v.x + double(v.y) * v.y);
  if (!(len > 1e-5)) return Vec2(0);
  return Vec2(float(v.x / len), float(v.y / len));
}

Vec3 normalizeSafe(const Vec3& v) {
  double len = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
  if (!(len > 1e-5)) return Vec3(0);
  return Vec3(float(v.x / len), float(v.y / len), float(v.z / len));
}

Vec2 lerp(const Vec2& a, const Vec2& b, float t) { return lerpUnclamped(a, b, clamp01(t)); }
Vec3 lerp(const Vec3& a, const Vec3& b, float t) { return lerpUnclamped(a, b, clamp01(t)); }
Vec2 lerpUnclamped(const Vec2& a, const Vec2& b, float t) { return a + (b - a) * t; }
Vec3 lerpUnclamped(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * t; }

Vec3 moveTowards(const Vec3& current, const Vec3& target, float maxDistance) {
  Vec3 d = target - current;
  float dist = static_cast<float>(std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z));
  if (dist == 0.0f || dist <= maxDistance) return target;
  return current + d * (maxDistance / dist);
}

float angleBetween(const Vec3& from, const Vec3& to) {
  // atan2 of |cross| and dot keeps its precision at both ends, where acos of a dot does not.
  glm::dvec3 a(from), b(to);
  double c = glm::length(glm::cross(a, b));
  double d = glm::dot(a, b);
  return static_cast<float>(std::atan2(c, d) * kRadToDegD);
}

float signedAngle(const Vec3& from, const Vec3& to, const Vec3& axis) {
  float a = angleBetween(from, to);
  return glm::dot(axis, glm::cross(from, to)) < 0.0f ? -a : a;
}

Vec3 projectOnPlane(const Vec3& v, const Vec3& normal) { return v - project(v, normal); }

Vec3 project(const Vec3& v, const Vec3& onto) {
  float n2 = glm::dot(onto, onto);
  if (!(n2 > 1e-12f)) return Vec3(0);
  return onto * (glm::dot(v, onto) / n2);
}

Vec3 reflectVector(const Vec3& v, const Vec3& normal) {
  Vec3 n = normalizeSafe(normal);
  return v - 2.0f * glm::dot(v, n) * n;
}

Vec3 clampLength(const Vec3& v, float maxLength) {
  maxLength = std::max(0.0f, maxLength);
  double len = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
  if (len <= maxLength) return v;
  return Vec3(glm::dvec3(v) * (maxLength / len));
}

// ---- rotations

Quat eulerToQuat(const Vec3& deg) {
  // Half angles in double so that whole-degree inputs come out as clean as floats allow.
  auto axisTurn = [](double d, int axis) {
    double h = d * kDegToRadD * 0.5;
    glm::dquat q(std::cos(h), 0, 0, 0);
    q[axis] = std::sin(h);  // glm stores x, y, z, w in that order
    return q;
  };
  glm::dquat q = axisTurn(deg.y, 1) * axisTurn(deg.x, 0) * axisTurn(deg.z, 2);
  return Quat(glm::normalize(q));
}

Vec3 quatToEuler(const Quat& qf) {
  glm::dquat q(qf);
  double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  if (!(n > 1e-12) || !std::isfinite(n)) return Vec3(0);
  q /= n;
  const double w = q.w, x = q.x, y = q.y, z = q.z;
  // Rotation matrix entries m[row][col] that the three angles are read from.
  const double m00 = 1 - 2 * (y * y + z * z), m01 = 2 * (x * y - w * z), m02 = 2 * (x * z + w * y);
  const double m12 = 2 * (y * z - w * x);
  const double m20 = 2 * (x * z - w * y), m21 = 2 * (y * z + w * x), m22 = 1 - 2 * (x * x + y * y);

  // M = Ry(yaw) Rx(pitch) Rz(roll): its third column is (cp sy, -sp, cp cy).
  const double cp = std::sqrt(m02 * m02 + m22 * m22);
  const double pitch = std::atan2(-m12, cp);
  double yaw, roll;
  if (cp < 1e-6) {
    // Straight up or down: yaw and roll turn about the same axis. Give it all to yaw so a view
    // rebuilt without roll keeps its heading.
    yaw = std::atan2(-m20, m00);
    roll = 0;
  } else {
    yaw = std::atan2(m02, m22);
    // Roll read from Ry(-yaw) M = Rx(pitch) Rz(roll), whose first row is (cr, -sr, 0). Taking it
    // after the yaw keeps the three angles consistent with each other even when yaw is poorly
    // conditioned near the poles.
    const double sy = std::sin(yaw), cy = std::cos(yaw);
    roll = std::atan2(sy * m21 - cy * m01, cy * m00 - sy * m20);
  }
  return Vec3(wrap360(pitch * kRadToDegD), wrap360(yaw * kRadToDegD), wrap360(roll * kRadToDegD));
}

Quat angleAxis(float deg, const Vec3& axis) {
  Vec3 a = normalizeSafe(axis);
  if (a == Vec3(0)) return quatIdentity;
  return glm::angleAxis(deg * degToRad, a);
}

Quat fromToRotation(const Vec3& fromIn, const Vec3& toIn) {
  Vec3 a = normalizeSafe(fromIn), b = normalizeSafe(toIn);
  if (a == Vec3(0) || b == Vec3(0)) return quatIdentity;
  float d = glm::dot(a, b);
  if (d < -1.0f + 1e-6f) {
    // Opposite directions: half a turn about any axis across them. Prefer the vertical one (when
    // it is across) so that turning round keeps things upright.
    Vec3 axis = projectOnPlane(fl::up, a);
    if (glm::length2(axis) < 1e-4f) axis = projectOnPlane(fl::right, a);
    axis = normalizeSafe(axis);
    return Quat(0, axis.x, axis.y, axis.z);
  }
  Vec3 c = glm::cross(a, b);
  return normalizeSafe(Quat(1.0f + d, c.x, c.y, c.z));
}

Quat lookRotation(const Vec3& forwardIn, const Vec3& upIn) {
  Vec3 f = normalizeSafe(forwardIn);
  if (f == Vec3(0)) return quatIdentity;
  Vec3 u = normalizeSafe(upIn);
  Vec3 r = glm::cross(u, f);
  float rl = glm::length(r);
  if (!(rl > 1e-6f)) return fromToRotation(fl::forward, f);
  r /= rl;
  Vec3 u2 = glm::cross(f, r);
  Mat3 basis(r, u2, f);  // columns: where +X, +Y and +Z end up
  return normalizeSafe(glm::quat_cast(basis));
}

Quat normalizeSafe(const Quat& q) {
  double n = std::sqrt(double(q.w) * q.w + double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z);
  if (!(n > 1e-12) || !std::isfinite(n)) return quatIdentity;
  return Quat(float(q.w / n), float(q.x / n), float(q.y / n), float(q.z / n));
}

Quat slerp(const Quat& a, const Quat& b, float t) { return slerpUnclamped(a, b, clamp01(t)); }

Quat slerpUnclamped(const Quat& aIn, const Quat& bIn, float t) {
  Quat a = normalizeSafe(aIn), b = normalizeSafe(bIn);
  float d = glm::dot(a, b);
  if (d < 0.0f) {
    b = -b;
    d = -d;
  }
  if (d > 0.9995f) return normalizeSafe(a + (b - a) * t);  // nearly equal: the arc is a line
  double theta = std::acos(double(d));
  double s = std::sin(theta);
  float wa = static_cast<float>(std::sin((1.0 - t) * theta) / s);
  float wb = static_cast<float>(std::sin(t * theta) / s);
  return normalizeSafe(a * wa + b * wb);
}

Quat lerp(const Quat& aIn, const Quat& bIn, float t) {
  Quat a = normalizeSafe(aIn), b = normalizeSafe(bIn);
  if (glm::dot(a, b) < 0.0f) b = -b;
  t = clamp01(t);
  return normalizeSafe(a * (1.0f - t) + b * t);
}

float angleBetween(const Quat& a, const Quat& b) {
  glm::dquat rel = glm::conjugate(glm::dquat(normalizeSafe(a))) * glm::dquat(normalizeSafe(b));
  double v = std::sqrt(rel.x * rel.x + rel.y * rel.y + rel.z * rel.z);
  return static_cast<float>(2.0 * std::atan2(v, std::fabs(rel.w)) * kRadToDegD);
}

Quat rotateTowards(const Quat& from, const Quat& to, float maxDegrees) {
  float angle = angleBetween(from, to);
  if (angle < 1e-6f) return normalizeSafe(to);
  return slerpUnclamped(from, to, std::min(1.0f, maxDegrees / angle));
}

bool approximately(const Quat& a, const Quat& b, float toleranceDeg) { return angleBetween(a, b) <= toleranceDeg; }

// ---- matrices

Mat4 trs(const Vec3& pos, const Quat& rot, const Vec3& scale) {
  Mat3 r = glm::mat3_cast(normalizeSafe(rot));
  Mat4 m(1.0f);
  m[0] = Vec4(r[0] * scale.x, 0);
  m[1] = Vec4(r[1] * scale.y, 0);
  m[2] = Vec4(r[2] * scale.z, 0);
  m[3] = Vec4(pos, 1);
  return m;
}

Decomposed decompose(const Mat4& m) {
  Decomposed out;
  out.position = Vec3(m[3]);
  Vec3 col[3] = {Vec3(m[0]), Vec3(m[1]), Vec3(m[2])};
  float s[3];
  bool valid[3];
  int count = 0;
  for (int i = 0; i < 3; ++i) {
    s[i] = glm::length(col[i]);
    valid[i] = s[i] > 1e-8f;
    if (valid[i]) {
      col[i] /= s[i];
      ++count;
    } else {
      s[i] = 0;
    }
  }
  if (glm::determinant(Mat3(m)) < 0.0f) {
    s[0] = -s[0];
    col[0] = -col[0];
  }
  out.scale = Vec3(s[0], s[1], s[2]);
  if (count == 0) return out;
  if (count == 1) {
    static const Vec3 axes[3] = {fl::right, fl::up, fl::forward};
    for (int i = 0; i < 3; ++i)
      if (valid[i]) out.rotation = fromToRotation(axes[i], col[i]);
    return out;
  }
  // Two or more axes: keep the first valid one, square the next against it (this drops shear),
  // and rebuild the third so the basis stays right-handed as a rotation must.
  int i = valid[0] ? 0 : 1;
  int j = (i == 0 && valid[1]) ? 1 : 2;
  int k = 3 - i - j;
  Vec3 bi = col[i];
  Vec3 bj = normalizeSafe(col[j] - bi * glm::dot(bi, col[j]));
  if (bj == Vec3(0)) {  // the two were parallel
    static const Vec3 axes[3] = {fl::right, fl::up, fl::forward};
    out.rotation = fromToRotation(axes[i], bi);
    return out;
  }
  Vec3 basis[3];
  basis[i] = bi;
  basis[j] = bj;
  // x = y × z, y = z × x, z = x × y
  basis[k] = glm::cross(basis[(k + 1) % 3], basis[(k + 2) % 3]);
  out.rotation = normalizeSafe(glm::quat_cast(Mat3(basis[0], basis[1], basis[2])));
  return out;
}

}  // namespace fl
