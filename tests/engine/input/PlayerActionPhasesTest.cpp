// The callbacks of every action of the game's "Player" map, driven through real device events.
#include <gtest/gtest.h>

#include "tests/engine/input/InputTestSupport.h"

namespace sky::test {
namespace {

using Lines = std::vector<std::string>;
using nlohmann::json;

// A named script of frames. State carries from one frame to the next, so a frame's expected lines
// depend on the frames before it.
struct PhaseCase {
  std::string name;
  /// One entry per frame: the events queued before that frame's update and the callbacks it gives.
  std::vector<std::pair<std::vector<ControlEvent>, Lines>> frames;
};

// GoogleTest prints a parameter with this operator, so listings and failures show the case name
// instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const PhaseCase& c) { return os << c.name; }

class PlayerMapTest : public ::testing::Test {
 protected:
  // The receiver is set before the map is enabled, because enabling can itself report controls
  // that are already held.
  void SetUp() override {
    controls.Player().SetCallbacks(&receiver);
    controls.Player().Enable();
  }

  // Members are constructed in declaration order, so input must stand before controls, which is
  // built from it.
  InputSystem input;
  Controls controls{input};
  RecordingReceiver receiver;
};

// Joins the enabled Player map with a case as parameter; each case gets a fresh fixture, so no
// held control leaks from one case into another.
class PlayerActionPhases : public PlayerMapTest, public ::testing::WithParamInterface<PhaseCase> {};

TEST_P(PlayerActionPhases, FramesGiveTheseCallbacks) {
  int frame = 1;
  for (const auto& [events, expected] : GetParam().frames) {
    Frame(input, events);
    // Take empties the log, so each frame is compared with its own callbacks alone, and an empty
    // list means that the frame must be silent.
    EXPECT_EQ(receiver.Take(), expected) << "frame " << frame;
    ++frame;
  }
}

/// A press held one frame and released two frames later.
PhaseCase Press(const std::string& action, const std::string& path) {
  // The path is split at its slash because a GoogleTest case name may hold only letters, digits
  // and underscores: Jump with keyboard/space becomes Jump_keyboard_space. The empty middle frame
  // checks that holding a button repeats nothing.
  return {action + "_" + path.substr(0, path.find('/')) + "_" + path.substr(path.find('/') + 1),
          {{{{path, true}}, {action + " Started 1", action + " Performed 1"}},
           {{}, {}},
           {{{path, false}}, {action + " Canceled 0"}}}};
}

const json kZero = json::array({0, 0});

std::vector<PhaseCase> Cases() {
  std::vector<PhaseCase> cases = {
      Press("Jump", "keyboard/space"),           Press("Jump", "gamepad/buttonSouth"),
      Press("Sprint", "keyboard/leftShift"),     Press("Sprint", "keyboard/rightShift"),
      Press("Sprint", "gamepad/rightShoulder"),  Press("ToggleWalk", "keyboard/capsLock"),
      Press("ToggleWalk", "gamepad/leftStickPress"), Press("Aim", "mouse/rightButton"),
      Press("Aim", "gamepad/leftTrigger"),       Press("Crouch", "keyboard/leftCtrl"),
      Press("Crouch", "keyboard/rightCtrl"),     Press("Crouch", "gamepad/buttonEast"),
      Press("LockOn", "mouse/middleButton"),     Press("LockOn", "gamepad/rightStickPress"),
  };
  // Cases with more than one press and release. A trigger at 0.3 is too low to press, 0.6 presses,
  // 0.4 keeps the press without a callback, and 0.2 cancels with the value 0. W and D together
  // give (1, 1), normalised to 0.707,0.707. For Look, the stick's 1 is scaled to 0.25, so a mouse
  // delta of 0.1 loses to it and 2 wins; when the delta falls back to zero in the next update, the
  // stick's 0.25 drives again. On a tie the control already driving keeps the action.
  const std::vector<PhaseCase> more = {
      {"ButtonTappedWithinOneFrame",
       {{{{"keyboard/space", true}, {"keyboard/space", false}}, {"Jump Started 1", "Jump Performed 1", "Jump Canceled 0"}}}},
      {"AnalogTriggerPressesAtHalfAndReleasesBelowThreeEighths",
       {{{{"gamepad/leftTrigger", 0.3}}, {}},
        {{{"gamepad/leftTrigger", 0.6}}, {"Aim Started 0.6", "Aim Performed 0.6"}},
        {{{"gamepad/leftTrigger", 0.4}}, {}},
        {{{"gamepad/leftTrigger", 0.2}}, {"Aim Canceled 0"}}}},
      {"MoveWasdChangesWhileHeld",
       {{{{"keyboard/w", true}}, {"Move Started 0,1", "Move Performed 0,1"}},
        {{}, {}},
        {{{"keyboard/d", true}}, {"Move Performed 0.707,0.707"}},
        {{{"keyboard/w", false}}, {"Move Performed 1,0"}},
        {{{"keyboard/d", false}}, {"Move Canceled 0,0"}}}},
      {"MoveArrowKeys",
       {{{{"keyboard/downArrow", true}, {"keyboard/leftArrow", true}},
         {"Move Started 0,-1", "Move Performed 0,-1", "Move Performed -0.707,-0.707"}},
        {{{"keyboard/downArrow", false}, {"keyboard/leftArrow", false}}, {"Move Performed -1,0", "Move Canceled 0,0"}}}},
      {"MoveOppositeKeysCancelOut",
       {{{{"keyboard/w", true}, {"keyboard/s", true}}, {"Move Started 0,1", "Move Performed 0,1", "Move Canceled 0,0"}},
        {{}, {}},
        {{{"keyboard/a", true}}, {"Move Started -1,0", "Move Performed -1,0"}},
        {{{"keyboard/d", true}}, {"Move Canceled 0,0"}},
        {{{"keyboard/w", false}}, {"Move Started 0,-1", "Move Performed 0,-1"}}}},
      {"MoveLeftStickTwoBindingsReportOnce",
       {{{{"gamepad/leftStick", {0, 0.5}}}, {"Move Started 0,0.5", "Move Performed 0,0.5"}},
        {{{"gamepad/leftStick", {0.3, 0.5}}}, {"Move Performed 0.3,0.5"}},
        {{{"gamepad/leftStick", {0.3, 0.5}}}, {}},
        {{{"gamepad/leftStick", kZero}}, {"Move Canceled 0,0"}}}},
      {"MoveFromTheOnScreenStick",
       {{{{"virtualGamepad/leftStick", {1, 0}}}, {"Move Started 1,0", "Move Performed 1,0"}},
        {{{"virtualGamepad/leftStick", kZero}}, {"Move Canceled 0,0"}}}},
      {"LookMouseDeltaLastsOneFrameUnlessSetAgain",
       {{{{"mouse/delta", {3, -4}}}, {"Look Started 3,-4", "Look Performed 3,-4"}},
        {{{"mouse/delta", {3, -4}}}, {}},
        {{{"mouse/delta", {1, 0}}}, {"Look Performed 1,0"}},
        {{}, {"Look Canceled 0,0"}},
        {{}, {}}}},
      {"LookRightStickScaledByAQuarter",
       {{{{"gamepad/rightStick", {1, -0.5}}}, {"Look Started 0.25,-0.125", "Look Performed 0.25,-0.125"}},
        {{{"gamepad/rightStick", kZero}}, {"Look Canceled 0,0"}}}},
      // Several bindings: the strongest control drives the action.
      {"JumpFromTwoDevicesReleasesWhenBothAreUp",
       {{{{"keyboard/space", true}}, {"Jump Started 1", "Jump Performed 1"}},
        {{{"gamepad/buttonSouth", true}}, {}},
        {{{"keyboard/space", false}}, {}},
        {{{"gamepad/buttonSouth", false}}, {"Jump Canceled 0"}}}},
      {"MoveFollowsTheGreatestMagnitude",
       {{{{"gamepad/leftStick", {0.5, 0}}}, {"Move Started 0.5,0", "Move Performed 0.5,0"}},
        {{{"keyboard/w", true}}, {"Move Performed 0,1"}},
        {{{"keyboard/w", false}}, {"Move Performed 0.5,0"}},
        {{{"gamepad/leftStick", kZero}}, {"Move Canceled 0,0"}}}},
      {"MoveKeepsItsControlOnATie",
       {{{{"gamepad/leftStick", {1, 0}}}, {"Move Started 1,0", "Move Performed 1,0"}},
        {{{"keyboard/w", true}}, {}},
        {{{"keyboard/leftArrow", true}}, {}},
        // The driving stick lets go: of the equal others, the binding declared first takes over.
        {{{"gamepad/leftStick", kZero}}, {"Move Performed 0,1"}},
        {{{"keyboard/w", false}}, {"Move Performed -1,0"}}}},
      {"MoveFromGamepadAndOnScreenStick",
       {{{{"gamepad/leftStick", {0, 0.4}}}, {"Move Started 0,0.4", "Move Performed 0,0.4"}},
        {{{"virtualGamepad/leftStick", {0, 0.8}}}, {"Move Performed 0,0.8"}},
        {{{"virtualGamepad/leftStick", kZero}}, {"Move Performed 0,0.4"}}}},
      {"LookMouseOverridesTheStickOnlyWhenStronger",
       {{{{"gamepad/rightStick", {1, 0}}}, {"Look Started 0.25,0", "Look Performed 0.25,0"}},
        {{{"mouse/delta", {0.1, 0}}}, {}},
        {{{"mouse/delta", {2, 0}}}, {"Look Performed 2,0"}},
        {{}, {"Look Performed 0.25,0"}}}},
  };
  // The single presses stay in front and the scripted cases follow; the names across both lists
  // must differ, since they become the test names.
  cases.insert(cases.end(), more.begin(), more.end());
  return cases;
}

// The last argument names each instance by its case, where GoogleTest would otherwise use the
// index.
INSTANTIATE_TEST_SUITE_P(Player, PlayerActionPhases, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

TEST_F(PlayerMapTest, MoveAndLookReportWhatIsHeldWhenTheMapIsEnabled) {
  controls.Player().Disable();
  // The events are applied although the map is disabled: the controls take their values and no
  // callback comes. SetUp had enabled the map, hence the Disable first.
  Frame(input, {{"gamepad/leftStick", {0, 1}}, {"mouse/delta", {2, 0}}});
  EXPECT_TRUE(receiver.Take().empty());
  controls.Player().Enable();
  // At once, inside Enable, before any update.
  EXPECT_EQ(receiver.Take(), (Lines{"Move Started 0,1", "Move Performed 0,1", "Look Started 2,0", "Look Performed 2,0"}));
  // The mouse delta lasts one frame, so this update returns it to zero and cancels Look. The stick
  // keeps its value, so Move has nothing to report.
  Frame(input);
  EXPECT_EQ(receiver.Take(), (Lines{"Look Canceled 0,0"}));
}

TEST_F(PlayerMapTest, ButtonsIgnoreWhatIsHeldWhenTheMapIsEnabled) {
  controls.Player().Disable();
  // Space and W are both held before the map is enabled; Move picks up its key at once, while Jump
  // needs a press that it sees itself.
  Frame(input, {{"keyboard/space", true}, {"keyboard/w", true}});
  controls.Player().Enable();
  EXPECT_EQ(receiver.Take(), (Lines{"Move Started 0,1", "Move Performed 0,1"}));
  // An update with no events, to show that the held space is not picked up late either. The check
  // below covers this frame and the release together.
  Frame(input);
  Frame(input, {{"keyboard/space", false}});
  EXPECT_TRUE(receiver.Take().empty()) << "a release without a press reports nothing";
  // The release while enabled makes this a new press, so Jump now starts as usual.
  Frame(input, {{"keyboard/space", true}});
  EXPECT_EQ(receiver.Take(), (Lines{"Jump Started 1", "Jump Performed 1"}));
}

TEST_F(PlayerMapTest, DisablingCancelsWhatIsUnderWayAndEnablingAgainChecksOnlyMoveAndLook) {
  Frame(input, {{"keyboard/leftShift", true}, {"gamepad/leftStick", {0, 1}}});
  receiver.Take();
  controls.Player().Disable();
  // Disable reports at once, before any update. Move comes before Sprint although the shift key
  // was queued before the stick, so the order is not that of the presses.
  EXPECT_EQ(receiver.Take(), (Lines{"Move Canceled 0,0", "Sprint Canceled 0"}));
  EXPECT_EQ(controls.Player().Sprint().Phase(), InputActionPhase::Disabled);
  // Space goes down while the map is disabled and stays down, as does the left shift from before.
  Frame(input, {{"keyboard/space", true}});
  EXPECT_TRUE(receiver.Take().empty()) << "a disabled map reports nothing";
  controls.Player().Enable();
  // Three controls are held here, yet only Move starts again: Jump and Sprint are buttons and wait
  // for a fresh press.
  EXPECT_EQ(receiver.Take(), (Lines{"Move Started 0,1", "Move Performed 0,1"}));
}

TEST_F(PlayerMapTest, ActionStateReadsBetweenCallbacks) {
  Frame(input, {{"keyboard/d", true}, {"gamepad/buttonEast", true}});
  EXPECT_EQ(controls.Player().Move().ReadValue<glm::vec2>(), glm::vec2(1, 0));
  // The phase remains Performed for as long as the key is held, and does not fall back once the
  // callback has returned.
  EXPECT_EQ(controls.Player().Move().Phase(), InputActionPhase::Performed);
  EXPECT_TRUE(controls.Player().Crouch().IsPressed());
  EXPECT_FALSE(controls.Player().Jump().IsPressed());
  // Waiting means enabled with nothing under way, unlike the Disabled phase of an action whose map
  // is off.
  EXPECT_EQ(controls.Player().Jump().Phase(), InputActionPhase::Waiting);
  Frame(input, {{"keyboard/d", false}, {"gamepad/buttonEast", false}});
  // After the cancel the action reads zero and not its last value of (1, 0).
  EXPECT_EQ(controls.Player().Move().ReadValue<glm::vec2>(), glm::vec2(0, 0));
  EXPECT_FALSE(controls.Player().Crouch().IsPressed());
}

}  // namespace
}  // namespace sky::test
