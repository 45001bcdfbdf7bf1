#include "game/common/SceneErrors.h"

#include <map>
#include <memory>
#include <set>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"

namespace game {

void ReportSceneError(const sky::Component& who, const char* type, const char* field, const std::string& problem) {
  // Keyed by the component's life token rather than its address: a component created later at a
  // reused address still reports its own error once.
  static std::map<std::weak_ptr<char>, std::set<std::string>, std::owner_less<std::weak_ptr<char>>> reported;
  std::string what = std::string(type) + "." + field;
  if (!reported[who.LifeToken()].insert(what).second) return;
  const std::string& id = who.object().id();
  sky::Log::Error((id.empty() ? who.object().name() : "#" + id) + "/" + what + ": " + problem);
}

}  // namespace game
