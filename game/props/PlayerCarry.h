#pragma once
// The carry rule of the platforms with a trigger volume (moving platforms, turntables), kept for
// the whole scene: while the character's "Player"-tagged collider is inside a platform's volume,
// the character's root object (that collider object's parent) rides as a child of the platform;
// on leaving, the root goes to the top level of the scene.
//
// Volumes may overlap, so the scene remembers, for each root, every platform whose volume holds
// it, in the order it entered them. The root rides the last one entered that still holds it: on
// leaving the platform it rides it moves on to that one, and to the top level only when no
// volume holds it any more. A platform that is hidden or destroyed holds nothing and lets its
// rider go the same way, instead of taking the character with it.
//
// A "Player" collider on a top-level object is its own root and rides itself.
#include <vector>

#include "engine/core/Ref.h"

namespace sky {
class Component;
class Scene;
class SceneObject;
class Transform;
}  // namespace sky

namespace game {

class PlayerCarry {
 public:
  static constexpr const char* kPlayerTag = "Player";

  /// The scene's carry state, made on first use.
  static PlayerCarry& Of(sky::Scene& scene);

  /// A collider of `colliderObject` entered the trigger of `platform`. For the "Player" tag the
  /// character's root rides the platform from now on (re-parented keeping its world pose); other
  /// tags are ignored.
  void Enter(const sky::Component& platform, sky::SceneObject& colliderObject);
  /// A collider of `colliderObject` left the trigger. For the "Player" tag, a root riding this
  /// platform moves on to the last-entered platform that still holds it, or to the top level
  /// (never back to a parent it had before it was carried).
  void Exit(const sky::Component& platform, sky::SceneObject& colliderObject);
  /// The platform holds nothing any more (it is being hidden or destroyed): its riders move on
  /// as on leaving.
  void ReleaseAll(const sky::Component& platform);

  /// Roots riding `platform` now.
  int CarriedBy(const sky::Transform& platform) const;

 private:
  /// One platform whose volume holds the root, with the number of its "Player" colliders inside.
  struct Holder {
    sky::Ref<sky::Transform> platform;
    int colliders = 0;
  };
  struct Rider {
    sky::Ref<sky::Transform> root;
    std::vector<Holder> holders;  ///< in the order the root entered them
  };

  Rider* Find(const sky::Transform& root);
  /// The root a "Player" collider object stands for: itself when it rides as its own root, else
  /// its parent, or itself at the top level.
  sky::Transform* RootOf(sky::Transform& colliderObject);
  /// Puts the rider on the last platform that still holds it, or at the top level.
  void MoveOn(Rider& rider);
  void Prune();

  std::vector<Rider> riders_;
};

}  // namespace game
