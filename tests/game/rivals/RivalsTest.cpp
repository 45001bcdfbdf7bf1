// Rival runners: the route follower's reach test, pauses and end of route, and the runners'
// controller, which is the player's controller with the scene's slope limit.
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "game/rivals/AIInputReader.h"
#include "game/rivals/FakePlayerBehaviour.h"
#include "tests/game/character/CharacterRig.h"

namespace game::test {
namespace {

/// A bare runner: a capsule and a route follower (no locomotion controller, so nothing else
/// moves it), floating above the floor so that nothing it touches changes its path.
json Runner(const std::string& id, json position, json checkpoints, json fields = json::object()) {
  json follower = {{"type", "AIInputReader"}, {"checkpoints", checkpoints}};
  follower.update(fields);
  return {{"id", id},
          {"name", id},
          {"layer", "Player"},
          {"position", position},
          {"components",
           {{{"type", "CapsuleController"}, {"radius", 0.3}, {"height", 1.8}, {"center", {0, 0.93, 0}}}, follower}}};
}

json Point(const std::string& id, json position) { return {{"id", id}, {"name", id}, {"position", position}}; }

class RivalsTest : public CharacterRig {
 protected:
  void SetUp() override { sky::Random::Seed(7); }
  AIInputReader* route(const std::string& id) { return scene.FindById(id)->GetComponent<AIInputReader>(); }
  sky::vec3 at(const std::string& id) { return scene.FindById(id)->transform().position(); }
};

TEST_F(RivalsTest, ReachIsMeasuredInThreeDimensions) {
  extraObjects = {Runner("above", {10, 5, 0}, {"#upHigh"}), Point("upHigh", {10, 5.6, 0}),
                  Runner("near", {20, 5, 0}, {"#close", "#next"}), Point("close", {20, 5.4, 0}),
                  Point("next", {20, 5, 10})};
  Load();
  Step();
  // 0.6 straight above is not reached, although it is 0 away horizontally: the runner climbs.
  EXPECT_TRUE(route("above")->isMoving);
  EXPECT_NEAR(at("above").y, 5.0f + 6.0f * kFrame, 1e-4f);
  // 0.4 above is within 0.5: it pauses at once without moving, still naming that checkpoint.
  EXPECT_FALSE(route("near")->isMoving);
  EXPECT_EQ(at("near"), sky::vec3(20, 5, 0));
  EXPECT_EQ(route("near")->currentCheckpointIndex, 0);
}

TEST_F(RivalsTest, PausesBetweenHalfASecondAndTwoOfGameTimeThenHeadsOn) {
  extraObjects = {Runner("runner", {10, 5, 0}, {"#a", "#b"}), Point("a", {10, 5, 0}), Point("b", {10, 5, 6})};
  Load();
  Step();
  ASSERT_FALSE(route("runner")->isMoving);
  int waited = 1;
  while (!route("runner")->isMoving && waited < 200) {
    Step();
    ++waited;
    if (!route("runner")->isMoving) {
      EXPECT_EQ(route("runner")->currentCheckpointIndex, 0) << "the index moves on only after the pause";
    }
  }
  EXPECT_GE(waited * kFrame, 0.5f - kFrame);
  EXPECT_LE(waited * kFrame, 2.0f + 2 * kFrame);
  EXPECT_EQ(route("runner")->currentCheckpointIndex, 1);
  const float z = at("runner").z;
  Step();
  EXPECT_NEAR(at("runner").z - z, 6.0f * kFrame, 1e-4f);
}

TEST_F(RivalsTest, APausedGameHoldsThePause) {
  extraObjects = {Runner("runner", {10, 5, 0}, {"#a", "#b"}), Point("a", {10, 5, 0}), Point("b", {10, 5, 6})};
  Load();
  Step();
  scene.time().timeScale = 0.0f;
  Step(300);
  EXPECT_FALSE(route("runner")->isMoving);
  scene.time().timeScale = 1.0f;
  Step(130);
  EXPECT_TRUE(route("runner")->isMoving);
}

TEST_F(RivalsTest, OneCheckpointIsWalkedToAndTheRouteEndsThere) {
  extraObjects = {Runner("runner", {10, 5, 0}, {"#goal"}), Point("goal", {10, 5, 3})};
  Load();
  Step(40);  // 3 units at 6 units/s, less the reach distance
  EXPECT_FALSE(route("runner")->isMoving);
  const sky::vec3 stopped = at("runner");
  EXPECT_LE(glm::distance(stopped, sky::vec3(10, 5, 3)), 0.5f);
  Step(200);
  EXPECT_FALSE(route("runner")->isMoving);
  EXPECT_EQ(route("runner")->currentCheckpointIndex, 0);
  EXPECT_EQ(at("runner"), stopped);
}

TEST_F(RivalsTest, AFastRunnerOvershootsAndTurnsBack) {
  // 2 units a frame against a reach sphere of 0.5: the step is never shortened near the goal.
  extraObjects = {Runner("runner", {10, 5, 0}, {"#goal"}, {{"moveSpeed", 120}}), Point("goal", {10, 5, 3.3})};
  Load();
  Step();
  EXPECT_NEAR(at("runner").z, 2.0f, 1e-4f);
  Step();
  EXPECT_NEAR(at("runner").z, 4.0f, 1e-4f) << "carried over the reach sphere";
  Step();
  EXPECT_NEAR(at("runner").z, 2.0f, 1e-4f) << "back toward the checkpoint";
  EXPECT_TRUE(route("runner")->isMoving);
}

TEST_F(RivalsTest, ARouteWithoutAValidCheckpointDoesNotMove) {
  extraObjects = {Runner("empty", {10, 5, 0}, json::array()),
                  Runner("pastEnd", {20, 5, 0}, {"#p"}, {{"currentCheckpointIndex", 3}}), Point("p", {20, 5, 9})};
  sky::MemoryLog log;
  Load();
  Step(10);
  EXPECT_EQ(at("empty"), sky::vec3(10, 5, 0));
  EXPECT_EQ(at("pastEnd"), sky::vec3(20, 5, 0));
  EXPECT_EQ(log.Count(sky::LogLevel::Error), 2) << "one error per runner, not one per frame";
}

TEST_F(RivalsTest, TheRunnersControllerIsThePlayersWithTheScenesSlopeLimit) {
  json runner = CharacterObject("rival", "FakePlayerBehaviour", {30, 0.05, 0});
  runner["components"][2]["enabled"] = false;  // its own adapter, disabled: only the route moves it
  runner["components"].push_back({{"type", "AIInputReader"}, {"checkpoints", {"#r0"}}, {"moveSpeed", 3}});
  extraObjects = {runner, Point("r0", {30, 0.05, 6})};
  Load();
  Step();
  auto* rival = scene.FindById("rival")->GetComponent<FakePlayerBehaviour>();
  ASSERT_NE(rival, nullptr);
  EXPECT_EQ(scene.FindById("rival")->GetComponent<SamplePlayerAnimationController>(), nullptr)
      << "a runner is not a player, so targets never take it as a candidate";
  EXPECT_EQ(rival->_currentState, AnimationState::Locomotion);
  EXPECT_FLOAT_EQ(scene.FindById("rival")->GetComponent<sky::CapsuleController>()->slopeLimit, 45.0f);
  EXPECT_FLOAT_EQ(scene.FindById("player")->GetComponent<sky::CapsuleController>()->slopeLimit, 90.0f);
  // The route moves it; its controller keeps it on the ground and writes its animator.
  Step(150);
  EXPECT_NEAR(at("rival").z, 6.0f, 0.6f);
  EXPECT_EQ(rival->_currentState, AnimationState::Locomotion);
  EXPECT_TRUE(scene.FindById("rival")->GetComponent<sky::Animator>()->GetBool("IsGrounded"));
}

TEST_F(RivalsTest, ARunnerLeavingLocomotionSoundsJumpToo) {
  floor = Box("floor", {0, -0.5, 0}, {4, 1, 4});
  json runner = CharacterObject("rival", "FakePlayerBehaviour", {0, 0.05, 0});
  runner["components"][2]["enabled"] = false;
  runner["components"].push_back({{"type", "AIInputReader"}, {"checkpoints", {"#r0"}}});
  extraObjects = {runner, Point("r0", {0, 0.05, 10})};
  playerStart = {0.0f, 20.0f, 30.0f};  // the player out of the way, falling from the start
  Load();
  Step();
  const int sounded = jumpSounds();
  auto* rival = scene.FindById("rival")->GetComponent<FakePlayerBehaviour>();
  int frames = 0;
  while (rival->_currentState != AnimationState::Fall && frames++ < 200) Step();
  EXPECT_EQ(rival->_currentState, AnimationState::Fall);
  EXPECT_EQ(jumpSounds(), sounded + 1);
}

}  // namespace
}  // namespace game::test
