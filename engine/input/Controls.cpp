/*
 * Parses the compiled-in action asset, builds it on the given input system and looks up the
 * "Player" map and its actions by name once, so later access is a plain pointer read. An asset
 * that does not parse, or lacks the map or an action, makes construction throw std::logic_error.
 * SetCallbacks then ties one receiver to the actions and remembers the subscription ids so that
 * they can be undone.
 */
#include "engine/input/Controls.h"

#include <stdexcept>

#include "engine/input/InputAssetLoader.h"

namespace sky {
namespace {

/// The compiled-in asset is checked by the tests; failing here means the build is broken.
InputAssetDefinition LoadCompiledIn() {
  InputAssetLoadResult result = InputAssetLoader::Parse(Controls::AssetText(), Controls::kAssetPath);
  if (!result.Ok()) throw std::logic_error("compiled-in action asset is broken: " + result.error);
  return std::move(*result.asset);
}

InputActionMap& RequireMap(const InputActionAsset& asset, std::string_view name) {
  InputActionMap* map = asset.FindMap(name);
  if (map == nullptr) throw std::logic_error(std::string(Controls::kAssetPath) + " has no map " + std::string(name));
  return *map;
}

InputAction* RequireAction(const InputActionMap& map, std::string_view name) {
  InputAction* action = map.FindAction(name);
  if (action == nullptr) throw std::logic_error(std::string(Controls::kAssetPath) + " has no action " + map.Name() + "/" + std::string(name));
  return action;
}

}  // namespace

// The asset is declared before player_ and so is built first; player_ keeps pointers to its map
// and actions.
Controls::Controls(InputSystem& system) : asset_(LoadCompiledIn(), system), player_(RequireMap(asset_, "Player")) {}

Controls::PlayerActions::PlayerActions(InputActionMap& map)
    : map_(&map),
      jump_(RequireAction(map, "Jump")),
      move_(RequireAction(map, "Move")),
      look_(RequireAction(map, "Look")),
      sprint_(RequireAction(map, "Sprint")),
      toggleWalk_(RequireAction(map, "ToggleWalk")),
      aim_(RequireAction(map, "Aim")),
      crouch_(RequireAction(map, "Crouch")),
      lockOn_(RequireAction(map, "LockOn")) {}

// The receiver is not owned. The subscriptions hold its raw pointer, so it must be replaced or
// removed with null before it is destroyed while the actions can still fire.
void Controls::PlayerActions::SetCallbacks(IPlayerActions* receiver) {
  for (const auto& [action, id] : subscriptions_) action->Unsubscribe(id);
  subscriptions_.clear();
  receiver_ = receiver;
  if (receiver == nullptr) return;
  auto add = [this, receiver](InputAction* action, void (IPlayerActions::*handler)(const InputCallbackContext&)) {
    subscriptions_.emplace_back(action, action->Subscribe([receiver, handler](const InputCallbackContext& context) {
                                  (receiver->*handler)(context);
                                }));
  };
  add(jump_, &IPlayerActions::OnJump);
  add(move_, &IPlayerActions::OnMove);
  add(look_, &IPlayerActions::OnLook);
  add(sprint_, &IPlayerActions::OnSprint);
  add(toggleWalk_, &IPlayerActions::OnToggleWalk);
  add(aim_, &IPlayerActions::OnAim);
  add(crouch_, &IPlayerActions::OnCrouch);
  add(lockOn_, &IPlayerActions::OnLockOn);
}

}  // namespace sky
