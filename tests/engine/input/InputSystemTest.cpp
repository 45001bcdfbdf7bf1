// Queued input, derived controls, processors, composite modes, pass-through, binding masks and
// the safety of callbacks that change the input system while it runs.
#include <cmath>

#include <gtest/gtest.h>

#include "engine/input/InputAssetLoader.h"
#include "engine/input/InputProcessor.h"
#include "tests/engine/input/InputTestSupport.h"

namespace sky::test {
namespace {

using Lines = std::vector<std::string>;
using nlohmann::json;

// An event that must be refused, with a piece of the message it must give; the message is searched
// for the fragment, not compared whole.
struct Refusal {
  std::string path;
  json value;
  std::string fragment;
};

TEST(InputQueue, RefusesBadEventsAndQueuesNothingForThem) {
  // The rows cover paths that name no control, values of the wrong shape or range, and derived
  // controls that take no direct value. A braced pair such as {1, 0} becomes the JSON array [1,
  // 0].
  const std::vector<Refusal> refusals = {
      {"space", true, "is not device/control"},
      {"joystick/x", true, "no device 'joystick'"},
      {"keyboard/spcae", true, "'keyboard' has no control 'spcae'"},
      {"mouse/delta", true, "is a Vector2 control and takes a vector"},
      {"keyboard/space", {1, 0}, "takes a number or true/false"},
      {"keyboard/space", 2, "is a button and takes 0..1"},
      {"keyboard/space", "yes", "a value is true/false, a number or [x, y]"},
      {"gamepad/leftStick", {1, 2, 3}, "a value is true/false, a number or [x, y]"},
      {"touchscreen/position", {1, 2}, "follows the touches; queue a touch instead"},
      {"gamepad/dpad", {0, 1}, "follows its sources"},
  };
  InputSystem input;
  for (const auto& r : refusals) {
    const InputStatus status = input.QueueJson(r.path, r.value);
    EXPECT_FALSE(status.Ok()) << r.path;
    EXPECT_NE(status.error.find(r.fragment), std::string::npos) << r.path << ": " << status.error;
    // CheckJson runs the same checks without queuing, so both calls must give the same error for
    // the same input.
    EXPECT_EQ(input.CheckJson(r.path, r.value).error, status.error) << "checking says what queuing says";
  }
  EXPECT_TRUE(input.CheckJson("keyboard/space", true).Ok()) << "and queues nothing";
  // The typed calls must refuse bad numbers too: NaN or infinity in one component is enough, even
  // when the other is 0.
  EXPECT_FALSE(input.QueueVector2("gamepad/leftStick", {NAN, 0}).Ok());
  EXPECT_FALSE(input.QueueTouch(0, TouchPhase::Began, {INFINITY, 0}).Ok());
  EXPECT_FALSE(input.QueueDeviceReset("printer").Ok());
  // Refused events would show only after an update, since queuing alone changes no control. A
  // version still at 0 on every control then proves that nothing slipped into the queue.
  input.Update();
  for (const InputDevice* device : input.Devices()) {
    for (const auto& control : device->Controls()) EXPECT_EQ(control->Version(), 0u) << control->Path();
  }
}

TEST(InputQueue, EventsApplyAtTheNextUpdateInOrder) {
  InputSystem input;
  // The press and the release of space are queued with other devices' events between them, so the
  // final state depends on the queue's order being kept.
  ASSERT_TRUE(input.QueueButton("keyboard/space", true).Ok());
  ASSERT_TRUE(input.QueueValue("gamepad/leftTrigger", 0.25f).Ok());
  ASSERT_TRUE(input.QueueVector2("mouse/position", {10, 20}).Ok());
  ASSERT_TRUE(input.QueueButton("keyboard/space", false).Ok());
  EXPECT_EQ(input.GetMouse().Position(), glm::vec2(0, 0)) << "nothing changes before the update";
  input.Update();
  EXPECT_FALSE(input.GetKeyboard().IsPressed("space"));
  // The value ends where it began, so only the version tells that the key went down and up: one
  // change for each event makes 2.
  EXPECT_EQ(input.GetKeyboard().FindControl("space")->Version(), 2u) << "both the press and the release happened";
  EXPECT_FLOAT_EQ(input.GetGamepad().FindControl("leftTrigger")->ReadFloat(), 0.25f);
  EXPECT_EQ(input.GetMouse().Position(), glm::vec2(10, 20));
}

TEST(InputQueue, EitherSideKeysAndDpadFollowTheirSources) {
  InputSystem input;
  const InputControl& shift = *input.GetKeyboard().FindControl("shift");
  Frame(input, {{"keyboard/rightShift", true}});
  EXPECT_EQ(shift.ReadFloat(), 1.0f);
  // The left key goes down before the right one goes up, so at least one side is held throughout
  // and shift stays at 1.
  Frame(input, {{"keyboard/leftShift", true}, {"keyboard/rightShift", false}});
  EXPECT_EQ(shift.ReadFloat(), 1.0f);
  Frame(input, {{"keyboard/leftShift", false}});
  EXPECT_EQ(shift.ReadFloat(), 0.0f);
  Frame(input, {{"keyboard/shift", true}});
  EXPECT_TRUE(input.GetKeyboard().IsPressed("leftShift")) << "setting either-side shift sets the left key";

  const InputControl& dpad = *input.GetGamepad().FindControl("dpad");
  Frame(input, {{"gamepad/dpadUp", true}, {"gamepad/dpadRight", true}});
  // The dpad's x is right minus left and its y is up minus down, without normalising. Up and right
  // give (1, 1); with up released and left added, x is 1 - 1 = 0; with right released and down
  // added, it is (-1, -1).
  EXPECT_EQ(dpad.Value(), glm::vec2(1, 1));
  Frame(input, {{"gamepad/dpadUp", false}, {"gamepad/dpadLeft", true}});
  EXPECT_EQ(dpad.Value(), glm::vec2(0, 0));
  Frame(input, {{"gamepad/dpadRight", false}, {"gamepad/dpadDown", true}});
  EXPECT_EQ(dpad.Value(), glm::vec2(-1, -1));
}

TEST(InputQueue, ADeviceResetReleasesItsControls) {
  InputSystem input;
  Controls controls(input);
  RecordingReceiver receiver;
  controls.Player().SetCallbacks(&receiver);
  controls.Player().Enable();
  Frame(input, {{"keyboard/w", true}, {"keyboard/space", true}, {"gamepad/leftStick", {0, 0.5}}});
  // Throws away the lines from the presses, so that the next Take shows only what the reset
  // caused.
  receiver.Take();
  ASSERT_TRUE(input.QueueDeviceReset("keyboard").Ok());
  input.Update();
  // W drove Move at length 1 against the stick's 0.5. The reset lets go of the keyboard alone, so
  // Move passes to the stick and performs with 0,0.5 instead of canceling, while Jump has no other
  // control held and cancels.
  EXPECT_EQ(receiver.Take(), (Lines{"Jump Canceled 0", "Move Performed 0,0.5"}));
}

struct ProcessorCase {
  std::string text;
  glm::vec2 input;
  glm::vec2 expected;
};

TEST(InputProcessorList, ParsesAndAppliesInOrder) {
  // A parameter left out of scaleVector2 counts as 1, so y=2 turns (1, 1) into (1, 2). Spaces
  // around names and values are ignored. Normalising (3, 4) divides by its length 5, while (0, 0)
  // stays zero instead of dividing by zero. An empty text is valid and leaves the value as it is.
  const std::vector<ProcessorCase> cases = {
      {"scaleVector2(x=0.25,y=0.25)", {1, -0.5}, {0.25, -0.125}},
      {"scaleVector2(y=2)", {1, 1}, {1, 2}},
      {" scale( factor = -2 ) ", {0.5, 0}, {-1, 0}},
      {"invert", {0.5, 0}, {-0.5, 0}},
      {"invertVector2(invertX=false)", {1, 1}, {1, -1}},
      {"normalizeVector2", {3, 4}, {0.6, 0.8}},
      {"normalizeVector2", {0, 0}, {0, 0}},
      {"invertVector2;scaleVector2(x=2,y=3)", {1, 1}, {-2, -3}},
      {"", {1, 2}, {1, 2}},
  };
  for (const auto& c : cases) {
    std::vector<InputProcessor> list;
    std::string error;
    ASSERT_TRUE(InputProcessor::ParseList(c.text, list, error)) << c.text << ": " << error;
    glm::vec2 value = c.input;
    // Each processor takes the result of the one before: (1, 1) inverted is (-1, -1), then scaled
    // by 2 and 3 it is (-2, -3).
    for (const auto& p : list) value = p.Apply(value);
    EXPECT_NEAR(value.x, c.expected.x, 1e-6f) << c.text;
    EXPECT_NEAR(value.y, c.expected.y, 1e-6f) << c.text;
  }
}

TEST(InputProcessorList, RefusesWhatItCannotRead) {
  // A number too large for the type, such as 1e999, is refused like a word is. A gap between two
  // semicolons is an error, although a wholly empty text is an empty list.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"scaleVector3(x=1)", "unknown processor 'scaleVector3'"},
      {"scaleVector2(x=1", "no closing ')'"},
      {"scaleVector2(z=1)", "scaleVector2 has no parameter 'z'"},
      {"scaleVector2(x=fast)", "scaleVector2.x must be a finite number, not 'fast'"},
      {"scaleVector2(x=1e999)", "must be a finite number"},
      {"scaleVector2(x)", "is not name=value"},
      {"invertVector2(invertX=1)", "must be true or false"},
      {"scale;;invert", "empty processor"},
  };
  for (const auto& [text, fragment] : cases) {
    std::vector<InputProcessor> list;
    std::string error;
    EXPECT_FALSE(InputProcessor::ParseList(text, list, error)) << text;
    EXPECT_NE(error.find(fragment), std::string::npos) << text << ": " << error;
  }
}

// The two triggers feed both Raw and Analog, so one trigger event can give lines from two actions.
// Digital's right part has two keys, which lets one take over from the other.
const char* kModesAsset = R"j({
  "name": "Modes",
  "maps": [{
    "name": "M",
    "actions": [
      {"name": "Raw", "type": "passThrough", "expectedControlType": "Axis"},
      {"name": "Digital", "type": "value", "expectedControlType": "Vector2"},
      {"name": "Analog", "type": "value", "expectedControlType": "Vector2"},
      {"name": "Stick", "type": "value", "expectedControlType": "Vector2"}
    ],
    "bindings": [
      {"action": "Raw", "path": "gamepad/leftTrigger"},
      {"action": "Raw", "path": "gamepad/rightTrigger", "processors": "scale(factor=-2)"},
      {"action": "Digital", "composite": "2DVector", "mode": "digital",
       "parts": [{"part": "up", "path": "keyboard/i"}, {"part": "right", "path": "keyboard/l"},
                 {"part": "right", "path": "keyboard/semicolon"}]},
      {"action": "Analog", "composite": "2DVector", "mode": "analog",
       "parts": [{"part": "up", "path": "gamepad/rightTrigger"}, {"part": "left", "path": "gamepad/leftTrigger"}]},
      {"action": "Stick", "path": "gamepad/rightStick", "processors": "invertVector2(invertX=false);scaleVector2(x=2,y=3)"}
    ]
  }]
})j";

