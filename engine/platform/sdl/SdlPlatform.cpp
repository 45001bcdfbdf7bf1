#include "engine/platform/sdl/SdlPlatform.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "engine/input/InputSystem.h"
#include "engine/platform/FingerIds.h"
#include "engine/platform/FramePacer.h"
#include "engine/platform/Platform.h"
#include "engine/platform/sdl/SdlControlNames.h"
#include "engine/replay/Recording.h"
#include "engine/replay/RunRecorder.h"
#include "engine/ui/Pointer.h"
#include "engine/ui/Widgets.h"

namespace sky {

namespace {

constexpr float kStickDeadZone = 0.15f;  ///< share of a stick's travel read as rest
constexpr float kAxisMax = 32767.0f;
constexpr int kLeftPointer = -1, kRightPointer = -2, kMiddlePointer = -3;

/// A stick's raw axes as a vector with y up, its dead zone removed and the rest rescaled to 0..1.
glm::vec2 StickValue(Sint16 x, Sint16 y) {
  glm::vec2 v(std::max(-1.0f, x / kAxisMax), -std::max(-1.0f, y / kAxisMax));
  const float length = glm::length(v);
  if (length <= kStickDeadZone) return glm::vec2(0.0f);
  const float scaled = std::min(1.0f, (length - kStickDeadZone) / (1.0f - kStickDeadZone));
  return v / length * scaled;
}

const char* MouseButtonControl(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return "mouse/leftButton";
    case SDL_BUTTON_RIGHT: return "mouse/rightButton";
    case SDL_BUTTON_MIDDLE: return "mouse/middleButton";
    case SDL_BUTTON_X1: return "mouse/backButton";
    case SDL_BUTTON_X2: return "mouse/forwardButton";
    default: return nullptr;
  }
}

int MousePointerId(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return kLeftPointer;
    case SDL_BUTTON_RIGHT: return kRightPointer;
    case SDL_BUTTON_MIDDLE: return kMiddlePointer;
    default: return 0;
  }
}

}  // namespace

struct SdlPlatform::State {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  bool sdlStarted = false;
  bool gles = false;
  bool vsync = false;
  bool isGameScreen = true;  ///< the window's size is the game's screen (WindowOptions)
  Uint64 start = 0;
  FramePacer pacer;

  std::map<SDL_JoystickID, SDL_GameController*> controllers;
  glm::vec2 leftStick{0.0f}, rightStick{0.0f};
  FingerIds fingers;

  // The mouse as the game sees it: real position, or the virtual pointer while locked.
  glm::vec2 mousePosition{0.0f};
  glm::vec2 frameDelta{0.0f}, frameScroll{0.0f};
  bool mouseMoved = false;
  std::vector<Uint8> heldButtons;  ///< mouse buttons down, to release when the window loses focus
  bool relative = false;
  bool cursorShown = true;
  bool textInput = false;

  // Where this pump's input goes: straight to the devices, or as script events to the handler.
  InputSystem* input = nullptr;
  UiPointerSystem* pointers = nullptr;
  const SdlPlatform::InputEventHandler* handler = nullptr;
  std::vector<std::string> heldKeys;      ///< keyboard controls down, to let go on focus loss
  std::vector<std::string> heldGamepad;   ///< gamepad buttons down, to let go when the last one goes
  InputField* typedField = nullptr;       ///< the field typed into in this pump, and its text by now
  std::string typedText;

