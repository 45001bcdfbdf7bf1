#pragma once
// The live form of an action asset: its maps, bound to one input system, and its control schemes.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/ControlScheme.h"
#include "engine/input/InputActionMap.h"
#include "engine/input/InputAssetDefinition.h"

namespace sky {

class InputSystem;

class InputActionAsset {
 public:
  InputActionAsset(const InputAssetDefinition& definition, InputSystem& system);

  const std::string& Name() const { return name_; }
  InputActionMap* FindMap(std::string_view name) const;
  const std::vector<std::unique_ptr<InputActionMap>>& Maps() const { return maps_; }
  const std::vector<ControlScheme>& ControlSchemes() const { return controlSchemes_; }
  const ControlScheme* FindControlScheme(std::string_view name) const;

  /// Every map at once.
  void Enable();
  void Disable();

 private:
  std::string name_;
  std::vector<std::unique_ptr<InputActionMap>> maps_;
  std::vector<ControlScheme> controlSchemes_;
};

}  // namespace sky
