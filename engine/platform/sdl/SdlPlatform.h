#pragma once
// The SDL2 back end: a window with a GL 3.3 core context (GLES 3.0 where that is all there is),
// high-DPI drawable pixels as the screen size, and every input SDL reports fed to engine/input's
// devices and engine/ui's pointer events:
//   keys          keyboard/<name> by physical key
//   mouse         mouse/position, delta, scroll (summed per frame), buttons; the left, right and
//                 middle buttons are also UI pointers -1, -2, -3 at the mouse's position
//   controllers   gamepad/... through SDL's mapping database, sticks with a radial dead zone
//   touch         touch ids 0, 1, ... (FingerIds), each also a UI pointer of that id; a touch
//                 screen (one SDL reports, or the first finger) shows the on-screen controls
//   text          typed text into the focused input field; backspace deletes
//   window        a new size is the game's new screen size (resized window, turned phone)
// While the game locks the cursor the mouse is in relative mode and the reported position is a
// virtual pointer that follows the relative motion (so a left-button drag still turns the
// camera); Escape releases the lock. No SDL type shows outside this back end.
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include <glm/vec2.hpp>

namespace sky {

class InputSystem;
class UiPointerSystem;

struct WindowOptions {
  std::string title = "Skyhop";
  int width = 1280;   ///< window points (the drawable may have more pixels on high-DPI screens)
  int height = 720;
  bool fullscreen = false;  ///< the desktop's own resolution
  /// False for a window that only shows a run played on another screen (a recording): the
  /// game's screen size and touch flag stay what the run had.
  bool isGameScreen = true;
};

class SdlPlatform {
 public:
  SdlPlatform();
  ~SdlPlatform();
  SdlPlatform(const SdlPlatform&) = delete;
  SdlPlatform& operator=(const SdlPlatform&) = delete;

  /// Opens the window and its GL context and makes it current; false with SDL's reason.
  bool Open(const WindowOptions& options, std::string& error);

  /// Reads every waiting event into the devices and the UI pointer queue, and applies the
  /// cursor's lock and visibility. False once the window was asked to close.
  bool PumpEvents(InputSystem& input, UiPointerSystem& pointers);
  /// One input event in the input script's form ({"key": "space", "down": true}, a mouse or
  /// gamepad control's value, a pointer {id, phase, pos}).
  using InputEventHandler = std::function<void(nlohmann::json event)>;
  /// The same, but the devices' and pointers' input goes to `handle` as script events instead,
  /// for a game that records its run and applies each event the way a replay will; so do the
  /// screen's new size ({"screen": [w, h]}) and a touch screen first seen ({"touch": true}),
  /// which the handler applies. The devices are read only for the cursor's lock and the focused
  /// text field.
  bool PumpEvents(InputSystem& input, UiPointerSystem& pointers, const InputEventHandler& handle);
  /// Reads every waiting event and drops the player's input, for a window that shows a recorded
  /// run: the cursor stays free. False once the window was asked to close or Escape was pressed.
  bool PumpWindowEvents();
  /// Puts a script's key or pointer event ({"key": …, "down": …}, {"pointer": {id, phase, pos}})
  /// into SDL's queue as the SDL event a player's hand makes, so it takes the live path: for a
  /// test that plays the window. A screen event ({"screen": [w, h]}) resizes the window, whose
  /// size event follows from the window system. False with the reason for another event.
  bool PushAsSdlEvent(const nlohmann::json& event, std::string& error);
  /// Shows the frame drawn into the window.
  void Present();
  /// Sleeps until the next frame is due at the game's target frame rate.
  void WaitForNextFrame(int targetFrameRate);

  glm::ivec2 drawableSize() const;
  bool vsync() const;
  /// Monotonic seconds since Open.
  double Seconds() const;
  /// "GL 3.3 core" / "GLES 3.0" and the driver's renderer string.
  std::string ContextDescription() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace sky