  void Key(const std::string& control, bool down) {
    std::erase(heldKeys, control);
    if (down) heldKeys.push_back(control);
    if (handler) (*handler)(RunRecorder::KeyEvent(control, down));
    else input->QueueButton("keyboard/" + control, down);
  }
  /// A mouse or gamepad control's value (a number, a bool or [x, y]).
  void Control(std::string_view device, std::string_view control, nlohmann::json value) {
    if (handler) (*handler)(RunRecorder::ControlEvent(device, control, std::move(value)));
    else input->QueueJson(std::string(device) + "/" + std::string(control), value);
  }
  void GamepadButton(const std::string& control, bool down) {
    std::erase(heldGamepad, control);
    if (down) heldGamepad.push_back(control);
    Control("gamepad", control, down);
  }
  /// A mouse button with a pointer id (-1, -2, -3) at the mouse's position: button and UI pointer.
  void MousePointer(int id, const char* control, bool down) {
    if (handler) {
      (*handler)(RunRecorder::PointerEvent(id, down ? "began" : "ended", mousePosition.x, mousePosition.y));
      return;
    }
    input->QueueButton(control, down);
    pointers->Queue(id, down ? PointerAction::Down : PointerAction::Up, mousePosition);
  }
  /// A finger: the touch device, and the UI pointer of its id when it goes down or up.
  void Finger(int id, TouchPhase phase, glm::vec2 at) {
    if (handler) {
      (*handler)(RunRecorder::PointerEvent(id, ToString(phase), at.x, at.y));
      return;
    }
    input->QueueTouch(id, phase, at);
    if (phase == TouchPhase::Began) pointers->Queue(id, PointerAction::Down, at);
    if (phase == TouchPhase::Ended) pointers->Queue(id, PointerAction::Up, at);
  }

  ~State() {
    for (auto& [id, controller] : controllers) SDL_GameControllerClose(controller);
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    if (sdlStarted) SDL_Quit();
  }

