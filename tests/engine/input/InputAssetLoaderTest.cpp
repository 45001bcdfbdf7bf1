// Bad action assets are refused as a whole with the file, the JSON path and the reason.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "engine/input/InputActionAsset.h"
#include "engine/input/InputAssetLoader.h"
#include "engine/input/InputSystem.h"

namespace sky::test {
namespace {

// The path starts from the source directory given by the build, so the test does not depend on the
// working directory.
const std::string kControlsPath = std::string(SKYHOP_SOURCE_DIR) + "/assets/input/controls.json";

/// A map "M" with a button "Fire" and a vector "Steer", plus the given bindings.
std::string WithBindings(const std::string& bindings, const std::string& extra = "") {
  // `bindings` lands inside the bindings array and may be empty. `extra` follows the closed maps
  // array, still inside the root object, so it has to start with its own comma. Fire leaves out
  // the expected control type and counts as Button; Steer is a value action and must name its
  // type. Bindings passed here are reported under $.maps[0].bindings.
  return R"({"name": "A", "maps": [{"name": "M", "actions": [
      {"name": "Fire", "type": "button"},
      {"name": "Steer", "type": "value", "expectedControlType": "Vector2"}],
    "bindings": [)" + bindings + "]}]" + extra + "}";
}

// One refused text and the message it must give. The label becomes part of the test's name, so it
// must be unique and hold only letters and digits.
struct BadAsset {
  std::string label;
  std::string text;
  std::string error;    ///< the whole message after "bad.json: "
  bool prefix = false;  ///< the message goes on after `error` (the JSON parser's own words)
};

// GoogleTest prints parameters with this operator, so a failing case shows its label and not the
// raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const BadAsset& b) { return os << b.label; }

class BadAssets : public ::testing::TestWithParam<BadAsset> {};

// The name passed to Parse serves only as the start of the message; the text comes from memory and
// no file of that name is needed.
TEST_P(BadAssets, AreRefusedWithPathAndReason) {
  const InputAssetLoadResult result = InputAssetLoader::Parse(GetParam().text, "bad.json");
  EXPECT_FALSE(result.Ok());
  const std::string expected = "bad.json: " + GetParam().error;
  if (GetParam().prefix) {
    // substr stops at the end of a shorter message, so a message that is too short fails the
    // comparison instead of throwing. The whole message is printed on failure, since the
    // comparison shows just its beginning.
    EXPECT_EQ(result.error.substr(0, expected.size()), expected) << result.error;
  } else {
    EXPECT_EQ(result.error, expected);
  }
}

