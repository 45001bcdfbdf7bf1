#include "engine/physics/ShapeGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sky::geometry {
namespace {

constexpr float kTiny = 1e-12f;           ///< squared lengths below this are treated as zero
constexpr float kCrossingDistance = 1e-6f;  ///< cores closer than this are taken to cross
constexpr float kClosingRate = 1e-4f;     ///< a motion closes in when it runs at least this fraction into the normal
constexpr int kSweepIterations = 32;      ///< Newton steps; flat contacts need one, rounded ones a few

glm::vec3 ToLocal(const WorldShape& s, glm::vec3 world) {
  const glm::vec3 d = world - s.center;
  return {glm::dot(s.axes[0], d), glm::dot(s.axes[1], d), glm::dot(s.axes[2], d)};
}
glm::vec3 DirToLocal(const WorldShape& s, glm::vec3 dir) {
  return {glm::dot(s.axes[0], dir), glm::dot(s.axes[1], dir), glm::dot(s.axes[2], dir)};
}
glm::vec3 ToWorld(const WorldShape& s, glm::vec3 local) { return s.center + s.axes * local; }

float ClosestParamOnSegment(glm::vec3 p, glm::vec3 a, glm::vec3 b) {
  const glm::vec3 ab = b - a;
  const float len2 = glm::dot(ab, ab);
  if (len2 <= kTiny) return 0.0f;
  return std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f);
}

// Closest points of two segments (p1q1 and p2q2), after Ericson, Real-Time Collision Detection 5.1.9.
void ClosestSegmentSegment(glm::vec3 p1, glm::vec3 q1, glm::vec3 p2, glm::vec3 q2, glm::vec3& c1, glm::vec3& c2) {
  const glm::vec3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
  const float a = glm::dot(d1, d1), e = glm::dot(d2, d2), f = glm::dot(d2, r);
  float s = 0.0f, t = 0.0f;
  if (a <= kTiny && e <= kTiny) {
    s = t = 0.0f;
  } else if (a <= kTiny) {
    t = std::clamp(f / e, 0.0f, 1.0f);
  } else {
    const float c = glm::dot(d1, r);
    if (e <= kTiny) {
      s = std::clamp(-c / a, 0.0f, 1.0f);
    } else {
      const float b = glm::dot(d1, d2);
      const float denom = a * e - b * b;
      s = denom > kTiny * a * e ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
      t = (b * s + f) / e;
      if (t < 0.0f) {
        t = 0.0f;
        s = std::clamp(-c / a, 0.0f, 1.0f);
      } else if (t > 1.0f) {
        t = 1.0f;
        s = std::clamp((b - c) / a, 0.0f, 1.0f);
      }
    }
  }
  c1 = p1 + d1 * s;
  c2 = p2 + d2 * t;
}

// Closest points of a segment a + s u (s in [0, 1]) and a box centred at the origin, in the
// box's frame. The squared distance is convex and piecewise quadratic in s, with pieces split
// where the segment crosses the box's slab planes; each piece is minimised exactly.
void ClosestSegmentLocalBox(glm::vec3 a, glm::vec3 u, glm::vec3 h, glm::vec3& onSegment, glm::vec3& onBox,
                            signed char (&faceSide)[3]) {
  float breaks[8];
  int n = 0;
  breaks[n++] = 0.0f;
  for (int i = 0; i < 3; ++i) {
    if (u[i] == 0.0f) continue;
    for (float bound : {-h[i], h[i]}) {
      const float s = (bound - a[i]) / u[i];
      if (s > 0.0f && s < 1.0f) breaks[n++] = s;
    }
  }
  breaks[n++] = 1.0f;
  for (int i = 1; i < n; ++i)  // at most eight values: insertion sort
    for (int j = i; j > 0 && breaks[j - 1] > breaks[j]; --j) std::swap(breaks[j - 1], breaks[j]);

  float best = std::numeric_limits<float>::max();
  for (int k = 0; k + 1 < n; ++k) {
    const float lo = breaks[k], hi = breaks[k + 1];
    const glm::vec3 mid = a + u * (0.5f * (lo + hi));
    float qa = 0.0f, qb = 0.0f;
    for (int i = 0; i < 3; ++i) {
      float bound;
      if (mid[i] < -h[i])
        bound = -h[i];
      else if (mid[i] > h[i])
        bound = h[i];
      else
        continue;
      qa += u[i] * u[i];
      qb += u[i] * (a[i] - bound);
    }
    const float s = qa > 0.0f ? std::clamp(-qb / qa, lo, hi) : lo;
    const glm::vec3 p = a + u * s;
    const glm::vec3 q = glm::clamp(p, -h, h);
    const glm::vec3 diff = p - q;
    const float d2 = glm::dot(diff, diff);
    if (d2 < best) {
      best = d2;
      onSegment = p;
      onBox = q;
      for (int i = 0; i < 3; ++i) faceSide[i] = p[i] > q[i] ? 1 : (p[i] < q[i] ? -1 : 0);
    }
  }
}