  glm::vec2 windowPoints() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    return {std::max(1, w), std::max(1, h)};
  }
  glm::vec2 drawable() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    return {std::max(1, w), std::max(1, h)};
  }
  /// Window points (y down) to screen pixels (y up).
  glm::vec2 ToScreen(float x, float y) const {
    const glm::vec2 k = drawable() / windowPoints();
    return {x * k.x, (windowPoints().y - y) * k.y};
  }
  glm::vec2 ToScreenDelta(float dx, float dy) const {
    const glm::vec2 k = drawable() / windowPoints();
    return {dx * k.x, -dy * k.y};
  }

  void ApplyCursor(InputSystem& input) {
    if (Cursor::locked() != relative) {
      relative = Cursor::locked();
      // A locked cursor sits in the middle of the window, as games show it; the virtual pointer
      // starts there. Unlocked, the next motion reports the real pointer again.
      if (relative) {
        mousePosition = drawable() * 0.5f;
        QueueMousePosition(input);
      }
      SDL_SetRelativeMouseMode(relative ? SDL_TRUE : SDL_FALSE);
    }
    const bool show = Cursor::visible() && !relative;
    if (show != cursorShown) {
      cursorShown = show;
      SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
    }
  }

  void QueueMousePosition(InputSystem&) { Control("mouse", "position", {mousePosition.x, mousePosition.y}); }

  void OnControllerAdded(InputSystem& input, int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (!controller) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    if (controllers.count(id)) {
      SDL_GameControllerClose(controller);
      return;
    }
    controllers[id] = controller;
    if (SDL_GameControllerGetType(controller) == SDL_CONTROLLER_TYPE_PS4 ||
        SDL_GameControllerGetType(controller) == SDL_CONTROLLER_TYPE_PS5)
      input.GetGamepad().SetProductLayout("dualShockGamepad");
    input.QueueDevicePresent("gamepad", true);
    const char* name = SDL_GameControllerName(controller);
    Log::Info(std::string("Input: game controller \"") + (name ? name : "unnamed") + "\" connected");
  }

  void OnControllerRemoved(InputSystem& input, SDL_JoystickID id) {
    auto it = controllers.find(id);
    if (it == controllers.end()) return;
    SDL_GameControllerClose(it->second);
    controllers.erase(it);
    // One gamepad device stands for all controllers: it rests once the last one is gone.
    if (controllers.empty()) {
      if (handler) {
        // As script events: every held button let go, the sticks back to rest.
        for (const std::string& control : std::vector<std::string>(heldGamepad)) GamepadButton(control, false);
        if (leftStick != glm::vec2(0.0f)) Control("gamepad", "leftStick", {0.0f, 0.0f});
        if (rightStick != glm::vec2(0.0f)) Control("gamepad", "rightStick", {0.0f, 0.0f});
      } else {
        input.QueueDeviceReset("gamepad");
      }
      heldGamepad.clear();
      leftStick = rightStick = glm::vec2(0.0f);
    }
  }

  void OnAxis(const SDL_ControllerAxisEvent& e) {
    SDL_GameController* c = SDL_GameControllerFromInstanceID(e.which);
    if (!c) return;
    switch (e.axis) {
      case SDL_CONTROLLER_AXIS_LEFTX:
      case SDL_CONTROLLER_AXIS_LEFTY: {
        const glm::vec2 v = StickValue(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX), SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
        if (v != leftStick) {
          leftStick = v;
          Control("gamepad", "leftStick", {v.x, v.y});
        }
        break;
      }
      case SDL_CONTROLLER_AXIS_RIGHTX:
      case SDL_CONTROLLER_AXIS_RIGHTY: {
        const glm::vec2 v = StickValue(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX), SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
        if (v != rightStick) {
          rightStick = v;
          Control("gamepad", "rightStick", {v.x, v.y});
        }
        break;
      }
      case SDL_CONTROLLER_AXIS_TRIGGERLEFT: Control("gamepad", "leftTrigger", std::max(0.0f, e.value / kAxisMax)); break;
      case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: Control("gamepad", "rightTrigger", std::max(0.0f, e.value / kAxisMax)); break;
      default: break;
    }
  }

  void OnFinger(const SDL_TouchFingerEvent& e) {
    const glm::vec2 d = drawable();
    const glm::vec2 at{e.x * d.x, (1.0f - e.y) * d.y};
    if (e.type == SDL_FINGERDOWN) {
      if (!Device::touchScreen()) TouchScreenSeen();
      Finger(fingers.Down(e.fingerId), TouchPhase::Began, at);
    } else if (e.type == SDL_FINGERMOTION) {
      const int id = fingers.Find(e.fingerId);
      if (id >= 0) Finger(id, TouchPhase::Moved, at);
    } else {
      const int id = fingers.Up(e.fingerId);
      if (id >= 0) Finger(id, TouchPhase::Ended, at);
    }
  }

  /// The first finger on a device that did not say it had a touch screen: the on-screen controls
  /// show from now on. A recorded run says so at this frame, so its re-run shows them too.
  void TouchScreenSeen() {
    if (handler) (*handler)({{"touch", true}});
    else Device::SetTouchScreen(true);
  }

  /// The window (or the page's canvas, or a turned phone) has a new size: the pointers' pixels
  /// and the user interface's layout follow it, in a recorded run from this frame on.
  void ScreenResized() {
    if (!isGameScreen) return;
    const glm::vec2 size = drawable();
    if (size == Screen::size()) return;
    if (handler) (*handler)({{"screen", {static_cast<int>(size.x), static_cast<int>(size.y)}}});
    else Screen::SetSize(size);
  }

  /// Typing into the focused field. As a script event the field's whole new text is set, by the
  /// id its object has in the scene file, so a re-run types the same (a field without one is
  /// typed into directly and the run is not repeatable).
  void TypeInto(InputField& field, std::string_view typed, bool backspace) {
    const std::string& id = field.object().id();
    if (!handler || id.empty()) {
      if (backspace) field.DeleteBackward();
      else field.Type(typed);
      return;
    }
    InputField after;  // the text after this pump's typing so far: the sets act in the next input step
    after.characterLimit = field.characterLimit;
    after.text = typedField == &field ? typedText : field.text;
    if (backspace) after.DeleteBackward();
    else after.Type(typed);
    typedField = &field;
    typedText = after.text;
    (*handler)({{"set", "#" + id + "/InputField.text"}, {"value", after.text}});
  }

  /// Enter in the focused field submits it; as a script event by the field's id, so a re-run
  /// submits the same (a field without one submits directly and the run is not repeatable).
  void SubmitFrom(InputField& field, UiPointerSystem& pointers) {
    const std::string& id = field.object().id();
    if (!handler || id.empty()) return pointers.QueueSubmit();
    (*handler)({{"submit", "#" + id}});
  }

  void OnKey(UiPointerSystem& pointers, const SDL_KeyboardEvent& e) {
    const bool down = e.type == SDL_KEYDOWN;
    if (InputField* field = pointers.focused(); field && down) {
      if (e.keysym.scancode == SDL_SCANCODE_BACKSPACE) TypeInto(*field, "", true);
      if (e.keysym.scancode == SDL_SCANCODE_RETURN || e.keysym.scancode == SDL_SCANCODE_KP_ENTER) SubmitFrom(*field, pointers);
      if (e.keysym.scancode == SDL_SCANCODE_ESCAPE) pointers.Focus(nullptr);
    }
    if (down && e.keysym.scancode == SDL_SCANCODE_ESCAPE && Cursor::locked()) {
      // The way out of a locked cursor, as desktop games give it.
      Cursor::SetLocked(false);
      Cursor::SetVisible(true);
    }
    if (e.repeat) return;
    if (const char* control = sdl::KeyControl(e.keysym.scancode)) Key(control, down);
  }

  void OnMouseButton(InputSystem& input, const SDL_MouseButtonEvent& e) {
    if (e.which == SDL_TOUCH_MOUSEID) return;  // touches arrive as fingers
    if (!relative) mousePosition = ToScreen(static_cast<float>(e.x), static_cast<float>(e.y));
    const bool down = e.type == SDL_MOUSEBUTTONDOWN;
    // A pointer event carries its position; another button needs the position queued first.
    if (!MousePointerId(e.button) || !handler) QueueMousePosition(input);
    std::erase(heldButtons, e.button);
    if (down) heldButtons.push_back(e.button);
    const char* control = MouseButtonControl(e.button);
    if (const int id = MousePointerId(e.button)) MousePointer(id, control, down);
    else if (control) Control("mouse", std::string_view(control).substr(6), down);
  }

  /// The window lost the keyboard and mouse: what was held is let go (the releases would go to
  /// another window), keeping the mouse's position so a drag does not jump.
  void ReleaseEverything(InputSystem& input, UiPointerSystem& pointers) {
    if (handler) {
      for (const std::string& control : std::vector<std::string>(heldKeys)) Key(control, false);
    } else {
      input.QueueDeviceReset("keyboard");
    }
    heldKeys.clear();
    for (Uint8 button : heldButtons) {
      const char* control = MouseButtonControl(button);
      if (const int id = MousePointerId(button)) MousePointer(id, control, false);
      else if (control) Control("mouse", std::string_view(control).substr(6), false);
    }
    heldButtons.clear();
    (void)pointers;
  }

  void OnMouseMotion(const SDL_MouseMotionEvent& e) {
    if (e.which == SDL_TOUCH_MOUSEID) return;
    const glm::vec2 delta = ToScreenDelta(static_cast<float>(e.xrel), static_cast<float>(e.yrel));
    frameDelta += delta;
    // Locked: the virtual pointer follows the motion, unbounded, so drags go on at the edges.
    mousePosition = relative ? mousePosition + delta : ToScreen(static_cast<float>(e.x), static_cast<float>(e.y));
    mouseMoved = true;
  }

  bool Pump(InputSystem& input, UiPointerSystem& pointers, const SdlPlatform::InputEventHandler* handle) {
    this->input = &input;
    this->pointers = &pointers;
    handler = handle;
    typedField = nullptr;
    ApplyCursor(input);
    const bool wantText = pointers.focused() != nullptr;
    if (wantText != textInput) {
      textInput = wantText;
      if (wantText) SDL_StartTextInput();
      else SDL_StopTextInput();
    }
    bool open = true;
    frameDelta = frameScroll = glm::vec2(0.0f);
    mouseMoved = false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT: open = false; break;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) ScreenResized();
          if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) ReleaseEverything(input, pointers);
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: OnKey(pointers, e.key); break;
        case SDL_TEXTINPUT:
          if (InputField* field = pointers.focused()) TypeInto(*field, e.text.text, false);
          break;
        case SDL_MOUSEMOTION:
          // A button press in this same pump needs the position it happened at.
          OnMouseMotion(e.motion);
          QueueMousePosition(input);
          break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: OnMouseButton(input, e.button); break;
        case SDL_MOUSEWHEEL:
          if (e.wheel.which != SDL_TOUCH_MOUSEID) frameScroll += glm::vec2(e.wheel.preciseX, e.wheel.preciseY);
          break;
        case SDL_CONTROLLERDEVICEADDED: OnControllerAdded(input, e.cdevice.which); break;
        case SDL_CONTROLLERDEVICEREMOVED: OnControllerRemoved(input, e.cdevice.which); break;
        case SDL_CONTROLLERAXISMOTION: OnAxis(e.caxis); break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
          if (const char* control = sdl::GamepadButtonControl(static_cast<SDL_GameControllerButton>(e.cbutton.button)))
            GamepadButton(control, e.type == SDL_CONTROLLERBUTTONDOWN);
          break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: OnFinger(e.tfinger); break;
        default: break;
      }
    }
    // One delta and one scroll per frame: the sum of the frame's motion.
    if (mouseMoved) Control("mouse", "delta", {frameDelta.x, frameDelta.y});
    if (frameScroll != glm::vec2(0.0f)) Control("mouse", "scroll", {frameScroll.x, frameScroll.y});
    handler = nullptr;
    return open;
  }
};

