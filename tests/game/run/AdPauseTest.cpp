// A full-screen ad on screen stops the whole game, as a phone suspends a game behind an ad's own
// screen: the run clock, physics, props, routines and frame countdowns stand still, the music's
// channel with them, and the game goes on exactly where it was when the ad closes.
#include <gtest/gtest.h>

#include "engine/anim/SkinnedMesh.h"
#include "engine/audio/AudioSystem.h"
#include "engine/ui/Widgets.h"
#include "game/run/Respawn.h"
#include "game/run/Timer.h"
#include "game/services/Ads.h"
#include "sdk/ads/AdNetwork.h"
#include "tests/game/run/CourseFixture.h"

namespace skytest {
namespace {

/// What moves while the game runs.
struct Moving {
  float clock;
  float countdown;       ///< the interstitial countdown (frame time)
  sky::vec3 player;      ///< falling above level 0
  float platformZ;       ///< a moving platform
  float spikes;          ///< a blend-shape weight driven by a routine
  double gameTime;
  double soundClock;     ///< the audio back end's clock (the music's channel)
  bool operator==(const Moving&) const = default;
};

class AdPauseTest : public CourseTest {
 protected:
  void SetUp() override {
    CourseTest::SetUp();
    json file = CourseScene({});
    for (json& o : file["objects"])
      if (o["id"] == "player") o["components"].push_back({{"type", "ScriptedMover"}});  // falls under gravity
    file["objects"].push_back({{"id", "mover"}, {"position", {5, 0, 0}},
                               {"components", json::array({{{"type", "MoveCube"}, {"speed", 1}, {"distance", 50}}})}});
    file["objects"].push_back(
        {{"id", "spikes"},
         {"components", json::array({{{"type", "SkinnedMesh"}, {"mesh", "spikes"},
                                      {"blendShapes", json::array({{{"name", "Extend"}, {"weight", 0}}})}},
                                     {{"type", "BlendShapeAnimator"}, {"animationSpeed", 0.1}}})}});
    LoadScene(file);
  }
  Moving Now() {
    return {Get<game::Timer>("clock").currentTime,
            Get<game::Respawn>("respawn")._timer,
            PlayerPosition(),
            Object("mover").transform().position().z,
            Get<sky::SkinnedMesh>("spikes").GetBlendShapeWeight(0),
            scene().time().time,
            sky::AudioSystem::Of(scene()).backend().time()};
  }
  game::Ads& ads() { return Get<game::Ads>("ads"); }
};

TEST_F(AdPauseTest, TheGameStandsStillBehindAnInterstitialAndGoesOnWhereItWas) {
  Step(40);  // the interstitial loaded at start is in
  ASSERT_TRUE(ads().IsInterstitialReady());
  Teleport(SpawnPosition(0, 6) + sky::vec3(0.0f, 30.0f, 0.0f));  // a long fall
  ads().ShowInterstitialAd();  // frame 41
  Step(1);
  ASSERT_NE(scene().Find("InterstitialAd"), nullptr);
  ASSERT_TRUE(scene().suspended());
  const Moving atShow = Now();
  Step(319);  // to frame 360, past the close control's count-down
  EXPECT_EQ(Now(), atShow);

  scene().Find("InterstitialAd")->GetComponentInChildren<sky::Button>()->Click();
  EXPECT_FALSE(scene().suspended());
  Step(1);
  const Moving after = Now();
  // One frame later, as if the ad had never been up: 1/60 s of game time, and the physics step
  // count that frame time gives.
  EXPECT_NEAR(after.gameTime - atShow.gameTime, 1.0 / 60, 1e-9);
  EXPECT_NEAR(after.countdown, atShow.countdown - 1.0f / 60, 1e-5f);
  EXPECT_LT(after.player.y, atShow.player.y);
  EXPECT_LE(after.clock - atShow.clock, 0.02f + 1e-6f);
  EXPECT_NEAR(after.soundClock - atShow.soundClock, 1.0 / 60, 1e-9);
  EXPECT_EQ(scene().Find("InterstitialAd"), nullptr);
}

TEST_F(AdPauseTest, ARewardedAdStopsTheGameTooAndClosingInTheSameFrameStopsNothing) {
  ads().LoadRewardedAd();
  Step(40);
  ads().ShowRewardedAd();
  Step(1);
  ASSERT_NE(scene().Find("RewardedAd"), nullptr);
  const Moving atShow = Now();
  Step(320);  // past the close control's count-down
  EXPECT_EQ(Now(), atShow);
  scene().Find("RewardedAd")->GetComponentInChildren<sky::Button>()->Click();
  Step(1);
  EXPECT_GT(Now().gameTime, atShow.gameTime);

  // Shown and closed before the frame ends (a network whose ads can be closed at once): the
  // game never stops.
  sky::sdk::AdNetwork::Of(scene()).closeDelaySeconds = 0.0f;
  ads().LoadRewardedAd();
  Step(40);
  const double before = scene().time().time;
  ads().ShowRewardedAd();
  scene().Find("RewardedAd")->GetComponentInChildren<sky::Button>()->Click();
  EXPECT_FALSE(scene().suspended());
  Step(1);
  EXPECT_GT(scene().time().time, before);
}

}  // namespace
}  // namespace skytest
