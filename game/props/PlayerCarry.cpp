#include "game/props/PlayerCarry.h"

#include <algorithm>

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/scene/Registry.h"

namespace game {

namespace {
const char* TypeName(const sky::Component& c) {
  const sky::TypeInfo* info = sky::Registry::Instance().TypeOf(c);
  return info ? info->name.c_str() : "Component";
}
}  // namespace

void PlayerCarry::Enter(const sky::Component& platform, sky::SceneObject& colliderObject) {
  if (!colliderObject.CompareTag(kPlayerTag)) return;
  sky::Transform* root = colliderObject.transform().parent();
  if (!root) {
    errors_.Report(platform, TypeName(platform), "carry",
                   "the \"Player\" collider on '" + colliderObject.name() +
                       "' has no parent: put it on a child of the character's root object");
    return;
  }
  sky::Transform& platformTransform = platform.transform();
  if (root == &platformTransform) return;  // already riding this platform
  root->SetParent(&platformTransform, /*keepWorldPose=*/true);
  if (root->parent() != &platformTransform) return;  // refused: the platform sits inside the character
  std::erase_if(carried_, [root](const sky::Ref<sky::Transform>& r) { return !r || r.get() == root; });
  carried_.emplace_back(root);
}

void PlayerCarry::Exit(const sky::Component& platform, sky::SceneObject& colliderObject) {
  if (!colliderObject.CompareTag(kPlayerTag)) return;
  sky::Transform* root = colliderObject.transform().parent();
  if (!root) return;
  Drop(*root, platform.transform());
}

void PlayerCarry::ReleaseAll(const sky::Component& platform) {
  auto riders = std::move(carried_);
  carried_.clear();
  for (auto& r : riders)
    if (sky::Transform* root = r.get()) Drop(*root, platform.transform());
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
