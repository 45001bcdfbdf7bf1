#pragma once
// Base of everything placed on a scene object. The scene calls the callbacks in the frame order
// described in Scene.h; a component only overrides the ones it needs.
#include <cstdint>

#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

namespace sky {

class SceneObject;
class Transform;
class Scene;
struct Time;
class Collider;      // engine/physics
struct CapsuleHit;   // engine/physics

class Component : public Tracked {
 public:
  Component() = default;
  ~Component() override = default;

  // Callbacks.
  virtual void Awake() {}      ///< once, when created (or first activated)
  virtual void OnEnable() {}   ///< each time it becomes active and enabled
  virtual void OnDisable() {}  ///< each time it stops being active and enabled
  virtual void Start() {}      ///< once, before its first Update
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void FixedUpdate() {}
  virtual void OnTriggerEnter(Collider& /*other*/) {}
  virtual void OnTriggerExit(Collider& /*other*/) {}
  virtual void OnCapsuleHit(const CapsuleHit& /*hit*/) {}
  virtual void OnDestroy() {}

  SceneObject& object() const { return *object_; }
  Transform& transform() const;
  Scene& scene() const;
  const Time& time() const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  /// Enabled, on an object that is active in the hierarchy, and not being destroyed.
  bool isActiveAndEnabled() const { return live_; }
  bool started() const { return started_; }
  std::uint64_t creationOrder() const { return order_; }

  /// Starts a routine owned by this component (see Routine.h).
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(RoutineHandle handle);
  void StopAllRoutines();

 private:
  friend class SceneObject;
  friend class Scene;
  SceneObject* object_ = nullptr;
  std::uint64_t order_ = 0;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool live_ = false;  ///< OnEnable delivered and OnDisable not yet
};

}  // namespace sky
