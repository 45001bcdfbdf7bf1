#pragma once
// Base of everything placed on a scene object. The scene calls the callbacks in the frame order
// described in Scene.h; a component only overrides the ones it needs.
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

namespace sky {

class SceneObject;
class Transform;
class Scene;
struct Time;
class Collider;      // engine/physics
struct CapsuleHit;   // engine/physics

/// The per-frame callbacks a component type overrides: the scene calls only those.
enum FrameCallback : std::uint8_t {
  kFixedUpdateCallback = 1u << 0,
  kUpdateCallback = 1u << 1,
  kLateUpdateCallback = 1u << 2,
  kAllFrameCallbacks = kFixedUpdateCallback | kUpdateCallback | kLateUpdateCallback,
};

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

  /// The frame callbacks the scene calls on it (every one, unless made by MakeComponent).
  std::uint8_t frameCallbacks() const { return frameCallbacks_; }

 private:
  friend class SceneObject;
  friend class Scene;
  template <class T, class... Args>
  friend std::unique_ptr<T> MakeComponent(Args&&... args);
  SceneObject* object_ = nullptr;
  std::uint8_t frameCallbacks_ = kAllFrameCallbacks;
  std::uint64_t order_ = 0;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool live_ = false;  ///< OnEnable delivered and OnDisable not yet
};

/// The frame callbacks that T (or a class between it and Component) declares.
template <class T>
constexpr std::uint8_t FrameCallbacksOf() {
  using Empty = void (Component::*)();
  std::uint8_t callbacks = 0;
  if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), Empty>) callbacks |= kFixedUpdateCallback;
  if constexpr (!std::is_same_v<decltype(&T::Update), Empty>) callbacks |= kUpdateCallback;
  if constexpr (!std::is_same_v<decltype(&T::LateUpdate), Empty>) callbacks |= kLateUpdateCallback;
  return callbacks;
}

/// Makes a component that the scene calls only for the frame callbacks its type overrides.
template <class T, class... Args>
std::unique_ptr<T> MakeComponent(Args&&... args) {
  static_assert(std::is_base_of_v<Component, T>);
  auto c = std::make_unique<T>(std::forward<Args>(args)...);
  c->frameCallbacks_ = FrameCallbacksOf<T>();
  return c;
}

}  // namespace sky
