#pragma once
// An action asset as it was read from its file: plain records, checked by the loader, from which
// InputActionAsset builds the live maps.
#include <optional>
#include <string>
#include <vector>

#include "engine/input/ControlScheme.h"
#include "engine/input/ControlType.h"
#include "engine/input/InputProcessor.h"

namespace sky {

/// Button: pressed / released with the press point. Value: reports every change of its value
/// while actuated. PassThrough: reports every change of any bound control, with no press logic.
enum class ActionType { Button, Value, PassThrough };
const char* ToString(ActionType type);

enum class CompositePart { Up, Down, Left, Right };
const char* ToString(CompositePart part);

/// How a 2D-vector composite makes its vector from its four parts.
enum class CompositeMode {
  DigitalNormalized,  ///< parts read as pressed or not; a diagonal is scaled to length 1
  Digital,            ///< parts read as pressed or not; a diagonal is (±1, ±1)
  Analog,             ///< parts give their own values; no scaling
};
const char* ToString(CompositeMode mode);

struct ActionDefinition {
  std::string name;
  ActionType type = ActionType::Button;
  ControlType expectedControlType = ControlType::Button;
  bool initialStateCheck = false;  ///< a control already actuated when the map is enabled reports at once
};

struct CompositePartBinding {
  CompositePart part = CompositePart::Up;
  std::string path;
  std::vector<std::string> groups;
  std::vector<InputProcessor> processors;
};

struct BindingDefinition {
  std::string name;    ///< optional label ("2D Vector WASD")
  std::string action;  ///< name of the action in the same map
  std::vector<std::string> groups;
  std::vector<InputProcessor> processors;
  /// A plain binding has a path; a composite has none and has parts instead.
  std::string path;
  bool isComposite = false;
  CompositeMode mode = CompositeMode::DigitalNormalized;
  std::vector<CompositePartBinding> parts;
};

struct MapDefinition {
  std::string name;
  std::vector<ActionDefinition> actions;
  std::vector<BindingDefinition> bindings;
};

struct InputAssetDefinition {
  std::string name;
  std::vector<MapDefinition> maps;
  std::vector<ControlScheme> controlSchemes;
};

}  // namespace sky
