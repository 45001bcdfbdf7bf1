#include "engine/physics/CapsuleMotor.h"

#include <algorithm>
#include <cmath>

#include "engine/core/SimMath.h"

namespace sky {
namespace {

constexpr float kContactTolerance = 1e-4f;  ///< units: a sweep stops within this of the skin
constexpr float kPenetrationSlop = 1e-4f;   ///< units: overlaps shallower than this are left alone
constexpr float kBelowNormalY = 1e-3f;      ///< a contact normal rising more than this is under the capsule
constexpr float kMinMove = 1e-6f;           ///< units: shorter remainders are dropped
constexpr float kCrossingDistance = 1e-6f;  ///< cores closer than this cross each other
constexpr int kDepenetrationRounds = 4;
constexpr int kMaxPlanes = 8;
constexpr float kDeg2Rad = 0.017453292519943295f;
/// Golden angle: capsules stacked exactly on each other part in different directions.
constexpr float kPartingAngleStep = 2.39996323f;

const glm::vec3 kUp{0.0f, 1.0f, 0.0f};

float Length(glm::vec3 v) { return std::sqrt(glm::dot(v, v)); }

}  // namespace

struct CapsuleMotor::Sweeper {
  const std::vector<SolidRef>& solids;
  std::vector<MotorHit>& hits;
  float halfSegment;
  float radius;     ///< the capsule's own radius
  float reach;      ///< radius plus skin: what sweeps keep clear
  float cosLimit;   ///< cosine of the slope limit
  std::uint32_t group;
  float travelled = 0.0f;

  struct Hit {
    const SolidRef* solid = nullptr;
    geometry::SweepContact contact;
  };

  glm::vec3 SegA(glm::vec3 c) const { return c - kUp * halfSegment; }
  glm::vec3 SegB(glm::vec3 c) const { return c + kUp * halfSegment; }

  bool Walkable(glm::vec3 n) const { return n.y > kBelowNormalY && n.y >= cosLimit - 1e-6f; }

  /// First contact of the capsule at `center` moved by `motion`.
  bool First(glm::vec3 center, glm::vec3 motion, Hit& out) const {
    const glm::vec3 grow(reach + kContactTolerance, halfSegment + reach + kContactTolerance,
                         reach + kContactTolerance);
    const geometry::Aabb swept{glm::min(center, center + motion) - grow, glm::max(center, center + motion) + grow};
    const glm::vec3 a = SegA(center), b = SegB(center);
    const float flatMotion = std::sqrt(motion.x * motion.x + motion.z * motion.z);
    const float upMotion = std::abs(motion.y);
    bool any = false;
    for (const SolidRef& s : solids) {
      if (!s.shape->bounds.Overlaps(swept)) continue;
      // The capsule's core is upright, so the cores are at least as far apart as their centres
      // are across (or along) the vertical, less what the other core reaches: a shape that
      // stays clear by that bound for the whole motion is skipped without exact work.
      const glm::vec3 off = s.shape->center - center;
      const float clear = reach + s.shape->radius + kContactTolerance;
      const float flatGap = std::sqrt(off.x * off.x + off.z * off.z) - s.shape->coreReachFlat - clear;
      if (flatGap > flatMotion) continue;
      if (std::abs(off.y) - halfSegment - s.shape->coreReachUp - clear > upMotion) continue;
      geometry::SweepContact c;
      if (!geometry::Sweep(*s.shape, a, b, reach, motion, kContactTolerance, c)) continue;
      if (any) {
        // Of simultaneous contacts, the one most against the motion blocks first.
        const bool earlier = c.t < out.contact.t - 1e-6f;
        const bool sameTime = std::abs(c.t - out.contact.t) <= 1e-6f;
        if (!earlier && !(sameTime && glm::dot(c.normal, motion) < glm::dot(out.contact.normal, motion))) continue;
      }
      any = true;
      out.solid = &s;
      out.contact = c;
    }
    return any;
  }

  void Record(const Hit& h, glm::vec3 direction) {
    MotorHit m;
    m.collider = h.solid->handle;
    m.user = h.solid->user;
    m.point = h.contact.point;
    m.normal = h.contact.normal;
    m.moveDirection = direction;
    m.moveLength = travelled;
    hits.push_back(m);
  }

