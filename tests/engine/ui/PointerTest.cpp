#include <gtest/gtest.h>

#include "engine/core/Scene.h"
#include "engine/platform/Platform.h"
#include "engine/scene/SceneLoader.h"
#include "engine/ui/Pointer.h"
#include "engine/ui/WidgetRect.h"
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

namespace {
// A name card: a field and its confirm button, nested in a panel, on a 1920 x 1080 canvas.
const char* kNameCard = R"J({"objects": [
  {"id": "counter", "components": [{"type": "Counter"}]},
  {"id": "canvas", "components": [{"type": "Canvas"}], "children": [
    {"id": "card", "components": [{"type": "RectTransform", "sizeDelta": [900, 500]}, {"type": "Image"}], "children": [
      {"id": "name", "components": [{"type": "RectTransform", "anchorMin": [0.5, 1], "anchorMax": [0.5, 1],
                                      "pivot": [0.5, 1], "anchoredPosition": [0, -50], "sizeDelta": [700, 100]},
                                     {"type": "InputField", "characterLimit": 5, "onSubmit": ["#counter/Counter.Hit"]}]}]}]},
  {"id": "loose", "components": [{"type": "RectTransform"}]}]})J";
}  // namespace

TEST_F(PointerTest, AWidgetsScreenRectFollowsTheCanvasScale) {
  Scene card;
  ASSERT_TRUE(SceneLoader::LoadText(card, kNameCard, "card.json"));
  const SceneObject& name = *card.FindById("name");
  // The card is centred; the field hangs 50 below its top edge. On a screen half the size
  // everything halves; on a wider one the spare width goes to both sides.
  struct Case {
    vec2 screen;
    vec4 rect;
  };
  for (const Case& c : {Case{{1920, 1080}, {610, 640, 700, 100}}, Case{{960, 540}, {305, 320, 350, 50}},
                        Case{{2400, 1080}, {850, 640, 700, 100}}}) {
    const std::optional<vec4> rect = ScreenRectOf(name, c.screen);
    ASSERT_TRUE(rect) << c.screen.x;
    EXPECT_EQ(*rect, c.rect) << c.screen.x;
  }
  EXPECT_FALSE(ScreenRectOf(*card.FindById("loose"), {1920, 1080})) << "no canvas above it";
  EXPECT_FALSE(ScreenRectOf(*card.FindById("counter"), {1920, 1080})) << "no rect of its own";
}

TEST_F(PointerTest, EnterSubmitsTheFocusedFieldAtTheNextFrameAndEndsItsFocus) {
  Scene card;
  ASSERT_TRUE(SceneLoader::LoadText(card, kNameCard, "card.json"));
  UiPointerSystem& ui = UiPointerSystem::Of(card);
  auto* field = card.FindById("name")->GetComponent<InputField>();
  auto* submits = card.FindById("counter")->GetComponent<Counter>();

  ui.Dispatch(0, PointerAction::Down, {960, 690});  // a press on the field focuses it
  ui.Dispatch(0, PointerAction::Up, {960, 690});
  ASSERT_EQ(ui.focused(), field);
  field->SetText("abcdefg");
  EXPECT_EQ(field->text, "abcde") << "the field's limit";
  ui.QueueSubmit();
  ui.Focus(nullptr);  // the page's input closing right after Enter: the submit still comes
  EXPECT_EQ(submits->clicks, 0) << "not before the frame";
  ui.BeginFrame();
  EXPECT_EQ(submits->clicks, 1);
  EXPECT_EQ(ui.focused(), nullptr);

  ui.QueueSubmit();  // nothing focused: nothing to submit
  ui.BeginFrame();
  EXPECT_EQ(submits->clicks, 1);

  ui.Focus(field);
  ui.QueueSubmit();
  card.FindById("card")->SetActive(false);  // the panel went away before the frame
  ui.BeginFrame();
  EXPECT_EQ(submits->clicks, 1);
}
