// Level-end markers raising, ignoring and ending the course; the skip at N-2 and N-1.
#include <gtest/gtest.h>

#include "engine/ui/Widgets.h"
#include "game/run/PlayerLevelBehaviour.h"
#include "game/run/SkipLevelScriptBehaviour.h"
#include "game/run/Timer.h"
#include "tests/game/run/CourseFixture.h"

namespace skytest {
namespace {

using Lines = std::vector<std::string>;

// A touch may jump over levels: the player starts at 0 and marker 2 takes it straight to 2. The
// two touches lie on either side of the saving threshold: level 2 sends an event and writes
// nothing, while level 3 also stores level and time and flushes them.
TEST_F(CourseTest, MarkersRaiseTheLevelAndSaveFromLevelThree) {
  Load();  // six levels: markers 1 to 5, marker 5 ends the course
  Step(1);
  Mark();
  TouchMarker(2);
  EXPECT_EQ(Player().levelPlayer, 2);
  EXPECT_EQ(Get<sky::Text>("levelText").text, "Level 2");
  EXPECT_EQ(StorySinceMark({"analytics", "prefs"}), Lines{"analytics level_up level=2"});
  // The character carries on where it touched the marker.
  EXPECT_NEAR(PlayerPosition().z, MarkerTop(2).z, 1e-4f);

  RunSeconds(1.0);
  // The saved time is compared exactly with this reading, so the clock must not advance between
  // here and the save made by the touch.
  const float runTime = Get<game::Timer>("clock").currentTime;
  Mark();
  TouchMarker(3);
  EXPECT_EQ(Player().levelPlayer, 3);
  // The order is part of the check: the event, then both values, then the flush that puts them on
  // disk for the two reads below. The time is printed through nlohmann::json because the story
  // keeps its fields as json values.
  EXPECT_EQ(StorySinceMark({"analytics", "prefs"}),
            (Lines{"analytics level_up level=3", "prefs set LevelPreviousGame=3",
                   "prefs set TimePreviousGame=" + nlohmann::json(runTime).dump(), "prefs flush"}));
  EXPECT_EQ(DiskInt("LevelPreviousGame"), 3);
  EXPECT_EQ(DiskFloat("TimePreviousGame"), runTime);
}

// One row of the ignored-marker table, with marker at or below from. The marker must also stay
// below 5, which ends a six-level course whatever the player's level is.
struct IgnoredCase {
  const char* name;
  int from;    ///< the player's level
  int marker;  ///< the touched marker's level
};

// Printed in the test list and failure messages by its name, not as raw bytes.
void PrintTo(const IgnoredCase& c, std::ostream* os) { *os << c.name; }

class IgnoredMarkerTest : public CourseTest, public ::testing::WithParamInterface<IgnoredCase> {};

TEST_P(IgnoredMarkerTest, AMarkerNotAboveTheCurrentLevelChangesNothing) {
  const IgnoredCase c = GetParam();
  Load();
  Step(1);
  // SetLevelPlayer moves the player to that level's spawn point but leaves the level text alone,
  // so "Level 0" below is still the start text and shows that the touches did not redraw it.
  Player().SetLevelPlayer(c.from);
  Mark();
  TouchMarker(c.marker);
  TouchMarker(c.marker);  // the capsule keeps pushing: still nothing
  EXPECT_EQ(Player().levelPlayer, c.from);
  EXPECT_EQ(Get<sky::Text>("levelText").text, "Level 0");
  EXPECT_TRUE(StorySinceMark({"analytics", "prefs", "sound"}).empty());
}

// The equal-level rows cover both sides of the saving threshold: a wrongly accepted 3 on 3 would
// show as an event and a save, 2 on 2 as an event alone. The names become part of the test names,
// so they must not contain spaces.
INSTANTIATE_TEST_SUITE_P(Markers, IgnoredMarkerTest,
                         ::testing::Values(IgnoredCase{"EarlierLevel", 3, 1}, IgnoredCase{"SameLevel", 3, 3},
                                           IgnoredCase{"SameLevelTwo", 2, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CourseTest, EndMarkerWithoutANameOpensTheNamePanelOnce) {
  Load();
  Step(1);
  Player().SetLevelPlayer(1);  // the end of the course does not look at the current level
  RunSeconds(1.0);
  Mark();
  TouchMarker(5);
  EXPECT_TRUE(Object("namePanel").activeSelf());
  EXPECT_FALSE(Object("endCanvas").activeSelf());
  EXPECT_TRUE(Get<game::Timer>("clock").isGameEnd);
  EXPECT_FALSE(Player().showOnceCanvas);
  // Level, text and analytics are not touched at the end of the course.
  EXPECT_EQ(Player().levelPlayer, 1);
  EXPECT_EQ(Get<sky::Text>("levelText").text, "Level 0");
  EXPECT_TRUE(StorySinceMark({"analytics", "prefs"}).empty());

  // The panel is closed by hand so that a second opening would be visible. showOnceCanvas is
  // already false, so the next touch leaves it closed.
  Object("namePanel").SetActive(false);
  TouchMarker(5);
  EXPECT_FALSE(Object("namePanel").activeSelf());
}

TEST_F(CourseTest, EndMarkerWithAStoredNameOpensTheEndCanvas) {
  // Preload must come before Load, which builds the course on that store file. A stored PlayerName
  // makes the finish pass over the name panel.
  Preload({{"PlayerName", "ann"}});
  Load();
  Step(1);
  RunSeconds(2.0);
  TouchMarker(5);
  EXPECT_FALSE(Object("namePanel").activeSelf());
  EXPECT_TRUE(Object("endCanvas").activeSelf());
}

TEST_F(CourseTest, SkipFromLevelFourReachesTheLastSpawnPointAndSendsTwoLevelEventsThenTheSkip) {
  Load();  // N = 6: level 4 is N-2
  Step(1);
  Player().SetLevelPlayer(4);
  RunSeconds(1.0);
  Mark();
  Click("skip");
  EXPECT_EQ(Player().levelPlayer, 5);
  EXPECT_EQ(Get<game::SkipLevelScriptBehaviour>("skip")._newLevel, 5);
  // The last spawn point shares the floor of level 4, in front of the end marker at z = 91.5, so
  // it is not at 20 * 5 = 100 and has to be asked for.
  const sky::vec3 last = SpawnPosition(5, 6);
  EXPECT_FLOAT_EQ(PlayerPosition().y, last.y + 2.5f);
  EXPECT_FLOAT_EQ(PlayerPosition().z, last.z);
  EXPECT_EQ(Get<sky::Text>("levelText").text, "Level 5");
  const float runTime = Get<game::Timer>("clock").currentTime;
  EXPECT_EQ(StorySinceMark({"analytics", "prefs", "sound"}),
            (Lines{"analytics level_up level=5", "prefs set LevelPreviousGame=5",
                   "prefs set TimePreviousGame=" + nlohmann::json(runTime).dump(), "analytics level_up level=5",
                   "analytics skipped_level_data new_level=5"}));
  // Saved without a flush: not yet on disk.
  EXPECT_EQ(DiskInt("LevelPreviousGame"), std::nullopt);
  // The button cools down.
  EXPECT_FALSE(Get<sky::Button>("skip").interactable);
  EXPECT_TRUE(Object("skipOverlay").activeSelf());
  EXPECT_FLOAT_EQ(Get<sky::Image>("skipOverlay").fillAmount(), 1.0f);
}

TEST_F(CourseTest, SkipOnTheLastLevelIsRefusedButStillReportedAndCoolsDown) {
  Load();
  Step(1);
  Player().SetLevelPlayer(5);
  const sky::vec3 before = PlayerPosition();
  Mark();
  Click("skip");
  EXPECT_EQ(Player().levelPlayer, 5);
  // There is no level 6 to go to, so the target becomes -1, and that same value is sent in the
  // skip report.
  EXPECT_EQ(Get<game::SkipLevelScriptBehaviour>("skip")._newLevel, -1);
  EXPECT_EQ(PlayerPosition(), before);
  EXPECT_EQ(StorySinceMark({"analytics", "prefs", "sound"}), Lines{"analytics skipped_level_data new_level=-1"});
  EXPECT_FALSE(Get<sky::Button>("skip").interactable);
  EXPECT_FLOAT_EQ(Get<sky::Image>("skipOverlay").fillAmount(), 1.0f);
}

// The skip from 1 to 2 stays below the saving threshold of 3, so the two level events and the skip
// report are left without a prefs write between them.
TEST_F(CourseTest, SkipToLevelTwoSavesNothing) {
  Load();
  Step(1);
  Player().SetLevelPlayer(1);
  Mark();
  Click("skip");
  EXPECT_EQ(StorySinceMark({"analytics", "prefs"}),
            (Lines{"analytics level_up level=2", "analytics level_up level=2", "analytics skipped_level_data new_level=2"}));
}

TEST_F(CourseTest, SkipButtonComesBackAfterOneHundredTwentySecondsOfUnpausedPlay) {
  Load();
  Step(1);
  Click("skip");
  // The cool-down lasts 120 s: 119.8 s is just short of it and 119.8 + 0.3 = 120.1 s just past it,
  // which leaves some room for whole frames.
  RunSeconds(119.8);
  EXPECT_FALSE(Get<sky::Button>("skip").interactable);
  EXPECT_FALSE(Get<sky::Button>("skip").Click());
  RunSeconds(0.3);
  EXPECT_TRUE(Get<sky::Button>("skip").interactable);
  EXPECT_FALSE(Object("skipOverlay").activeSelf());
  EXPECT_EQ(Player().levelPlayer, 1);
  Click("skip");
  EXPECT_EQ(Player().levelPlayer, 2);
}

}  // namespace
}  // namespace skytest