// Loads the asset above for each test and logs every action's callbacks into one list, so the
// order between actions can be checked as well.
class ModesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const InputAssetLoadResult loaded = InputAssetLoader::Parse(kModesAsset, "modes");
    ASSERT_TRUE(loaded.Ok()) << loaded.error;
    asset = std::make_unique<InputActionAsset>(*loaded.asset, input);
    map = asset->FindMap("M");
    for (const auto& action : map->Actions()) {
      // Subscribed without a phase, so the log gets Started, Performed and Canceled alike, and
      // before Enable, so it misses nothing that enabling reports.
      action->Subscribe([this](const InputCallbackContext& c) { lines.push_back(Describe(c)); });
    }
    map->Enable();
  }
  Lines Take() {
    Lines taken;
    taken.swap(lines);
    return taken;
  }

  // The asset is built on this input system, so input is declared first and therefore destroyed
  // after it.
  InputSystem input;
  std::unique_ptr<InputActionAsset> asset;
  InputActionMap* map = nullptr;
  Lines lines;
};

TEST_F(ModesTest, PassThroughReportsTheControlThatMovedAndNeverCancels) {
  Frame(input, {{"gamepad/leftTrigger", 0.2}});
  // Raw reports the trigger's value with no Started before it. For Analog the same trigger is the
  // left part, so 0.2 becomes x = -0.2.
  EXPECT_EQ(Take(), (Lines{"Raw Performed 0.2", "Analog Started -0.2,0", "Analog Performed -0.2,0"}));
  // Setting a control to the value it already has is no change, so neither action reports.
  Frame(input, {{"gamepad/leftTrigger", 0.2}});
  EXPECT_EQ(Take(), Lines{});
  Frame(input, {{"gamepad/rightTrigger", 0.5}});
  // Raw reads the trigger that moved, 0.5 * -2 = -1. Analog combines both parts: left still gives
  // -0.2 and up adds 0.5.
  EXPECT_EQ(Take(), (Lines{"Raw Performed -1", "Analog Performed -0.2,0.5"}));
  Frame(input, {{"gamepad/leftTrigger", 0}, {"gamepad/rightTrigger", 0}});
  // The two events are handled one after the other, so Analog passes through 0,0.5 before it
  // cancels. Raw performs with 0 each time; the second is 0 * -2, a negative zero that
  // FormatNumber prints as 0.
  EXPECT_EQ(Take(), (Lines{"Raw Performed 0", "Analog Performed 0,0.5", "Raw Performed 0", "Analog Canceled 0,0"}));
}

