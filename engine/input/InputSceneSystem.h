#pragma once
// The input step of a scene's frame. The scene runs every system's BeginFrame right after its
// main-thread queue, before Start, the fixed steps and Update; this one runs InputSystem::Update
// there, so action callbacks reach components before any of them updates.
//
//   sky::InputSystem& input = sky::InputSceneSystem::Of(scene);  // components, apps, simulator
//   input.QueueButton("keyboard/space", true);                   // before scene.Step(dt)
#include <memory>

#include "engine/core/Scene.h"
#include "engine/input/InputSystem.h"

namespace sky {

class InputSceneSystem : public SceneSystem {
 public:
  /// Owns its input system.
  InputSceneSystem() : owned_(std::make_unique<InputSystem>()), input_(owned_.get()) {}
  /// Uses an input system the app keeps across scenes; it must outlive the scene.
  explicit InputSceneSystem(InputSystem& borrowed) : input_(&borrowed) {}

  InputSystem& Input() { return *input_; }
  void BeginFrame() override { input_->Update(); }

  /// The scene's input system. The first call adds an input step to the scene, so an app
  /// installs it first (Install) to have input run before its other systems.
  static InputSystem& Of(Scene& scene);
  static InputSceneSystem& Install(Scene& scene);

 private:
  std::unique_ptr<InputSystem> owned_;
  InputSystem* input_;
};

}  // namespace sky
