#pragma once
// Reads an action asset from JSON (comments allowed) and checks it completely: a bad file is
// refused as a whole with the file, the JSON path and the reason, and never half-read.
//
// {
//   "name": "Controls",
//   "maps": [{
//     "name": "Player",
//     "actions": [{"name": "Move", "type": "value", "expectedControlType": "Vector2",
//                  "initialStateCheck": true}],
//     "bindings": [
//       {"action": "Look", "path": "gamepad/rightStick", "processors": "scaleVector2(x=0.25,y=0.25)",
//        "groups": ["Gamepad"]},
//       {"action": "Move", "name": "2D Vector WASD", "composite": "2DVector", "mode": "digitalNormalized",
//        "parts": [{"part": "up", "path": "keyboard/w", "groups": ["Keyboard and Mouse"]}, ...]}]
//   }],
//   "controlSchemes": [{"name": "Gamepad", "bindingGroup": "Gamepad",
//                       "devices": [{"device": "dualShockGamepad", "isOptional": true}]}]
// }
//
// Action `type`: "button" | "value" | "passThrough"; `expectedControlType`: "Button" | "Axis" |
// "Vector2" (required for value and passThrough; buttons take "Button"); `initialStateCheck`
// defaults to true for value actions and false otherwise. A binding path is `layout/control`
// (see InputLayout.h); its control must suit the action's expected type. A composite's `mode`:
// "digitalNormalized" (default) | "digital" | "analog"; parts "up", "down", "left", "right"
// (each part may appear more than once). `processors` as in InputProcessor.h. When the asset
// declares control schemes, every group a binding names must be the binding group of one.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/input/InputAssetDefinition.h"

namespace sky {

struct InputAssetLoadResult {
  std::optional<InputAssetDefinition> asset;
  std::string error;  ///< "file: $.maps[0].bindings[2].path: reason" when asset is empty

  bool Ok() const { return asset.has_value(); }
};

class InputAssetLoader {
 public:
  static constexpr std::size_t kMaxFileBytes = 1 << 20;  ///< bytes; a real asset is a few kilobytes
  static constexpr int kMaxNesting = 32;                 ///< JSON depth; a real asset is 5 deep

  static InputAssetLoadResult LoadFile(const std::string& path);
  /// `sourceName` names the text in errors (a file name or "<memory>").
  static InputAssetLoadResult Parse(std::string_view text, std::string_view sourceName);
};

}  // namespace sky
