/*
 * Builds the catalogue of layouts once, on first use, and answers questions about it by name. The
 * lookups start at the named layout and follow `base` until a layout has none, which is how a
 * product layout with no controls of its own still offers those of its base. The pointers they
 * return refer into the one constant catalogue, so callers such as InputControl can keep them
 * without copying.
 */
#include "engine/input/InputLayout.h"

namespace sky {
namespace {

ControlLayout Plain(std::string name, ControlType type, bool resetsEachFrame = false) {
  return ControlLayout{std::move(name), type, resetsEachFrame, DerivedRule::None, {}};
}

// Never resets each frame by itself: the value follows its sources, or the device that feeds it.
ControlLayout Derived(std::string name, ControlType type, DerivedRule rule,
                      std::vector<std::string> sources) {
  return ControlLayout{std::move(name), type, false, rule, std::move(sources)};
}

InputLayout KeyboardLayout() {
  InputLayout layout{"keyboard", "", {}};
  auto key = [&layout](std::string name) { layout.controls.push_back(Plain(std::move(name), ControlType::Button)); };
  // Relies on the letters having consecutive character codes, as in ASCII; the language guarantees
  // this only for the digits below.
  for (char c = 'a'; c <= 'z'; ++c) key(std::string(1, c));
  for (char c = '0'; c <= '9'; ++c) key(std::string("digit") + c);
  for (char c = '0'; c <= '9'; ++c) key(std::string("numpad") + c);
  for (int f = 1; f <= 12; ++f) key("f" + std::to_string(f));
  for (const char* name :
       {"space", "enter", "escape", "tab", "backspace", "delete", "insert", "home", "end", "pageUp",
        "pageDown", "upArrow", "downArrow", "leftArrow", "rightArrow", "leftShift", "rightShift",
        "leftCtrl", "rightCtrl", "leftAlt", "rightAlt", "leftMeta", "rightMeta", "capsLock",
        "numLock", "scrollLock", "printScreen", "pause", "contextMenu", "backquote", "minus",
        "equals", "leftBracket", "rightBracket", "backslash", "semicolon", "quote", "comma",
        "period", "slash", "numpadEnter", "numpadPlus", "numpadMinus", "numpadMultiply",
        "numpadDivide", "numpadPeriod"}) {
    key(name);
  }
  // Each pass adds one either-side control. For "Shift" the sources are `leftShift` and
  // `rightShift`, and the name becomes `shift`.
  for (const char* side : {"Shift", "Ctrl", "Alt", "Meta"}) {
    std::string either(side);
    // Lowers the first letter by its distance from 'A': 'S' is 83, and 83 - 65 + 97 = 115, which
    // is 's'.
    either[0] = static_cast<char>(either[0] - 'A' + 'a');
    layout.controls.push_back(Derived(either, ControlType::Button, DerivedRule::MaxOf,
                                      {std::string("left") + side, std::string("right") + side}));
  }
  return layout;
}

// Movement and scrolling are amounts per update, so they reset; the position and the buttons hold
// until changed.
InputLayout MouseLayout() {
  return InputLayout{"mouse", "",
                     {Plain("position", ControlType::Vector2),
                      Plain("delta", ControlType::Vector2, true),
                      Plain("scroll", ControlType::Vector2, true),
                      Plain("leftButton", ControlType::Button),
                      Plain("rightButton", ControlType::Button),
                      Plain("middleButton", ControlType::Button),
                      Plain("forwardButton", ControlType::Button),
                      Plain("backButton", ControlType::Button)}};
}

InputLayout GamepadLayout() {
  InputLayout layout{"gamepad", "", {Plain("leftStick", ControlType::Vector2), Plain("rightStick", ControlType::Vector2)}};
  for (const char* name :
       {"buttonSouth", "buttonEast", "buttonWest", "buttonNorth", "leftShoulder", "rightShoulder",
        "leftTrigger", "rightTrigger", "leftStickPress", "rightStickPress", "start", "select",
        "dpadUp", "dpadDown", "dpadLeft", "dpadRight"}) {
    layout.controls.push_back(Plain(name, ControlType::Button));
  }
  // The order of the sources matters: DpadVector reads them by index, not by name, so swapping two
  // would turn or flip the vector.
  layout.controls.push_back(Derived("dpad", ControlType::Vector2, DerivedRule::DpadVector,
                                    {"dpadUp", "dpadDown", "dpadLeft", "dpadRight"}));
  return layout;
}

InputLayout TouchscreenLayout() {
  return InputLayout{"touchscreen", "",
                     {Derived("position", ControlType::Vector2, DerivedRule::DeviceFed, {}),
                      Derived("delta", ControlType::Vector2, DerivedRule::DeviceFed, {}),
                      Derived("press", ControlType::Button, DerivedRule::DeviceFed, {})}};
}

// A function-local static is initialised on the first call, even with several threads calling. The
// vector must stay constant afterwards, because growing it would move the layouts and leave the
// handed-out pointers dangling.
const std::vector<InputLayout>& Layouts() {
  static const std::vector<InputLayout> layouts = {
      KeyboardLayout(),
      MouseLayout(),
      GamepadLayout(),
      InputLayout{"dualShockGamepad", "gamepad", {}},
      InputLayout{"virtualGamepad", "gamepad", {}},
      TouchscreenLayout(),
  };
  return layouts;
}

}  // namespace

// Gives nullptr for an unknown name, which makes the chain walks below end at once.
const InputLayout* FindLayout(std::string_view name) {
  for (const auto& layout : Layouts()) {
    if (layout.name == name) return &layout;
  }
  return nullptr;
}

// For `dualShockGamepad` and `gamepad` the first step does not match and the second, the base,
// does. The reverse is false, as `gamepad` has no base. An unknown layout is false even when
// compared with itself.
bool LayoutIsA(std::string_view layout, std::string_view ancestor) {
  for (const InputLayout* l = FindLayout(layout); l != nullptr; l = FindLayout(l->base)) {
    if (l->name == ancestor) return true;
    if (l->base.empty()) break;
  }
  return false;
}

// Searches the layout itself before its base, so a control of its own would win over an inherited
// one of the same name.
const ControlLayout* FindControlLayout(std::string_view layout, std::string_view control) {
  for (const InputLayout* l = FindLayout(layout); l != nullptr; l = FindLayout(l->base)) {
    for (const auto& c : l->controls) {
      if (c.name == control) return &c;
    }
    if (l->base.empty()) break;
  }
  return nullptr;
}

std::vector<const ControlLayout*> AllControls(std::string_view layout) {
  std::vector<const InputLayout*> chain;
  for (const InputLayout* l = FindLayout(layout); l != nullptr; l = FindLayout(l->base)) {
    // Inserting at the front turns the walk from specific to general around, so base controls are
    // listed first.
    chain.insert(chain.begin(), l);
    if (l->base.empty()) break;
  }
  std::vector<const ControlLayout*> controls;
  for (const InputLayout* l : chain) {
    for (const auto& c : l->controls) controls.push_back(&c);
  }
  return controls;
}

std::string KnownLayoutNames() {
  std::string names;
  for (const auto& layout : Layouts()) {
    if (!names.empty()) names += ", ";
    names += layout.name;
  }
  return names;
}

}  // namespace sky
