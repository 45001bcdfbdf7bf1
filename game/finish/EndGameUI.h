#pragma once
// The end of a run: stops the clock, asks once for a leaderboard name nobody uses yet, shows the
// end canvas with the run time and the record line, uploads a first or better time, clears the
// saved run, and resets the course for a new run when the player asks.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/ui/Widgets.h"
#include "sdk/leaderboard/LeaderboardBackend.h"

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
  sky::Ref<sky::SceneObject> AlertNameTakenObject;      ///< shown when the typed name is taken or refused
  std::vector<std::string> allUsernames;                ///< user names fetched from the leaderboard at start

  void Start() override;

  /// Stops the clock and opens the name panel.
  void ShowPlayerInputPanel();
  /// The name panel's confirm: a free name the leaderboard takes is stored, then the end canvas
  /// opens (or, when the panel came back over it after a refusal, the run time is sent again).
  void SavePlayerName();
  /// The finish proper.
  void SpawnEndGameCanvas();
  /// The end canvas's button for a new run.
  void ResetLevel();

  /// True for a name the leaderboard would refuse (the empty name included): such a name is
  /// never stored or uploaded, and a stored one counts as no name.
  static bool IsRefusedName(std::string_view name);

  static void Register();

 private:
  bool IsNameTaken(const std::string& playerNameCheck) const;
  sky::Routine FetchUsernames(std::string publicKey);
  /// The stored name's upload made pending (see Leaderboard::AddPendingEntry); "" without a name
  /// the service would take.
  std::string AddPendingUpload(Leaderboard& board, float runTime);
  /// Uploads under the stored name, with the `run` AddPendingUpload gave ("" = none). A stored
  /// name the service would refuse is not sent: its refusal is returned, for the caller to
  /// handle once the end canvas is up.
  std::optional<sky::sdk::NameRefusal> UploadTime(Leaderboard& board, float runTime, const std::string& run);
  /// The service refused `refusedName` (at the finish, or when the client sent a pending upload
  /// again): the stored name goes, the best time stays, and the name panel comes back with the
  /// reason (now over an open end canvas, else at the next finish).
  void OnNameRefused(const std::string& refusedName, float runTime, const sky::sdk::NameRefusal& refusal);
  /// Shows the alert with `text` in its own Text (when it has one).
  void ShowAlert(sky::SceneObject& alert, const std::string& text);

  std::string alertTakenText_;           ///< the alert's text as the scene set it: the name is taken
  std::string refusalReason_;            ///< why the last stored name was refused; shown with the next panel
  std::optional<float> refusedRunTime_;  ///< refused while the end canvas is up: sent again under the next name
};

}  // namespace game
