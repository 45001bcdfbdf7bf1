#pragma once
// The analytics set-up at launch, and the game's one shared level event.
#include "engine/core/Component.h"
#include "sdk/analytics/Analytics.h"

namespace game {

class FireBaseSetup : public sky::Component {
 public:
  sky::sdk::AnalyticsApp* app = nullptr;  ///< the SDK's default app once the check succeeded
  bool checkDone = false;                 ///< the check's continuation has run

  /// Starts the dependency check; its continuation runs on the main thread.
  void Awake() override;

  /// Sends the level-up event with `level` as its level parameter, at once, whatever the check.
  static void LogCurrentLevel(int level);

  static void Register();
};

}  // namespace game
