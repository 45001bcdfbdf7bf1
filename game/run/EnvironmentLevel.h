#pragma once
// A label for course objects: it has no fields and does nothing; nothing in the game looks for it.
#include "engine/core/Component.h"

namespace game {

class EnvironmentLevel : public sky::Component {
 public:
  static void Register();
};

}  // namespace game
