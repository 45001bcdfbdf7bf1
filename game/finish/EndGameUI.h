#pragma once
// The end of a run: stops the clock, asks once for a leaderboard name nobody uses yet, shows the
// end canvas with the run time and the record line, uploads a first or better time, clears the
// saved run, and resets the course for a new run when the player asks.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/ui/Widgets.h"

namespace game {

class Leaderboard;
class PlayerLevelBehaviour;
class Timer;

class EndGameUI : public sky::Component {
 public:
  /// Store key of the player's leaderboard name.
  static constexpr const char* PlayerName = "PlayerName";

  sky::Ref<sky::Text> textCurrentTime;                  ///< the run time on the end canvas
  sky::Ref<Timer> timer;                                ///< the run clock
  sky::Ref<PlayerLevelBehaviour> playerLevelBehaviour;  ///< level progression on the character
  sky::Ref<sky::SceneObject> canvasEndGame;             ///< the end canvas
  sky::Ref<sky::SceneObject> previousRecordGameobject;  ///< the line showing the previous best time
  sky::Ref<sky::Text> previousRecordText;               ///< text of that line
  sky::Ref<sky::SceneObject> TopBanner;                 ///< shown for a first finished run or a new best
  sky::Ref<Leaderboard> leaderboard;                    ///< uploads times and refreshes the board
  sky::Ref<sky::SceneObject> playerInputPanel;          ///< the name panel
  sky::Ref<sky::InputField> playerName;                 ///< where the player types the name
  sky::Ref<sky::SceneObject> AlertNameTakenObject;      ///< shown when the typed name is taken
  std::vector<std::string> allUsernames;                ///< user names fetched from the leaderboard at start

  void Start() override;

  /// Stops the clock and opens the name panel.
  void ShowPlayerInputPanel();
  /// The name panel's confirm: a free, non-blank name is stored, then the end canvas opens.
  void SavePlayerName();
  /// The finish proper.
  void SpawnEndGameCanvas();
  /// The end canvas's button for a new run.
  void ResetLevel();

  /// True for a name with nothing but white space in it (the empty name included): such a name
  /// is never stored or uploaded.
  static bool IsBlankName(std::string_view name);

  static void Register();

 private:
  bool IsNameTaken(const std::string& playerNameCheck) const;
  sky::Routine FetchUsernames(std::string publicKey);
  /// The stored name's upload made pending (see Leaderboard::AddPendingEntry); "" without a name.
  std::string AddPendingUpload(Leaderboard& board, float runTime);
  void UploadTime(Leaderboard& board, float runTime, const std::string& run);
};

}  // namespace game