// Nearly all cases hold one mistake in an otherwise plausible asset, so the message points at one
// place. In NotJson the second line is a space, "maps": and [}, which puts the stray brace at
// column 11. Texts with processor calls use the delimiter R"j( because the )" after the call would
// end a plain raw string. In GroupOfNoScheme the schemes name no binding group, so their names
// stand in for it, and the message lists Gamepad first although it is declared second. TooDeep
// nests 40 arrays against a limit of 32.
INSTANTIATE_TEST_SUITE_P(
    Loader, BadAssets,
    ::testing::Values(
        BadAsset{"NotJson", "{\"name\": \"A\",\n \"maps\": [}", "$: not valid JSON at line 2, column 11", true},
        BadAsset{"RootNotObject", "[1]", "$: expected an object, found an array"},
        BadAsset{"MissingName", R"({"maps": []})", "$.name: missing"},
        BadAsset{"EmptyName", R"({"name": "", "maps": []})", "$.name: must not be empty"},
        BadAsset{"UnknownRootField", R"({"name": "A", "maps": [], "map": []})",
                 "$.map: unknown field (expected one of: name, maps, controlSchemes)"},
        BadAsset{"MapsNotArray", R"({"name": "A", "maps": {}})", "$.maps: expected an array, found an object"},
        BadAsset{"DuplicateMap", R"({"name": "A", "maps": [{"name": "M", "actions": []}, {"name": "M", "actions": []}]})",
                 "$.maps[1].name: a second map named 'M'"},
        BadAsset{"BadActionType", R"({"name": "A", "maps": [{"name": "M", "actions": [{"name": "X", "type": "trigger"}]}]})",
                 "$.maps[0].actions[0].type: 'trigger' is not button, value or passThrough"},
        BadAsset{"ValueWithoutExpectedType", R"({"name": "A", "maps": [{"name": "M", "actions": [{"name": "X", "type": "value"}]}]})",
                 "$.maps[0].actions[0].expectedControlType: missing (a value action must say Button, Axis or Vector2)"},
        BadAsset{"ButtonExpectingVector",
                 R"({"name": "A", "maps": [{"name": "M", "actions": [{"name": "X", "type": "button", "expectedControlType": "Vector2"}]}]})",
                 "$.maps[0].actions[0].expectedControlType: a button action expects Button; use a value action for Vector2"},
        BadAsset{"CheckFlagNotBool",
                 R"({"name": "A", "maps": [{"name": "M", "actions": [{"name": "X", "type": "button", "initialStateCheck": 1}]}]})",
                 "$.maps[0].actions[0].initialStateCheck: expected true or false, found a number"},
        BadAsset{"DuplicateAction",
                 R"({"name": "A", "maps": [{"name": "M", "actions": [{"name": "X", "type": "button"}, {"name": "X", "type": "button"}]}]})",
                 "$.maps[0].actions[1].name: a second action named 'X'"},
        BadAsset{"UnknownAction", WithBindings(R"({"action": "Jump", "path": "keyboard/space"})"),
                 "$.maps[0].bindings[0].action: no action 'Jump' in this map"},
        BadAsset{"MisspelledControl", WithBindings(R"({"action": "Fire", "path": "keyboard/spcae"})"),
                 "$.maps[0].bindings[0].path: 'keyboard' has no control 'spcae'"},
        BadAsset{"UnknownDevice", WithBindings(R"({"action": "Fire", "path": "joystick/trigger"})"),
                 "$.maps[0].bindings[0].path: unknown device 'joystick' (expected one of: keyboard, mouse, gamepad, "
                 "dualShockGamepad, virtualGamepad, touchscreen)"},
        BadAsset{"PathWithoutDevice", WithBindings(R"({"action": "Fire", "path": "space"})"),
                 "$.maps[0].bindings[0].path: 'space' is not device/control (e.g. keyboard/space)"},
        BadAsset{"VectorOnButton", WithBindings(R"({"action": "Fire", "path": "gamepad/leftStick"})"),
                 "$.maps[0].bindings[0].path: 'gamepad/leftStick' gives Vector2 but action 'Fire' expects Button"},
        BadAsset{"ButtonOnVector", WithBindings(R"({"action": "Steer", "path": "keyboard/w"})"),
                 "$.maps[0].bindings[0].path: 'keyboard/w' gives Button but action 'Steer' expects Vector2"},
        BadAsset{"VectorProcessorOnButton", WithBindings(R"j({"action": "Fire", "path": "keyboard/w", "processors": "scaleVector2(x=2)"})j"),
                 "$.maps[0].bindings[0].processors: this binding gives one number; use scale or invert, not a Vector2 processor"},
        BadAsset{"BadProcessor", WithBindings(R"j({"action": "Steer", "path": "gamepad/rightStick", "processors": "scaleVector2(x=0.25,y=)"})j"),
                 "$.maps[0].bindings[0].processors: scaleVector2.y must be a finite number, not ''"},
        BadAsset{"ProcessorsNotString", WithBindings(R"({"action": "Steer", "path": "gamepad/rightStick", "processors": ["scale"]})"),
                 "$.maps[0].bindings[0].processors: expected a string such as \"scaleVector2(x=0.25,y=0.25)\", found an array"},
        BadAsset{"PathAndComposite", WithBindings(R"({"action": "Steer", "composite": "2DVector", "path": "keyboard/w", "parts": []})"),
                 "$.maps[0].bindings[0].path: a composite binding has parts instead of a path"},
        BadAsset{"UnknownComposite", WithBindings(R"({"action": "Steer", "composite": "3DVector", "parts": []})"),
                 "$.maps[0].bindings[0].composite: '3DVector' is not a known composite (expected 2DVector)"},
        BadAsset{"CompositeOnButton", WithBindings(R"({"action": "Fire", "composite": "2DVector", "parts": []})"),
                 "$.maps[0].bindings[0].composite: a 2DVector composite gives Vector2 but action 'Fire' expects Button"},
        BadAsset{"NoParts", WithBindings(R"({"action": "Steer", "composite": "2DVector", "parts": []})"),
                 "$.maps[0].bindings[0].parts: a composite needs at least one part"},
        BadAsset{"BadPart", WithBindings(R"({"action": "Steer", "composite": "2DVector", "parts": [{"part": "forward", "path": "keyboard/w"}]})"),
                 "$.maps[0].bindings[0].parts[0].part: 'forward' is not up, down, left or right"},
        BadAsset{"StickAsPart", WithBindings(R"({"action": "Steer", "composite": "2DVector", "parts": [{"part": "up", "path": "gamepad/leftStick"}]})"),
                 "$.maps[0].bindings[0].parts[0].path: a composite part takes a Button or Axis control, not 'gamepad/leftStick'"},
        BadAsset{"BadMode", WithBindings(R"({"action": "Steer", "composite": "2DVector", "mode": "smooth", "parts": [{"part": "up", "path": "keyboard/w"}]})"),
                 "$.maps[0].bindings[0].mode: 'smooth' is not digitalNormalized, digital or analog"},
        BadAsset{"ModeOnPlainBinding", WithBindings(R"({"action": "Steer", "path": "gamepad/leftStick", "mode": "digital"})"),
                 "$.maps[0].bindings[0].mode: only a composite binding has this field"},
        BadAsset{"GroupNotString", WithBindings(R"({"action": "Fire", "path": "keyboard/w", "groups": [3]})"),
                 "$.maps[0].bindings[0].groups[0]: expected a string, found a number"},
        BadAsset{"GroupOfNoScheme",
                 WithBindings(R"({"action": "Fire", "path": "keyboard/w", "groups": ["Keyboard & Mouse"]})",
                              R"(, "controlSchemes": [{"name": "Keyboard and Mouse"}, {"name": "Gamepad"}])"),
                 "$.maps[0].bindings[0].groups[0]: \"Keyboard & Mouse\" is no control scheme's binding group (expected \"Gamepad\", "
                 "\"Keyboard and Mouse\")"},
        BadAsset{"SchemeUnknownDevice",
                 WithBindings("", R"(, "controlSchemes": [{"name": "Pad", "devices": [{"device": "xbox"}]}])"),
                 "$.controlSchemes[0].devices[0].device: unknown device 'xbox' (expected one of: keyboard, mouse, gamepad, "
                 "dualShockGamepad, virtualGamepad, touchscreen)"},
        BadAsset{"DuplicateScheme", WithBindings("", R"(, "controlSchemes": [{"name": "Pad"}, {"name": "Pad"}])"),
                 "$.controlSchemes[1].name: a second control scheme named 'Pad'"},
        BadAsset{"TooDeep", std::string(40, '[') + std::string(40, ']'), "$: nested deeper than 32 levels"}),
    [](const auto& info) { return info.param.label; });

