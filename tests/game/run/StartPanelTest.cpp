// The start panel: continue, start again, the first launch, and the development level override.
#include <gtest/gtest.h>

#include "engine/ui/Widgets.h"
#include "game/run/PlayerLevelBehaviour.h"
#include "game/run/StartGameLogic.h"
#include "game/run/Timer.h"
#include "tests/game/run/CourseFixture.h"

namespace skytest {
namespace {

using Lines = std::vector<std::string>;

TEST_F(CourseTest, SavedLevelThreeOpensThePanelWithTheSavedRun) {
  Preload({{"FirstGame", 1}, {"LevelPreviousGame", 3}, {"TimePreviousGame", 125.0f}});
  Load();
  Step(1);
  EXPECT_TRUE(Object("startPanel").activeSelf());
  EXPECT_EQ(Get<sky::Text>("prevTimeText").text, "Previous Time: 0:02:05");
  EXPECT_EQ(Get<sky::Text>("prevLevelText").text, "Levels Completed: 3");
  EXPECT_TRUE(Story({"analytics"}).empty());
}

struct HiddenCase {
  const char* name;
  int savedLevel;
};

// Printed in the test list and failure messages by its name, not as raw bytes.
void PrintTo(const HiddenCase& c, std::ostream* os) { *os << c.name; }

class HiddenPanelTest : public CourseTest, public ::testing::WithParamInterface<HiddenCase> {};

TEST_P(HiddenPanelTest, NoRunAboveLevelTwoKeepsThePanelHiddenAndSilent) {
  Preload({{"FirstGame", 1}, {"LevelPreviousGame", GetParam().savedLevel}, {"TimePreviousGame", 50.0f}});
  Load();
  Step(1);
  EXPECT_FALSE(Object("startPanel").activeSelf());
  EXPECT_EQ(Get<sky::Text>("prevLevelText").text, "");
  EXPECT_TRUE(Story({"analytics"}).empty());
  EXPECT_EQ(Get<sky::Text>("levelText").text, "Level 0");
}

INSTANTIATE_TEST_SUITE_P(SavedLevels, HiddenPanelTest,
                         ::testing::Values(HiddenCase{"LevelTwo", 2}, HiddenCase{"LevelZero", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CourseTest, FirstLaunchSendsOneLevelEventAndMarksTheGameWithoutAFlush) {
  Load({.startPanelShown = true});
  Step(1);
  EXPECT_FALSE(Object("startPanel").activeSelf());
  EXPECT_EQ(Story({"analytics"}), Lines{"analytics level_up level=0"});
  EXPECT_EQ(prefs_->GetInt("FirstGame", 0), 1);
  EXPECT_EQ(DiskInt("FirstGame"), std::nullopt);
  // The next launch reads the flag once something flushed the store.
  prefs_->Flush();
  scene_.reset();
  events_.clear();
  Load();
  Step(1);
  EXPECT_TRUE(Story({"analytics"}).empty());
  EXPECT_EQ(Get<game::StartGameLogic>("start")._firstGame, 1);
}

TEST_F(CourseTest, ContinueResumesTheSavedRunAndRestartsTheSkipCoolDownFromFull) {
  Preload({{"FirstGame", 1}, {"LevelPreviousGame", 3}, {"TimePreviousGame", 125.0f}});
  Load();  // the skip button is ready in the scene
  Step(1);
  RunSeconds(5.0);  // the clock counts from the scene start while the panel is open
  Mark();
  Click("continueButton");
  EXPECT_FALSE(Object("startPanel").activeSelf());
  EXPECT_FLOAT_EQ(Get<game::Timer>("clock").currentTime, 125.0f);
  EXPECT_EQ(Get<sky::Text>("clockText").text, "0:02:05");
  EXPECT_EQ(Player().levelPlayer, 3);
  EXPECT_EQ(Get<sky::Text>("levelText").text, "Level 3");
  EXPECT_FLOAT_EQ(PlayerPosition().z, 60.0f);
  EXPECT_FLOAT_EQ(PlayerPosition().y, 2.5f);
  EXPECT_EQ(StorySinceMark({"analytics", "sound", "prefs"}), Lines{"analytics level_up level=3"});
  EXPECT_FALSE(Get<sky::Button>("skip").interactable);
  EXPECT_TRUE(Object("skipOverlay").activeSelf());
  EXPECT_FLOAT_EQ(Get<sky::Image>("skipOverlay").fillAmount(), 1.0f);
  RunSeconds(60.0);
  EXPECT_FALSE(Get<sky::Button>("skip").interactable);
  EXPECT_NEAR(Get<game::Timer>("clock").currentTime, 185.0f, 0.05f);
}

TEST_F(CourseTest, StartAgainBeginsAtLevelZeroWithTwoLevelEventsAndAnUnflushedReset) {
  Preload({{"FirstGame", 1}, {"LevelPreviousGame", 4}, {"TimePreviousGame", 300.0f}});
  Load({.skipFill = 0.5f});
  Step(1);
  RunSeconds(3.0);
  Mark();
  Click("againButton");
  EXPECT_FALSE(Object("startPanel").activeSelf());
  EXPECT_FLOAT_EQ(Get<game::Timer>("clock").currentTime, 0.0f);
  EXPECT_FALSE(Get<game::Timer>("clock").isGameEnd);
  EXPECT_EQ(Player().levelPlayer, 0);
  EXPECT_FLOAT_EQ(PlayerPosition().z, 0.0f);
  EXPECT_FLOAT_EQ(PlayerPosition().y, 2.5f);
  EXPECT_EQ(Get<sky::Text>("levelText").text, "Level 0");
  EXPECT_EQ(StorySinceMark({"analytics", "prefs", "sound"}),
            (Lines{"analytics level_up level=0", "prefs set LevelPreviousGame=0", "prefs set TimePreviousGame=0.0",
                   "analytics level_up level=0"}));
  EXPECT_EQ(DiskInt("LevelPreviousGame"), 4);
  EXPECT_EQ(DiskFloat("TimePreviousGame"), 300.0f);
  // The skip button is not touched: it is still cooling down from where the scene set it.
  EXPECT_FALSE(Get<sky::Button>("skip").interactable);
  EXPECT_LT(Get<sky::Image>("skipOverlay").fillAmount(), 0.5f);
}

TEST_F(CourseTest, TestingManagerEmptiesTheStoreAndPutsThePlayerOnItsLevel) {
  Preload({{"FirstGame", 1}, {"LevelPreviousGame", 4}, {"TimePreviousGame", 300.0f}, {"money", 70}, {"PlayerName", "ann"}});
  Load({.testingManager = true, .testingLevel = 2});
  Step(1);
  EXPECT_EQ(Player().levelPlayer, 2);
  EXPECT_FLOAT_EQ(PlayerPosition().z, 40.0f);
  EXPECT_EQ(Get<sky::Text>("levelText").text, "Level 0");  // text and analytics untouched by the override
  EXPECT_FALSE(prefs_->HasKey("money"));
  EXPECT_FALSE(prefs_->HasKey("PlayerName"));
  EXPECT_EQ(Count("prefs clear"), 1);
  // The start panel ran after the clear: a first launch on an empty store.
  EXPECT_FALSE(Object("startPanel").activeSelf());
  EXPECT_EQ(Story({"analytics"}), Lines{"analytics level_up level=0"});
  // No flush follows the clear.
  EXPECT_EQ(DiskString("PlayerName"), "ann");
}

}  // namespace
}  // namespace skytest
