#pragma once
// SDL's keys and controller buttons by the names engine/input gives its controls. Only the SDL
// back end includes this.
#include <SDL2/SDL.h>

namespace sky::sdl {

/// The keyboard control of a physical key (by position, so WASD stays WASD on any layout), or
/// nullptr for a key the keyboard layout has no control for.
const char* KeyControl(SDL_Scancode scancode);
/// The gamepad control of a controller button, or nullptr.
const char* GamepadButtonControl(SDL_GameControllerButton button);

}  // namespace sky::sdl
