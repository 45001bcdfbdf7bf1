/*
 * Builds one live map per map record, all attached to the same input system, and finds or switches
 * them.
 */
#include "engine/input/InputActionAsset.h"

namespace sky {

InputActionAsset::InputActionAsset(const InputAssetDefinition& definition, InputSystem& system)
    : name_(definition.name), controlSchemes_(definition.controlSchemes) {
  // Each map lives behind its own pointer because the input system keeps the address given to
  // Attach, which must survive growth of the vector.
  for (const auto& map : definition.maps) maps_.push_back(std::make_unique<InputActionMap>(map, system));
}

InputActionMap* InputActionAsset::FindMap(std::string_view name) const {
  for (const auto& map : maps_) {
    if (map->Name() == name) return map.get();
  }
  return nullptr;
}

const ControlScheme* InputActionAsset::FindControlScheme(std::string_view name) const {
  for (const auto& scheme : controlSchemes_) {
    if (scheme.name == name) return &scheme;
  }
  return nullptr;
}

void InputActionAsset::Enable() {
  for (auto& map : maps_) map->Enable();
}

void InputActionAsset::Disable() {
  for (auto& map : maps_) map->Disable();
}

}  // namespace sky
