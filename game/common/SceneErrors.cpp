#include "game/common/SceneErrors.h"

#include <set>
#include <utility>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"

namespace game {

void ReportSceneError(const sky::Component& who, const char* type, const char* field, const std::string& problem) {
  static std::set<std::pair<const void*, std::string>> reported;
  const void* key = &who;
  std::string what = std::string(type) + "." + field;
  if (!reported.insert({key, what}).second) return;
  const std::string& id = who.object().id();
  sky::Log::Error((id.empty() ? who.object().name() : "#" + id) + "/" + what + ": " + problem);
}

}  // namespace game