TEST_F(ModesTest, DigitalCompositeIsNotNormalisedAndAPartTakesItsStrongestKey) {
  Frame(input, {{"keyboard/i", true}, {"keyboard/l", true}});
  // Both keys go down in one frame, yet each event is reported by itself: first 0,1, then 1,1,
  // which the digital mode does not shorten to 0.707.
  EXPECT_EQ(Take(), (Lines{"Digital Started 0,1", "Digital Performed 0,1", "Digital Performed 1,1"}));
  // The order matters: semicolon goes down before L goes up, so the right part does not fall to 0
  // in between.
  Frame(input, {{"keyboard/semicolon", true}, {"keyboard/l", false}});
  EXPECT_EQ(Take(), Lines{}) << "another key of the same part keeps it pressed";
}

TEST_F(ModesTest, ProcessorsApplyInOrder) {
  Frame(input, {{"gamepad/rightStick", {0.5, 0.5}}});
  // Only y is inverted, giving (0.5, -0.5), and scaling by 2 and 3 then gives (1, -1.5).
  EXPECT_EQ(Take(), (Lines{"Stick Started 1,-1.5", "Stick Performed 1,-1.5"}));
}

TEST_F(ModesTest, CallbacksMayChangeTheSystemWhileItRuns) {
  InputAction& digital = *map->FindAction("Digital");
  int extraCalls = 0;
  // Declared before the lambda that captures it by reference, so the callback sees the id assigned
  // by the later Subscribe.
  InputAction::CallbackId second = 0;
  const InputAction::CallbackId first = digital.Subscribe(InputActionPhase::Started, [&](const InputCallbackContext&) {
    digital.Unsubscribe(second);                              // not called for the rest of this dispatch
    ASSERT_TRUE(input.QueueButton("keyboard/l", true).Ok());  // waits for the next update
    input.Update();                                           // ignored: already updating
  });
  second = digital.Subscribe([&](const InputCallbackContext&) { ++extraCalls; });
  Frame(input, {{"keyboard/i", true}});
  // The L press queued inside the callback is absent here, which shows that the nested Update
  // applied nothing.
  EXPECT_EQ(Take(), (Lines{"Digital Started 0,1", "Digital Performed 0,1"}));
  EXPECT_EQ(extraCalls, 0);
  // An empty frame is enough to deliver the waiting L press. Digital is already under way, so it
  // performs again without a second Started, and the callback above does not run again.
  Frame(input);
  EXPECT_EQ(Take(), (Lines{"Digital Performed 1,1"}));
  EXPECT_TRUE(digital.Unsubscribe(first));
  EXPECT_FALSE(digital.Unsubscribe(first));
}

