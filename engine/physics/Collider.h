#pragma once
// Base of the collider components: a shape on the object, solid or a trigger volume. It is in
// the scene's physics world while the component is enabled on an active object; leaving the
// world (hidden, disabled, destroyed) sends the exits of the triggers it was in.
//
// Transform changes reach the world before the next query, move or physics step. Field changes
// made in code (centre, size, trigger flag, the object's layer) reach it at the next physics
// step; until then only for colliders that entered the world since the last step (set up just
// after AddComponent) or whose transform changed. A capsule controller's own sizes apply at its
// next Move.
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/LayerMask.h"
#include "engine/core/Math.h"
#include "engine/physics/CollisionWorld.h"

namespace sky {

class PhysicsWorld;

/// A collider's shape and pose in world units, as the physics world keeps it.
struct ColliderPlacement {
  ColliderShape shape;
  vec3 position{0.0f};
  quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

class Collider : public Component {
 public:
  vec3 center{0.0f};        ///< units, in the object's frame: where the shape's centre sits
  bool isTrigger = false;   ///< a volume that reports what enters and leaves it and never blocks
  LayerMask collisionMask;  ///< layers it meets (set in code; every layer by default)

  ~Collider() override;
  void OnEnable() override;
  void OnDisable() override;

  /// The shape for the object's current pose and scale.
  virtual ColliderPlacement Placement() const = 0;
  /// True while it is in the physics world.
  bool inWorld() const { return world_ != nullptr; }

 protected:
  /// The shape's own sizes, to notice changes made in code.
  virtual vec4 Dimensions() const = 0;
  /// Capsule controllers are watched by triggers from the start and are never triggers.
  virtual bool IsController() const { return false; }
  PhysicsWorld* physicsWorld() const { return world_; }
  /// Colliders of one group never meet: those on one object, or under one capsule controller.
  std::uint32_t group() const { return group_; }

 private:
  friend class PhysicsWorld;
  struct Fields {
    vec3 center{0.0f};
    vec4 dimensions{0.0f};
    bool isTrigger = false;
    int layer = 0;
    std::uint32_t mask = 0;
    bool operator==(const Fields&) const = default;
  };
  Fields CurrentFields() const;

  PhysicsWorld* world_ = nullptr;
  Transform* registeredTransform_ = nullptr;
  ColliderHandle handle_;
  std::uint32_t group_ = 0;
  size_t slot_ = 0;
  bool dirty_ = false;
  bool registeredAsController_ = false;  ///< read when leaving: no virtual calls from the destructor
  Fields synced_;
};

}  // namespace sky
