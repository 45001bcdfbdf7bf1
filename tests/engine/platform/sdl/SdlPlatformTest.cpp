// The SDL back end in a real window on a private Xvfb display: synthetic SDL events go through
// the back end into the input devices, the UI's pointer events and the game's touch field.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "engine/core/Scene.h"
#include "engine/input/InputSceneSystem.h"
#include "engine/platform/Platform.h"
#include "engine/platform/sdl/SdlPlatform.h"
#include "engine/scene/Registry.h"
#include "engine/scene/SceneLoader.h"
#include "engine/ui/Pointer.h"
#include "engine/ui/Widgets.h"
#include "game/RegisterGame.h"
#include "game/character/FixedTouchField.h"
#include "tests/support/XvfbDisplay.h"

using namespace sky;

namespace {

struct Counter : Component {
  int clicks = 0;
  void Hit() { ++clicks; }
};

/// Stands where an on-screen stick would: records the pointers that go down on it.
struct StickArea : Component, IPointerDownHandler {
  std::vector<int> downs;
  void OnPointerDown(const PointerEventData& e) override { downs.push_back(e.pointerId); }
};

// 1280x720 reference on a 1280x720 window: the left half is the stick's, the right half the
// camera's touch field; a button in the middle on top; a name field at the top.
const char* kUi = R"J({"objects": [
  {"id": "counter", "components": [{"type": "Counter"}]},
  {"id": "canvas", "components": [{"type": "Canvas", "referenceResolution": [1280, 720]}], "children": [
    {"id": "stick", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0.5, 1], "sizeDelta": [0, 0]},
                                   {"type": "StickArea"}]},
    {"id": "field", "components": [{"type": "RectTransform", "anchorMin": [0.5, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                                   {"type": "FixedTouchField"}]},
    {"id": "button", "components": [{"type": "RectTransform", "sizeDelta": [200, 100]}, {"type": "Image"},
                                    {"type": "Button", "onClick": ["#counter/Counter.Hit"]}]},
    {"id": "name", "components": [{"type": "RectTransform", "anchorMin": [0.5, 1], "anchorMax": [0.5, 1],
                                   "pivot": [0.5, 1], "sizeDelta": [400, 60]},
                                  {"type": "InputField", "characterLimit": 5}]}]}]})J";

class SdlPlatformTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { display_ = new testsupport::XvfbDisplay(); }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }

  void SetUp() override {
    ASSERT_FALSE(display_->display().empty()) << "Xvfb did not start (package xvfb)";
    game::RegisterGameTypes();
    Registry::Instance().Type<Counter>("Counter").Op("Hit", &Counter::Hit);
    Registry::Instance().Type<StickArea>("StickArea");
    Cursor::SetLocked(false);
    std::string error;
    WindowOptions window;
    window.width = 1280;
    window.height = 720;
    ASSERT_TRUE(platform.Open(window, error)) << error;
    InputSceneSystem::Install(scene);
    UiPointerSystem::Of(scene);
    ASSERT_TRUE(SceneLoader::LoadText(scene, kUi, "ui.json"));
    counter = scene.FindById("counter")->GetComponent<Counter>();
    touchField = scene.FindById("field")->GetComponent<game::FixedTouchField>();
    Frame();
  }
  void TearDown() override { Cursor::SetLocked(false); }

  /// One frame as the game runs it: the back end's events, then the scene.
  void Frame() {
    ASSERT_TRUE(platform.PumpEvents(InputSceneSystem::Of(scene), UiPointerSystem::Of(scene)));
    scene.Step(1.0f / 60.0f);
  }

  static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  /// Window points, y down.
  static void MouseButton(bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    Push(e);
  }
  static void MouseMotion(int x, int y, int dx, int dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    Push(e);
  }
  /// Touch-screen coordinates 0..1, y down.
  static void Finger(Uint32 type, SDL_FingerID finger, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = finger;
    e.tfinger.x = x;
    e.tfinger.y = y;
    e.tfinger.pressure = 1.0f;
    Push(e);
  }

  static testsupport::XvfbDisplay* display_;
  SdlPlatform platform;
  Scene scene;
  Counter* counter = nullptr;
  game::FixedTouchField* touchField = nullptr;
};

testsupport::XvfbDisplay* SdlPlatformTest::display_ = nullptr;

TEST_F(SdlPlatformTest, TheScreenIsTheWindowsDrawableAndFollowsItsSize) {
  EXPECT_EQ(Screen::size(), vec2(1280, 720));
  SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), 800, 600);
  for (int i = 0; i < 50 && Screen::size() != vec2(800, 600); ++i) {
    SDL_Delay(10);  // the X server's answer to the resize
    Frame();
  }
  EXPECT_EQ(Screen::size(), vec2(800, 600));
  EXPECT_EQ(platform.drawableSize(), glm::ivec2(800, 600));
  // Pointers map onto the new size: the button is still in the middle.
  MouseButton(true, 400, 300);
  MouseButton(false, 400, 300);
  Frame();
  EXPECT_EQ(counter->clicks, 1);
}

