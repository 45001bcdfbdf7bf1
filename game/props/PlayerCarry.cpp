#include "game/props/PlayerCarry.h"

#include <algorithm>

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"

namespace game {

void PlayerCarry::Enter(const sky::Component& platform, sky::SceneObject& colliderObject) {
  if (!colliderObject.CompareTag(kPlayerTag)) return;
  sky::Transform& self = colliderObject.transform();
  sky::Transform* root = self.parent() ? self.parent() : &self;
  sky::Transform& platformTransform = platform.transform();
  if (root == &platformTransform) return;  // already riding this platform
  root->SetParent(&platformTransform, /*keepWorldPose=*/true);
  if (root->parent() != &platformTransform) return;  // refused: the platform sits inside the character
  std::erase_if(carried_, [root](const sky::Ref<sky::Transform>& r) { return !r || r.get() == root; });
  carried_.emplace_back(root);
}

void PlayerCarry::Exit(const sky::Component& platform, sky::SceneObject& colliderObject) {
  if (!colliderObject.CompareTag(kPlayerTag)) return;
  sky::Transform& self = colliderObject.transform();
  // The collider object itself when it rode as its own root, else its parent.
  sky::Transform* root = Carries(self) ? &self : self.parent();
  if (root) Drop(*root, platform.transform());
}

void PlayerCarry::ReleaseAll(const sky::Component& platform) {
  auto riders = std::move(carried_);
  carried_.clear();
  for (auto& r : riders)
    if (sky::Transform* root = r.get()) Drop(*root, platform.transform());
}

bool PlayerCarry::Carries(const sky::Transform& t) const {
  return std::any_of(carried_.begin(), carried_.end(), [&t](const sky::Ref<sky::Transform>& r) { return r.get() == &t; });
}

void PlayerCarry::Drop(sky::Transform& root, const sky::Transform& platform) {
  std::erase_if(carried_, [&root](const sky::Ref<sky::Transform>& r) { return !r || r.get() == &root; });
  // Only what rides this platform is let go: a root that has meanwhile stepped onto another
  // platform stays with that one.
  if (root.parent() != &platform) return;
  root.SetParent(nullptr, /*keepWorldPose=*/true);
}

int PlayerCarry::carriedCount() const {
  return static_cast<int>(std::count_if(carried_.begin(), carried_.end(), [](const auto& r) { return bool(r); }));
}

}  // namespace game
