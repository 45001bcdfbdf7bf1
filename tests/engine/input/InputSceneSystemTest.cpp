// The input step inside a scene's frame: callbacks land before any component's Update.
#include <gtest/gtest.h>

#include "engine/core/Scene.h"
#include "engine/input/InputSceneSystem.h"
#include "tests/engine/input/InputTestSupport.h"

namespace sky::test {
namespace {

/// Enables the game's map when enabled, and notes in Update what the receiver heard so far.
class Listener : public Component {
 public:
  void OnEnable() override {
    // Built once, on the first enable, so a later disable and enable keeps the same Controls and
    // the callbacks already set on it.
    if (!controls) {
      controls = std::make_unique<Controls>(InputSceneSystem::Of(scene()));
      controls->Player().SetCallbacks(&receiver);
    }
    controls->Player().Enable();
  }
  void OnDisable() override { controls->Player().Disable(); }
  // Copies the whole log at each Update, so entry 0 holds what was heard before the first Update
  // ran.
  void Update() override { seenInUpdate.push_back(receiver.lines); }

  std::unique_ptr<Controls> controls;
  RecordingReceiver receiver;
  std::vector<std::vector<std::string>> seenInUpdate;
};

TEST(InputSceneSystem, TheScenesInputRunsFirstInTheFrame) {
  Scene scene;
  InputSystem& input = InputSceneSystem::Of(scene);
  EXPECT_EQ(&InputSceneSystem::Of(scene), &input) << "one input system per scene";
  Listener* listener = scene.CreateObject("player")->AddComponent<Listener>();
  ASSERT_TRUE(input.QueueButton("keyboard/space", true).Ok());
  scene.Step(1.0f / 60.0f);
  ASSERT_EQ(listener->seenInUpdate.size(), 1u);
  // Had input run after the components, this first snapshot would be empty, because the press only
  // waits in the queue until the step.
  EXPECT_EQ(listener->seenInUpdate[0], (std::vector<std::string>{"Jump Started 1", "Jump Performed 1"}));
  ASSERT_TRUE(input.QueueButton("keyboard/space", false).Ok());
  scene.Step(1.0f / 60.0f);
  EXPECT_EQ(listener->receiver.lines.back(), "Jump Canceled 0");
}

TEST(InputSceneSystem, AnAppCanKeepItsInputSystemAcrossScenes) {
  // Declared outside the inner block so that it outlives the scene whose system refers to it.
  InputSystem kept;
  {
    Scene scene;
    // Added before Of is asked, so Of finds this system and returns kept.
    scene.AddSystem(std::make_unique<InputSceneSystem>(kept));
    EXPECT_EQ(&InputSceneSystem::Of(scene), &kept);
    ASSERT_TRUE(kept.QueueVector2("mouse/position", {5, 6}).Ok());
    // A step of zero seconds still runs the input update, which applies the queued position.
    scene.Step(0.0f);
  }
  EXPECT_EQ(kept.GetMouse().Position(), glm::vec2(5, 6));
}

}  // namespace
}  // namespace sky::test
