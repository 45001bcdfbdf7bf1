/*
 * Looks up the scene's input step and adds one owning its own InputSystem only when none exists.
 */
#include "engine/input/InputSceneSystem.h"

namespace sky {

InputSceneSystem& InputSceneSystem::Install(Scene& scene) {
  if (InputSceneSystem* existing = scene.GetService<InputSceneSystem>()) return *existing;
  return *scene.AddSystem(std::make_unique<InputSceneSystem>());
}

InputSystem& InputSceneSystem::Of(Scene& scene) { return Install(scene).Input(); }

}  // namespace sky