TEST_F(SdlPlatformTest, ARecordedRunGetsTheNewScreenSizeAndTheFirstFingerAsEvents) {
  // The game that records its run applies these events itself (as a replay will), at the place
  // among the frame's input where they came.
  std::vector<nlohmann::json> events;
  const SdlPlatform::InputEventHandler record = [&events](nlohmann::json event) {
    if (event.contains("screen")) Screen::SetSize(vec2(event["screen"][0].get<float>(), event["screen"][1].get<float>()));
    if (event.contains("touch")) Device::SetTouchScreen(event["touch"].get<bool>());
    events.push_back(std::move(event));
  };
  const auto pump = [&] { ASSERT_TRUE(platform.PumpEvents(InputSceneSystem::Of(scene), UiPointerSystem::Of(scene), record)); };
  ASSERT_FALSE(Device::touchScreen());
  SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), 540, 700);  // a phone turned upright, within the display
  for (int i = 0; i < 50 && events.empty(); ++i) {
    SDL_Delay(10);  // the X server's answer to the resize
    pump();
  }
  ASSERT_EQ(events, std::vector<nlohmann::json>{nlohmann::json::parse(R"({"screen": [540, 700]})")});
  EXPECT_EQ(Screen::size(), vec2(540, 700));
  pump();
  EXPECT_EQ(events.size(), 1u) << "the same size again is no change";

  // The first finger: the touch screen first, so the frame that takes the finger shows the
  // on-screen controls; later fingers say nothing more.
  events.clear();
  Finger(SDL_FINGERDOWN, 5, 0.25f, 0.5f);
  Finger(SDL_FINGERUP, 5, 0.25f, 0.5f);
  Finger(SDL_FINGERDOWN, 6, 0.25f, 0.5f);
  pump();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0], nlohmann::json::parse(R"({"touch": true})"));
  EXPECT_EQ(events[1]["pointer"]["phase"], "began");
  EXPECT_EQ(events[1]["pointer"]["pos"], nlohmann::json::parse("[135, 350]")) << "in the new screen's pixels";
  EXPECT_EQ(events[3]["pointer"]["phase"], "began");
}

TEST_F(SdlPlatformTest, AMouseClickAndATouchTapEachRunTheButtonsOperation) {
  MouseButton(true, 640, 360);
  Frame();
  EXPECT_TRUE(InputSceneSystem::Of(scene).GetMouse().FindControl("leftButton")->ReadFloat() > 0.0f);
  MouseButton(false, 645, 362);
  Frame();
  EXPECT_EQ(counter->clicks, 1);

  Finger(SDL_FINGERDOWN, 77, 0.5f, 0.5f);
  Frame();
  Finger(SDL_FINGERUP, 77, 0.5f, 0.5f);
  Frame();
  EXPECT_EQ(counter->clicks, 2);

  // Off the button: a press on the stick's side clicks nothing.
  MouseButton(true, 100, 360);
  MouseButton(false, 100, 360);
  Frame();
  EXPECT_EQ(counter->clicks, 2);
}

TEST_F(SdlPlatformTest, TwoFingersAtOnceHoldTheStickAndDragTheCamera) {
  Finger(SDL_FINGERDOWN, 5000, 0.2f, 0.7f);   // thumb on the stick's side
  Finger(SDL_FINGERDOWN, 9000, 0.75f, 0.5f);  // the other on the touch field
  Frame();
  EXPECT_TRUE(Device::touchScreen());  // the on-screen controls show from now on
  EXPECT_EQ(scene.FindById("stick")->GetComponent<StickArea>()->downs, std::vector<int>{0});
  EXPECT_TRUE(touchField->Pressed);
  EXPECT_EQ(touchField->PointerId, 1);

  Finger(SDL_FINGERMOTION, 5000, 0.25f, 0.7f);
  Finger(SDL_FINGERMOTION, 9000, 0.8f, 0.45f);
  Frame();
  const Touchscreen& touches = InputSceneSystem::Of(scene).GetTouchscreen();
  ASSERT_EQ(touches.TouchCount(), 2);
  EXPECT_NEAR(touches.FindTouch(0)->position.x, 0.25f * 1280.0f, 0.5f);
  EXPECT_NEAR(touches.FindTouch(0)->position.y, 0.3f * 720.0f, 0.5f);  // y up
  // The camera's drag is the second finger's motion alone, in screen pixels, y up.
  EXPECT_NEAR(touchField->TouchDist.x, 0.05f * 1280.0f, 0.5f);
  EXPECT_NEAR(touchField->TouchDist.y, 0.05f * 720.0f, 0.5f);

  Finger(SDL_FINGERUP, 9000, 0.8f, 0.45f);
  Frame();
  Frame();  // an ended touch leaves the list the frame after it ends
  EXPECT_FALSE(touchField->Pressed);
  ASSERT_EQ(touches.TouchCount(), 1);  // the stick's finger stays down
  EXPECT_EQ(touches.Touches()[0].touchId, 0);
}