SdlPlatform::SdlPlatform() : state_(std::make_unique<State>()) {}
SdlPlatform::~SdlPlatform() = default;

bool SdlPlatform::Open(const WindowOptions& options, std::string& error) {
  State& s = *state_;
  // Touches come as fingers only, not also as a pretend mouse.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) {
    error = std::string("SDL: ") + SDL_GetError();
    return false;
  }
  s.sdlStarted = true;
  // Without a display SDL falls back to drawing off screen: a window nobody sees would run until
  // killed. That counts as no display unless the environment chose the driver itself.
  const std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if ((driver == "offscreen" || driver == "dummy") && !SDL_getenv("SDL_VIDEODRIVER")) {
    error = "no display to open a window on: set DISPLAY (X11) or WAYLAND_DISPLAY, or run under xvfb-run -a";
    return false;
  }
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;

  // Desktop GL 3.3 core first; GLES 3.0 where the driver offers only that.
  struct Attempt {
    int profile, major, minor;
    bool gles;
  };
  for (const Attempt a : {Attempt{SDL_GL_CONTEXT_PROFILE_CORE, 3, 3, false}, Attempt{SDL_GL_CONTEXT_PROFILE_ES, 3, 0, true}}) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, a.profile);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, a.major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, a.minor);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    s.window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                                options.height, flags);
    if (!s.window) break;
    s.context = SDL_GL_CreateContext(s.window);
    if (s.context) {
      s.gles = a.gles;
      break;
    }
    SDL_DestroyWindow(s.window);
    s.window = nullptr;
  }
  if (!s.window || !s.context) {
    error = std::string("cannot open a window with a GL 3.3 or GLES 3.0 context: ") + SDL_GetError();
    return false;
  }
  SDL_GL_MakeCurrent(s.window, s.context);
  s.vsync = SDL_GL_SetSwapInterval(1) == 0;
  // SDL starts with text input on; it is on only while an input field has the focus.
  SDL_StopTextInput();
  s.isGameScreen = options.isGameScreen;
  if (s.isGameScreen) {
    Screen::SetSize(s.drawable());
    // On-screen controls show on touch screens; a finger seen later turns them on too.
    Device::SetTouchScreen(SDL_GetNumTouchDevices() > 0);
  }
  int mx = 0, my = 0;
  SDL_GetMouseState(&mx, &my);
  s.mousePosition = s.ToScreen(static_cast<float>(mx), static_cast<float>(my));
  s.start = SDL_GetPerformanceCounter();
  return true;
}

