/*
 * Translates SDL's key and controller button codes into control names, with nullptr for a code
 * that has none. Keys are looked up in two steps: a table indexed by scancode, filled by loops for
 * the regular runs, then a linear scan of a hand-written list for the rest. Returned pointers
 * refer to string literals or to a table that is never changed, so callers need not copy or free
 * them.
 */
#include "engine/platform/sdl/SdlControlNames.h"

#include <array>
#include <string>

namespace sky::sdl {

namespace {

struct KeyName {
  SDL_Scancode scancode;
  const char* control;
};

constexpr KeyName kNamedKeys[] = {
    {SDL_SCANCODE_SPACE, "space"},           {SDL_SCANCODE_RETURN, "enter"},
    {SDL_SCANCODE_ESCAPE, "escape"},         {SDL_SCANCODE_TAB, "tab"},
    {SDL_SCANCODE_BACKSPACE, "backspace"},   {SDL_SCANCODE_DELETE, "delete"},
    {SDL_SCANCODE_INSERT, "insert"},         {SDL_SCANCODE_HOME, "home"},
    {SDL_SCANCODE_END, "end"},               {SDL_SCANCODE_PAGEUP, "pageUp"},
    {SDL_SCANCODE_PAGEDOWN, "pageDown"},     {SDL_SCANCODE_UP, "upArrow"},
    {SDL_SCANCODE_DOWN, "downArrow"},        {SDL_SCANCODE_LEFT, "leftArrow"},
    {SDL_SCANCODE_RIGHT, "rightArrow"},      {SDL_SCANCODE_LSHIFT, "leftShift"},
    {SDL_SCANCODE_RSHIFT, "rightShift"},     {SDL_SCANCODE_LCTRL, "leftCtrl"},
    {SDL_SCANCODE_RCTRL, "rightCtrl"},       {SDL_SCANCODE_LALT, "leftAlt"},
    {SDL_SCANCODE_RALT, "rightAlt"},         {SDL_SCANCODE_LGUI, "leftMeta"},
    {SDL_SCANCODE_RGUI, "rightMeta"},        {SDL_SCANCODE_CAPSLOCK, "capsLock"},
    {SDL_SCANCODE_NUMLOCKCLEAR, "numLock"},  {SDL_SCANCODE_SCROLLLOCK, "scrollLock"},
    {SDL_SCANCODE_PRINTSCREEN, "printScreen"}, {SDL_SCANCODE_PAUSE, "pause"},
    {SDL_SCANCODE_APPLICATION, "contextMenu"}, {SDL_SCANCODE_GRAVE, "backquote"},
    {SDL_SCANCODE_MINUS, "minus"},           {SDL_SCANCODE_EQUALS, "equals"},
    {SDL_SCANCODE_LEFTBRACKET, "leftBracket"}, {SDL_SCANCODE_RIGHTBRACKET, "rightBracket"},
    {SDL_SCANCODE_BACKSLASH, "backslash"},   {SDL_SCANCODE_SEMICOLON, "semicolon"},
    {SDL_SCANCODE_APOSTROPHE, "quote"},      {SDL_SCANCODE_COMMA, "comma"},
    {SDL_SCANCODE_PERIOD, "period"},         {SDL_SCANCODE_SLASH, "slash"},
    {SDL_SCANCODE_KP_ENTER, "numpadEnter"},  {SDL_SCANCODE_KP_PLUS, "numpadPlus"},
    {SDL_SCANCODE_KP_MINUS, "numpadMinus"},  {SDL_SCANCODE_KP_MULTIPLY, "numpadMultiply"},
    {SDL_SCANCODE_KP_DIVIDE, "numpadDivide"}, {SDL_SCANCODE_KP_PERIOD, "numpadPeriod"},
};

/// Letters, digits, numpad digits and function keys, named as the keyboard layout names them.
const std::array<std::string, SDL_NUM_SCANCODES>& RunNames() {
  // Built on the first call and kept until the program ends; KeyControl hands out pointers into
  // these strings, so the table must stay static and unmodified.
  static const std::array<std::string, SDL_NUM_SCANCODES> names = [] {
    std::array<std::string, SDL_NUM_SCANCODES> n;
    // Relies on SDL numbering A to Z consecutively. Slots no loop fills stay empty, which
    // KeyControl takes as "look in kNamedKeys".
    for (int i = 0; i < 26; ++i) n[SDL_SCANCODE_A + i] = std::string(1, static_cast<char>('a' + i));
    // SDL orders the digit row 1..9 then 0, and the numpad the same way.
    for (int i = 0; i < 10; ++i) {
      // Offset 0 gives '1', offset 8 gives '9', and offset 9 wraps through 10 % 10 to '0'.
      const char digit = static_cast<char>('0' + (i + 1) % 10);
      n[SDL_SCANCODE_1 + i] = std::string("digit") + digit;
      n[SDL_SCANCODE_KP_1 + i] = std::string("numpad") + digit;
    }
    // Stops at F12 because SDL numbers F13 and up in a separate block; those keys get no name.
    for (int i = 0; i < 12; ++i) n[SDL_SCANCODE_F1 + i] = "f" + std::to_string(i + 1);
    return n;
  }();
  return names;
}

}  // namespace

const char* KeyControl(SDL_Scancode scancode) {
  // Must come before the lookup, since the scancode indexes the array directly.
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return nullptr;
  const std::string& run = RunNames()[scancode];
  if (!run.empty()) return run.c_str();
  for (const KeyName& k : kNamedKeys)
    if (k.scancode == scancode) return k.control;
  // Reached by SDL_SCANCODE_UNKNOWN, for example: its slot is empty and the list does not hold it.
  return nullptr;
}

const char* GamepadButtonControl(SDL_GameControllerButton button) {
  switch (button) {
    // Face buttons are named by position, not by letter: A is the bottom one in SDL's standard
    // layout, hence south.
    case SDL_CONTROLLER_BUTTON_A: return "buttonSouth";
    case SDL_CONTROLLER_BUTTON_B: return "buttonEast";
    case SDL_CONTROLLER_BUTTON_X: return "buttonWest";
    case SDL_CONTROLLER_BUTTON_Y: return "buttonNorth";
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return "leftShoulder";
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return "rightShoulder";
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return "leftStickPress";
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return "rightStickPress";
    case SDL_CONTROLLER_BUTTON_START: return "start";
    case SDL_CONTROLLER_BUTTON_BACK: return "select";
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return "dpadUp";
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return "dpadDown";
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return "dpadLeft";
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return "dpadRight";
    // Buttons without a control, such as the guide button, end here. Triggers have no case because
    // SDL reports them as axes.
    default: return nullptr;
  }
}

}  // namespace sky::sdl