// Separating-axis push for a segment grown by `radius` that crosses a box: the axis of least
// overlap among the box's face normals and the crossings of the segment with the box's edges.
Separation SeparateSegmentBox(const WorldShape& box, glm::vec3 a, glm::vec3 b, float radius, glm::vec3 hint) {
  const glm::vec3 mid = 0.5f * (a + b), half = 0.5f * (b - a);
  const glm::vec3 offset = mid - box.center;
  Separation best;
  best.depth = std::numeric_limits<float>::max();
  auto tryAxis = [&](glm::vec3 axis) {
    const float len2 = glm::dot(axis, axis);
    if (len2 < 1e-8f) return;
    axis /= std::sqrt(len2);
    const float boxReach = box.halfExtents.x * std::abs(glm::dot(box.axes[0], axis)) +
                           box.halfExtents.y * std::abs(glm::dot(box.axes[1], axis)) +
                           box.halfExtents.z * std::abs(glm::dot(box.axes[2], axis));
    const float segReach = std::abs(glm::dot(half, axis)) + radius;
    float along = glm::dot(offset, axis);
    if (std::abs(along) < 1e-7f) along = glm::dot(hint, axis);
    const float depth = boxReach + segReach - std::abs(along);
    if (depth < best.depth) {
      best.depth = depth;
      best.normal = along < 0.0f ? -axis : axis;
    }
  };
  for (int i = 0; i < 3; ++i) tryAxis(box.axes[i]);
  for (int i = 0; i < 3; ++i) tryAxis(glm::cross(half, box.axes[i]));
  best.depth = std::max(best.depth, 0.0f);
  return best;
}

bool ObbOverlap(const WorldShape& A, const WorldShape& B) {
  // Separating axis test of two oriented boxes (Ericson 4.4.1).
  float R[3][3], absR[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      R[i][j] = glm::dot(A.axes[i], B.axes[j]);
      absR[i][j] = std::abs(R[i][j]) + 1e-6f;
    }
  const glm::vec3 tw = B.center - A.center;
  const float t[3] = {glm::dot(tw, A.axes[0]), glm::dot(tw, A.axes[1]), glm::dot(tw, A.axes[2])};
  const glm::vec3 a = A.halfExtents, b = B.halfExtents;
  for (int i = 0; i < 3; ++i) {
    const float ra = a[i], rb = b[0] * absR[i][0] + b[1] * absR[i][1] + b[2] * absR[i][2];
    if (std::abs(t[i]) > ra + rb) return false;
  }
  for (int j = 0; j < 3; ++j) {
    const float ra = a[0] * absR[0][j] + a[1] * absR[1][j] + a[2] * absR[2][j], rb = b[j];
    if (std::abs(t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j]) > ra + rb) return false;
  }
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      const float ra = a[i1] * absR[i2][j] + a[i2] * absR[i1][j];
      const float rb = b[j1] * absR[i][j2] + b[j2] * absR[i][j1];
      if (std::abs(t[i2] * R[i1][j] - t[i1] * R[i2][j]) > ra + rb) return false;
    }
  }
  return true;
}