  /// Removes from `v` its part into `n`, and keeps it out of the planes met before.
  static glm::vec3 Clip(glm::vec3 v, glm::vec3 n, glm::vec3 intent, glm::vec3* planes, int& planeCount) {
    glm::vec3 out = v - n * glm::dot(v, n);
    for (int i = 0; i < planeCount; ++i) {
      if (glm::dot(out, planes[i]) >= -1e-7f) continue;
      // Wedged between two planes: only the line where they meet is left.
      glm::vec3 crease = glm::cross(planes[i], n);
      const float len = Length(crease);
      if (len < 1e-5f) return glm::vec3(0.0f);
      crease /= len;
      out = crease * glm::dot(v, crease);
      for (int j = 0; j < planeCount; ++j)
        if (j != i && glm::dot(out, planes[j]) < -1e-7f) return glm::vec3(0.0f);
      break;
    }
    if (planeCount < kMaxPlanes) planes[planeCount++] = n;
    // Never turn back against what was asked: that only jitters in corners.
    if (glm::dot(out, intent) <= 0.0f) return glm::vec3(0.0f);
    return out;
  }

  /// Pushes the capsule out of solids it overlaps (something moved into it, or it was placed
  /// inside), deepest first.
  glm::vec3 Depenetrate(glm::vec3 p) const {
    const float angle = static_cast<float>(group % 1024u) * kPartingAngleStep;
    const glm::vec3 hint(sky::simmath::Cos(angle), 0.0f, sky::simmath::Sin(angle));
    for (int round = 0; round < kDepenetrationRounds; ++round) {
      const glm::vec3 grow(radius, halfSegment + radius, radius);
      const geometry::Aabb box{p - grow, p + grow};
      float worst = kPenetrationSlop;
      glm::vec3 push(0.0f);
      for (const SolidRef& s : solids) {
        if (!s.shape->bounds.Overlaps(box)) continue;
        const geometry::CoreContact c = geometry::ClosestToSegment(*s.shape, SegA(p), SegB(p));
        float depth;
        glm::vec3 n;
        if (c.distance > kCrossingDistance) {
          depth = radius + s.shape->radius - c.distance;
          n = (c.onSegment - c.onShape) / c.distance;
        } else {
          const geometry::Separation sep = geometry::SeparateCrossing(*s.shape, SegA(p), SegB(p), radius, hint);
          depth = sep.depth;
          n = sep.normal;
        }
        if (depth > worst) {
          worst = depth;
          push = n * depth;
        }
      }
      if (worst <= kPenetrationSlop) break;
      p += push;
    }
    return p;
  }

  /// Straight up until something is in the way; returns the new centre.
  glm::vec3 Rise(glm::vec3 p, float distance, bool report) {
    const glm::vec3 motion = kUp * distance;
    Hit h;
    if (First(p, motion, h)) {
      travelled += distance * h.contact.t;
      if (report) Record(h, kUp);
      return p + motion * h.contact.t;
    }
    travelled += distance;
    return p + motion;
  }

  /// The horizontal part. `ledgeTop` is the highest point of a ledge or round solid it may ride
  /// over; anything it meets higher than that, and ground steeper than the limit, is a wall.
  glm::vec3 Side(glm::vec3 p, glm::vec3 motion, float ledgeTop, int iterations) {
    glm::vec3 planes[kMaxPlanes];
    int planeCount = 0;
    const glm::vec3 intent = motion;
    for (int i = 0; i < iterations && Length(motion) > kMinMove; ++i) {
      Hit h;
      const float len = Length(motion);
      if (!First(p, motion, h)) {
        travelled += len;
        p += motion;
        break;
      }
      p += motion * h.contact.t;
      travelled += len * h.contact.t;
      Record(h, motion / len);
      glm::vec3 n = h.contact.normal;
      const bool tooHigh = h.contact.sharp && h.contact.point.y > ledgeTop + kContactTolerance;
      if (!Walkable(h.contact.surfaceNormal) || tooHigh) {
        // A wall: slide along it without climbing.
        const glm::vec3 flat(n.x, 0.0f, n.z);
        const float flatLen = Length(flat);
        n = flatLen > 1e-6f ? flat / flatLen : -motion / len;
      }
      motion = Clip(motion * (1.0f - h.contact.t), n, intent, planes, planeCount);
    }
    return p;
  }

