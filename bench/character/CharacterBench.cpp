// Frame cost of the character scene: the player (input, locomotion, animator writes, lock-on
// with two candidates, capsule move) and N rival runners (route follower plus the shared
// locomotion controller, each with a 27-parameter animator), on one floor with the course's
// obstacles. And the cost of one controller update without its capsule move.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/input/InputSceneSystem.h"
#include "engine/physics/CapsuleController.h"
#include "engine/scene/SceneLoader.h"
#include "engine/ui/Pointer.h"
#include "game/RegisterGame.h"
#include "game/character/InputReader.h"
#include "game/character/SamplePlayerAnimationController.h"

namespace {

using json = nlohmann::json;
constexpr float kFrame = 1.0f / 60.0f;

json AnimatorParameters() {
  const char* floats[] = {"ShuffleDirectionX", "ShuffleDirectionZ", "MoveSpeed", "FallingDuration", "InclineAngle",
                          "StrafeDirectionX", "StrafeDirectionZ", "ForwardStrafe", "CameraRotationOffset",
                          "IsStrafing", "LeanValue", "HeadLookX", "HeadLookY", "BodyLookX", "BodyLookY",
                          "LocomotionStartDirection"};
  const char* bools[] = {"MovementInputTapped", "MovementInputPressed", "MovementInputHeld", "IsJumping",
                         "IsTurningInPlace", "IsCrouching", "IsWalking", "IsStopped", "IsStarting", "IsGrounded"};
  json p = json::array();
  for (const char* n : floats) p.push_back({{"name", n}, {"kind", "float"}});
  for (const char* n : bools) p.push_back({{"name", n}, {"kind", "bool"}});
  p.push_back({{"name", "CurrentGait"}, {"kind", "int"}});
  return p;
}

json Character(const std::string& id, const std::string& type, json position, bool adapterEnabled) {
  return {{"id", id},
          {"layer", "Player"},
          {"position", position},
          {"components",
           {{{"type", "CapsuleController"}, {"center", {0, 0.93, 0}}, {"radius", 0.3}, {"height", 1.8}, {"skinWidth", 0.05}},
            {{"type", "Animator"}, {"parameters", AnimatorParameters()}},
            {{"type", "InputReader"}, {"enabled", adapterEnabled}},
            {{"type", type},
             {"_cameraController", "#rig"},
             {"_inputReader", "#" + id},
             {"_animator", "#" + id},
             {"_controller", "#" + id},
             {"_rearRayPos", "#" + id + "Rear"},
             {"_frontRayPos", "#" + id + "Front"},
             {"_groundLayerMask", {"Default", "Ground"}}}}},
          {"children",
           {{{"id", id + "LookAt"}, {"name", "TovikPlayer_LookAt"}, {"position", {0, 1.6, 0}}},
            {{"id", id + "LockOnPos"}, {"name", "TargetLockOnPos"}, {"position", {0, 1, 2}}},
            {{"id", id + "Rear"}, {"name", "RearRayPos"}, {"position", {0, 0.3, -0.2}}},
            {{"id", id + "Front"}, {"name", "FrontRayPos"}, {"position", {0, 0.3, 0.2}}}}}};
}

json Box(json position, json size) {
  return {{"layer", "Ground"}, {"position", position}, {"components", {{{"type", "BoxCollider"}, {"size", size}}}}};
}

/// The player at the origin inside two lock-on volumes, `runners` runners on a grid walking
/// back and forth between checkpoints 30 units apart, and the course's obstacles.
std::string CharacterScene(int runners) {
  json objects = json::array();
  objects.push_back({{"id", "canvas"},
                     {"components", {{{"type", "Canvas"}}}},
                     {"children",
                      {{{"id", "field"},
                        {"components",
                         {{{"type", "RectTransform"}, {"anchorMin", {0.5, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", {0, 0}}},
                          {{"type", "FixedTouchField"}}}}}}}});
  objects.push_back({{"id", "audio"}, {"components", {{{"type", "AudioManager"}, {"sounds", {{{"name", "Jump"}}}}}}}});
  objects.push_back(Box({0, -0.5, 0}, {400, 1, 400}));
  // A few obstacles like the course's: a ceiling, a ledge, a ramp.
  objects.push_back(Box({0, 1.9, 30}, {6, 0.5, 3}));
  objects.push_back(Box({-6, 0.5, 10}, {3, 1, 3}));
  json ramp = Box({6, 0.4, 6}, {3, 0.2, 6});
  ramp["rotation"] = {-10, 0, 0};
  objects.push_back(ramp);
  for (int side : {-1, 1}) {
    objects.push_back({{"id", side < 0 ? "targetLeft" : "targetRight"},
                       {"layer", "Targets"},
                       {"position", {side * 3, 1, 4}},
                       {"components",
                        {{{"type", "BoxCollider"}, {"size", {60, 4, 60}}, {"isTrigger", true}},
                         {{"type", "SampleObjectLockOn"}, {"_highlightMat", "highlight"}, {"_targetMat", "lock"}}}},
                       {"children",
                        {{{"name", "TargetHighlight"},
                          {"active", false},
                          {"components", {{{"type", "MeshRenderer"}, {"mesh", "sphere"}, {"material", "highlight"}}}}}}}});
  }
  objects.push_back(Character("player", "SamplePlayerAnimationController", {0, 0.05, 0}, true));
  objects.push_back({{"id", "rig"},
                     {"components",
                      {{{"type", "SampleCameraController"},
                        {"_tovikCharacter", "#player"},
                        {"_mainCamera", "#cam"},
                        {"fixedTouchField", "#field"}}}},
                     {"children", {{{"id", "cam"}, {"components", {{{"type", "Camera"}}}}}}}});
  for (int i = 0; i < runners; ++i) {
    const float x = -100.0f + static_cast<float>(i % 50) * 4.0f;
    const float z = -120.0f + static_cast<float>(i / 50) * 4.0f;
    const std::string id = "runner" + std::to_string(i);
    json runner = Character(id, "FakePlayerBehaviour", {x, 0.05, z}, false);
    json route = json::array();
    for (int k = 0; k < 40; ++k) route.push_back("#" + id + (k % 2 ? "B" : "A"));
    runner["components"].push_back({{"type", "AIInputReader"}, {"checkpoints", route}, {"moveSpeed", 4}});
    objects.push_back(runner);
    objects.push_back({{"id", id + "A"}, {"position", {x, 0.05, z + 1}}});
    objects.push_back({{"id", id + "B"}, {"position", {x, 0.05, z + 31}}});
  }
  json file = {{"layers", {"Default", "Ground", "Player", "Targets"}}, {"objects", objects}};
  return file.dump();
}

struct Course {
  sky::Scene scene;
  float angle = 0.0f;

  bool Load(int runners) {
    game::RegisterGameTypes();
    sky::Random::Seed(1);
    sky::InputSceneSystem::Install(scene);
    sky::UiPointerSystem::Of(scene);
    return static_cast<bool>(sky::SceneLoader::LoadText(scene, CharacterScene(runners), "bench"));
  }
  /// One frame with the player's stick turning slowly: a Move callback every frame, and the
  /// player circling around the origin (so it stays inside the target volumes).
  void Frame() {
    angle += 0.02f;
    sky::InputSceneSystem::Of(scene).QueueVector2("gamepad/leftStick", {std::sin(angle), std::cos(angle)});
    scene.Step(kFrame);
  }
};

void BM_CharacterFrame(benchmark::State& state) {
  Course course;
  const int runners = static_cast<int>(state.range(0));
  if (!course.Load(runners)) {
    state.SkipWithError("scene did not load");
    return;
  }
  for (int i = 0; i < 120; ++i) course.Frame();
  for (auto _ : state) course.Frame();
  auto* player = course.scene.FindById("player")->GetComponent<game::SamplePlayerAnimationController>();
  state.counters["runners"] = runners;
  state.counters["candidates"] = static_cast<double>(player->_currentTargetCandidates.size());
  state.counters["characters"] = runners + 1;
  state.SetLabel("one frame at 60 frames/s, 0.02 s fixed steps");
}
BENCHMARK(BM_CharacterFrame)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

/// One Update of the player's controller with its capsule disabled, so that the capsule move
/// costs nothing: input step, ground sphere and incline rays, lock-on scoring of two
/// candidates, move, facing, additives and the 25 animator writes.
void BM_ControllerUpdate(benchmark::State& state) {
  Course course;
  if (!course.Load(0)) {
    state.SkipWithError("scene did not load");
    return;
  }
  for (int i = 0; i < 60; ++i) course.Frame();
  sky::SceneObject* player = course.scene.FindById("player");
  auto* controller = player->GetComponent<game::SamplePlayerAnimationController>();
  auto* reader = player->GetComponent<game::InputReader>();
  player->GetComponent<sky::CapsuleController>()->SetEnabled(state.range(0) == 0);
  // A capsule leaving the world leaves the target volumes too; the two targets stay candidates.
  if (controller->_currentTargetCandidates.empty()) {
    controller->AddTargetCandidate(course.scene.FindById("targetLeft"));
    controller->AddTargetCandidate(course.scene.FindById("targetRight"));
  }
  reader->_moveComposite = {0.6f, 0.8f};
  reader->_movementInputDetected = true;
  // The stick reverses now and then, so that a moving capsule stays on the floor.
  unsigned n = 0;
  for (auto _ : state) {
    if ((++n & 255u) == 0) reader->_moveComposite = -reader->_moveComposite;
    controller->Update();
  }
  state.counters["candidates"] = static_cast<double>(controller->_currentTargetCandidates.size());
  state.SetLabel(state.range(0) == 0 ? "capsule enabled (move included)" : "capsule disabled (no move)");
}
BENCHMARK(BM_ControllerUpdate)->Arg(1)->Arg(0)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