TEST(InputAssetLoader, TheGamesAssetLoadsFromItsFile) {
  const InputAssetLoadResult result = InputAssetLoader::LoadFile(kControlsPath);
  // The asset is read on the next line, so a failed load must end the test here, with the loader's
  // reason.
  ASSERT_TRUE(result.Ok()) << result.error;
  EXPECT_EQ(result.asset->name, "Controls");
}

TEST(InputAssetLoader, FileProblemsNameTheFile) {
  const auto dir = std::filesystem::temp_directory_path() / ("skyhop_input_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  // Succeeds as well when the directory is left over from an earlier run.
  std::filesystem::create_directories(dir);
  const std::string big = (dir / "big.json").string();
  {
    // The stream lives in its own block, so it is flushed and closed before the loader opens the
    // file.
    std::ofstream out(big);
    // The name alone is as long as the limit, and the JSON around it adds 24 bytes, giving 1048600
    // against 1048576. Apart from its size the text is a valid asset with no maps, so size is the
    // one reason to refuse it.
    out << "{\"name\": \"" << std::string(InputAssetLoader::kMaxFileBytes, 'x') << "\", \"maps\": []}";
  }
  const std::string missing = (dir / "missing.json").string();
  // A path that is absent and a path that is a directory give the same message, without a JSON
  // path. The file that is too large can be read, so its message has the "$" of the document root.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {missing, missing + ": not a readable file"},
      {dir.string(), dir.string() + ": not a readable file"},
      {big, big + ": $: more than the 1048576 bytes an action asset may have"},
  };
  for (const auto& [path, error] : cases) {
    const InputAssetLoadResult result = InputAssetLoader::LoadFile(path);
    EXPECT_FALSE(result.Ok());
    EXPECT_EQ(result.error, error);
  }
  // The checks above are EXPECTs, which do not leave the function on failure, so the directory is
  // removed then too.
  std::filesystem::remove_all(dir);
}