  /// The downward part: stands on walkable ground, slides down anything steeper. `first`
  /// receives the first contact.
  glm::vec3 Down(glm::vec3 p, float distance, int iterations, Hit* first) {
    glm::vec3 motion = -kUp * distance;
    glm::vec3 planes[kMaxPlanes];
    int planeCount = 0;
    const glm::vec3 intent = motion;
    for (int i = 0; i < iterations && Length(motion) > kMinMove; ++i) {
      Hit h;
      const float len = Length(motion);
      if (!First(p, motion, h)) {
        travelled += len;
        p += motion;
        break;
      }
      p += motion * h.contact.t;
      travelled += len * h.contact.t;
      Record(h, motion / len);
      if (first && !first->solid) *first = h;
      if (Walkable(h.contact.surfaceNormal)) break;
      motion = Clip(motion * (1.0f - h.contact.t), h.contact.normal, intent, planes, planeCount);
    }
    return p;
  }
};

bool CapsuleMotor::LedgeAhead(glm::vec3 start, glm::vec3 horizontal, float reach, float bottom, float ledgeTop) const {
  // The lift is only worth its sweeps when something beside the path has its top inside the
  // step band: a box or round solid no higher than the step offset, or a tilted shape whose
  // bounds say nothing about its surface. Other characters, walls and the ground it stands on
  // never qualify.
  const glm::vec3 lo = glm::min(start, start + horizontal) - glm::vec3(reach);
  const glm::vec3 hi = glm::max(start, start + horizontal) + glm::vec3(reach);
  for (const SolidRef& s : solids_) {
    const geometry::Aabb& b = s.shape->bounds;
    if (b.min.x > hi.x || b.max.x < lo.x || b.min.z > hi.z || b.max.z < lo.z) continue;
    if (b.max.y <= bottom + kContactTolerance || b.min.y > ledgeTop + kContactTolerance) continue;
    if (b.max.y <= ledgeTop + kContactTolerance) return true;
    const bool upright = s.shape->kind == geometry::ShapeKind::Sphere || std::abs(s.shape->axes[1].y) >= 1.0f - 1e-6f;
    if (!upright) return true;
  }
  return false;
}

MotorResult CapsuleMotor::Move(const CollisionWorld& world, const CapsuleMotorSettings& s, glm::vec3 center,
                               glm::vec3 d, bool wasGrounded) {
  hits_.clear();
  const float radius = std::max(s.radius, 0.0f);
  const float halfSegment = std::max(0.0f, 0.5f * s.height - radius);
  const float skin = std::max(s.skinWidth, 0.0f);
  const float step = std::max(s.stepOffset, 0.0f);
  const int iterations = std::max(1, s.maxIterations);
  const float limit = std::clamp(s.slopeLimit, 0.0f, 90.0f);

  const glm::vec3 horizontal(d.x, 0.0f, d.z);
  const float up = std::max(d.y, 0.0f);
  const float down = std::max(-d.y, 0.0f);

  // 1. Everything the move could reach, in one broadphase query. Sideways it goes at most the
  // horizontal part, plus what sliding down a steep slope adds; the slides of the side pass
  // change its height by at most their length.
  const float side = Length(horizontal);
  const float margin = skin + 2.0f * kContactTolerance + 0.01f;
  const glm::vec3 grow(radius + side + down + step + margin, halfSegment + radius + side + up + down + step + margin,
                       radius + side + down + step + margin);
  auto gather = [&](glm::vec3 c) {
    world.CollectSolids({c - grow, c + grow}, s.layer, s.collisionMask, s.ignoreGroup, solids_);
  };
  gather(center);

  Sweeper sw{solids_, hits_, halfSegment, radius, radius + skin, sky::simmath::Cos(limit * kDeg2Rad), s.ignoreGroup};

  // 2. Out of anything that has moved into the capsule; a long push looks again around where
  // it ended up.
  const glm::vec3 start = sw.Depenetrate(center);
  if (Length(start - center) > margin) gather(start);
  const float bottom = start.y - halfSegment - radius - skin;  // what it stands on, before the move
  const float ledgeTop = bottom + step;

  auto attempt = [&](bool lift) {
    sw.travelled = 0.0f;
    glm::vec3 p = start;
    // 3. Up: a jump's rise, or the lift that lets a walk step onto a ledge.
    if (up > 0.0f)
      p = sw.Rise(p, up, true);
    else if (lift)
      p = sw.Rise(p, step, false);
    const float lifted = lift ? p.y - start.y : 0.0f;
    // 4. Side.
    if (Length(horizontal) > kMinMove) p = sw.Side(p, horizontal, ledgeTop, iterations);
    // 5. Down: the fall, and back down from the lift.
    Sweeper::Hit support;
    if (down + lifted > 0.0f) p = sw.Down(p, down + lifted, iterations, &support);
    // 6. A step must land on walkable ground no higher than the step offset.
    bool stepOk = true;
    if (lift && p.y > start.y + kContactTolerance)
      stepOk = support.solid && sw.Walkable(support.contact.surfaceNormal) &&
               support.contact.point.y <= ledgeTop + kContactTolerance;
    return std::pair{p, stepOk};
  };

  const bool canStep = step > 0.0f && wasGrounded && up == 0.0f && Length(horizontal) > kMinMove &&
                       LedgeAhead(start, horizontal, radius + skin, bottom, ledgeTop);
  auto [end, stepOk] = attempt(canStep);
  if (canStep && !stepOk) {
    hits_.clear();
    end = attempt(false).first;
  }

  MotorResult result;
  result.center = end;
  for (const MotorHit& h : hits_) {
    if (h.normal.y > kBelowNormalY)
      result.grounded = true;
    else if (h.normal.y < -kBelowNormalY)
      result.above = true;
    else
      result.sides = true;
  }
  return result;
}

}  // namespace sky
