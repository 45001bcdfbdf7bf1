#pragma once
// The ghosts the player races: their own best run and the leaderboard's world record.
//
// Own best: every frame it samples the player's runner (world pose and the figure's animator
// inputs) against the run clock; when the store's best time changes to the time this run just
// finished with, the run's samples become the ghost and are kept in a file beside the saved
// progress ("<prefs stem>.best-ghost.json").
//
// World record: with a `leaderboard`, it asks the leaderboard client for the rank-1 entry's
// ghost (the pose track the server made when it re-ran that entry's recording) at start, and
// again whenever the board's best entry changes. A missing or failed ghost leaves none.
//
// Each ghost is a figure (a ProceduralCharacter drawn in its own translucent ghostColor) put
// where its run was at the player's current run time. The figures have no collider and touch
// nothing, so they never collide with the player or change the run. The pause panel's switch
// chooses which ones are raced; the choice lasts for the session (the game saves no settings).
#include <cstdint>
#include <filesystem>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "engine/anim/GhostTrack.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"
#include "game/finish/LeaderboardEntry.h"

namespace sky {
class ProceduralCharacter;
class Text;
}  // namespace sky

namespace game {

class Leaderboard;
class Timer;

/// Which ghosts are raced.
enum class GhostChoice : std::int32_t { Mine = 0, Record = 1, Both = 2, Off = 3 };
const char* ToString(GhostChoice choice);

class GhostRunner : public sky::Component {
 public:
  sky::Ref<sky::SceneObject> runner;                ///< the player's runner, whose runs are sampled
  sky::Ref<Timer> timer;                            ///< the run clock every run is timed by
  sky::Ref<sky::ProceduralCharacter> figure;        ///< the own best run's figure (hidden while there is none)
  sky::Ref<sky::ProceduralCharacter> recordFigure;  ///< the world record's figure; unset = no world record raced
  sky::Ref<Leaderboard> leaderboard;                ///< the board whose best entry's ghost is the world record
  sky::Ref<sky::Text> choiceText;                   ///< the switch's label ("Ghost: mine", …); optional
  GhostChoice ghostChoice = GhostChoice::Mine;      ///< the pause panel's choice

  void Start() override;
  void LateUpdate() override;

  /// The pause panel's switch: mine, record, both, off, and round again; the two that race the
  /// world record only while there is one.
  void NextGhost();
  const sky::GhostTrack& ghost() const { return ghost_; }
  const sky::GhostTrack& recordGhost() const { return record_; }
  /// Beside the preferences file.
  static std::filesystem::path GhostPath(const std::filesystem::path& prefsFile);

  static void Register();

 private:
  void Sample(float runTime);
  void TakeBestRun(float bestTime);
  /// Asks for the world record's ghost; only the answer to the latest request counts.
  void FetchRecord();
  void TakeRecord(int request, const nlohmann::json& track);
  void DropRecord(int request);
  /// A board filled with another best entry than the one the world record was asked for.
  void WatchBoard();
  void ShowChoice();
  static void Place(sky::ProceduralCharacter* body, const sky::GhostTrack& track, bool wanted, float runTime);

  sky::GhostTrack live_;    ///< this run so far
  sky::GhostTrack ghost_;   ///< the own best run
  sky::GhostTrack record_;  ///< the world record's run
  std::filesystem::path file_;
  float lastBest_ = -1.0f;
  bool sampledOnce_ = false;
  float lastSampled_ = 0.0f;
  int recordRequest_ = 0;                     ///< the latest world-record request
  int boardFillings_ = 0;                     ///< the board's answers seen so far
  std::optional<LeaderboardEntry> recordFor_;  ///< the best entry that request was for (none: an empty board)
};

}  // namespace game
