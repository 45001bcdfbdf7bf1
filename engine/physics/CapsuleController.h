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
#include "engine/physics/CapsuleHit.h"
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
  bool grounded_ = false;
  CollisionFlags flags_;
};

}  // namespace sky