float PointCoreDistance(const WorldShape& s, glm::vec3 p) {
  switch (s.kind) {
    case ShapeKind::Box: {
      const glm::vec3 l = ToLocal(s, p);
      return glm::length(l - glm::clamp(l, -s.halfExtents, s.halfExtents));
    }
    case ShapeKind::Sphere: return glm::length(p - s.center);
    case ShapeKind::Capsule: {
      const glm::vec3 a = s.SegmentA(), b = s.SegmentB();
      return glm::length(p - (a + (b - a) * ClosestParamOnSegment(p, a, b)));
    }
  }
  return 0.0f;
}

// Entry of a ray into a ball; false when the origin is inside or the ball is missed or behind.
bool RayBall(glm::vec3 o, glm::vec3 d, glm::vec3 c, float r, float& t) {
  const glm::vec3 m = o - c;
  const float cc = glm::dot(m, m) - r * r;
  if (cc <= 0.0f) return false;
  const float b = glm::dot(m, d);
  if (b > 0.0f) return false;
  const float disc = b * b - cc;
  if (disc < 0.0f) return false;
  t = std::max(0.0f, -b - std::sqrt(disc));
  return true;
}

// Entry of a ray into the side of a cylinder around segment [a, b] (the caps are balls, tested
// apart).
bool RayCylinderSide(glm::vec3 o, glm::vec3 d, glm::vec3 a, glm::vec3 b, float r, float& t) {
  const glm::vec3 axis = b - a;
  const float len = glm::length(axis);
  if (len <= 1e-7f) return false;
  const glm::vec3 w = axis / len;
  const glm::vec3 m = o - a;
  const glm::vec3 dp = d - w * glm::dot(d, w), mp = m - w * glm::dot(m, w);
  const float qa = glm::dot(dp, dp);
  if (qa <= kTiny) return false;
  const float qb = glm::dot(mp, dp), qc = glm::dot(mp, mp) - r * r;
  const float disc = qb * qb - qa * qc;
  if (disc < 0.0f) return false;
  const float hit = (-qb - std::sqrt(disc)) / qa;
  if (hit < 0.0f) return false;
  const float along = glm::dot(m + d * hit, w);
  if (along < 0.0f || along > len) return false;
  t = hit;
  return true;
}

}  // namespace

void UpdateBounds(WorldShape& s) {
  glm::vec3 reach(0.0f);
  switch (s.kind) {
    case ShapeKind::Box:
      for (int i = 0; i < 3; ++i) reach += glm::abs(s.axes[i]) * s.halfExtents[i];
      break;
    case ShapeKind::Sphere: reach = glm::vec3(s.radius); break;
    case ShapeKind::Capsule: reach = glm::abs(s.axes[1]) * s.halfSegment + glm::vec3(s.radius); break;
  }
  s.bounds = {s.center - reach, s.center + reach};
  const glm::vec3 core = reach - glm::vec3(s.radius);
  s.coreReachFlat = std::sqrt(core.x * core.x + core.z * core.z);
  s.coreReachUp = core.y;
}

WorldShape MakeBox(glm::vec3 center, glm::quat rotation, glm::vec3 halfExtents) {
  WorldShape s;
  s.kind = ShapeKind::Box;
  s.center = center;
  s.axes = glm::mat3_cast(glm::normalize(rotation));
  s.halfExtents = glm::abs(halfExtents);
  UpdateBounds(s);
  return s;
}

WorldShape MakeSphere(glm::vec3 center, float radius) {
  WorldShape s;
  s.kind = ShapeKind::Sphere;
  s.center = center;
  s.radius = std::abs(radius);
  s.halfExtents = glm::vec3(0.0f);
  UpdateBounds(s);
  return s;
}

