#include <gtest/gtest.h>

#include "engine/core/Scene.h"
#include "engine/platform/Platform.h"
#include "engine/scene/SceneLoader.h"
#include "engine/ui/Pointer.h"
#include "engine/ui/Widgets.h"

using namespace sky;

namespace {

struct Counter : Component {
  int clicks = 0;
  void Hit() { ++clicks; }
};

struct Field : Component, IPointerDownHandler, IPointerUpHandler {
  std::vector<int> downs, ups;
  void OnPointerDown(const PointerEventData& e) override { downs.push_back(e.pointerId); }
  void OnPointerUp(const PointerEventData& e) override { ups.push_back(e.pointerId); }
};

// A 1920x1080 canvas: a full-screen field below, a 200x100 button in the middle on top of it.
const char* kUi = R"J({"objects": [
  {"id": "counter", "components": [{"type": "Counter"}]},
  {"id": "canvas", "components": [{"type": "Canvas"}], "children": [
    {"id": "field", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                                   {"type": "Field"}]},
    {"id": "button", "components": [{"type": "RectTransform", "sizeDelta": [200, 100]}, {"type": "Image"},
                                    {"type": "Button", "onClick": ["#counter/Counter.Hit"]}]}]}]})J";

class PointerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterUiTypes();
    Registry::Instance().Type<Counter>("Counter").Op("Hit", &Counter::Hit);
    Registry::Instance().Type<Field>("Field");
    Screen::SetSize({1920, 1080});
    ASSERT_TRUE(SceneLoader::LoadText(scene, kUi, "ui.json"));
    counter = scene.FindById("counter")->GetComponent<Counter>();
    field = scene.FindById("field")->GetComponent<Field>();
  }
  Scene scene;
  Counter* counter = nullptr;
  Field* field = nullptr;
};

}  // namespace

TEST_F(PointerTest, TopmostWidgetTakesThePressAndAClickNeedsTheReleaseOverIt) {
  UiPointerSystem& ui = UiPointerSystem::Of(scene);
  EXPECT_EQ(ui.HitTest({960, 540}), scene.FindById("button"));
  EXPECT_EQ(ui.HitTest({100, 100}), scene.FindById("field"));

  ui.Dispatch(0, PointerAction::Down, {960, 540});
  ui.Dispatch(0, PointerAction::Up, {965, 545});
  EXPECT_EQ(counter->clicks, 1);
  EXPECT_TRUE(field->downs.empty());  // the button was on top

  ui.Dispatch(-1, PointerAction::Down, {960, 540});
  ui.Dispatch(-1, PointerAction::Up, {100, 100});  // dragged off: no click
  EXPECT_EQ(counter->clicks, 1);

  scene.FindById("button")->GetComponent<Button>()->interactable = false;
  ui.Dispatch(0, PointerAction::Down, {960, 540});
  ui.Dispatch(0, PointerAction::Up, {960, 540});
  EXPECT_EQ(counter->clicks, 1);
}

TEST_F(PointerTest, TwoFingersPressAndLiftInAnyOrder) {
  UiPointerSystem& ui = UiPointerSystem::Of(scene);
  ui.Queue(3, PointerAction::Down, {100, 100});
  ui.Queue(7, PointerAction::Down, {1800, 900});
  scene.Step(0.016f);  // delivered in the frame's input step
  ui.Queue(3, PointerAction::Up, {120, 100});
  scene.Step(0.016f);
  ui.Queue(7, PointerAction::Up, {1800, 900});
  scene.Step(0.016f);
  EXPECT_EQ(field->downs, (std::vector<int>{3, 7}));
  EXPECT_EQ(field->ups, (std::vector<int>{3, 7}));
}

TEST_F(PointerTest, HiddenWidgetsTakeNothing) {
  scene.FindById("canvas")->SetActive(false);
  EXPECT_EQ(UiPointerSystem::Of(scene).HitTest({960, 540}), nullptr);
}
