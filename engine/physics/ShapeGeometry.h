#pragma once
// Exact geometry of the three collider shapes: bounds, closest points, overlaps, ray entries and
// the sweep of a moving segment grown by a radius (the character capsule). Plain glm; the
// collision world keeps the shapes and lets Bullet's broadphase sort them.
//
// Every shape is a "core" grown by a radius: a box is its own core (radius 0), a sphere is a
// point and a capsule is a segment along its local y axis.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace sky::geometry {

enum class ShapeKind : unsigned char { Box, Sphere, Capsule };

struct Aabb {
  glm::vec3 min{0.0f};
  glm::vec3 max{0.0f};
  bool Overlaps(const Aabb& o) const {
    return min.x <= o.max.x && max.x >= o.min.x && min.y <= o.max.y && max.y >= o.min.y &&
           min.z <= o.max.z && max.z >= o.min.z;
  }
  Aabb Grown(float by) const { return {min - glm::vec3(by), max + glm::vec3(by)}; }
};

/// A shape placed in the world with its scale already applied.
struct WorldShape {
  ShapeKind kind = ShapeKind::Box;
  glm::vec3 center{0.0f};
  glm::mat3 axes{1.0f};         ///< columns: world directions of the shape's local x, y and z
  glm::vec3 halfExtents{0.5f};  ///< box only
  float radius = 0.0f;          ///< sphere and capsule; 0 for a box
  float halfSegment = 0.0f;     ///< capsule: half the distance between its cap centres
  Aabb bounds;
  float coreReachFlat = 0.0f;  ///< how far the core reaches from the centre across the horizontal plane
  float coreReachUp = 0.0f;    ///< how far the core reaches from the centre up or down

  glm::vec3 SegmentA() const { return center - axes[1] * halfSegment; }
  glm::vec3 SegmentB() const { return center + axes[1] * halfSegment; }
};

WorldShape MakeBox(glm::vec3 center, glm::quat rotation, glm::vec3 halfExtents);
WorldShape MakeSphere(glm::vec3 center, float radius);
/// `height` is the full length, caps included; a height below 2 * radius gives a sphere.
WorldShape MakeCapsule(glm::vec3 center, glm::quat rotation, float radius, float height);
void UpdateBounds(WorldShape& shape);

/// Closest points between a segment [a, b] and a shape's core.
struct CoreContact {
  float distance = 0.0f;  ///< between the cores; 0 when they meet
  glm::vec3 onSegment{0.0f};
  glm::vec3 onShape{0.0f};  ///< on the core: the box surface, the sphere centre, the capsule axis
  bool sharp = false;       ///< a box's closest point is on an edge or a corner, or the shape is round
  signed char faceSide[3] = {0, 0, 0};  ///< box: -1 / +1 where the closest point is on a face of that local axis
};
CoreContact ClosestToSegment(const WorldShape& shape, glm::vec3 a, glm::vec3 b);

/// Direction (away from the shape) and depth that push a segment grown by `radius` clear of a
/// shape whose core it crosses. `hint` breaks ties when nothing else gives a direction.
struct Separation {
  glm::vec3 normal{0.0f, 1.0f, 0.0f};
  float depth = 0.0f;
};
Separation SeparateCrossing(const WorldShape& shape, glm::vec3 a, glm::vec3 b, float radius, glm::vec3 hint);

/// True when the two shapes share at least one point.
bool Overlap(const WorldShape& a, const WorldShape& b);
bool OverlapSphere(const WorldShape& shape, glm::vec3 center, float radius);

/// Entry of a ray (unit direction) into a shape within maxDistance. A ray that starts inside
/// the shape does not hit it.
struct RayEntry {
  float distance = 0.0f;
  glm::vec3 normal{0.0f};
};
bool Raycast(const WorldShape& shape, glm::vec3 origin, glm::vec3 direction, float maxDistance, RayEntry& out);

/// First time t in [0, 1] at which the segment [a, b] grown by `radius` and moved by t * motion
/// comes within `tolerance` of touching the shape while still closing in. Contacts it is
/// already in at t = 0 count only when the motion closes in on them.
struct SweepContact {
  float t = 0.0f;
  glm::vec3 normal{0.0f};  ///< unit, from the shape toward the moving segment
  glm::vec3 point{0.0f};   ///< on the shape's surface
  /// The surface one would stand on there: the most upward of the box faces the point lies on
  /// (an edge belongs to two faces); the contact normal itself for round shapes.
  glm::vec3 surfaceNormal{0.0f};
  bool sharp = false;
};
bool Sweep(const WorldShape& shape, glm::vec3 a, glm::vec3 b, float radius, glm::vec3 motion, float tolerance,
           SweepContact& out);

}  // namespace sky::geometry
