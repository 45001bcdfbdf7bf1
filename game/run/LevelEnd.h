#pragma once
// The marker on a level-end object (tagged "LevelEnd", with a solid collider the character runs
// into): touching it begins `level`. The marker whose level is the last spawn point's ends the
// course.
#include "engine/core/Component.h"

namespace game {

class LevelEnd : public sky::Component {
 public:
  int level = 0;  ///< the level touching this marker begins: 1 to N-1 for N spawn points

  static void Register();
};

}  // namespace game
