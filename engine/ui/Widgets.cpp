/*
 * Computes widget layout, applies the rules for clicks and typed text, and registers the widget
 * types by name. Layout starts with a canvas, whose scale gives the root rect in reference px;
 * each RectTransform then turns its parent's rect into its own. Clicks and submits run their
 * bindings from copies, and typing and deleting keep UTF-8 characters whole.
 */
#include "engine/ui/Widgets.h"

#include <algorithm>

#include "engine/core/SceneObject.h"
#include "engine/scene/Registry.h"

namespace sky {

float Canvas::ScaleFor(vec2 screen) const {
  // The smaller ratio, so the whole reference rect fits on any screen.
  const vec2 reference = glm::max(referenceResolution, vec2(1.0f));
  // The reference is raised to at least 1 per side, so a zero never divides. With 1920x1080 on a
  // 2400x1080 screen the ratios are 1.25 and 1, giving scale 1 and a root rect of 2400x1080.
  return std::min(screen.x / reference.x, screen.y / reference.y);
}

vec4 Canvas::RootRectFor(vec2 screen) const {
  const float scale = ScaleFor(screen);
  return {0.0f, 0.0f, screen.x / scale, screen.y / scale};
}

vec4 RectTransform::Resolve(vec4 parent) const {
  const float x0 = parent.x + parent.z * anchorMin.x;
  const float y0 = parent.y + parent.w * anchorMin.y;
  const float x1 = parent.x + parent.z * anchorMax.x;
  const float y1 = parent.y + parent.w * anchorMax.y;
  // Equal anchors span nothing, so sizeDelta is the whole size; with anchors 0 and 1 it is added
  // to the parent's full width, and a negative value insets the widget.
  const float w = (x1 - x0) + sizeDelta.x;
  const float h = (y1 - y0) + sizeDelta.y;
  // The pivot sits at the anchored position, measured from the anchors' pivot-weighted point.
  const float px = x0 + (x1 - x0) * pivot.x + anchoredPosition.x;
  const float py = y0 + (y1 - y0) * pivot.y + anchoredPosition.y;
  // In a 1920x1080 parent at the origin, anchors and pivot (1, 1), position (-20, -20) and size
  // 100x100 put the pivot at (1900, 1060) and the lower-left corner at (1800, 960).
  return {px - w * pivot.x, py - h * pivot.y, w, h};
}

void Image::SetFillAmount(float amount) {
  // The test is negated because NaN fails every ordered comparison; a plain "amount < 0" would let
  // it through.
  if (!(amount >= 0.0f)) amount = 0.0f;  // NaN too
  fillAmount_ = amount > 1.0f ? 1.0f : amount;
}

bool Button::Click() {
  if (!interactable || !isActiveAndEnabled()) return false;
  // Copy: an operation may rebuild this button's bindings.
  const auto bindings = onClick;
  for (const auto& b : bindings) b.Invoke();
  // Copied only after the bindings have run, so a listener added by a binding runs in this same
  // click, while one added by a listener waits for the next.
  const auto listeners = listeners_;
  for (const auto& l : listeners) l();
  return true;
}

void InputField::SetText(std::string value) {
  if (characterLimit > 0) {
    int count = 0;
    size_t i = 0;
    for (; i < value.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(value[i]);
      // Counts only bytes that begin a code point and stops at the first one over the limit, so
      // the last kept character retains its continuation bytes. With limit 2, "aéb" (4 bytes)
      // stops at index 3 and keeps "aé".
      if ((c & 0xC0) != 0x80) {
        if (count == characterLimit) break;
        ++count;
      }
    }
    value.resize(i);
  }
  text = std::move(value);
}

void InputField::DeleteBackward() {
  size_t end = text.size();
  while (end > 0 && (static_cast<unsigned char>(text[end - 1]) & 0xC0) == 0x80) --end;  // continuation bytes
  // Drops the lead byte along with the continuation bytes skipped above: "aé" goes from 3 bytes to
  // 1. Empty text stays empty.
  text.resize(end > 0 ? end - 1 : 0);
}

bool InputField::Submit() {
  if (!isActiveAndEnabled()) return false;
  const auto bindings = onSubmit;  // an operation may rebuild them
  for (const auto& b : bindings) b.Invoke();
  return true;
}

void RegisterUiTypes() {
  EnumTable::Register<TextAlignment>({{"left", TextAlignment::Left}, {"center", TextAlignment::Center}, {"right", TextAlignment::Right}});
  EnumTable::Register<FillMethod>({{"none", FillMethod::None},
                                   {"horizontal", FillMethod::Horizontal},
                                   {"vertical", FillMethod::Vertical},
                                   {"radial", FillMethod::Radial}});
  Registry& r = Registry::Instance();
  r.Type<Canvas>("Canvas").Field("referenceResolution", &Canvas::referenceResolution, "reference pixels the layout is written in").Field("sortOrder", &Canvas::sortOrder, "higher canvases draw (and take pointers) on top");
  r.Type<RectTransform>("RectTransform")
      .Field("anchorMin", &RectTransform::anchorMin, "parent-relative corner 0..1")
      .Field("anchorMax", &RectTransform::anchorMax, "parent-relative corner 0..1")
      .Field("pivot", &RectTransform::pivot, "own point that sits on the anchored position, 0..1")
      .Field("anchoredPosition", &RectTransform::anchoredPosition, "reference px from the anchors to the pivot")
      .Field("sizeDelta", &RectTransform::sizeDelta, "reference px added to the anchors' span");
  r.Type<Text>("Text")
      .Field("text", &Text::text, "the text shown")
      .Field("fontSize", &Text::fontSize, "reference px")
      .Field("color", &Text::color, "colour of the letters; alpha 0 is invisible")
      .Field("alignment", &Text::alignment, "where the text sits in its rectangle");
  // fillAmount is registered with its setter, which clamps to 0..1, rather than as a plain field.
  r.Type<Image>("Image")
      .Field("color", &Image::color, "colour of the image; alpha 0 is invisible")
      .Property("fillAmount", &Image::fillAmount, &Image::SetFillAmount, FieldAccess::Editor,
                "0..1: how much of the image is drawn (with fillMethod)")
      .Field("fillMethod", &Image::fillMethod, "how a fill below 1 is drawn: none, horizontal, vertical or radial");
  r.Type<Button>("Button").Field("interactable", &Button::interactable, "false: clicks and taps do nothing").Field("onClick", &Button::onClick, "operations run in order at each click").Op("Click", &Button::Click);
  r.Type<InputField>("InputField")
      .Field("text", &InputField::text, "what is typed")
      .Field("placeholder", &InputField::placeholder, "shown while the text is empty")
      .Field("characterLimit", &InputField::characterLimit, "characters; 0 = no limit")
      .Field("onSubmit", &InputField::onSubmit, "operations run in order when the player presses Enter in the field")
      .Op("SetText", &InputField::SetText)
      .Op("Submit", &InputField::Submit);
}

}  // namespace sky
