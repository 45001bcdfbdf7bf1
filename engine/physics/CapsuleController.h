#pragma once
// The kinematic character capsule. Move(displacement) sweeps it through the world, slides it
// along what it meets, steps it over ledges up to `stepOffset`, keeps it off slopes steeper
// than `slopeLimit`, and never lets it pass through a solid, whatever the speed. Every contact
// of a move goes to the components of its object as OnCapsuleHit, each move again while it
// keeps pushing. It stands upright (world y) whatever the object's rotation.
//
// Disabled (or on a hidden object) it is out of the world: Move does nothing and nothing meets
// it. A position set on its object always takes effect at once: each move starts from where
// the object is.
#include <cstdint>
#include <vector>

#include "engine/physics/CapsuleHit.h"
#include "engine/physics/CapsuleMotor.h"
#include "engine/physics/Collider.h"

namespace sky {

/// Where the last move touched something, relative to the capsule.
struct CollisionFlags {
  bool sides = false;
  bool above = false;
  bool below = false;
};

class CapsuleController : public Collider {
 public:
  float radius = 0.5f;       ///< units, before the object's scale (the larger of x and z)
  float height = 2.0f;       ///< units, caps included, before the object's y scale
  float slopeLimit = 45.0f;  ///< degrees: steepest ground it walks up and stands on; 90 = any
  float stepOffset = 0.3f;   ///< units: highest ledge it steps onto while walking on ground
  float skinWidth = 0.08f;   ///< units: the gap it keeps from what it touches

  /// Moves by `displacement` (world units), then reports the move's contacts.
  CollisionFlags Move(vec3 displacement);
  /// A contact below (the lower cap) during the last move.
  bool isGrounded() const { return grounded_; }
  CollisionFlags collisionFlags() const { return flags_; }

  ColliderPlacement Placement() const override;
  static void Register();

 protected:
  vec4 Dimensions() const override { return {radius, height, 0.0f, 0.0f}; }
  bool IsController() const override { return true; }

 private:
  /// The last move as the motor saw it. The same move again, from the same place in a world
  /// whose version has not changed since, has the same outcome: it is taken from here instead
  /// of being swept again (a character standing still costs no sweeps).
  struct LastMove {
    std::uint64_t worldVersion = 0;  ///< 0: none
    vec3 start{0.0f};
    vec3 displacement{0.0f};
    CapsuleMotorSettings settings;
    bool wasGrounded = false;
    MotorResult result;
    std::vector<MotorHit> hits;
  };
  bool SameMove(std::uint64_t worldVersion, vec3 start, vec3 displacement, const CapsuleMotorSettings& settings) const;

  bool grounded_ = false;
  CollisionFlags flags_;
  LastMove last_;
};

}  // namespace sky
