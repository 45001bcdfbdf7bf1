#pragma once
// The skip-level button: moves the player one level on, reports the skip to analytics, then
// stays disabled under an overlay whose fill empties over 120 seconds of running game.
#include "engine/core/Component.h"
#include "engine/ui/Widgets.h"

namespace game {

class PlayerLevelBehaviour;

class SkipLevelScriptBehaviour : public sky::Component {
 public:
  /// False while the pause panel holds the run; the cool-down advances only while it is true.
  /// Shared by every instance; written by GameManager only.
  static bool IsGameRunning;

  sky::Ref<sky::Image> targetImage;       ///< the cool-down fill: part of the cool-down still to run
  sky::Ref<sky::SceneObject> skipLevelImage;  ///< overlay shown while the cool-down runs
  sky::Ref<sky::Button> skipLevelButton;  ///< interactable once the cool-down is over
  sky::Ref<PlayerLevelBehaviour> playerLevelBehaviour;  ///< performs the level change
  float _decreaseSpeed = 0.0f;            ///< fill/s: 1 / Duration, set at start
  int _newLevel = 0;                      ///< result of the last skip: the new level, or -1

  void Start() override;
  void Update() override;

  /// Bound to the skip button.
  void SkipLevel();
  /// Restarts the cool-down from full (the start panel's continue).
  void SetButtonTimerInactive();
  /// Makes the button usable at once (the pause panel's restart).
  void SetSkipLevelButtonActive();

  static void Register();
  /// The shared flag as a property, so that the simulator can watch the hold.
  bool GetIsGameRunning() const { return IsGameRunning; }
  void SetIsGameRunning(bool running) { IsGameRunning = running; }

 private:
  static constexpr float Duration = 120.0f;  ///< s: length of the cool-down

  /// Overlay shown or hidden, fill set, button (not) interactable; false after a scene error.
  bool ShowCoolDown(bool coolingDown, float fill);
};

}  // namespace game
