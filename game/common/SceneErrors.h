#pragma once
// Scene data never crashes the game: an operation that meets a missing reference or an index
// outside its array logs one error naming the object and the field, and does nothing.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace game {

/// Logs "<object>/<Type>.<field>: <problem>" once per component and field.
void ReportSceneError(const sky::Component& who, const char* type, const char* field, const std::string& problem);

/// The referenced target, or nullptr after logging the scene error once.
template <class T>
T* Require(const sky::Component& who, const char* type, const sky::Ref<T>& ref, const char* field) {
  T* t = ref.get();
  if (!t) ReportSceneError(who, type, field, "reference is not set or its object is gone");
  return t;
}

}  // namespace game
