#pragma once
// The phone's keyboard for the game's input fields. A canvas cannot open a screen keyboard, so
// while a field has the focus the page puts an HTML input over it (web/pre.js), at the field's
// place and size on the screen every frame, so it follows the canvas's scaling and resizes.
// What is typed there becomes the field's text through InputField::SetText (the field's own
// character limit; the name rule is the game's, at submit); Enter submits the field; the input
// going away (a tap elsewhere, the field hidden, the keyboard closed) ends the focus.
#include <functional>

#include <nlohmann/json.hpp>

namespace sky {
class Scene;
}  // namespace sky

namespace web {

/// Makes the page's input follow the scene's focused field (call once a frame, after the step).
void FollowFocusedTextField(sky::Scene& scene);

/// Where the input's typing and Enter go as input events ({"set": "#id/InputField.text", ...},
/// {"submit": "#id"}), so that the run records them as it records keys and touches; without
/// one (or for a field without an id) they act on the field directly.
void SetTextInputEvents(std::function<void(nlohmann::json)> apply);

/// The scene the page's input answers to (nullptr: none).
void SetTextInputScene(sky::Scene* scene);

}  // namespace web
