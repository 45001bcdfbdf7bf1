/*
 * Keeps, per character root, a list of the platforms holding it and parents the root to one of
 * them. Enter puts a platform at the back of the list, Exit and ReleaseAll take it out, and MoveOn
 * then searches from the back for the next parent. Prune clears dead references and empty riders,
 * so it runs only where no pointer into riders_ is still needed.
 */
#include "game/props/PlayerCarry.h"

#include <algorithm>
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"

namespace game {

PlayerCarry& PlayerCarry::Of(sky::Scene& scene) {
  if (auto* carry = scene.GetService<PlayerCarry>()) return *carry;
  return *scene.AddService(std::make_unique<PlayerCarry>());
}

// The pointer refers into riders_, so it holds only until that vector grows or is pruned.
PlayerCarry::Rider* PlayerCarry::Find(const sky::Transform& root) {
  for (Rider& rider : riders_)
    if (rider.root.get() == &root) return &rider;
  return nullptr;
}

sky::Transform* PlayerCarry::RootOf(sky::Transform& colliderObject) {
  // A top-level collider that is already riding has the platform as its parent; without this check
  // the platform would be taken for the root.
  if (Find(colliderObject)) return &colliderObject;
  return colliderObject.parent() ? colliderObject.parent() : &colliderObject;
}

void PlayerCarry::Enter(const sky::Component& platform, sky::SceneObject& colliderObject) {
  if (!colliderObject.CompareTag(kPlayerTag)) return;
  sky::Transform& platformTransform = platform.transform();
  sky::Transform* root = RootOf(colliderObject.transform());
  if (root == &platformTransform) return;  // the collider sits on the platform itself
  // Pruning comes before Find because erasing riders afterwards could leave the found pointer
  // stale.
  Prune();
  Rider* rider = Find(*root);
  if (!rider) rider = &riders_.emplace_back(Rider{sky::Ref<sky::Transform>(root), {}});
  auto& holders = rider->holders;
  const auto held = std::find_if(holders.begin(), holders.end(),
                                 [&](const Holder& h) { return h.platform.get() == &platformTransform; });
  // The entry is taken out and added again at the back, so a second collider entering raises the
  // count from 1 to 2 and also makes this platform the last entered.
  Holder holder{sky::Ref<sky::Transform>(&platformTransform), 1};
  if (held != holders.end()) {
    holder.colliders = held->colliders + 1;
    holders.erase(held);
  }
  // The platform entered last is the one ridden.
  root->SetParent(&platformTransform, /*keepWorldPose=*/true);
  // Returning before the push keeps a platform that cannot be the parent out of the holders; a
  // rider left with none goes at the next Prune.
  if (root->parent() != &platformTransform) return;  // refused: the platform sits inside the character
  holders.push_back(std::move(holder));
}

void PlayerCarry::Exit(const sky::Component& platform, sky::SceneObject& colliderObject) {
  if (!colliderObject.CompareTag(kPlayerTag)) return;
  const sky::Transform& platformTransform = platform.transform();
  Rider* rider = Find(*RootOf(colliderObject.transform()));
  if (!rider) return;
  auto& holders = rider->holders;
  const auto held = std::find_if(holders.begin(), holders.end(),
                                 [&](const Holder& h) { return h.platform.get() == &platformTransform; });
  // The count drops only if an entry was found: 2 becomes 1 and returns, 1 becomes 0 and the
  // platform lets go.
  if (held == holders.end() || --held->colliders > 0) return;  // another of its colliders is still inside
  holders.erase(held);
  // A root riding another platform that still holds it stays there.
  if (rider->root->parent() == &platformTransform) MoveOn(*rider);
  // Has to be last, since it may erase the very rider that the pointer refers to.
  Prune();
}

void PlayerCarry::ReleaseAll(const sky::Component& platform) {
  const sky::Transform& platformTransform = platform.transform();
  for (Rider& rider : riders_) {
    // The entry goes whatever its collider count, and before MoveOn, which could otherwise choose
    // this platform again.
    std::erase_if(rider.holders, [&](const Holder& h) { return h.platform.get() == &platformTransform; });
    if (rider.root && rider.root->parent() == &platformTransform) MoveOn(rider);
  }
  Prune();
}

void PlayerCarry::MoveOn(Rider& rider) {
  sky::Transform& root = *rider.root;
  auto& holders = rider.holders;
  // From the last entered back: a platform that is gone, or that now sits inside the character,
  // holds it no longer.
  while (!holders.empty()) {
    sky::Transform* next = holders.back().platform.get();
    // A hidden or dying platform is popped for good, so it needs a new Enter to hold the root
    // again.
    if (next && next->object().activeInHierarchy() && !next->object().isDestroying()) {
      root.SetParent(next, /*keepWorldPose=*/true);
      if (root.parent() == next) return;
    }
    holders.pop_back();
  }
  root.SetParent(nullptr, /*keepWorldPose=*/true);
}

void PlayerCarry::Prune() {
  // Holders are cleared first, so a rider whose last platform is gone is dropped in the same pass.
  for (Rider& rider : riders_) std::erase_if(rider.holders, [](const Holder& h) { return !h.platform; });
  std::erase_if(riders_, [](const Rider& r) { return !r.root || r.holders.empty(); });
}

int PlayerCarry::CarriedBy(const sky::Transform& platform) const {
  return static_cast<int>(std::count_if(riders_.begin(), riders_.end(), [&](const Rider& r) {
    return r.root && r.root->parent() == &platform;
  }));
}

}  // namespace game
