#pragma once
// Position, rotation and scale of a scene object, local to its parent, with world getters and
// setters and an ordered list of children.
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace sky {

class SceneObject;
class Transform;

/// Told of every change to a transform's local pose or parent, so that a system mirroring world
/// poses (the physics world) re-reads only what moved. A scene has at most one
/// (Scene::SetTransformObserver).
class TransformObserver {
 public:
  virtual void OnTransformChanged(Transform& changed) = 0;

 protected:
  ~TransformObserver() = default;
};

class Transform : public Tracked {
 public:
  explicit Transform(SceneObject& owner) : owner_(&owner) {}

  SceneObject& object() const { return *owner_; }

  // Local pose, relative to the parent.
  vec3 localPosition() const { return localPosition_; }
  quat localRotation() const { return localRotation_; }
  vec3 localScale() const { return localScale_; }
  vec3 localEulerAngles() const { return math::ToEuler(localRotation_); }
  void SetLocalPosition(vec3 p);
  void SetLocalRotation(quat q);
  void SetLocalScale(vec3 s);
  void SetLocalEulerAngles(vec3 degrees) { SetLocalRotation(math::FromEuler(degrees)); }

  // World pose.
  vec3 position() const;
  quat rotation() const;
  vec3 lossyScale() const;
  vec3 eulerAngles() const;
  void SetPosition(vec3 p);
  void SetRotation(quat q);
  void SetEulerAngles(vec3 degrees) { SetRotation(math::FromEuler(degrees)); }
  void SetPositionAndRotation(vec3 p, quat q);

  /// World directions of the local z, x and y axes.
  vec3 forward() const { return rotation() * math::kForward; }
  vec3 right() const { return rotation() * math::kRight; }
  vec3 up() const { return rotation() * math::kUp; }

  vec3 TransformPoint(vec3 local) const;
  vec3 InverseTransformPoint(vec3 world) const;
  vec3 TransformDirection(vec3 local) const { return rotation() * local; }
  vec3 InverseTransformDirection(vec3 world) const { return glm::inverse(rotation()) * world; }
  void Translate(vec3 worldDelta) { SetPosition(position() + worldDelta); }
  /// Turns by Euler degrees about the object's own axes.
  void Rotate(vec3 degrees) { SetLocalRotation(localRotation_ * math::FromEuler(degrees)); }

  // Hierarchy.
  Transform* parent() const { return parent_; }
  /// Re-parents; with keepWorldPose the object stays where it is in the world.
  void SetParent(Transform* newParent, bool keepWorldPose = true);
  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int index) const;
  /// Direct child by object name, or nullptr.
  Transform* Find(std::string_view name) const;
  const std::vector<Transform*>& children() const { return children_; }
  int GetSiblingIndex() const;
  bool IsChildOf(const Transform& ancestor) const;

  /// Grows every time this transform or one of its ancestors changes; cheap "did it move" test.
  unsigned long long version() const;

  /// A number the scene's transform observer keeps here for its own bookkeeping, so that it
  /// needs no lookup of its own per change (the physics world: where it lists the colliders on
  /// this transform). 0 until the observer sets one.
  std::uint32_t observerTag() const { return observerTag_; }
  void SetObserverTag(std::uint32_t tag) { observerTag_ = tag; }

 private:
  friend class SceneObject;
  friend class Scene;
  void Touch();
  void DetachFromParent();

  SceneObject* owner_;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  std::uint32_t observerTag_ = 0;
  vec3 localPosition_{0.0f};
  quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  vec3 localScale_{1.0f};
  unsigned long long ownVersion_ = 0;

  // The world pose as last computed, each with the version() it was computed at: a getter
  // called again before anything on the chain to the root changes returns the same value
  // without walking up the hierarchy (several readers a frame ask for a camera's axes).
  static constexpr unsigned long long kNotComputed = ~0ull;
  mutable unsigned long long positionVersion_ = kNotComputed;
  mutable unsigned long long rotationVersion_ = kNotComputed;
  mutable unsigned long long eulerVersion_ = kNotComputed;
  mutable vec3 worldPosition_{0.0f};
  mutable quat worldRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  mutable vec3 worldEuler_{0.0f};
};

}  // namespace sky
