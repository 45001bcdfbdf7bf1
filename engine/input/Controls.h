#pragma once
// Typed wrapper of the game's action asset "Controls" (assets/input/controls.json, compiled in)
// with its one map "Player" and that map's eight actions. It holds no game logic.
//
//   Controls controls(input);                 // input: the frame loop's InputSystem
//   controls.Player().SetCallbacks(&reader);  // reader implements Controls::IPlayerActions
//   controls.Player().Enable();
#include <string_view>
#include <vector>

#include "engine/input/InputActionAsset.h"
#include "engine/input/InputCallbackContext.h"

namespace sky {

class InputSystem;

class Controls {
 public:
  static constexpr const char* kAssetPath = "assets/input/controls.json";  ///< source of the compiled-in asset

  /// One handler per action of "Player"; each gets the Started, Performed and Canceled phases.
  class IPlayerActions {
   public:
    virtual ~IPlayerActions() = default;
    virtual void OnJump(const InputCallbackContext& context) = 0;
    virtual void OnMove(const InputCallbackContext& context) = 0;
    virtual void OnLook(const InputCallbackContext& context) = 0;
    virtual void OnSprint(const InputCallbackContext& context) = 0;
    virtual void OnToggleWalk(const InputCallbackContext& context) = 0;
    virtual void OnAim(const InputCallbackContext& context) = 0;
    virtual void OnCrouch(const InputCallbackContext& context) = 0;
    virtual void OnLockOn(const InputCallbackContext& context) = 0;
  };

  class PlayerActions {
   public:
    InputAction& Jump() const { return *jump_; }
    InputAction& Move() const { return *move_; }
    InputAction& Look() const { return *look_; }
    InputAction& Sprint() const { return *sprint_; }
    InputAction& ToggleWalk() const { return *toggleWalk_; }
    InputAction& Aim() const { return *aim_; }
    InputAction& Crouch() const { return *crouch_; }
    InputAction& LockOn() const { return *lockOn_; }

    InputActionMap& Get() const { return *map_; }
    void Enable() { map_->Enable(); }
    void Disable() { map_->Disable(); }
    bool Enabled() const { return map_->Enabled(); }

    /// Makes `receiver` the one receiver of the eight actions, replacing the previous one;
    /// null removes it. Setting the same receiver again does not register it twice.
    void SetCallbacks(IPlayerActions* receiver);
    IPlayerActions* Callbacks() const { return receiver_; }

   private:
    friend class Controls;
    explicit PlayerActions(InputActionMap& map);
    PlayerActions(const PlayerActions&) = delete;
    PlayerActions& operator=(const PlayerActions&) = delete;

    InputActionMap* map_;
    InputAction* jump_;
    InputAction* move_;
    InputAction* look_;
    InputAction* sprint_;
    InputAction* toggleWalk_;
    InputAction* aim_;
    InputAction* crouch_;
    InputAction* lockOn_;
    IPlayerActions* receiver_ = nullptr;
    std::vector<std::pair<InputAction*, InputAction::CallbackId>> subscriptions_;
  };

  /// Builds the asset on `system`, which must outlive it.
  explicit Controls(InputSystem& system);
  Controls(const Controls&) = delete;
  Controls& operator=(const Controls&) = delete;

  PlayerActions& Player() { return player_; }
  InputActionAsset& Asset() { return asset_; }
  const std::vector<ControlScheme>& ControlSchemes() const { return asset_.ControlSchemes(); }
  void Enable() { asset_.Enable(); }
  void Disable() { asset_.Disable(); }

  /// The text of controls.json as compiled in.
  static std::string_view AssetText();

 private:
  InputActionAsset asset_;
  PlayerActions player_;
};

}  // namespace sky
