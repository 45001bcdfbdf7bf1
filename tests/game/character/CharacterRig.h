#pragma once
// A tiny course for scenario tests: a floor, the player with its capsule, animator, adapter
// and controller, the follow camera on its rig, a touch field, and a sound manager with
// "Jump". Tests add their own objects (a ceiling, a ledge, targets, runners) and drive the
// character through the real input devices, frame by frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/anim/Animator.h"
#include "engine/core/Scene.h"
#include "engine/input/InputSceneSystem.h"
#include "engine/physics/CapsuleController.h"
#include "engine/scene/SceneLoader.h"
#include "engine/scene/Trace.h"
#include "engine/ui/Pointer.h"
#include "game/RegisterGame.h"
#include "game/character/FixedTouchField.h"
#include "game/character/InputReader.h"
#include "game/character/SampleCameraController.h"
#include "game/character/SamplePlayerAnimationController.h"

namespace game::test {

using json = nlohmann::json;

inline constexpr float kFrame = 1.0f / 60;

/// The animator parameters of the character, as the scene contract names them.
inline json AnimatorParameters() {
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

/// A character object (capsule, animator, adapter, controller of `type`, the four named children).
inline json CharacterObject(const std::string& id, const std::string& type, json position, json controllerFields = json::object()) {
  json controller = {{"type", type},
                     {"_cameraController", "#rig"},
                     {"_inputReader", "#" + id},
                     {"_animator", "#" + id},
                     {"_controller", "#" + id},
                     {"_rearRayPos", "#" + id + "Rear"},
                     {"_frontRayPos", "#" + id + "Front"},
                     {"_groundLayerMask", {"Default", "Ground"}}};
  controller.update(controllerFields);
  return {{"id", id},
          {"name", id},
          {"tag", "Player"},
          {"layer", "Player"},
          {"position", position},
          {"components",
           {{{"type", "CapsuleController"}, {"center", {0, 0.93, 0}}, {"radius", 0.3}, {"height", 1.8},
             {"slopeLimit", 45}, {"stepOffset", 0.3}, {"skinWidth", 0.05}},
            {{"type", "Animator"}, {"parameters", AnimatorParameters()}},
            {{"type", "InputReader"}},
            controller}},
          {"children",
           {{{"id", id + "LookAt"}, {"name", "TovikPlayer_LookAt"}, {"position", {0, 1.6, 0}}},
            {{"id", id + "LockOnPos"}, {"name", "TargetLockOnPos"}, {"position", {0, 1, 2}}},
            {{"id", id + "Rear"}, {"name", "RearRayPos"}, {"position", {0, 0.3, -0.2}}},
            {{"id", id + "Front"}, {"name", "FrontRayPos"}, {"position", {0, 0.3, 0.2}}}}}};
}

inline json Box(const std::string& id, json position, json size, json extra = json::object()) {
  json o = {{"id", id},
            {"name", id},
            {"layer", "Ground"},
            {"position", position},
            {"components", {{{"type", "BoxCollider"}, {"size", size}}}}};
  o.update(extra);
  return o;
}

class CharacterRig : public ::testing::Test {
 protected:
  /// The player's controller fields to override, and the objects to add, before Load().
  json playerFields = json::object();
  json extraObjects = json::array();
  sky::vec3 playerStart{0.0f, 0.05f, 0.0f};
  json floor = Box("floor", {0, -0.5, 0}, {400, 1, 400});

  void TearDown() override { sky::Trace::SetSink(nullptr); }

  void Load() {
    RegisterGameTypes();
    sky::InputSceneSystem::Install(scene);
    sky::UiPointerSystem::Of(scene);
    sky::Trace::SetSink([this](const std::string& kind, const json& fields) {
      if (kind == "sound" && fields.value("op", "") == "play") sounds.push_back(fields.value("name", ""));
    });
    json objects = json::array();
    // The field first (covering the screen): its drag sample is ready when the camera updates.
    objects.push_back({{"id", "canvas"},
                       {"components", {{{"type", "Canvas"}}}},
                       {"children",
                        {{{"id", "field"},
                          {"components",
                           {{{"type", "RectTransform"}, {"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", {0, 0}}},
                            {{"type", "FixedTouchField"}}}}}}}});
    objects.push_back({{"id", "audio"}, {"components", {{{"type", "AudioManager"}, {"sounds", {{{"name", "Jump"}}}}}}}});
    if (!floor.is_null()) objects.push_back(floor);
    objects.push_back(CharacterObject("player", "SamplePlayerAnimationController",
                                      {playerStart.x, playerStart.y, playerStart.z}, playerFields));
    objects.push_back({{"id", "rig"},
                       {"components",
                        {{{"type", "SampleCameraController"},
                          {"_tovikCharacter", "#player"},
                          {"_mainCamera", "#cam"},
                          {"fixedTouchField", "#field"},
                          {"_rotationalCameraLag", 0}}}},
                       {"children", {{{"id", "cam"}, {"name", "Camera"}, {"components", {{{"type", "Camera"}}}}}}}});
    for (const auto& o : extraObjects) objects.push_back(o);
    const json file = {{"layers", {"Default", "Ground", "Player", "Targets"}}, {"objects", objects}};
    const auto loaded = sky::SceneLoader::LoadText(scene, file.dump(), "character-rig");
    ASSERT_TRUE(loaded) << loaded.error;
    player = scene.FindById("player")->GetComponent<SamplePlayerAnimationController>();
    reader = scene.FindById("player")->GetComponent<InputReader>();
    animator = scene.FindById("player")->GetComponent<sky::Animator>();
    camera = scene.FindById("rig")->GetComponent<SampleCameraController>();
    field = scene.FindById("field")->GetComponent<FixedTouchField>();
  }

  sky::InputSystem& input() { return sky::InputSceneSystem::Of(scene); }
  void Key(const char* key, bool down) { ASSERT_TRUE(input().QueueButton(std::string("keyboard/") + key, down).Ok()); }
  /// Press and release within one frame's events.
  void Tap(const char* key) {
    Key(key, true);
    Key(key, false);
  }
  /// A mouse press or release at a screen position, through the pointer system.
  void Mouse(sky::PointerAction action, sky::vec2 pos) {
    ASSERT_TRUE(input().QueueVector2("mouse/position", pos).Ok());
    sky::UiPointerSystem::Of(scene).Queue(-1, action, pos);
  }
  void Stick(sky::vec2 v) { ASSERT_TRUE(input().QueueVector2("gamepad/leftStick", v).Ok()); }
  void Step(int frames = 1, float dt = kFrame) {
    for (int i = 0; i < frames; ++i) scene.Step(dt);
  }
  /// Steps until the controller is in `state`, at most `limit` frames; the frames taken.
  int StepUntil(AnimationState state, int limit = 600) {
    for (int i = 1; i <= limit; ++i) {
      Step();
      if (player->_currentState == state) return i;
    }
    ADD_FAILURE() << "state " << ToString(state) << " not reached in " << limit << " frames; still "
                  << ToString(player->_currentState);
    return -1;
  }
  sky::vec3 position() const { return player->transform().position(); }
  int jumpHandlers() const { return reader->onJumpPerformed.SubscriberCount(); }
  int jumpSounds() const {
    int n = 0;
    for (const auto& s : sounds) n += s == "Jump";
    return n;
  }

  sky::Scene scene;
  SamplePlayerAnimationController* player = nullptr;
  InputReader* reader = nullptr;
  sky::Animator* animator = nullptr;
  SampleCameraController* camera = nullptr;
  FixedTouchField* field = nullptr;
  std::vector<std::string> sounds;  ///< names of the sounds played, in order
};

}  // namespace game::test
