#pragma once
// A small course for scenario tests of a run: N levels of plain boxes along +z, a player capsule,
// the run clock, spawn points, the sound manager, ads, the analytics set-up, the start panel,
// the pause panel, the skip button, the finish flow and a leaderboard board with R rows. The
// fixture records what the game did (prefs, sounds, analytics, ads, leaderboard, log) in one
// ordered list, with the store on a real file in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/prefs/PrefsStore.h"
#include "engine/scene/ObjectPath.h"
#include "engine/scene/SceneLoader.h"
#include "game/run/PlayerLevelBehaviour.h"
#include "sdk/analytics/Analytics.h"
#include "sdk/analytics/AnalyticsClient.h"
#include "sdk/leaderboard/LeaderboardClient.h"
#include "sdk/leaderboard/LeaderboardEntry.h"

namespace skytest {

using nlohmann::json;

/// 64 lower-case hexadecimal digits, as the board's key must be.
inline constexpr const char* kTestPublicKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

struct CourseOptions {
  int levels = 6;             ///< N spawn points; markers 1 to N-1 (N-1 ends the course)
  int rows = 10;              ///< R rows of the board
  bool testingManager = false;
  int testingLevel = 1;
  bool startPanelShown = true;  ///< the panel's own active flag in the scene (start-up decides)
  float skipFill = 0.0f;        ///< the skip fill as the scene sets it (0 = ready)
  std::vector<sky::sdk::LeaderboardEntry> board;  ///< what the leaderboard service holds
  /// Another back end for the leaderboard client (a real server over HTTP); `board` is then unused.
  std::function<std::unique_ptr<sky::sdk::LeaderboardBackend>()> makeBackend;
};

/// Level k: floor from z = 20k - 3 to 20k + 11.5, spawn point at (0, 0, 20k), then the marker
/// tile of level k + 1 flush with the floor from z = 20k + 11.5 to 20k + 12.5, then a gap. The
/// last spawn point sits on level N-2 just before the end marker.
json CourseScene(const CourseOptions& options);

/// Where the spawn point of `level` is.
sky::vec3 SpawnPosition(int level, int levels);
/// The middle of the top of the marker tile that begins `level` (at the end of level - 1).
sky::vec3 MarkerTop(int level);

class CourseTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Builds the course (the store file as Preload left it).
  void Load(const CourseOptions& options = {});
  /// Builds a scene made from CourseScene and changed by the test.
  void LoadScene(const json& sceneFile, const CourseOptions& options = {});
  void Step(int frames = 1);
  void RunSeconds(double seconds);

  sky::Scene& scene() { return *scene_; }
  sky::SceneObject& Object(const std::string& id);
  template <class T>
  T& Get(const std::string& id) {
    T* t = Object(id).GetComponent<T>();
    if (!t) throw std::runtime_error("#" + id + " has no component of the asked type");
    return *t;
  }
  json Read(const std::string& path);
  void Click(const std::string& id);

  /// Puts the player at `position` (feet) and lets one physics step pass.
  void Teleport(sky::vec3 position);
  /// Moves the player's capsule by `displacement` through the capsule controller.
  void MovePlayer(sky::vec3 displacement);
  sky::vec3 PlayerPosition();
  /// Drops the capsule onto the marker tile that begins `level`: one capsule hit on it.
  void TouchMarker(int level);
  /// Puts the player below the fall height and lets a fixed step find it.
  void Fall();
  /// Level progression on the character.
  game::PlayerLevelBehaviour& Player();

  /// Values as they are in the file on disk (what survives a crash), by key.
  std::optional<int> DiskInt(const std::string& key) const;
  std::optional<float> DiskFloat(const std::string& key) const;
  std::optional<std::string> DiskString(const std::string& key) const;
  /// Writes values to the store file before Load (an earlier launch).
  void Preload(const std::vector<std::pair<std::string, json>>& values);

  /// The recorded story, one line per event: "analytics level_up level=3", "sound play Jump",
  /// "prefs set LevelPreviousGame=3", "prefs flush", "ads show interstitial",
  /// "leaderboard upload sent ann 125", "leaderboard fetch ok 3", "log info: text". Only kinds in `kinds` (all when empty).
  std::vector<std::string> Story(const std::vector<std::string>& kinds = {}) const;
  /// Lines of the story recorded since the last Mark().
  std::vector<std::string> StorySinceMark(const std::vector<std::string>& kinds = {}) const;
  void Mark() { mark_ = events_.size(); }
  int Count(const std::string& line) const;

  std::filesystem::path folder_;
  std::filesystem::path prefsPath_;
  std::unique_ptr<sky::Scene> scene_;
  std::unique_ptr<sky::PrefsStore> prefs_;
  std::unique_ptr<sky::sdk::AnalyticsClient> analytics_;
  std::unique_ptr<sky::sdk::LeaderboardClient> leaderboard_;
  sky::sdk::LeaderboardBackend* backend_ = nullptr;
  std::unique_ptr<sky::MemoryLog> log_;
  CourseOptions options_;
  std::vector<std::pair<std::string, json>> events_;  ///< kind, fields
  size_t mark_ = 0;
  sky::Log::SinkId logSink_ = 0;

 private:
  std::vector<std::string> Render(size_t from, const std::vector<std::string>& kinds) const;
};

}  // namespace skytest