bool SdlPlatform::PumpEvents(InputSystem& input, UiPointerSystem& pointers) { return state_->Pump(input, pointers, nullptr); }

bool SdlPlatform::PumpEvents(InputSystem& input, UiPointerSystem& pointers, const InputEventHandler& handle) {
  return state_->Pump(input, pointers, &handle);
}

bool SdlPlatform::PumpWindowEvents() {
  bool open = true;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT) open = false;
    if (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_ESCAPE) open = false;
  }
  return open;
}

bool SdlPlatform::PushAsSdlEvent(const nlohmann::json& event, std::string& error) {
  SDL_Event e{};
  if (event.contains("key")) {
    const std::string key = event.value("key", "");
    SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
    for (int code = 0; code < SDL_NUM_SCANCODES && scancode == SDL_SCANCODE_UNKNOWN; ++code) {
      const char* control = sdl::KeyControl(static_cast<SDL_Scancode>(code));
      if (control && key == control) scancode = static_cast<SDL_Scancode>(code);
    }
    if (scancode == SDL_SCANCODE_UNKNOWN) {
      error = "no key \"" + key + "\"";
      return false;
    }
    const bool down = event.value("down", false);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scancode;
    e.key.windowID = SDL_GetWindowID(state_->window);
  } else if (event.contains("pointer")) {
    const nlohmann::json& p = event["pointer"];
    const int id = p.value("id", 0);
    const std::string phase = p.value("phase", "");
    const glm::vec2 pixels(p["pos"][0].get<float>(), p["pos"][1].get<float>());
    const glm::vec2 d = state_->drawable(), points = state_->windowPoints();
    const glm::vec2 at(pixels.x / d.x * points.x, (1.0f - pixels.y / d.y) * points.y);  // window points, y down
    const bool down = phase == "began", up = phase == "ended" || phase == "canceled";
    if (id >= 0) {
      e.type = down ? SDL_FINGERDOWN : up ? SDL_FINGERUP : SDL_FINGERMOTION;
      e.tfinger.fingerId = id;
      e.tfinger.x = pixels.x / d.x;
      e.tfinger.y = 1.0f - pixels.y / d.y;
    } else if (id >= kMiddlePointer) {
      const Uint8 button = id == kLeftPointer ? SDL_BUTTON_LEFT : id == kRightPointer ? SDL_BUTTON_RIGHT : SDL_BUTTON_MIDDLE;
      if (down || up) {
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = static_cast<int>(std::lround(at.x));
        e.button.y = static_cast<int>(std::lround(at.y));
        e.button.windowID = SDL_GetWindowID(state_->window);
      } else {
        e.type = SDL_MOUSEMOTION;
        e.motion.x = static_cast<int>(std::lround(at.x));
        e.motion.y = static_cast<int>(std::lround(at.y));
        e.motion.windowID = SDL_GetWindowID(state_->window);
      }
    } else {
      error = "pointer id " + std::to_string(id) + " is neither a finger nor a mouse button";
      return false;
    }
  } else if (event.contains("screen")) {
    // The window is resized as a player drags its edge (or turns the phone); the window system
    // answers with SDL's size event, which the next pumps take.
    const std::optional<std::array<int, 2>> pixels = ReadScreenSize(event["screen"]);
    if (!pixels) {
      error = "a screen is [width, height] in pixels";
      return false;
    }
    const glm::vec2 perPoint = state_->drawable() / state_->windowPoints();
    SDL_SetWindowSize(state_->window, static_cast<int>(std::lround((*pixels)[0] / perPoint.x)),
                      static_cast<int>(std::lround((*pixels)[1] / perPoint.y)));
    return true;
  } else {
    error = "only key, pointer and screen events come from a player's hand";
    return false;
  }
  if (SDL_PushEvent(&e) < 0) {
    error = std::string("SDL: ") + SDL_GetError();
    return false;
  }
  return true;
}

