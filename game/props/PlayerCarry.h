#pragma once
// The carry rule of a platform with a trigger volume: while the character's "Player"-tagged
// collider is inside, the character's root object (that collider object's parent) rides as a
// child of the platform; on leaving, the root goes to the top level of the scene.
//
// A "Player" collider on a top-level object is its own root and rides itself. The platform
// remembers what it carries, so that it lets go of exactly that on leaving, and so that hiding
// the platform lets go of the rider instead of hiding the character with it.
#include <vector>

#include "engine/core/Ref.h"

namespace sky {
class Component;
class SceneObject;
class Transform;
}  // namespace sky

namespace game {

class PlayerCarry {
 public:
  static constexpr const char* kPlayerTag = "Player";

  /// A collider of `colliderObject` entered the platform's trigger. For the "Player" tag, the
  /// character's root is re-parented under the platform keeping its world pose; other tags are
  /// ignored.
  void Enter(const sky::Component& platform, sky::SceneObject& colliderObject);
  /// A collider of `colliderObject` left the trigger. For the "Player" tag, the root the platform
  /// carries goes to the top level keeping its world pose (never back to an earlier parent).
  /// A root that is by now riding something else is left there.
  void Exit(const sky::Component& platform, sky::SceneObject& colliderObject);
  /// Lets every carried root go to the top level (the platform is being hidden).
  void ReleaseAll(const sky::Component& platform);

  int carriedCount() const;

 private:
  bool Carries(const sky::Transform& t) const;
  void Drop(sky::Transform& root, const sky::Transform& platform);

  std::vector<sky::Ref<sky::Transform>> carried_;
};

}  // namespace game
