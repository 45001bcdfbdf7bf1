// The character test course run by the built skyhop-sim with its input script: the player
// walks, sprints, jumps the gap, crouches under the low ceiling, stands up by itself, and locks
// on; the watches in the trace show the states and the animator's values in that order.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::json;

const std::string kSource = SKYHOP_SOURCE_DIR;

std::string SimPath() {
  const char* bin = std::getenv("SKYHOP_BIN");
  return std::string(bin ? bin : SKYHOP_BINARY_DIR) + "/apps/skyhop-sim/skyhop-sim";
}

struct Trace {
  int exitCode = -1;
  std::vector<json> lines;

  /// The values a watched path took, with the frame of each change.
  std::vector<std::pair<long long, json>> Changes(const std::string& path) const {
    std::vector<std::pair<long long, json>> out;
    for (const auto& l : lines)
      if (l.value("kind", "") == "watch" && l.value("path", "") == path) out.emplace_back(l["frame"].get<long long>(), l["value"]);
    return out;
  }
  /// The first frame at which the path reads `value`, or -1.
  long long FirstFrame(const std::string& path, const json& value) const {
    for (const auto& [frame, v] : Changes(path))
      if (v == value) return frame;
    return -1;
  }
  std::vector<long long> SoundFrames(const std::string& name) const {
    std::vector<long long> out;
    for (const auto& l : lines)
      if (l.value("kind", "") == "sound" && l.value("op", "") == "play" && l.value("name", "") == name)
        out.push_back(l["frame"].get<long long>());
    return out;
  }
  int Count(const std::string& kind, const std::string& level) const {
    int n = 0;
    for (const auto& l : lines) n += l.value("kind", "") == kind && l.value("level", "") == level;
    return n;
  }
};

Trace RunCourse(const std::vector<std::string>& watches, int frames) {
  std::string cmd = SimPath() + " --scene " + kSource + "/assets/scenes/character.json --input " + kSource +
                    "/assets/scenes/character-input.json --frames " + std::to_string(frames) + " --trace -";
  for (const auto& w : watches) cmd += " --watch '" + w + "'";
  cmd += " 2>&1";
  Trace t;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return t;
  std::string out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  const int status = pclose(p);
  t.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    json j = json::parse(line, nullptr, false);
    if (!j.is_discarded()) t.lines.push_back(j);
  }
  return t;
}

const std::string kState = "#player/SamplePlayerAnimationController._currentState";
const std::string kGait = "#player/SamplePlayerAnimationController._currentGait";
const std::string kCannotStand = "#player/SamplePlayerAnimationController._cannotStandUp";
const std::string kLocked = "#player/SamplePlayerAnimationController._isLockedOn";
const std::string kTarget = "#player/SamplePlayerAnimationController._currentLockOnTarget";
const std::string kJumping = "#player/Animator.IsJumping";
const std::string kCrouching = "#player/Animator.IsCrouching";
const std::string kStrafing = "#player/Animator.IsStrafing";
const std::string kAnimGait = "#player/Animator.CurrentGait";
const std::string kOrb = "#orbLeft.active";
const std::string kOrbMaterial = "#orbLeft/MeshRenderer.material";
const std::string kRivalState = "#rivalA/FakePlayerBehaviour._currentState";
const std::string kRivalCheckpoint = "#rivalA/AIInputReader.currentCheckpointIndex";
const std::string kYaw = "#cameraRig/SampleCameraController._newAngleY";

