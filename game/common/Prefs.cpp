/*
 * Finds the scene's preferences store, or adds one at the default path that later calls then
 * share.
 */
#include "game/common/Prefs.h"

#include <memory>

#include "engine/core/Scene.h"

namespace game {

sky::PrefsStore& Prefs(const sky::Component& who) {
  sky::Scene& scene = who.scene();
  if (auto* store = scene.GetService<sky::PrefsStore>()) return *store;
  return *scene.AddService(std::make_unique<sky::PrefsStore>(sky::PrefsStore::DefaultPath()));
}

}  // namespace game
