#include "engine/ui/Widgets.h"

#include <algorithm>

#include "engine/core/SceneObject.h"
#include "engine/scene/Registry.h"

namespace sky {

float Canvas::ScaleFor(vec2 screen) const {
  // The layout is written in reference pixels and scaled to the screen's width.
  return screen.x / std::max(1.0f, referenceResolution.x);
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
  const float w = (x1 - x0) + sizeDelta.x;
  const float h = (y1 - y0) + sizeDelta.y;
  // The pivot sits at the anchored position, measured from the anchors' pivot-weighted point.
  const float px = x0 + (x1 - x0) * pivot.x + anchoredPosition.x;
  const float py = y0 + (y1 - y0) * pivot.y + anchoredPosition.y;
  return {px - w * pivot.x, py - h * pivot.y, w, h};
}

void Image::SetFillAmount(float amount) {
  if (!(amount >= 0.0f)) amount = 0.0f;  // NaN too
  fillAmount_ = amount > 1.0f ? 1.0f : amount;
}

bool Button::Click() {
  if (!interactable || !isActiveAndEnabled()) return false;
  // Copy: an operation may rebuild this button's bindings.
  const auto bindings = onClick;
  for (const auto& b : bindings) b.Invoke();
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
      if ((c & 0xC0) != 0x80) {
        if (count == characterLimit) break;
        ++count;
      }
    }
    value.resize(i);
  }
  text = std::move(value);
}

void RegisterUiTypes() {
  EnumTable::Register<TextAlignment>({{"left", TextAlignment::Left}, {"center", TextAlignment::Center}, {"right", TextAlignment::Right}});
  EnumTable::Register<FillMethod>({{"none", FillMethod::None},
                                   {"horizontal", FillMethod::Horizontal},
                                   {"vertical", FillMethod::Vertical},
                                   {"radial", FillMethod::Radial}});
  Registry& r = Registry::Instance();
  r.Type<Canvas>("Canvas").Field("referenceResolution", &Canvas::referenceResolution).Field("sortOrder", &Canvas::sortOrder);
  r.Type<RectTransform>("RectTransform")
      .Field("anchorMin", &RectTransform::anchorMin)
      .Field("anchorMax", &RectTransform::anchorMax)
      .Field("pivot", &RectTransform::pivot)
      .Field("anchoredPosition", &RectTransform::anchoredPosition)
      .Field("sizeDelta", &RectTransform::sizeDelta);
  r.Type<Text>("Text")
      .Field("text", &Text::text)
      .Field("fontSize", &Text::fontSize)
      .Field("color", &Text::color)
      .Field("alignment", &Text::alignment);
  r.Type<Image>("Image")
      .Field("color", &Image::color)
      .Property("fillAmount", &Image::fillAmount, &Image::SetFillAmount)
      .Field("fillMethod", &Image::fillMethod);
  r.Type<Button>("Button").Field("interactable", &Button::interactable).Field("onClick", &Button::onClick).Op("Click", &Button::Click);
  r.Type<InputField>("InputField")
      .Field("text", &InputField::text)
      .Field("placeholder", &InputField::placeholder)
      .Field("characterLimit", &InputField::characterLimit)
      .Op("SetText", &InputField::SetText);
}

}  // namespace sky
