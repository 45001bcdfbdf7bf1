// Scene data that breaks the course's rules: one error naming the object and the field, and the
// operation does nothing. (Each case is its own test: errors are reported once per component.)
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/ui/Widgets.h"
#include "game/run/PlayerLevelBehaviour.h"
#include "tests/game/run/CourseFixture.h"

namespace skytest {
namespace {

using Lines = std::vector<std::string>;

json& Component(json& sceneFile, const std::string& id, const std::string& type) {
  std::function<json*(json&)> find = [&](json& objects) -> json* {
    for (json& o : objects) {
      if (o["id"] == id)
        for (json& c : o["components"])
          if (c["type"] == type) return &c;
      if (json* hit = find(o["children"])) return hit;
    }
    return nullptr;
  };
  json* c = find(sceneFile["objects"]);
  if (!c) throw std::runtime_error("no " + type + " on #" + id);
  return *c;
}

TEST_F(CourseTest, MarkerBeyondTheSpawnPointsLogsOneErrorAndChangesNothing) {
  json file = CourseScene({});
  Component(file, "marker2", "LevelEnd")["level"] = 9;
  LoadScene(file);
  Step(1);
  Mark();
  TouchMarker(2);
  TouchMarker(2);
  EXPECT_EQ(Player().levelPlayer, 0);
  EXPECT_EQ(log_->Count(sky::LogLevel::Error), 1);
  EXPECT_TRUE(log_->Contains("#marker2/LevelEnd.level")) << log_->lines().back().text;
  EXPECT_TRUE(StorySinceMark({"analytics", "prefs"}).empty());
}

TEST_F(CourseTest, EditorLevelWithoutASpawnPointLogsOneErrorAndTheFallMovesNothing) {
  json file = CourseScene({});
  Component(file, "player", "PlayerLevelBehaviour")["levelPlayer"] = 8;
  LoadScene(file);
  Step(1);
  Fall();
  Fall();
  EXPECT_FLOAT_EQ(PlayerPosition().y, -10.5f);
  EXPECT_EQ(log_->Count(sky::LogLevel::Error), 1);
  EXPECT_TRUE(log_->Contains("#respawn/Respawn.transformSpawnPoints"));
  EXPECT_TRUE(Player().isRespawnStart);
  // The skip refuses as well, and says so once more for the skip's own field.
  Click("skip");
  EXPECT_EQ(Player().levelPlayer, 8);
  EXPECT_TRUE(log_->Contains("#player/PlayerLevelBehaviour.levelPlayer"));
}

TEST_F(CourseTest, MissingRespawnReferenceLogsOneErrorAndNothingHappens) {
  json file = CourseScene({});
  Component(file, "player", "PlayerLevelBehaviour").erase("respawn");
  LoadScene(file);
  Step(1);
  Mark();
  Fall();
  TouchMarker(2);
  EXPECT_EQ(Player().levelPlayer, 0);
  EXPECT_EQ(log_->Count(sky::LogLevel::Error), 1);
  EXPECT_TRUE(log_->Contains("#player/PlayerLevelBehaviour.respawn"));
  EXPECT_TRUE(StorySinceMark({"analytics", "prefs", "sound"}).empty());
}

TEST_F(CourseTest, MissingLevelTextStillRaisesTheLevelAndSendsTheEvent) {
  json file = CourseScene({});
  Component(file, "player", "PlayerLevelBehaviour").erase("testLevelPanel");
  LoadScene(file);
  Step(1);
  Mark();
  TouchMarker(1);
  EXPECT_EQ(Player().levelPlayer, 1);
  EXPECT_EQ(StorySinceMark({"analytics"}), Lines{"analytics level_up level=1"});
  EXPECT_TRUE(log_->Contains("#player/PlayerLevelBehaviour.testLevelPanel"));
}

TEST_F(CourseTest, NoSoundManagerLogsOneErrorAndTheRespawnStillHappens) {
  json file = CourseScene({});
  for (auto it = file["objects"].begin(); it != file["objects"].end(); ++it)
    if ((*it)["id"] == "audio") {
      file["objects"].erase(it);
      break;
    }
  LoadScene(file);
  Step(1);  // the pause panel asks for "BackgroundMusic"
  Fall();
  Fall();
  EXPECT_FLOAT_EQ(PlayerPosition().y, 2.5f);
  EXPECT_TRUE(Story({"sound"}).empty());
  EXPECT_GE(log_->Count(sky::LogLevel::Error), 1);
  EXPECT_TRUE(log_->Contains("AudioManager.instance"));
}

TEST_F(CourseTest, TestingManagerLevelWithoutASpawnPointLogsOneErrorAndLeavesThePlayer) {
  Load({.testingManager = true, .testingLevel = 6});
  Step(1);
  EXPECT_EQ(Player().levelPlayer, 0);
  EXPECT_FLOAT_EQ(PlayerPosition().z, 0.0f);
  EXPECT_FLOAT_EQ(PlayerPosition().y, 0.0f);
  EXPECT_EQ(log_->Count(sky::LogLevel::Error), 1);
  EXPECT_TRUE(log_->Contains("#testing/TestingManager.level"));
}

TEST_F(CourseTest, SavedLevelFromALongerCourseCannotBeContinuedButCanBeStartedAgain) {
  Preload({{"FirstGame", 1}, {"LevelPreviousGame", 9}, {"TimePreviousGame", 500.0f}});
  Load();
  Step(1);
  ASSERT_TRUE(Object("startPanel").activeSelf());
  Mark();
  Click("continueButton");
  EXPECT_TRUE(Object("startPanel").activeSelf());
  EXPECT_EQ(Player().levelPlayer, 0);
  EXPECT_TRUE(StorySinceMark({"analytics", "prefs"}).empty());
  EXPECT_EQ(log_->Count(sky::LogLevel::Error), 1);
  EXPECT_TRUE(log_->Contains("#start/StartGameLogic._previousLevel"));
  Click("againButton");
  EXPECT_FALSE(Object("startPanel").activeSelf());
  EXPECT_EQ(prefs_->GetInt("LevelPreviousGame", -1), 0);
}

}  // namespace
}  // namespace skytest
