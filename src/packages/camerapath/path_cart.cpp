/*
 * Turns a distance along a polyline into a world point and direction, and carries an object by
 * them. Each frame the cart advances its position, has the path bring it into range, then asks for
 * the tangent and the point there. Both answers come from one segment search in the path's local
 * space and are transformed to the world last. Lengths are measured from the waypoints on every
 * call, so edited waypoints take effect at once.
 */
#include "packages/camerapath/path_cart.h"

#include <cmath>

namespace fl {

FL_REGISTER(CameraPath) {
  r.field("m_Waypoints", &CameraPath::m_Waypoints);
  r.field("m_Looped", &CameraPath::m_Looped);
}

FL_REGISTER(PathCart) {
  r.field("m_Path", &PathCart::m_Path);
  r.field("m_Position", &PathCart::m_Position);
  r.field("m_Speed", &PathCart::m_Speed);
}

float CameraPath::pathLength() const {
  const size_t n = m_Waypoints.size();
  if (n < 2) return 0;
  float len = 0;
  for (size_t i = 1; i < n; ++i) len += glm::distance(m_Waypoints[i - 1], m_Waypoints[i]);
  if (m_Looped) len += glm::distance(m_Waypoints[n - 1], m_Waypoints[0]);
  return len;
}

float CameraPath::standardizeUnit(float pos) const {
  const float len = pathLength();
  if (!(len > 0) || !std::isfinite(pos)) return 0;
  if (!m_Looped) return std::clamp(pos, 0.0f, len);
  // fmod keeps the sign of pos: with a length of 10, -3 stays -3 and the next line lifts it to 7.
  float p = std::fmod(pos, len);
  return p < 0 ? p + len : p;
}

bool CameraPath::locate(float pos, Vec3& a, Vec3& b, float& t) const {
  const size_t n = m_Waypoints.size();
  if (n == 0) return false;
  if (n == 1) {
    a = b = m_Waypoints[0];
    t = 0;
    return true;
  }
  float left = standardizeUnit(pos);
  const size_t segments = m_Looped ? n : n - 1;
  for (size_t i = 0; i < segments; ++i) {
    const Vec3& p0 = m_Waypoints[i];
    const Vec3& p1 = m_Waypoints[(i + 1) % n];
    const float seg = glm::distance(p0, p1);
    // For points at 0, 4 and 10 on a line, position 7 leaves 3 after the first segment, so t is 3
    // / 6 = 0.5 on the second. The last segment takes whatever remains, so rounding in the
    // subtractions cannot run past the end.
    if (left <= seg || i + 1 == segments) {
      a = p0;
      b = p1;
      t = seg > 0 ? std::clamp(left / seg, 0.0f, 1.0f) : 0.0f;
      return true;
    }
    left -= seg;
  }
  return false;
}

Vec3 CameraPath::evaluatePosition(float pos) const {
  Vec3 a, b;
  float t;
  if (!locate(pos, a, b, t)) return transform().position();
  return transform().transformPoint(a + (b - a) * t);
}

Vec3 CameraPath::evaluateTangent(float pos) const {
  Vec3 a, b;
  float t;
  // A single waypoint or two coincident ones give no direction, and normalizing a zero vector
  // would produce NaN.
  if (!locate(pos, a, b, t) || a == b) return transform().forward();
  return glm::normalize(transform().transformDirection(b - a));
}

void PathCart::onFrame() {
  CameraPath* path = m_Path.get();
  if (!path) return;
  m_Position = path->standardizeUnit(m_Position + m_Speed * Time::deltaTime());
  placeOnPath();
}

void PathCart::placeOnPath() {
  CameraPath* path = m_Path.get();
  if (!path) return;
  const Vec3 tangent = path->evaluateTangent(m_Position);
  transform().setPositionAndRotation(path->evaluatePosition(m_Position), lookRotation(tangent));
}

}  // namespace fl
