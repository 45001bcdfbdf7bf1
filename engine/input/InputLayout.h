#pragma once
// The catalogue of device layouts: which controls each kind of device has, by lower-camel name.
// Binding paths are checked against it when an action asset loads, and devices are built from it.
//
// Layouts and their controls:
//   keyboard        letters `a`..`z`, `digit0`..`digit9`, `space`, `enter`, `escape`, `tab`,
//                   `backspace`, arrows (`upArrow` ...), modifiers (`leftShift`, `rightShift`,
//                   `leftCtrl`, `rightCtrl`, `leftAlt`, `rightAlt`, `leftMeta`, `rightMeta`),
//                   `capsLock`, `f1`..`f12`, punctuation and numpad keys; `shift`, `ctrl`,
//                   `alt`, `meta` read as either side held (setting one sets its left key).
//   mouse           `position`, `delta` and `scroll` (both back to zero every frame),
//                   `leftButton`, `rightButton`, `middleButton`, `forwardButton`, `backButton`.
//   gamepad         `leftStick`, `rightStick`, face buttons `buttonSouth` / `East` / `West` /
//                   `North`, `leftShoulder`, `rightShoulder`, `leftTrigger`, `rightTrigger`
//                   (0..1), `leftStickPress`, `rightStickPress`, `start`, `select`,
//                   `dpadUp` / `Down` / `Left` / `Right` and the read-only vector `dpad`.
//   dualShockGamepad, virtualGamepad   a gamepad (same controls); a binding to `gamepad/...`
//                   also reads these.
//   touchscreen     read-only `position`, `delta`, `press` of the primary (first) touch.
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/ControlType.h"

namespace sky {

/// How a read-only control gets its value from its sibling controls.
enum class DerivedRule {
  None,        ///< an ordinary control
  MaxOf,       ///< the largest of its sources (`shift` = left or right shift)
  DpadVector,  ///< (right - left, up - down) from sources up, down, left, right
  DeviceFed,   ///< written by the device itself (the touch screen's primary touch)
};

struct ControlLayout {
  std::string name;
  ControlType type = ControlType::Button;
  bool resetsEachFrame = false;  ///< back to zero at the start of every input update
  DerivedRule derived = DerivedRule::None;
  std::vector<std::string> sources;  ///< sibling control names the derived value is made of

  bool Settable() const { return derived == DerivedRule::None; }
};

struct InputLayout {
  std::string name;
  std::string base;  ///< layout this one extends ("" for none); its controls are inherited
  std::vector<ControlLayout> controls;
};

const InputLayout* FindLayout(std::string_view name);
/// Whether `layout` is `ancestor` or extends it, directly or not.
bool LayoutIsA(std::string_view layout, std::string_view ancestor);
/// The control `control` of `layout` or of one of the layouts it extends.
const ControlLayout* FindControlLayout(std::string_view layout, std::string_view control);
/// Every control of `layout`, inherited ones first.
std::vector<const ControlLayout*> AllControls(std::string_view layout);
/// Names of every known layout, for error messages.
std::string KnownLayoutNames();

}  // namespace sky
