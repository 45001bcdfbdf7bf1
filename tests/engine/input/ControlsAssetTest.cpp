// The game's asset "Controls": every action and binding of its "Player" map, its control
// schemes, and the typed wrapper's receiver registration.
#include <fstream>

#include <gtest/gtest.h>

#include "engine/input/InputAssetLoader.h"
#include "tests/engine/input/InputTestSupport.h"

namespace sky::test {
namespace {

using Lines = std::vector<std::string>;

/// "action: path [groups] processors" or "action: Name{up=..,down=..,...} [groups]" per binding.
std::string DescribeBinding(const std::string& action, const BindingDefinition& b) {
  // An empty list gives "[]", so a binding without groups still shows that in its text.
  auto groups = [](const std::vector<std::string>& list) {
    std::string text;
    for (const auto& g : list) text += (text.empty() ? "" : ";") + g;
    return "[" + text + "]";
  };
  if (!b.isComposite) {
    std::string text = action + ": " + b.path + " " + groups(b.groups);
    // Processors follow in their stored order. A kind other than ScaleVector2 is written as
    // "other", so an unexpected one still changes the text and fails the comparison.
    for (const auto& p : b.processors) {
      text += p.GetKind() == InputProcessor::Kind::ScaleVector2
                  ? " scaleVector2(" + FormatNumber(p.Parameters().x) + "," + FormatNumber(p.Parameters().y) + ")"
                  : " other";
    }
    return text;
  }
  std::string text = action + ": " + b.name + " " + ToString(b.mode) + " {";
  // A space follows each part, which is why the expected texts have one before the closing brace.
  // The parts carry their own groups, apart from those of the composite written after the brace.
  for (const auto& part : b.parts) text += std::string(ToString(part.part)) + "=" + part.path + groups(part.groups) + " ";
  return text + "} " + groups(b.groups);
}

TEST(ControlsAsset, CompiledInTextIsTheFile) {
  // Binary mode stops the platform from translating line endings, so the comparison is byte for
  // byte.
  std::ifstream in(std::string(SKYHOP_SOURCE_DIR) + "/" + Controls::kAssetPath, std::ios::binary);
  // The extra parentheses around the first iterator make this a variable; without them it would be
  // read as a function declaration. A file that cannot be opened gives an empty string.
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(Controls::AssetText(), file);
}

TEST(ControlsAsset, PlayerMapHasTheEightActionsAndEveryBinding) {
  // The input system is declared before the wrapper that uses it, so it is destroyed after it.
  InputSystem input;
  Controls controls(input);
  ASSERT_EQ(controls.Asset().Name(), "Controls");
  ASSERT_EQ(controls.Asset().Maps().size(), 1u);
  const InputActionMap& player = controls.Player().Get();
  EXPECT_EQ(player.Name(), "Player");

  // The rows are in the asset's order, because the loop below pairs them with the actions by
  // index. The last column is the initial state check, true here for the two value actions.
  const std::vector<std::tuple<std::string, ActionType, ControlType, bool>> actions = {
      {"Jump", ActionType::Button, ControlType::Button, false},      {"Move", ActionType::Value, ControlType::Vector2, true},
      {"Look", ActionType::Value, ControlType::Vector2, true},       {"Sprint", ActionType::Button, ControlType::Button, false},
      {"ToggleWalk", ActionType::Button, ControlType::Button, false}, {"Aim", ActionType::Button, ControlType::Button, false},
      {"Crouch", ActionType::Button, ControlType::Button, false},    {"LockOn", ActionType::Button, ControlType::Button, false},
  };
  // This must stop the test on a mismatch, since the loop indexes the map's actions up to the size
  // of the table.
  ASSERT_EQ(player.Actions().size(), actions.size());
  for (std::size_t i = 0; i < actions.size(); ++i) {
    const InputAction& action = *player.Actions()[i];
    const auto& [name, type, valueType, check] = actions[i];
    EXPECT_EQ(action.Name(), name);
    EXPECT_EQ(action.Type(), type) << name;
    EXPECT_EQ(action.ExpectedControlType(), valueType) << name;
    EXPECT_EQ(action.InitialStateCheck(), check) << name;
  }
  // Addresses are compared: the typed accessor and the lookup by name must give the same action
  // object, not an equal one.
  EXPECT_EQ(&controls.Player().Jump(), player.FindAction("Jump"));
  EXPECT_EQ(&controls.Player().LockOn(), player.FindAction("LockOn"));

  // The bindings are flattened in action order, then binding order. One comparison then catches a
  // missing, extra, moved or altered binding. The left stick is expected twice under Move, once in
  // the Gamepad group and once with no group.
  Lines bindings;
  for (const auto& action : player.Actions()) {
    for (const auto& b : action->Bindings()) bindings.push_back(DescribeBinding(action->Name(), b));
  }
  const std::string km = "[Keyboard and Mouse]";
  EXPECT_EQ(bindings, (Lines{
                          "Jump: keyboard/space " + km,
                          "Jump: gamepad/buttonSouth [Gamepad]",
                          "Move: 2D Vector WASD digitalNormalized {up=keyboard/w" + km + " down=keyboard/s" + km +
                              " left=keyboard/a" + km + " right=keyboard/d" + km + " } []",
                          "Move: 2D Vector Arrowkeys digitalNormalized {up=keyboard/upArrow[] down=keyboard/downArrow[] "
                          "left=keyboard/leftArrow[] right=keyboard/rightArrow[] } []",
                          "Move: gamepad/leftStick [Gamepad]",
                          "Move: gamepad/leftStick []",
                          "Look: mouse/delta " + km,
                          "Look: gamepad/rightStick [Gamepad] scaleVector2(0.25,0.25)",
                          "Sprint: keyboard/shift " + km,
                          "Sprint: gamepad/rightShoulder [Gamepad]",
                          "ToggleWalk: keyboard/capsLock " + km,
                          "ToggleWalk: gamepad/leftStickPress [Gamepad]",
                          "Aim: mouse/rightButton " + km,
                          "Aim: gamepad/leftTrigger [Gamepad]",
                          "Crouch: keyboard/ctrl " + km,
                          "Crouch: gamepad/buttonEast [Gamepad]",
                          "LockOn: mouse/middleButton " + km,
                          "LockOn: gamepad/rightStickPress [Gamepad]",
                      }));
}

TEST(ControlsAsset, ControlSchemes) {
  InputSystem input;
  Controls controls(input);
  ASSERT_EQ(controls.ControlSchemes().size(), 2u);
  const ControlScheme* keyboardMouse = controls.Asset().FindControlScheme("Keyboard and Mouse");
  const ControlScheme* gamepad = controls.Asset().FindControlScheme("Gamepad");
  // The pointers are dereferenced below, so a missing scheme has to end the test here.
  ASSERT_NE(keyboardMouse, nullptr);
  ASSERT_NE(gamepad, nullptr);
  EXPECT_EQ(keyboardMouse->bindingGroup, "Keyboard and Mouse");
  ASSERT_EQ(keyboardMouse->devices.size(), 2u);
  EXPECT_EQ(keyboardMouse->devices[0].layout, "keyboard");
  EXPECT_EQ(keyboardMouse->devices[1].layout, "mouse");
  EXPECT_FALSE(keyboardMouse->devices[0].isOptional || keyboardMouse->devices[1].isOptional);
  EXPECT_EQ(gamepad->bindingGroup, "Gamepad");
  ASSERT_EQ(gamepad->devices.size(), 1u);
  EXPECT_EQ(gamepad->devices[0].layout, "dualShockGamepad");
  EXPECT_TRUE(gamepad->devices[0].isOptional);

  // A new input system counts as having a keyboard and a mouse; nothing has been queued yet.
  EXPECT_TRUE(keyboardMouse->IsSatisfiedBy(input));
  // Removing the mouse is queued and takes effect with the next Update, so the check comes after
  // it.
  ASSERT_TRUE(input.QueueDevicePresent("mouse", false).Ok());
  input.Update();
  EXPECT_FALSE(keyboardMouse->IsSatisfiedBy(input)) << "a phone without a mouse";
  EXPECT_TRUE(gamepad->IsSatisfiedBy(input)) << "its only device is optional";

  // The fields are name, binding group and devices; false makes the device required, unlike in the
  // asset's own Gamepad scheme. The plain gamepad does not satisfy it until its product layout is
  // set. That change is seen without an Update.
  ControlScheme needsDualShock{"Pad", "Pad", {{"dualShockGamepad", false}}};
  EXPECT_FALSE(needsDualShock.IsSatisfiedBy(input));
  EXPECT_TRUE(input.GetGamepad().SetProductLayout("dualShockGamepad"));
  EXPECT_TRUE(needsDualShock.IsSatisfiedBy(input));
  EXPECT_FALSE(input.GetGamepad().SetProductLayout("keyboard")) << "a gamepad cannot become a keyboard";
}

TEST(ControlsWrapper, SetCallbacksReplacesTheReceiverAndNeverDoublesIt) {
  InputSystem input;
  Controls controls(input);
  RecordingReceiver first;
  RecordingReceiver second;
  controls.Player().SetCallbacks(&first);
  // Registering the same receiver twice and enabling twice must change nothing. A doubled
  // subscription would record four lines for the key press instead of two.
  controls.Player().SetCallbacks(&first);
  controls.Player().Enable();
  controls.Player().Enable();
  Frame(input, {{"keyboard/space", true}});
  EXPECT_EQ(first.Take(), (Lines{"Jump Started 1", "Jump Performed 1"}));

  // The receiver is swapped while space is held down. The release therefore goes to the second one
  // alone, as a Canceled without the Started that the first one got. The first log is empty
  // because Take cleared it above.
  controls.Player().SetCallbacks(&second);
  Frame(input, {{"keyboard/space", false}});
  EXPECT_TRUE(first.Take().empty());
  EXPECT_EQ(second.Take(), (Lines{"Jump Canceled 0"}));
  EXPECT_EQ(controls.Player().Callbacks(), &second);

  // A null receiver removes the registration, so the press reaches nobody and Jump is left with no
  // subscriber.
  controls.Player().SetCallbacks(nullptr);
  Frame(input, {{"keyboard/space", true}});
  EXPECT_TRUE(second.Take().empty());
  EXPECT_EQ(controls.Player().Jump().SubscriberCount(), 0);
}

TEST(ControlsWrapper, DisableAndEnableKeepTheReceiver) {
  InputSystem input;
  Controls controls(input);
  RecordingReceiver receiver;
  controls.Player().SetCallbacks(&receiver);
  controls.Player().Enable();
  // The receiver is set once, before this. Its two lines at the end show that disabling keeps the
  // registration and that enabling again does not add a second one.
  controls.Player().Disable();
  EXPECT_FALSE(controls.Player().Enabled());
  controls.Player().Enable();
  Frame(input, {{"mouse/middleButton", true}});
  EXPECT_EQ(receiver.Take(), (Lines{"LockOn Started 1", "LockOn Performed 1"}));
}

TEST(ControlsWrapper, ContextsCanBeMadeByHand) {
  // A receiver can be driven without devices, e.g. the zero Move the adapter's rules speak of.
  const InputCallbackContext context("Move", InputActionPhase::Performed, ControlType::Vector2, {0, 0}, false);
  EXPECT_TRUE(context.Performed());
  EXPECT_EQ(context.ReadValue<glm::vec2>(), glm::vec2(0, 0));
  // A vector read as a single float gives its length: (3, 4) reads as 5.
  const InputCallbackContext stick("Move", InputActionPhase::Started, ControlType::Vector2, {3, 4}, true, "gamepad/leftStick");
  EXPECT_FLOAT_EQ(stick.ReadValue<float>(), 5.0f);
  EXPECT_EQ(stick.ControlPath(), "gamepad/leftStick");
}

TEST(ControlsWrapper, OutlivedSystemLeavesTheMapInert) {
  // The system is on the heap so that it can be destroyed while the wrapper is still alive.
  auto input = std::make_unique<InputSystem>();
  Controls controls(*input);
  controls.Player().Enable();
  // From here on the wrapper's calls must do without the system: the map reports itself disabled,
  // Enable and Disable have no effect, and the actions stay in the Disabled phase.
  input.reset();
  EXPECT_FALSE(controls.Player().Enabled());
  controls.Player().Enable();
  controls.Player().Disable();
  EXPECT_EQ(controls.Player().Move().Phase(), InputActionPhase::Disabled);
}

}  // namespace
}  // namespace sky::test
