#pragma once
// The start panel: at launch, a saved run above level 2 can be continued or started again; the
// first launch of the game is marked (and sends the first level event).
#include <string>

#include "engine/core/Component.h"
#include "engine/ui/Widgets.h"

namespace game {

class PlayerLevelBehaviour;
class SkipLevelScriptBehaviour;
class Timer;

class StartGameLogic : public sky::Component {
 public:
  /// Store keys of the saved run (level, then time; always written as a pair).
  static constexpr const char* TimePreviousGame = "TimePreviousGame";
  static constexpr const char* LevelPreviousGame = "LevelPreviousGame";

  sky::Ref<Timer> timer;                                ///< the run clock
  sky::Ref<PlayerLevelBehaviour> playerLevelBehaviour;  ///< level progression on the character
  sky::Ref<sky::SceneObject> startGamePanel;            ///< the panel with the two buttons and texts
  sky::Ref<sky::Text> levelPreviousGame;                ///< shows the saved level
  sky::Ref<sky::Text> timePreviousGameText;             ///< shows the saved run time
  sky::Ref<SkipLevelScriptBehaviour> skipLevelScriptBehaviour;  ///< its cool-down restarts on continue
  int _previousLevel = 0;     ///< "LevelPreviousGame" as read at start
  float _previousTime = 0.0f; ///< s: "TimePreviousGame" as read at start
  int _firstGame = 0;         ///< "FirstGame" as read at start

  void Start() override;

  /// The panel's continue button.
  void LoadPreviousGame();
  /// The panel's start-again button: a new run at level 0.
  void LoadGameAgain();

  static void Register();

 private:
  static constexpr const char* FirstGame = "FirstGame";

  std::string FormatTime(float currentTime) const;
};

}  // namespace game
