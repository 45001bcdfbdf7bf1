#include "apps/skyhop-web/PageTextInput.h"

#include <emscripten/emscripten.h>

#include <string>

#include "engine/core/Scene.h"
#include "engine/platform/Platform.h"
#include "engine/ui/Pointer.h"
#include "engine/ui/WidgetRect.h"
#include "engine/ui/Widgets.h"

namespace web {

namespace {

sky::Scene* scene = nullptr;
std::function<void(nlohmann::json)> applyEvent;

// Rect in canvas pixels, y down from the top; the page turns that into CSS pixels (web/pre.js).
EM_JS(void, skyhop_text_input_show, (float left, float top, float width, float height, const char* text), {
  if (Module.skyhopTextInput) Module.skyhopTextInput.show(left, top, width, height, UTF8ToString(text));
});
EM_JS(void, skyhop_text_input_hide, (), {
  if (Module.skyhopTextInput) Module.skyhopTextInput.hide();
});

sky::UiPointerSystem* Pointers() { return scene ? scene->GetService<sky::UiPointerSystem>() : nullptr; }

sky::InputField* FocusedField() {
  sky::UiPointerSystem* pointers = Pointers();
  return pointers ? pointers->focused() : nullptr;
}

/// Shows the page's input over `field`; false when the field has no place on the screen.
bool ShowOver(const sky::InputField& field) {
  const sky::vec2 screen = sky::Screen::size();
  const std::optional<sky::vec4> rect = sky::ScreenRectOf(field.object(), screen);
  if (!rect) return false;
  skyhop_text_input_show(rect->x, screen.y - (rect->y + rect->w), rect->z, rect->w, field.text.c_str());
  return true;
}

}  // namespace

void SetTextInputScene(sky::Scene* target) { scene = target; }

void SetTextInputEvents(std::function<void(nlohmann::json)> apply) { applyEvent = std::move(apply); }

/// The focused field's id in the scene file, or "" when input events cannot name it.
std::string RecordableId(const sky::InputField& field) { return applyEvent ? field.object().id() : ""; }

void FollowFocusedTextField(sky::Scene& target) {
  scene = &target;
  const sky::InputField* field = FocusedField();
  if (!field || !ShowOver(*field)) skyhop_text_input_hide();
}

}  // namespace web

extern "C" {

/// A tap ended at (x, y) canvas pixels, y down: when it is on an input field, the field takes the
/// focus and the input opens at once, inside the tap's handler, where a phone lets a page open
/// its keyboard. Returns whether it opened.
EMSCRIPTEN_KEEPALIVE int SkyhopOpenTextFieldAt(float x, float y) {
  sky::UiPointerSystem* pointers = web::Pointers();
  if (!pointers) return 0;
  sky::SceneObject* hit = pointers->HitTest({x, sky::Screen::size().y - y});
  sky::InputField* field = hit ? hit->GetComponent<sky::InputField>() : nullptr;
  if (!field || !field->isActiveAndEnabled()) return 0;
  pointers->Focus(field);
  return web::ShowOver(*field) ? 1 : 0;
}

/// The input's text changed: it becomes the focused field's text, as far as the field takes it.
/// Returns the field's text then (the page puts it back into the input when they differ).
EMSCRIPTEN_KEEPALIVE const char* SkyhopTextTyped(const char* text) {
  static std::string kept;
  sky::InputField* field = web::FocusedField();
  if (!field) return text;
  const std::string id = web::RecordableId(*field);
  if (id.empty()) {
    field->SetText(text);
    kept = field->text;
    return kept.c_str();
  }
  // The field takes the text in the next input step; what it will hold is worked out now.
  sky::InputField after;
  after.characterLimit = field->characterLimit;
  after.SetText(text);
  kept = after.text;
  web::applyEvent({{"set", "#" + id + "/InputField.text"}, {"value", kept}});
  return kept.c_str();
}

/// Enter in the input: the field submits at the next frame, as the panel's button would.
EMSCRIPTEN_KEEPALIVE void SkyhopTextSubmitted() {
  sky::InputField* field = web::FocusedField();
  if (!field) return;
  if (const std::string id = web::RecordableId(*field); !id.empty()) return web::applyEvent({{"submit", "#" + id}});
  if (sky::UiPointerSystem* pointers = web::Pointers()) pointers->QueueSubmit();
}

/// The input lost the page's focus: the field loses the game's.
EMSCRIPTEN_KEEPALIVE void SkyhopTextClosed() {
  if (sky::UiPointerSystem* pointers = web::Pointers()) pointers->Focus(nullptr);
}

}  // extern "C"