TEST_F(SdlPlatformTest, ALeftButtonDragTurnsTheCameraAlsoWhileTheCursorIsLocked) {
  // Unlocked: the mouse's own position.
  MouseMotion(900, 300, 0, 0);
  MouseButton(true, 900, 300);
  Frame();
  ASSERT_TRUE(touchField->Pressed);
  EXPECT_EQ(touchField->PointerId, -1);
  MouseMotion(920, 290, 20, -10);
  Frame();
  EXPECT_NEAR(touchField->TouchDist.x, 20.0f, 1e-3f);
  EXPECT_NEAR(touchField->TouchDist.y, 10.0f, 1e-3f);
  MouseButton(false, 920, 290);
  Frame();

  // Locked: the reported position is a virtual pointer that starts in the middle of the window
  // and follows the relative motion, even past the window's edge.
  Cursor::SetLocked(true);
  Frame();
  EXPECT_EQ(InputSceneSystem::Of(scene).GetMouse().Position(), vec2(640, 360));
  MouseMotion(0, 0, 200, 0);  // off the button; a locked mouse reports no position of its own
  Frame();
  MouseButton(true, 0, 0);
  Frame();
  ASSERT_TRUE(touchField->Pressed);
  for (int i = 0; i < 3; ++i) {
    MouseMotion(0, 0, 300, 0);
    Frame();
    EXPECT_NEAR(touchField->TouchDist.x, 300.0f, 1e-3f) << "frame " << i;
  }
  EXPECT_GT(InputSceneSystem::Of(scene).GetMouse().Position().x, 1280.0f);
  MouseButton(false, 0, 0);
  Frame();
  EXPECT_FALSE(touchField->Pressed);
}

TEST_F(SdlPlatformTest, LosingFocusLetsGoOfHeldKeysAndButtonsWithoutMovingThePointer) {
  MouseMotion(900, 300, 0, 0);
  MouseButton(true, 900, 300);
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.scancode = SDL_SCANCODE_W;
  Push(key);
  Frame();
  ASSERT_TRUE(touchField->Pressed);
  ASSERT_TRUE(InputSceneSystem::Of(scene).GetKeyboard().IsPressed("w"));
  SDL_Event lost{};
  lost.type = SDL_WINDOWEVENT;
  lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  Push(lost);
  Frame();
  EXPECT_FALSE(touchField->Pressed);
  EXPECT_FALSE(InputSceneSystem::Of(scene).GetKeyboard().IsPressed("w"));
  EXPECT_EQ(InputSceneSystem::Of(scene).GetMouse().FindControl("leftButton")->ReadFloat(), 0.0f);
  EXPECT_NEAR(InputSceneSystem::Of(scene).GetMouse().Position().x, 900.0f, 1e-3f);
}

TEST_F(SdlPlatformTest, TypedTextGoesToTheInputFieldLastPressed) {
  InputField* name = scene.FindById("name")->GetComponent<InputField>();
  MouseButton(true, 640, 20);
  MouseButton(false, 640, 20);
  Frame();
  ASSERT_EQ(UiPointerSystem::Of(scene).focused(), name);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  std::snprintf(text.text.text, sizeof(text.text.text), "%s", "Zo\xC3\xAB!!?");
  Push(text);
  Frame();
  EXPECT_EQ(name->text, "Zo\xC3\xAB!!");  // cut to 5 characters (code points)
  SDL_Event back{};
  back.type = SDL_KEYDOWN;
  back.key.keysym.scancode = SDL_SCANCODE_BACKSPACE;
  for (int i = 0; i < 3; ++i) Push(back);
  Frame();
  EXPECT_EQ(name->text, "Zo");  // the two-byte letter goes whole

  // Keys reach the keyboard device as well; a press elsewhere ends the typing.
  SDL_Event space{};
  space.type = SDL_KEYDOWN;
  space.key.keysym.scancode = SDL_SCANCODE_SPACE;
  Push(space);
  Frame();
  EXPECT_TRUE(InputSceneSystem::Of(scene).GetKeyboard().IsPressed("space"));
  MouseButton(true, 100, 360);
  MouseButton(false, 100, 360);
  Frame();
  EXPECT_EQ(UiPointerSystem::Of(scene).focused(), nullptr);
}

TEST_F(SdlPlatformTest, AGameControllerDrivesTheGamepad) {
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                              SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(index, 0) << SDL_GetError();
  Frame();  // the controller arrives
  SDL_Joystick* joystick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
  ASSERT_NE(joystick, nullptr);
  SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, -32768);  // pushed forward
  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
  Frame();
  Frame();
  Gamepad& pad = InputSceneSystem::Of(scene).GetGamepad();
  EXPECT_NEAR(pad.LeftStick().y, 1.0f, 1e-3f);
  EXPECT_NEAR(pad.LeftStick().x, 0.0f, 1e-3f);
  EXPECT_GT(pad.FindControl("buttonSouth")->ReadFloat(), 0.0f);
  SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, 3000);  // inside the dead zone
  Frame();
  Frame();
  EXPECT_EQ(pad.LeftStick(), glm::vec2(0.0f));
  SDL_JoystickDetachVirtual(index);
}

}  // namespace