TEST_F(ModesTest, DisablingTheMapFromAStartedCallbackCancelsInsteadOfPerforming) {
  map->FindAction("Stick")->Subscribe(InputActionPhase::Started, [this](const InputCallbackContext&) { map->Disable(); });
  Frame(input, {{"gamepad/rightStick", {0.5, 0}}});
  // The canceled line takes the place of the performed one. Started shows 0.5 * 2 = 1 for x.
  EXPECT_EQ(Take(), (Lines{"Stick Started 1,0", "Stick Canceled 0,0"}));
  EXPECT_FALSE(map->Enabled());
}

TEST(InputBindingMask, OnlyBindingsOfTheGroupCount) {
  InputSystem input;
  Controls controls(input);
  RecordingReceiver receiver;
  controls.Player().SetCallbacks(&receiver);
  controls.Player().Enable();
  Frame(input, {{"keyboard/space", true}});
  receiver.Take();
  // The mask is changed while space is held. The lines are taken after the following update, so
  // the change and that update are checked together.
  controls.Player().Get().SetBindingMask("Gamepad");
  Frame(input);
  EXPECT_EQ(receiver.Take(), (Lines{"Jump Canceled 0"})) << "a held key outside the mask lets go";
  // All three controls go down, but Move hears nothing because both of its keys lie outside the
  // mask.
  Frame(input, {{"keyboard/upArrow", true}, {"keyboard/w", true}, {"gamepad/buttonSouth", true}});
  EXPECT_EQ(receiver.Take(), (Lines{"Jump Started 1", "Jump Performed 1"})) << "ungrouped arrows and WASD are out";
  controls.Player().Get().SetBindingMask("Keyboard and Mouse");
  Frame(input);
  // W was pressed under the other mask and is still down, so Move starts from it without a new
  // event. Jump changes from buttonSouth to space, both at 1, and reports nothing.
  EXPECT_EQ(receiver.Take(), (Lines{"Move Started 0,1", "Move Performed 0,1"})) << "Jump goes on: space is still held";
  controls.Player().Get().SetBindingMask(std::nullopt);
  // Without a mask the ungrouped arrow counts again. It gives the same 0,1 that W gave, so
  // releasing W changes no value.
  Frame(input, {{"keyboard/w", false}});
  EXPECT_EQ(receiver.Take(), Lines{}) << "unmasked, the up arrow holds Move where W left it";
  Frame(input, {{"keyboard/upArrow", false}});
  EXPECT_EQ(receiver.Take(), (Lines{"Move Canceled 0,0"}));
}

}  // namespace
}  // namespace sky::test
