// Scene data that breaks the course's rules: one error naming the object and the field, and the
// operation does nothing. (Each case is its own test: errors are reported once per component.)
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/Log.h"
#include "engine/ui/Widgets.h"
#include "game/run/PlayerLevelBehaviour.h"
#include "game/run/SkipLevelScriptBehaviour.h"
#include "game/run/Timer.h"
#include "tests/game/run/CourseFixture.h"

namespace skytest {
namespace {

using Lines = std::vector<std::string>;

// Finds a component in the scene data by object id and type, and returns a reference into
// sceneFile, so that an assignment or erase through it edits the scene to be loaded. Use the
// reference before changing the arrays around it, which may move the element.
json& Component(json& sceneFile, const std::string& id, const std::string& type) {
  // A std::function, because the lambda has to call itself for the children. The search goes depth
  // first and takes the first match.
  std::function<json*(json&)> find = [&](json& objects) -> json* {
    for (json& o : objects) {
      if (o["id"] == id)
        for (json& c : o["components"])
          if (c["type"] == type) return &c;
      // The children are searched even when the id matched but the type did not. An object without
      // children ends the descent, since a null json value is iterated as empty.
      if (json* hit = find(o["children"])) return hit;
    }
    return nullptr;
  };
  json* c = find(sceneFile["objects"]);
  // Throwing makes a misspelt id or type fail the test, which would otherwise run on an unchanged
  // scene.
  if (!c) throw std::runtime_error("no " + type + " on #" + id);
  return *c;
}

TEST_F(CourseTest, MarkerBeyondTheSpawnPointsLogsOneErrorAndChangesNothing) {
  json file = CourseScene({});
  // Six levels have spawn points 0 to 5, so 9 has none. The tile itself stays where marker 2 was,
  // which is why TouchMarker(2) still reaches it.
  Component(file, "marker2", "LevelEnd")["level"] = 9;
  LoadScene(file);
  Step(1);
  Mark();
  TouchMarker(2);
  // The second touch breaks the same rule again and must add no second error, as a component
  // reports an error once.
  TouchMarker(2);
  EXPECT_EQ(Player().levelPlayer, 0);
  EXPECT_EQ(log_->Count(sky::LogLevel::Error), 1);
  EXPECT_TRUE(log_->Contains("#marker2/LevelEnd.level")) << log_->lines().back().text;
  EXPECT_TRUE(StorySinceMark({"analytics", "prefs"}).empty());
}

TEST_F(CourseTest, EditorLevelWithoutASpawnPointLogsOneErrorAndTheFallMovesNothing) {
  json file = CourseScene({});
  // Level 8 is set in the scene data, so it takes effect without passing through a level change
  // that could refuse it.
  Component(file, "player", "PlayerLevelBehaviour")["levelPlayer"] = 8;
  LoadScene(file);
  Step(1);
  Fall();
  Fall();
  // The player stays at the height where Fall put it, below the limit of -10. A respawn would have
  // lifted it to 2.5.
  EXPECT_FLOAT_EQ(PlayerPosition().y, -10.5f);
  // Counted before the skip is clicked, because the skip then logs an error of its own under
  // another component's name.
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
  // The fall and the marker both need the missing reference. They share one error because the same
  // component reports the same field for both.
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
  // Marker 1 raises the level from 0 to 1. The text update is the one step that needs the removed
  // reference, so the event must still go out.
  TouchMarker(1);
  EXPECT_EQ(Player().levelPlayer, 1);
  EXPECT_EQ(StorySinceMark({"analytics"}), Lines{"analytics level_up level=1"});
  EXPECT_TRUE(log_->Contains("#player/PlayerLevelBehaviour.testLevelPanel"));
}

TEST_F(CourseTest, NoSoundManagerLogsOneErrorAndTheRespawnStillHappens) {
  json file = CourseScene({});
  // Looks through the top-level objects alone and takes out the whole sound object. The loop must
  // stop after the erase, which leaves the iterator invalid.
  for (auto it = file["objects"].begin(); it != file["objects"].end(); ++it)
    if ((*it)["id"] == "audio") {
      file["objects"].erase(it);
      break;
    }
  LoadScene(file);
  Step(1);  // the pause panel asks for "BackgroundMusic"
  Fall();
  Fall();
  // 2.5 is the respawn height over a spawn point, so the player was moved back even though the
  // death sound could not be played.
  EXPECT_FLOAT_EQ(PlayerPosition().y, 2.5f);
  EXPECT_TRUE(Story({"sound"}).empty());
  EXPECT_GE(log_->Count(sky::LogLevel::Error), 1);
  EXPECT_TRUE(log_->Contains("AudioManager.instance"));
}

TEST_F(CourseTest, TestingManagerLevelWithoutASpawnPointLogsOneErrorAndLeavesThePlayer) {
  // With six levels the last valid index is 5, so 6 is the first one out of range.
  Load({.testingManager = true, .testingLevel = 6});
  Step(1);
  EXPECT_EQ(Player().levelPlayer, 0);
  EXPECT_FLOAT_EQ(PlayerPosition().z, 0.0f);
  // A height of 0 and not 2.5 shows that the player was not even put back on its own spawn point.
  EXPECT_FLOAT_EQ(PlayerPosition().y, 0.0f);
  EXPECT_EQ(log_->Count(sky::LogLevel::Error), 1);
  EXPECT_TRUE(log_->Contains("#testing/TestingManager.level"));
}

TEST_F(CourseTest, SavedLevelFromALongerCourseCannotBeContinuedButCanBeStartedAgain) {
  // The saved level 9 lies beyond spawn points 0 to 5, as if the course had been longer when it
  // was stored.
  Preload({{"FirstGame", 1}, {"LevelPreviousGame", 9}, {"TimePreviousGame", 500.0f}});
  Load();
  Step(1);
  ASSERT_TRUE(Object("startPanel").activeSelf());
  Mark();
  Click("continueButton");
  // The refused continue leaves the panel open, so the player can still choose to start again.
  EXPECT_TRUE(Object("startPanel").activeSelf());
  EXPECT_EQ(Player().levelPlayer, 0);
  EXPECT_TRUE(StorySinceMark({"analytics", "prefs"}).empty());
  EXPECT_EQ(log_->Count(sky::LogLevel::Error), 1);
  EXPECT_TRUE(log_->Contains("#start/StartGameLogic._previousLevel"));
  Click("againButton");
  EXPECT_FALSE(Object("startPanel").activeSelf());
  // The default of -1 tells a stored 0 from a missing key: starting again must overwrite the saved
  // 9.
  EXPECT_EQ(prefs_->GetInt("LevelPreviousGame", -1), 0);
}

// A cosmetic reference that is missing skips only the step that needs it, with one error naming
// it; the rule itself still runs.
class CosmeticReferenceTest;
using CourseStep = std::function<void(CosmeticReferenceTest&)>;

// One row of the table: the reference to remove, the state before the launch, what to do and what
// must still work. The id, type and field also form the path expected in the error, such as
// #finish/EndGameUI.canvasEndGame.
struct CosmeticCase {
  const char* name;
  const char* id;     ///< the component's object
  const char* type;
  const char* field;  ///< the reference removed
  // When this is empty, Preload is not called at all.
  std::vector<std::pair<std::string, json>> saved;  ///< the store before the launch
  std::vector<sky::sdk::LeaderboardEntry> board;
  CourseStep act;
  CourseStep check;
};

// The using declarations make protected members of the fixture public, because the steps in the
// table are free functions and lambdas outside the class.
class CosmeticReferenceTest : public CourseTest, public ::testing::WithParamInterface<CosmeticCase> {
 public:
  // The case table's steps drive the course.
  using CourseTest::Click;
  using CourseTest::Count;
  using CourseTest::DiskFloat;
  using CourseTest::DiskInt;
  using CourseTest::DiskString;
  using CourseTest::Get;
  using CourseTest::Object;
  using CourseTest::Player;
  using CourseTest::Step;
  using CourseTest::TouchMarker;
};

TEST_P(CosmeticReferenceTest, SkipsOnlyItsStep) {
  const CosmeticCase& c = GetParam();
  json file = CourseScene({});
  // erase returns the number of keys removed. A 0 means the scene never had this field, and the
  // case would then test nothing.
  ASSERT_EQ(Component(file, c.id, c.type).erase(c.field), 1u);
  if (!c.saved.empty()) Preload(c.saved);
  LoadScene(file, {.board = c.board});
  // These frames cover the start-up. The board case has no action of its own, so its rows must be
  // filled by the time they end.
  Step(3);
  c.act(*this);
  c.check(*this);
  // The count covers the loading, the start-up and the action together, so a missing reference may
  // not cause further errors elsewhere.
  EXPECT_EQ(log_->Count(sky::LogLevel::Error), 1);
  EXPECT_TRUE(log_->Contains("#" + std::string(c.id) + "/" + c.type + "." + c.field));
}

// Used as the action of the finish cases. The two frames after the touch give the finish flow time
// to run before the checks look at the disk and the uploads.
void Finish(CosmeticReferenceTest& t) {
  t.TouchMarker(5);
  t.Step(2);
}
void PausePauses(CosmeticReferenceTest& t) {
  // isGameEnd is also what holds the clock during a pause, so it is true here although the course
  // has not been finished.
  EXPECT_TRUE(t.Get<game::Timer>("clock").isGameEnd);
  EXPECT_TRUE(t.Object("pausePanel").activeSelf());
  EXPECT_FALSE(game::SkipLevelScriptBehaviour::IsGameRunning);
}
/// The finish's own work: the record and the cleared run.
void Finished(CosmeticReferenceTest& t) {
  EXPECT_TRUE(t.Get<game::Timer>("clock").isGameEnd);
  // The finish cases preload no level, so a 0 on disk must have been written and flushed by the
  // finish itself.
  EXPECT_EQ(t.DiskInt("LevelPreviousGame"), 0);
  EXPECT_TRUE(t.DiskFloat("CurrentTime").has_value());
}
// The stored name sends the finish straight to its end canvas. Without it the name panel would
// open and wait for input.
const std::vector<std::pair<std::string, json>> kNamed{{"FirstGame", 1}, {"PlayerName", "ann"}};

INSTANTIATE_TEST_SUITE_P(
    Steps, CosmeticReferenceTest,
    ::testing::Values(
        CosmeticCase{"PauseIconOn", "game", "GameManager", "settingsOn", {}, {},
                     [](CosmeticReferenceTest& t) { t.Click("pauseButton"); },
                     [](CosmeticReferenceTest& t) {
                       PausePauses(t);
                       // The other half of the icon switch still happens: the missing settingsOn
                       // must not keep settingsOff from being shown.
                       EXPECT_TRUE(t.Object("settingsOff").activeSelf());
                     }},
        CosmeticCase{"PauseIconOff", "game", "GameManager", "settingsOff", {}, {},
                     [](CosmeticReferenceTest& t) { t.Click("pauseButton"); },
                     [](CosmeticReferenceTest& t) {
                       PausePauses(t);
                       EXPECT_FALSE(t.Object("settingsOn").activeSelf());
                     }},
        CosmeticCase{"FinishRunTimeText", "finish", "EndGameUI", "textCurrentTime", kNamed, {}, Finish,
                     [](CosmeticReferenceTest& t) {
                       Finished(t);
                       EXPECT_TRUE(t.Object("endCanvas").activeSelf());
                       EXPECT_TRUE(t.Object("topBanner").activeSelf());
                       EXPECT_EQ(t.Count("leaderboard upload ok ann 0"), 1);
                     }},
        CosmeticCase{"FinishCanvas", "finish", "EndGameUI", "canvasEndGame", kNamed, {}, Finish,
                     [](CosmeticReferenceTest& t) {
                       Finished(t);
                       EXPECT_EQ(t.Count("leaderboard upload ok ann 0"), 1);
                     }},
        CosmeticCase{"FinishBoard", "finish", "EndGameUI", "leaderboard", kNamed, {}, Finish,
                     [](CosmeticReferenceTest& t) {
                       Finished(t);
                       EXPECT_TRUE(t.Object("endCanvas").activeSelf());
                       // Counts "sent" and not "ok", so that even an attempted upload would fail
                       // the case: without the board reference nothing may go out.
                       EXPECT_EQ(t.Count("leaderboard upload sent ann 0"), 0);
                     }},
        CosmeticCase{"NameAlert", "finish", "EndGameUI", "AlertNameTakenObject", {}, {{"ann", 90}},
                     [](CosmeticReferenceTest& t) {
                       // No name is stored here, so the finish opens the name panel. "ann" is on
                       // the board already and is refused, which is the moment the missing alert
                       // is needed; "cy" is free and gets through.
                       t.TouchMarker(5);
                       t.Get<sky::InputField>("nameInput").SetText("ann");
                       t.Click("nameConfirm");
                       EXPECT_TRUE(t.Object("namePanel").activeSelf()) << "the taken name is still refused";
                       t.Get<sky::InputField>("nameInput").SetText("cy");
                       t.Click("nameConfirm");
                     },
                     [](CosmeticReferenceTest& t) {
                       EXPECT_EQ(t.DiskString("PlayerName"), "cy");
                       EXPECT_TRUE(t.Object("endCanvas").activeSelf());
                     }},
        CosmeticCase{"SkipOverlay", "skip", "SkipLevelScriptBehaviour", "skipLevelImage", {}, {},
                     [](CosmeticReferenceTest& t) { t.Click("skip"); },
                     [](CosmeticReferenceTest& t) {
                       EXPECT_EQ(t.Player().levelPlayer, 1);
                       EXPECT_FALSE(t.Get<sky::Button>("skip").interactable) << "the cool-down runs";
                     }},
        CosmeticCase{"BoardDataPanel", "board", "Leaderboard", "leaderboardDataPanel", {}, {{"ann", 90}},
                     [](CosmeticReferenceTest&) {},
                     [](CosmeticReferenceTest& t) {
                       // With no action to trigger it, this shows that the board was fetched at
                       // start-up and its first row filled, although the panel reference is gone.
                       EXPECT_EQ(t.Get<sky::Text>("name0").text, "ann");
                       EXPECT_FALSE(t.Object("loadPanel").activeSelf());
                     }},
        CosmeticCase{"ContinueWithoutTheSkipButton", "start", "StartGameLogic", "skipLevelScriptBehaviour",
                     {{"FirstGame", 1}, {"LevelPreviousGame", 3}, {"TimePreviousGame", 50.0f}}, {},
                     [](CosmeticReferenceTest& t) { t.Click("continueButton"); },
                     [](CosmeticReferenceTest& t) {
                       EXPECT_EQ(t.Player().levelPlayer, 3);
                       // The time can be compared with the saved 50 s because no frame runs
                       // between the click and this check.
                       EXPECT_FLOAT_EQ(t.Get<game::Timer>("clock").currentTime, 50.0f);
                       EXPECT_FALSE(t.Object("startPanel").activeSelf());
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace skytest

