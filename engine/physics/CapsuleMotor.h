#pragma once
// Moves an upright capsule through a CollisionWorld: the character controller's algorithm,
// free of scene objects.
//
// One move, top to bottom:
//   1. gather the solids the whole move could reach (one broadphase query);
//   2. push the capsule out of anything that has moved into it;
//   3. up: the upward part of the displacement, plus the step lift when walking on ground
//      toward a ledge low enough to step onto;
//   4. side: the horizontal part, sliding along what it meets (a few iterations); walls, slopes
//      steeper than the limit and ledges higher than the step offset block like walls;
//   5. down: the downward part plus the lift; ground it may stand on ends the pass, steeper
//      ground is slid down;
//   6. a step that landed on something too steep or too high is undone and the move redone
//      without the lift.
// The capsule keeps `skinWidth` between itself and what it touches; every sweep is continuous,
// so no speed carries it through a solid.
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/physics/CollisionWorld.h"

namespace sky {

struct CapsuleMotorSettings {
  float radius = 0.5f;       ///< units
  float height = 2.0f;       ///< units: full height, caps included (at least 2 * radius)
  float slopeLimit = 45.0f;  ///< degrees: steepest ground it walks up and stands on
  float stepOffset = 0.3f;   ///< units: highest ledge it steps onto
  float skinWidth = 0.08f;   ///< units: gap it keeps from what it touches
  int maxIterations = 4;     ///< slide iterations per pass
  int layer = 0;             ///< its own layer (the others' masks are checked against it)
  std::uint32_t collisionMask = 0xFFFFFFFFu;  ///< layers that block it
  std::uint32_t ignoreGroup = 0;  ///< its own group: its own colliders never block it
  bool operator==(const CapsuleMotorSettings&) const = default;
};

/// One contact of a move.
struct MotorHit {
  ColliderHandle collider;
  void* user = nullptr;
  glm::vec3 point{0.0f};          ///< on the other collider's surface
  glm::vec3 normal{0.0f};         ///< unit, from the other collider toward the capsule
  glm::vec3 moveDirection{0.0f};  ///< unit direction of the sweep that met it
  float moveLength = 0.0f;        ///< distance travelled in this move before the contact
};

struct MotorResult {
  glm::vec3 center{0.0f};  ///< capsule centre after the move
  bool grounded = false;   ///< a contact below (on the lower cap) during the move
  bool sides = false;      ///< a contact on the side
  bool above = false;      ///< a contact on the upper cap
};

class CapsuleMotor {
 public:
  /// Moves a capsule whose centre is at `center` by `displacement`. `wasGrounded` (the last
  /// move's result) allows the step lift. The hits of the move are in hits() until the next one.
  MotorResult Move(const CollisionWorld& world, const CapsuleMotorSettings& settings, glm::vec3 center,
                   glm::vec3 displacement, bool wasGrounded);
  const std::vector<MotorHit>& hits() const { return hits_; }

 private:
  struct Sweeper;
  /// Whether a ledge it could step onto lies beside the horizontal path.
  bool LedgeAhead(glm::vec3 start, glm::vec3 horizontal, float reach, float bottom, float ledgeTop) const;
  std::vector<SolidRef> solids_;
  std::vector<MotorHit> hits_;
};

}  // namespace sky