WorldShape MakeCapsule(glm::vec3 center, glm::quat rotation, float radius, float height) {
  WorldShape s;
  s.kind = ShapeKind::Capsule;
  s.center = center;
  s.axes = glm::mat3_cast(glm::normalize(rotation));
  s.radius = std::abs(radius);
  s.halfSegment = std::max(0.0f, 0.5f * std::abs(height) - s.radius);
  s.halfExtents = glm::vec3(0.0f);
  UpdateBounds(s);
  return s;
}

CoreContact ClosestToSegment(const WorldShape& s, glm::vec3 a, glm::vec3 b) {
  CoreContact c;
  switch (s.kind) {
    case ShapeKind::Box: {
      glm::vec3 onSeg, onBox;
      const glm::vec3 la = ToLocal(s, a);
      ClosestSegmentLocalBox(la, DirToLocal(s, b - a), s.halfExtents, onSeg, onBox, c.faceSide);
      c.onSegment = ToWorld(s, onSeg);
      c.onShape = ToWorld(s, onBox);
      c.distance = glm::length(onSeg - onBox);
      c.sharp = (c.faceSide[0] != 0) + (c.faceSide[1] != 0) + (c.faceSide[2] != 0) >= 2;
      break;
    }
    case ShapeKind::Sphere: {
      c.onShape = s.center;
      c.onSegment = a + (b - a) * ClosestParamOnSegment(s.center, a, b);
      c.distance = glm::length(c.onSegment - c.onShape);
      c.sharp = true;
      break;
    }
    case ShapeKind::Capsule: {
      const glm::vec3 sa = s.SegmentA(), sb = s.SegmentB();
      if (a.x == b.x && a.z == b.z && sa.x == sb.x && sa.z == sb.z) {
        // Both upright (two characters): the nearest heights are where the spans overlap.
        const float lo = std::max(std::min(a.y, b.y), std::min(sa.y, sb.y));
        const float hi = std::min(std::max(a.y, b.y), std::max(sa.y, sb.y));
        const float segY = lo <= hi ? 0.5f * (lo + hi) : std::clamp(0.5f * (sa.y + sb.y), std::min(a.y, b.y), std::max(a.y, b.y));
        c.onSegment = {a.x, segY, a.z};
        c.onShape = {sa.x, std::clamp(segY, std::min(sa.y, sb.y), std::max(sa.y, sb.y)), sa.z};
      } else {
        ClosestSegmentSegment(a, b, sa, sb, c.onSegment, c.onShape);
      }
      c.distance = glm::length(c.onSegment - c.onShape);
      c.sharp = true;
      break;
    }
  }
  return c;
}

Separation SeparateCrossing(const WorldShape& s, glm::vec3 a, glm::vec3 b, float radius, glm::vec3 hint) {
  if (s.kind == ShapeKind::Box) return SeparateSegmentBox(s, a, b, radius, hint);
  // A point or segment core crossing the segment: push sideways, across both.
  const glm::vec3 axis = b - a;
  glm::vec3 away = 0.5f * (a + b) - s.center;
  if (glm::dot(axis, axis) > kTiny) away -= axis * (glm::dot(away, axis) / glm::dot(axis, axis));
  if (s.kind == ShapeKind::Capsule) {
    const glm::vec3 other = s.axes[1];
    away -= other * glm::dot(away, other);
  }
  if (glm::dot(away, away) < 1e-10f) away = hint;
  if (glm::dot(away, away) < 1e-10f) away = glm::vec3(1.0f, 0.0f, 0.0f);
  Separation out;
  out.normal = glm::normalize(away);
  out.depth = radius + s.radius;
  return out;
}

bool OverlapSphere(const WorldShape& s, glm::vec3 center, float radius) {
  return PointCoreDistance(s, center) <= radius + s.radius;
}

