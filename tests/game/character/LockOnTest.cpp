// Lock-on: candidates from target volumes, the best-target score, the orbs' highlight and
// lock materials, and locking on and off through the LockOn action.
#include "engine/core/Log.h"
#include "engine/render/RenderComponents.h"
#include "game/character/SampleObjectLockOn.h"
#include "tests/game/character/CharacterRig.h"

namespace game::test {
namespace {

/// A target with an orb; with a trigger volume when `volume` is given.
json Target(const std::string& id, json position, json volume = nullptr) {
  json components = json::array();
  if (!volume.is_null())
    components.push_back({{"type", "BoxCollider"}, {"size", volume}, {"isTrigger", true}});
  components.push_back({{"type", "SampleObjectLockOn"}, {"_highlightMat", "highlight"}, {"_targetMat", "lock"}});
  return {{"id", id},
          {"name", id},
          {"layer", "Targets"},
          {"position", position},
          {"components", components},
          {"children",
           {{{"id", id + "Orb"},
             {"name", "TargetHighlight"},
             {"active", false},
             {"components", {{{"type", "MeshRenderer"}, {"mesh", "sphere"}, {"material", "plain"}}}}}}}};
}

class LockOnTest : public CharacterRig {
 protected:
  sky::SceneObject* target(const std::string& id) { return scene.FindById(id); }
  bool orbShown(const std::string& id) { return scene.FindById(id + "Orb")->activeSelf(); }
  std::string orbMaterial(const std::string& id) {
    return scene.FindById(id + "Orb")->GetComponent<sky::MeshRenderer>()->material;
  }
  void Candidates(std::initializer_list<const char*> ids) {
    for (const char* id : ids) player->AddTargetCandidate(target(id));
  }
};

// The player stands at the origin; the camera is 5 units behind the look-at point, looking
// along +z. Scores are 40 x (line of sight . camera forward) + 100 / distance.
TEST_F(LockOnTest, OneCandidateIsChosenEvenBehindTheCamera) {
  extraObjects = {Target("behind", {0, 1.6, -20})};
  Load();
  Step();
  Candidates({"behind"});
  Step();
  EXPECT_EQ(player->_currentLockOnTarget.get(), target("behind"));
  EXPECT_TRUE(orbShown("behind"));
  EXPECT_EQ(orbMaterial("behind"), "highlight");
}

TEST_F(LockOnTest, OfTwoAtTheSameDistanceTheOneNearerTheLineOfSightWins) {
  // Both 5 from the player: straight ahead scores about 59.5, off to the side about 47.6.
  extraObjects = {Target("side", {5, 0.05, 0}), Target("ahead", {0, 0.05, 5})};
  Load();
  Step();
  Candidates({"side", "ahead"});
  Step();
  EXPECT_EQ(player->_currentLockOnTarget.get(), target("ahead"));
  EXPECT_TRUE(orbShown("ahead"));
  EXPECT_FALSE(orbShown("side"));
}

TEST_F(LockOnTest, EqualScoresKeepTheOneEnteredFirst) {
  extraObjects = {Target("left", {-3, 0.05, 4}), Target("right", {3, 0.05, 4})};
  Load();
  Step();
  Candidates({"right", "left"});
  Step();
  EXPECT_EQ(player->_currentLockOnTarget.get(), target("right"));
}

TEST_F(LockOnTest, CandidatesAllStraightBehindTheCameraAreNeverChosen) {
  // Straight behind the camera and 15 or more from the player: 100 / 15 - 40 < 0.
  extraObjects = {Target("far", {0, 1.65, -25}), Target("farther", {0, 1.65, -30})};
  Load();
  Step();
  Candidates({"far"});
  Step();
  ASSERT_TRUE(orbShown("far")) << "alone it is chosen";
  Candidates({"farther"});
  Step();
  EXPECT_EQ(player->_currentLockOnTarget.get(), nullptr);
  EXPECT_FALSE(orbShown("far")) << "every candidate's orb is hidden before scoring";
  EXPECT_FALSE(orbShown("farther"));
}

TEST_F(LockOnTest, ACandidateAtTheCharactersPositionWins) {
  extraObjects = {Target("ahead", {0, 1.6, 3}), Target("onTop", {0, 0.05, 0})};
  Load();
  Step();
  Candidates({"ahead", "onTop"});
  Step();
  // The lock-on point is not the player's origin; distance 0 scores without bound.
  EXPECT_EQ(player->_currentLockOnTarget.get(), target("onTop"));
}

TEST_F(LockOnTest, LockOnPressLocksTheBestTargetAndAgainLetsGo) {
  extraObjects = {Target("ahead", {0, 1, 6}), Target("side", {6, 1, 0})};
  Load();
  Step();
  Candidates({"ahead", "side"});
  Step();
  ASSERT_EQ(player->_currentLockOnTarget.get(), target("ahead"));
  ASSERT_TRUE(input().QueueButton("mouse/middleButton", true).Ok());
  Step();
  EXPECT_TRUE(player->_isLockedOn);
  EXPECT_TRUE(camera->_isLockedOn);
  EXPECT_TRUE(player->_isStrafing);
  EXPECT_EQ(orbMaterial("ahead"), "lock");
  // The lock-on point sits on the locked target after the capsule move.
  EXPECT_EQ(scene.FindById("playerLockOnPos")->transform().position(), sky::vec3(0, 1, 6));
  EXPECT_EQ(camera->_lockOnTarget.get(), &scene.FindById("playerLockOnPos")->transform());

  ASSERT_TRUE(input().QueueButton("mouse/middleButton", false).Ok());
  Step();
  ASSERT_TRUE(input().QueueButton("mouse/middleButton", true).Ok());
  Step();
  EXPECT_FALSE(player->_isLockedOn);
  EXPECT_FALSE(camera->_isLockedOn);
  // Turning it off changes no highlight; the frame's best-target choice, after the press, does.
  EXPECT_EQ(orbMaterial("ahead"), "highlight");
}

TEST_F(LockOnTest, LockEndsWhenItsTargetStopsBeingACandidate) {
  extraObjects = {Target("ahead", {0, 1, 6})};
  Load();
  Step();
  Candidates({"ahead"});
  Step();
  player->ToggleLockOn();
  ASSERT_TRUE(player->_isLockedOn);
  player->RemoveTarget(target("ahead"));
  Step();
  EXPECT_FALSE(player->_isLockedOn);
  EXPECT_EQ(player->_currentLockOnTarget.get(), nullptr);
  EXPECT_TRUE(player->_isStrafing) << "back to the always-strafe stance";
}

TEST_F(LockOnTest, LockingOnWithNothingChosenTurnsItselfOffNextFrame) {
  Load();
  Step();
  player->ToggleLockOn();
  EXPECT_TRUE(player->_isLockedOn);
  Step();
  EXPECT_FALSE(player->_isLockedOn);
  EXPECT_EQ(camera->_lockOnTarget.get(), &scene.FindById("playerLockOnPos")->transform())
      << "the camera keeps the point it was given";
}

TEST_F(LockOnTest, LockOnWhileSprintingStrafesAfterTheSprintRelease) {
  extraObjects = {Target("ahead", {0, 1, 6})};
  Load();
  Step();
  Candidates({"ahead"});
  Key("leftShift", true);
  Step();
  ASSERT_TRUE(player->_isSprinting);
  ASSERT_TRUE(input().QueueButton("mouse/middleButton", true).Ok());
  Step();
  // EnableLockOn saw the sprint and did not strafe; the sprint release that follows did.
  EXPECT_TRUE(player->_isLockedOn);
  EXPECT_FALSE(player->_isSprinting);
  EXPECT_TRUE(player->_isStrafing);
  // Moving asks for sprint again, which stops the strafe while the lock stays.
  Key("w", true);
  Step();
  EXPECT_TRUE(player->_isLockedOn);
  EXPECT_FALSE(player->_isStrafing);
}

TEST_F(LockOnTest, VolumesAddAndRemoveThePlayerOnly) {
  // The player starts inside the first volume; the second is 20 units ahead along +z.
  extraObjects = {Target("here", {0, 1, 0}, {4, 4, 4}), Target("there", {0, 1, 20}, {4, 4, 4})};
  Load();
  Step(3);
  ASSERT_EQ(player->_currentTargetCandidates.size(), 1u);
  EXPECT_EQ(player->_currentTargetCandidates[0].get(), target("here"));
  EXPECT_TRUE(orbShown("here"));
  // Sprint out of it: the exit removes the candidate and hides its orb.
  Key("w", true);
  int frames = 0;
  while (position().z < 4.0f && frames++ < 300) Step();
  Step(3);
  EXPECT_TRUE(player->_currentTargetCandidates.empty());
  EXPECT_FALSE(orbShown("here"));
  while (position().z < 19.0f && frames++ < 600) Step();
  Step(3);
  ASSERT_EQ(player->_currentTargetCandidates.size(), 1u);
  EXPECT_EQ(player->_currentTargetCandidates[0].get(), target("there"));
}

TEST_F(LockOnTest, AnOrbWithoutARendererLogsAndStillShows) {
  json bare = Target("bare", {0, 1, 6});
  bare["children"][0]["components"] = json::array();
  extraObjects = {bare};
  sky::MemoryLog log;
  Load();
  Step();
  EXPECT_TRUE(log.Contains("requires a MeshRenderer"));
  target("bare")->GetComponent<SampleObjectLockOn>()->Highlight(true, true);
  EXPECT_TRUE(orbShown("bare"));
}

}  // namespace
}  // namespace game::test