TEST(CharacterSceneRun, WalksSprintsJumpsCrouchesStandsUpAndLocksOn) {
  const Trace t = RunCourse({kState, kGait, kCannotStand, kLocked, kTarget, kJumping, kCrouching, kStrafing, kAnimGait, kOrb,
                       kOrbMaterial, kRivalState, kRivalCheckpoint, kYaw},
                      760);
  ASSERT_EQ(t.exitCode, 0);
  EXPECT_EQ(t.Count("log", "error"), 0);
  EXPECT_EQ(t.Count("log", "warning"), 0);

  // A drag on the touch field turns the camera and back (frames 2-5).
  const auto yaw = t.Changes(kYaw);
  ASSERT_GE(yaw.size(), 3u);
  EXPECT_GT(yaw[1].second.get<double>(), 0.0);
  EXPECT_NEAR(yaw[2].second.get<double>(), 0.0, 1e-4);

  // Walk (the walk toggle after a sprint tap), then run and sprint.
  const long long walk = t.FirstFrame(kGait, "Walk");
  const long long run = t.FirstFrame(kGait, "Run");
  const long long sprint = t.FirstFrame(kGait, "Sprint");
  EXPECT_GE(walk, 10);
  EXPECT_GT(run, 100) << "still walking until the toggle goes off at frame 100";
  EXPECT_GT(sprint, run);
  EXPECT_EQ(t.FirstFrame(kAnimGait, 3), sprint) << "the animator's gait is the gait's value";

  // The jump over the gap: Jump, Fall at the top, landing in Locomotion on the far side.
  const long long jump = t.FirstFrame(kState, "Jump");
  EXPECT_EQ(jump, 210);
  EXPECT_EQ(t.FirstFrame(kJumping, true), jump);
  const long long fall = t.FirstFrame(kState, "Fall");
  EXPECT_EQ(fall, jump + 30) << "10 units/s up, 19.62 units/s² down";
  const auto jumping = t.Changes(kJumping);
  ASSERT_EQ(jumping.size(), 3u);
  EXPECT_EQ(jumping[2], std::make_pair(fall, json(false)));
  const auto states = t.Changes(kState);
  const std::vector<std::string> expected = {"Locomotion", "Jump", "Fall", "Locomotion", "Crouch", "Locomotion"};
  ASSERT_EQ(states.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(states[i].second, expected[i]) << "state change " << i;

  // Crouch at frame 280; under the ceiling the character cannot stand, the button is released
  // at 480, and it stands up by itself once out from under.
  const long long crouch = states[4].first;
  EXPECT_EQ(crouch, 280);
  EXPECT_EQ(t.FirstFrame(kCrouching, true), crouch);
  const auto headRoom = t.Changes(kCannotStand);  // false at the start, true under it, false out
  ASSERT_EQ(headRoom.size(), 3u);
  EXPECT_EQ(headRoom[1].second, true);
  EXPECT_GT(headRoom[1].first, crouch);
  EXPECT_LT(headRoom[1].first, 480) << "under the ceiling before the button is released";
  EXPECT_GT(headRoom[2].first, 480);
  const long long stood = states[5].first;
  EXPECT_EQ(stood, headRoom[2].first) << "it stands up in the first frame with room above";
  const auto crouching = t.Changes(kCrouching);
  ASSERT_EQ(crouching.size(), 3u);
  EXPECT_EQ(crouching[2], std::make_pair(stood, json(false)));

  // "Jump" sounds each time Locomotion is left: the jump, the crouch, and the stand-up (which
  // leaves and re-enters it).
  EXPECT_EQ(t.SoundFrames("Jump"), (std::vector<long long>{jump, crouch, stood}));

  // Inside the targets' volumes the left target is chosen and highlighted, then locked on.
  const long long chosen = t.FirstFrame(kTarget, "#targetLeft");
  EXPECT_GT(chosen, stood);
  EXPECT_EQ(t.FirstFrame(kOrb, true), chosen);
  EXPECT_EQ(t.FirstFrame(kLocked, true), 660);
  EXPECT_EQ(t.FirstFrame(kOrbMaterial, "lock"), 660);
  EXPECT_EQ(t.Changes(kStrafing).back().second, 1.0) << "locked on, the character strafes";
  // Locked on, the camera turns toward the target on the left.
  EXPECT_GT(yaw.back().second.get<double>(), 270.0);
  EXPECT_LT(yaw.back().second.get<double>(), 330.0);

  // The rival runner walks its route.
  EXPECT_EQ(t.Changes(kRivalCheckpoint).back().second, 2);
  EXPECT_EQ(t.Changes(kRivalState).front().second, "Locomotion");
}

}  // namespace