bool Overlap(const WorldShape& a, const WorldShape& b) {
  if (!a.bounds.Overlaps(b.bounds)) return false;
  if (a.kind == ShapeKind::Box && b.kind == ShapeKind::Box) return ObbOverlap(a, b);
  // Reduce to a core against a shape: spheres are zero-length segments.
  const WorldShape& core = a.kind == ShapeKind::Box ? b : a;
  const WorldShape& other = a.kind == ShapeKind::Box ? a : b;
  const CoreContact c = ClosestToSegment(other, core.SegmentA(), core.SegmentB());
  return c.distance <= core.radius + other.radius;
}

bool Raycast(const WorldShape& s, glm::vec3 origin, glm::vec3 dir, float maxDistance, RayEntry& out) {
  switch (s.kind) {
    case ShapeKind::Box: {
      const glm::vec3 o = ToLocal(s, origin), d = DirToLocal(s, dir), h = s.halfExtents;
      float enter = -std::numeric_limits<float>::max(), exit = std::numeric_limits<float>::max();
      int enterAxis = -1;
      float enterSign = 0.0f;
      for (int i = 0; i < 3; ++i) {
        if (std::abs(d[i]) < 1e-12f) {
          if (o[i] < -h[i] || o[i] > h[i]) return false;
          continue;
        }
        float t1 = (-h[i] - o[i]) / d[i], t2 = (h[i] - o[i]) / d[i];
        if (t1 > t2) std::swap(t1, t2);
        if (t1 > enter) {
          enter = t1;
          enterAxis = i;
          enterSign = d[i] > 0.0f ? -1.0f : 1.0f;
        }
        exit = std::min(exit, t2);
      }
      if (enterAxis < 0 || enter > exit || enter < 0.0f || enter > maxDistance) return false;
      out.distance = enter;
      out.normal = s.axes[enterAxis] * enterSign;
      return true;
    }
    case ShapeKind::Sphere: {
      float t;
      if (!RayBall(origin, dir, s.center, s.radius, t) || t > maxDistance) return false;
      out.distance = t;
      out.normal = glm::normalize(origin + dir * t - s.center);
      return true;
    }
    case ShapeKind::Capsule: {
      const glm::vec3 a = s.SegmentA(), b = s.SegmentB();
      if (PointCoreDistance(s, origin) <= s.radius) return false;
      float best = std::numeric_limits<float>::max(), t;
      if (RayBall(origin, dir, a, s.radius, t)) best = std::min(best, t);
      if (RayBall(origin, dir, b, s.radius, t)) best = std::min(best, t);
      if (RayCylinderSide(origin, dir, a, b, s.radius, t)) best = std::min(best, t);
      if (best > maxDistance) return false;
      const glm::vec3 p = origin + dir * best;
      out.distance = best;
      out.normal = glm::normalize(p - (a + (b - a) * ClosestParamOnSegment(p, a, b)));
      return true;
    }
  }
  return false;
}