TEST(InputAssetLoader, CommentsAreAllowedAndDefaultsApply) {
  // Standard JSON has no comments; the loader takes both the line and the block form. The text
  // also leaves out each optional field whose default is checked below.
  const InputAssetLoadResult result = InputAssetLoader::Parse(R"({
      // a comment
      "name": "A", /* another */ "maps": [{"name": "M", "actions": [
        {"name": "B", "type": "button"},
        {"name": "V", "type": "value", "expectedControlType": "Axis"}],
        "bindings": [{"action": "B", "path": "keyboard/b"}]}],
      "controlSchemes": [{"name": "Pad", "devices": [{"device": "gamepad"}]}]})",
                                                              "ok.json");
  ASSERT_TRUE(result.Ok()) << result.error;
  // Refers into the result, which must stay alive for as long as `map` is used.
  const MapDefinition& map = result.asset->maps[0];
  EXPECT_EQ(map.actions[0].expectedControlType, ControlType::Button);
  // The default depends on the action's type: false for a button, true for a value action.
  EXPECT_FALSE(map.actions[0].initialStateCheck);
  EXPECT_TRUE(map.actions[1].initialStateCheck) << "value actions check by default";
  // A scheme without a binding group takes its own name, and a device counts as required unless
  // the asset says otherwise.
  EXPECT_EQ(result.asset->controlSchemes[0].bindingGroup, "Pad");
  EXPECT_FALSE(result.asset->controlSchemes[0].devices[0].isOptional);
}

TEST(InputAssetLoader, MangledCopiesOfTheGamesAssetNeverCrash) {
  std::ifstream in(kControlsPath, std::ios::binary);
  const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A missing file also ends up here as an empty string. Going on would take a remainder by a size
  // of zero below.
  ASSERT_FALSE(original.empty());
  // The numbers are used directly with %, without a distribution, so the same asset gives the same
  // 3000 texts on every platform and a failure can be repeated.
  std::mt19937 random(12345);
  // These are JSON's punctuation, the characters of numbers, the letters of true, false and null,
  // and those that start or end comments. Edits made of them tend to reach deep into the parser
  // instead of failing at the first odd character.
  const std::string alphabet = "{}[]\",:0123456789.-eEtruefalsn /\\*\n";
  int refused = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text = original;
    // One to four edits. Each works on the result of the one before, so the position is drawn
    // again from the current size.
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = random() % text.size();
      switch (random() % 3) {
        // The drawn character can be the one already there, so a round may leave the text as it
        // was.
        case 0: text[at] = alphabet[random() % alphabet.size()]; break;
        // Removes one to eight characters; erase stops at the end of the text when fewer are left.
        // Four such edits take at most 32, so the text does not run empty.
        case 1: text.erase(at, 1 + random() % 8); break;
        default: text.insert(at, 1, alphabet[random() % alphabet.size()]); break;
      }
    }
    const InputAssetLoadResult result = InputAssetLoader::Parse(text, "mangled.json");
    if (!result.Ok()) {
      ++refused;
      // rfind with position 0 tests just the start of the string. Even for mangled input the
      // message must name the file and give a path from the root.
      EXPECT_EQ(result.error.rfind("mangled.json: $", 0), 0u) << result.error;
      continue;
    }
    // Whatever loads must also run.
    InputSystem input;
    // The asset is declared after the system it works with, so it is destroyed first.
    InputActionAsset asset(*result.asset, input);
    asset.Enable();
    // The W key is part of the game's Move binding, so pressing it sends a value through the
    // loaded actions, unless the edits changed that binding. Just the queueing is checked; the
    // update merely has to survive.
    ASSERT_TRUE(input.QueueButton("keyboard/w", true).Ok());
    input.Update();
  }
  // At least a third of the rounds must be refused. Without this a parser that accepts everything
  // would pass, as would edits that hardly change the text.
  EXPECT_GT(refused, 1000) << "most mangled copies are refused";
}

}  // namespace
}  // namespace sky::test
