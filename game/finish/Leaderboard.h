#pragma once
// The leaderboard board: fetches every entry of the online leaderboard, orders them by time,
// fills a fixed number of rows, marks the player's own row, and puts the player's row in place
// of the last one when the player ranks below the visible rows. Also uploads finished runs.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/Widgets.h"
#include "game/finish/LeaderboardEntry.h"
#include "sdk/leaderboard/LeaderboardBackend.h"

namespace game {

class Leaderboard : public sky::Component {
 public:
  std::vector<sky::Ref<sky::Text>> names;              ///< user-name text of each row; R = the number of rows
  std::vector<sky::Ref<sky::Text>> time;               ///< time text of each row (R of them)
  std::vector<sky::Ref<sky::SceneObject>> rank;        ///< rank badge of each row (R of them)
  std::vector<sky::Ref<sky::Image>> backgroundPlayer;  ///< highlight of each row (R of them); only alpha changes
  sky::Ref<sky::SceneObject> leaderboardDataPanel;     ///< the panel holding the rows
  sky::Ref<sky::SceneObject> leaderboardLoadPanel;     ///< shown instead while there is nothing to show
  bool isPlayerDisplayed = false;                      ///< a visible row shows the player's entry
  bool isPlayerInLeaderboard = false;                  ///< the player's name is among the fetched entries
  sky::Ref<sky::Text> playerRankLast;                  ///< rank text of the last row when it shows the player
  int playerID = 0;                                    ///< position (from 0) of the player's entry in the ordered list
  /// Identifies the game's leaderboard at the service: 64 lower-case hexadecimal digits. A
  /// deployment setting: empty takes the scene's settings.leaderboardPublicKey.
  std::string PublicKey;

  void Start() override;

  /// Starts a fetch; the rows are filled when (and if) the entries arrive.
  void GetLeaderboard();
  using NameRefusedHandler = std::function<void(const sky::sdk::NameRefusal&)>;
  /// Uploads `score` seconds as whole seconds (fraction dropped, saturated to 32 bits); with a
  /// `run` from AddPendingEntry the client keeps it until the service has answered. No other
  /// outcome reaches the game than a refusal of the name, through `onNameRefused`.
  void SetLeaderboardEntry(const std::string& userName, float score, const std::string& run = "",
                           NameRefusedHandler onNameRefused = {});
  /// Makes the upload pending in the saved progress, to be written by the store's next flush;
  /// its run, or "" when the scene's client keeps no pending uploads.
  std::string AddPendingEntry(const std::string& userName, float score);

  /// The public key in use, or false after logging the scene error once.
  bool GetPublicKey(std::string& out);
  /// The public key in use (the field, else the scene's setting), or false with what is wrong.
  bool ResolvePublicKey(std::string& key, std::string& problem) const;
  /// Whole seconds of a run time: the fraction dropped, values beyond 32 bits saturated.
  static int WholeSeconds(float seconds);
  /// The best entry of the last answer that filled the board; none before one or when the
  /// board is empty. The ghost runner races this entry's ghost.
  const std::optional<LeaderboardEntry>& leader() const { return leader_; }
  /// How many answers have filled the board (or found it empty) so far.
  int fillings() const { return fillings_; }

  static void Register();

 private:
  void FillBoard(std::vector<LeaderboardEntry> entries, const std::string& currentPlayer);
  /// The four row lists have one length and no gaps; otherwise one scene error.
  bool RowsAreComplete();
  std::string FormatTimeText(float floatTime) const;
  std::optional<LeaderboardEntry> leader_;
  int fillings_ = 0;
};

}  // namespace game