namespace {

struct SweepSample {
  float gap = 0.0f;   ///< core distance minus the reach
  float rate = 0.0f;  ///< d gap / d t
  glm::vec3 normal{0.0f};
  CoreContact contact;
};

SweepSample SampleSweep(const WorldShape& s, glm::vec3 a, glm::vec3 b, float radius, glm::vec3 motion, float t) {
  SweepSample out;
  const glm::vec3 at = motion * t;
  out.contact = ClosestToSegment(s, a + at, b + at);
  if (out.contact.distance > kCrossingDistance)
    out.normal = (out.contact.onSegment - out.contact.onShape) / out.contact.distance;
  else
    out.normal = SeparateCrossing(s, a + at, b + at, radius, -motion).normal;
  out.gap = out.contact.distance - (radius + s.radius);
  out.rate = glm::dot(motion, out.normal);
  return out;
}

// Whether the gap, now at most the tolerance and closing, goes below -tolerance before t = 1.
// A graze (passing over the edge between two level boxes) touches and leaves again without
// getting deeper, and must not stop the sweep. The gap is convex in t: a probe where its tangent
// would reach -2 * tolerance settles flat contacts; otherwise cutting planes from the tangents at
// both ends of a bracket bound the minimum from below until it is decided.
bool DipsBelow(const WorldShape& s, glm::vec3 a, glm::vec3 b, float radius, glm::vec3 motion, float t,
               const SweepSample& at, float tolerance) {
  // Cheap proof first: the distance to the shape is at most the distance to the closest point
  // found now, which the motion approaches along a straight line.
  const float reach = radius + s.radius;
  const float dist = at.contact.distance;
  const float len2 = glm::dot(motion, motion);
  if (len2 > 0.0f) {
    const float along = std::clamp(-dist * at.rate / len2, 0.0f, 1.0f - t);
    const glm::vec3 gapVector = at.normal * dist + motion * along;
    const float limit = reach - tolerance;
    if (limit > 0.0f && glm::dot(gapVector, gapVector) < limit * limit) return true;
  }
  float lo = t, hi = std::min(1.0f, t + (at.gap + 2.0f * tolerance) / -at.rate);
  SweepSample loS = at, hiS = SampleSweep(s, a, b, radius, motion, hi);
  if (hiS.gap < -tolerance) return true;
  if (hiS.rate < 0.0f) {
    if (hi >= 1.0f) return false;
    hi = 1.0f;
    hiS = SampleSweep(s, a, b, radius, motion, hi);
    if (hiS.gap < -tolerance || hiS.rate < 0.0f) return hiS.gap < -tolerance;
  }
  for (int i = 0; i < kSweepIterations; ++i) {
    const float slopes = loS.rate - hiS.rate;
    if (!(slopes < 0.0f)) return false;
    float x = (hiS.gap - loS.gap + loS.rate * lo - hiS.rate * hi) / (loS.rate - hiS.rate);
    const float bound = loS.gap + loS.rate * (x - lo);
    if (bound >= -tolerance) return false;
    if (!(x > lo && x < hi)) x = 0.5f * (lo + hi);
    const SweepSample mid = SampleSweep(s, a, b, radius, motion, x);
    if (mid.gap < -tolerance) return true;
    if (mid.rate < 0.0f) {
      lo = x;
      loS = mid;
    } else {
      hi = x;
      hiS = mid;
    }
  }
  return false;
}

}  // namespace

bool Sweep(const WorldShape& s, glm::vec3 a, glm::vec3 b, float radius, glm::vec3 motion, float tolerance,
           SweepContact& out) {
  // The gap between the cores is convex in t, so Newton steps from the left never pass the
  // first touch: each lands on or before it, flat contacts in one step.
  const float closing = -kClosingRate * glm::length(motion);
  float t = 0.0f;
  for (int i = 0; i < kSweepIterations; ++i) {
    const SweepSample at = SampleSweep(s, a, b, radius, motion, t);
    if (at.gap <= tolerance || i + 1 == kSweepIterations) {
      if (at.rate >= closing) return false;
      if (!DipsBelow(s, a, b, radius, motion, t, at, tolerance)) return false;
      out.t = t;
      out.normal = at.normal;
      out.point = at.contact.onShape + at.normal * s.radius;
      out.sharp = at.contact.sharp;
      out.surfaceNormal = at.normal;
      if (s.kind == ShapeKind::Box) {
        bool first = true;
        for (int k = 0; k < 3; ++k) {
          if (at.contact.faceSide[k] == 0) continue;
          const glm::vec3 face = s.axes[k] * static_cast<float>(at.contact.faceSide[k]);
          if (first || face.y > out.surfaceNormal.y) out.surfaceNormal = face;
          first = false;
        }
      }
      return true;
    }
    if (at.rate >= 0.0f) return false;
    t += at.gap / -at.rate;
    if (t > 1.0f) return false;
  }
  return false;
}

}  // namespace sky::geometry
