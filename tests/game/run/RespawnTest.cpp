// Falls, hazards and the interstitial spacing of the respawn.
#include <gtest/gtest.h>

#include "game/run/PlayerLevelBehaviour.h"
#include "game/run/Respawn.h"
#include "tests/game/run/CourseFixture.h"

namespace skytest {
namespace {

struct FallCase {
  const char* name;
  float height;   ///< world height of the character's object
  bool respawns;
};

// Printed in the test list and failure messages by its name, not as raw bytes.
void PrintTo(const FallCase& c, std::ostream* os) { *os << c.name; }

class FallTest : public CourseTest, public ::testing::WithParamInterface<FallCase> {};

TEST_P(FallTest, BelowMinusTenRespawnsOnTheLevelsSpawnPointWithTheDeathSound) {
  const FallCase c = GetParam();
  Load();
  Step(1);
  Player().SetLevelPlayer(2);
  const sky::vec3 where{1.5f, c.height, 47.0f};
  Teleport(where);
  Mark();
  Step(2);  // one fixed step
  const sky::vec3 p = PlayerPosition();
  if (c.respawns) {
    // 2.5 above spawn point 2 at (0, 0, 40), x and z those of the spawn point.
    EXPECT_FLOAT_EQ(p.x, 0.0f);
    EXPECT_FLOAT_EQ(p.y, 2.5f);
    EXPECT_FLOAT_EQ(p.z, 40.0f);
    EXPECT_EQ(StorySinceMark({"sound"}), std::vector<std::string>{"sound play DeathSoundEffect"});
  } else {
    EXPECT_FLOAT_EQ(p.y, c.height);
    EXPECT_FLOAT_EQ(p.z, 47.0f);
    EXPECT_TRUE(StorySinceMark({"sound"}).empty());
  }
  EXPECT_TRUE(Player().isRespawnStart);
  EXPECT_EQ(Player().levelPlayer, 2);
}

INSTANTIATE_TEST_SUITE_P(Heights, FallTest,
                         ::testing::Values(FallCase{"JustBelow", -10.001f, true}, FallCase{"ExactlyMinusTen", -10.0f, false},
                                           FallCase{"JustAbove", -9.999f, false}, FallCase{"FarBelow", -500.0f, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CourseTest, EnemyTriggerOnLevelFourPutsTheCharacterOnSpawnPointFour) {
  Load();
  Step(1);
  Player().SetLevelPlayer(4);
  Mark();
  Teleport(Object("hazard").transform().position() - sky::vec3(0.0f, 0.9f, 0.0f));
  Step(2);
  const sky::vec3 p = PlayerPosition();
  EXPECT_FLOAT_EQ(p.y, 2.5f);
  EXPECT_FLOAT_EQ(p.z, 80.0f);
  EXPECT_EQ(StorySinceMark({"sound"}), std::vector<std::string>{"sound play DeathSoundEffect"});
  EXPECT_EQ(Player().levelPlayer, 4);
}

TEST_F(CourseTest, SettingTheLevelIsNoDeath) {
  Load();
  Step(1);
  Mark();
  Player().SetLevelPlayer(3);
  const sky::vec3 p = PlayerPosition();
  EXPECT_FLOAT_EQ(p.y, 2.5f);
  EXPECT_FLOAT_EQ(p.z, 60.0f);
  EXPECT_TRUE(StorySinceMark({"sound", "analytics"}).empty());
  EXPECT_EQ(Get<sky::Text>("levelText").text, "Level 0");
}

// Deaths request an interstitial at most once per 600 s of frame time, never in the first 600 s.
TEST_F(CourseTest, InterstitialRequestsAreSpacedBySixHundredSeconds) {
  struct Death {
    double at;       ///< s after the respawn component was created
    bool requests;   ///< an interstitial is shown (one was loaded at start and after each show)
  };
  const Death deaths[] = {{599.0, false}, {700.0, true}, {710.0, false}, {1290.0, false}, {1310.0, true}};
  Load();
  constexpr float kFrame = 0.1f;  // s; long frames keep the test quick, the countdown uses frame time
  double now = 0.0;
  for (const Death& d : deaths) {
    while (now + 1e-6 < d.at) {
      scene().Step(kFrame);
      now += kFrame;
    }
    Mark();
    const sky::vec3 p = PlayerPosition();
    Teleport({p.x, -20.0f, p.z});
    scene().Step(kFrame);
    now += kFrame;
    const auto story = StorySinceMark({"sound", "ads"});
    EXPECT_EQ(std::count(story.begin(), story.end(), "sound play DeathSoundEffect"), 1) << "death at " << d.at;
    EXPECT_EQ(std::count(story.begin(), story.end(), "ads show interstitial"), d.requests ? 1 : 0) << "death at " << d.at;
  }
}

TEST_F(CourseTest, InterstitialCountdownRunsWhileThePausePanelHoldsTheRun) {
  Load();
  Step(1);
  Click("pauseButton");
  const float before = Get<game::Respawn>("respawn")._timer;
  RunSeconds(10.0);
  EXPECT_NEAR(Get<game::Respawn>("respawn")._timer, before - 10.0f, 0.05f);
}

}  // namespace
}  // namespace skytest
