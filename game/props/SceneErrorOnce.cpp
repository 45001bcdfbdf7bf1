/*
 * Logs a component's scene errors, remembering every type and field pair already reported.
 */
#include "game/props/SceneErrorOnce.h"

#include <algorithm>

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"

namespace game {

void SceneErrorOnce::Report(const sky::Component& who, const char* type, const char* field, const std::string& problem) {
  const std::string what = std::string(type) + "." + field;
  // The problem text is not part of the key, so a second, different problem with the same field
  // stays silent.
  if (std::find(reported_.begin(), reported_.end(), what) != reported_.end()) return;
  reported_.push_back(what);
  const std::string& id = who.object().id();
  sky::Log::Error((id.empty() ? who.object().name() : "#" + id) + "/" + what + ": " + problem);
}

}  // namespace game