void SdlPlatform::Present() { SDL_GL_SwapWindow(state_->window); }

void SdlPlatform::WaitForNextFrame(int targetFrameRate) {
  SDL_DisplayMode mode{};
  const int refresh = SDL_GetWindowDisplayMode(state_->window, &mode) == 0 ? mode.refresh_rate : 0;
  const double wait = state_->pacer.WaitAfterFrame(Seconds(), FramePacer::Interval(targetFrameRate, state_->vsync, refresh));
  if (wait > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
}

glm::ivec2 SdlPlatform::drawableSize() const { return glm::ivec2(state_->drawable()); }

bool SdlPlatform::vsync() const { return state_->vsync; }

double SdlPlatform::Seconds() const {
  return static_cast<double>(SDL_GetPerformanceCounter() - state_->start) / static_cast<double>(SDL_GetPerformanceFrequency());
}

std::string SdlPlatform::ContextDescription() const {
  using GetString = const unsigned char* (*)(unsigned int);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned int kRenderer = 0x1F01;  // GL_RENDERER, without pulling GL headers in here
  const char* renderer = getString ? reinterpret_cast<const char*>(getString(kRenderer)) : nullptr;
  return std::string(state_->gles ? "GLES 3.0" : "GL 3.3 core") + " on " + (renderer ? renderer : "an unknown renderer");
}

}  // namespace sky
