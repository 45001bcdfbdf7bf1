// The pause and restart panel: background music, holding clock and skip cool-down, resume,
// restart from level 0.
#include <gtest/gtest.h>

#include "engine/ui/Widgets.h"
#include "game/run/PlayerLevelBehaviour.h"
#include "game/run/SkipLevelScriptBehaviour.h"
#include "game/run/Timer.h"
#include "tests/game/run/CourseFixture.h"

namespace skytest {
namespace {

using Lines = std::vector<std::string>;

// Three frames are run so that a start repeated in each frame would show as extra lines. No Mark
// is set, because the music starts with the scene.
TEST_F(CourseTest, BackgroundMusicStartsOnceWithTheScene) {
  Load();
  Step(3);
  EXPECT_EQ(Story({"sound"}), Lines{"sound play BackgroundMusic"});
}

TEST_F(CourseTest, PauseHoldsTheClockAndResumeContinuesFromTheSameTime) {
  Load();
  Step(1);
  // A start time of 70 s gives a text with both minutes and seconds to check. The pause must then
  // hold it exactly, while after the resume 1.5 s more gives 71.5 s, shown as 0:01:11 because the
  // text drops the fraction.
  Get<game::Timer>("clock").SetCurrentTime(70.0f);  // 0:01:10
  Click("pauseButton");
  EXPECT_TRUE(Object("pausePanel").activeSelf());
  EXPECT_TRUE(Object("settingsOff").activeSelf());
  EXPECT_FALSE(Object("settingsOn").activeSelf());
  // This flag is static, shared by the whole program and not kept per component, so it is read
  // through the class.
  EXPECT_FALSE(game::SkipLevelScriptBehaviour::IsGameRunning);
  RunSeconds(30.0);
  EXPECT_FLOAT_EQ(Get<game::Timer>("clock").currentTime, 70.0f);
  EXPECT_EQ(Get<sky::Text>("clockText").text, "0:01:10");
  Click("resumeButton");
  EXPECT_FALSE(Object("pausePanel").activeSelf());
  EXPECT_TRUE(game::SkipLevelScriptBehaviour::IsGameRunning);
  // Resume leaves the settings switches as the panel left them.
  EXPECT_TRUE(Object("settingsOff").activeSelf());
  RunSeconds(1.5);
  EXPECT_NEAR(Get<game::Timer>("clock").currentTime, 71.5f, 0.03f);
  EXPECT_EQ(Get<sky::Text>("clockText").text, "0:01:11");
}

TEST_F(CourseTest, PauseHoldsTheSkipCoolDownSoTheButtonReturnsLater) {
  Load();
  Step(1);
  Click("skip");
  RunSeconds(60.0);
  // After 60 of 120 s the fill has run down from 1 to about 0.5. The measured value is kept, so
  // the paused minute can be compared without a tolerance.
  const float halfway = Get<sky::Image>("skipOverlay").fillAmount();
  EXPECT_NEAR(halfway, 0.5f, 0.01f);
  Click("pauseButton");
  RunSeconds(60.0);
  EXPECT_FLOAT_EQ(Get<sky::Image>("skipOverlay").fillAmount(), halfway);
  Click("resumeButton");
  // Unpaused time adds up to 60 + 59.5 = 119.5 s, still cooling down, and then to 120.5 s. If the
  // paused minute counted, the button would already be back at the first check.
  RunSeconds(59.5);
  EXPECT_FALSE(Get<sky::Button>("skip").interactable);
  RunSeconds(1.0);
  EXPECT_TRUE(Get<sky::Button>("skip").interactable);
}

TEST_F(CourseTest, RestartFromLevelFiveGoesToLevelZeroWithTheSkipUsableAndTheSaveUntouched) {
  Preload({{"FirstGame", 1}, {"LevelPreviousGame", 5}, {"TimePreviousGame", 400.0f}});
  Load();
  Step(1);
  Click("continueButton");  // level 5; the skip button cools down from full
  RunSeconds(2.0);
  // An assertion, because the later check that the restart frees the button means nothing unless
  // it is blocked here.
  ASSERT_FALSE(Get<sky::Button>("skip").interactable);
  Click("pauseButton");
  Mark();
  Click("restartButton");
  EXPECT_FALSE(Object("pausePanel").activeSelf());
  EXPECT_TRUE(game::SkipLevelScriptBehaviour::IsGameRunning);
  EXPECT_FLOAT_EQ(Get<game::Timer>("clock").currentTime, 0.0f);
  EXPECT_FALSE(Get<game::Timer>("clock").isGameEnd);
  EXPECT_EQ(Player().levelPlayer, 0);
  EXPECT_EQ(Get<sky::Text>("levelText").text, "Level 0");
  EXPECT_FLOAT_EQ(PlayerPosition().z, 0.0f);
  EXPECT_FLOAT_EQ(PlayerPosition().y, 2.5f);
  EXPECT_EQ(StorySinceMark({"analytics", "prefs", "sound"}), Lines{"analytics level_up level=0"});
  EXPECT_TRUE(Get<sky::Button>("skip").interactable);
  EXPECT_FALSE(Object("skipOverlay").activeSelf());
  // The store in memory and the file on disk are checked separately: a restart that wrote without
  // flushing would change the first and leave the second at 5.
  EXPECT_EQ(prefs_->GetInt("LevelPreviousGame", -1), 5);
  EXPECT_EQ(DiskInt("LevelPreviousGame"), 5);
}

TEST_F(CourseTest, RestartFromThePanelAfterTheFinishDoesNotRearmTheFinish) {
  Preload({{"PlayerName", "ann"}});
  Load();
  Step(1);
  TouchMarker(5);
  ASSERT_TRUE(Object("endCanvas").activeSelf());
  // The end canvas is hidden by hand so that the next touch of marker 5 can show whether the
  // finish ran again. The restart clears the clock and the level but leaves showOnceCanvas false,
  // so it does not.
  Object("endCanvas").SetActive(false);
  Click("pauseButton");
  Click("restartButton");
  EXPECT_FALSE(Player().showOnceCanvas);
  TouchMarker(5);
  EXPECT_FALSE(Object("endCanvas").activeSelf());
  // Only the finish flow's reset re-arms it.
  Get<game::PlayerLevelBehaviour>("player").ResetPlayerLevel();
  TouchMarker(5);
  EXPECT_TRUE(Object("endCanvas").activeSelf());
}

}  // namespace
}  // namespace skytest
