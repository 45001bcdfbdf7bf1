#pragma once
// Screen-space widget data. The renderer draws it; headless runs read and click it.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/scene/ClickBinding.h"

namespace sky {

enum class TextAlignment { Left, Center, Right };
enum class FillMethod { None, Horizontal, Vertical, Radial };

/// Root of a widget tree, scaled from its reference resolution to the screen.
class Canvas : public Component {
 public:
  vec2 referenceResolution{1920.0f, 1080.0f};  ///< reference pixels the layout is written in
  int sortOrder = 0;                          ///< higher canvases draw (and take pointers) on top

  /// Screen px per reference px on a screen of that size: the smaller of the two
  /// screen/reference ratios, so the whole reference layout fits on any screen. The one mapping
  /// drawing, hit-testing and code-made layouts share.
  float ScaleFor(vec2 screen) const;
  /// The canvas's root rect in reference px (x, y, width, height) on a screen of that size: the
  /// screen divided by the scale, so the spare room on the longer side goes to widgets anchored
  /// to the edges.
  vec4 RootRectFor(vec2 screen) const;
};

/// Rect layout of a widget inside its parent rect, in reference pixels.
class RectTransform : public Component {
 public:
  vec2 anchorMin{0.5f, 0.5f};        ///< parent-relative corner 0..1
  vec2 anchorMax{0.5f, 0.5f};        ///< parent-relative corner 0..1
  vec2 pivot{0.5f, 0.5f};            ///< own point that sits on the anchored position, 0..1
  vec2 anchoredPosition{0.0f, 0.0f}; ///< reference px from the anchors to the pivot
  vec2 sizeDelta{100.0f, 100.0f};    ///< reference px added to the anchors' span

  /// The rect (x, y, width, height; y up from the bottom) inside a parent rect.
  vec4 Resolve(vec4 parentRect) const;
};

class Text : public Component {
 public:
  std::string text;
  float fontSize = 32.0f;  ///< reference px
  Color color{};
  TextAlignment alignment = TextAlignment::Center;

  const std::string& GetText() const { return text; }
  void SetText(std::string value) { text = std::move(value); }
};

class Image : public Component {
 public:
  Color color{};
  FillMethod fillMethod = FillMethod::None;

  /// Part of the image shown, always within [0, 1].
  float fillAmount() const { return fillAmount_; }
  void SetFillAmount(float amount);

 private:
  float fillAmount_ = 1.0f;
};

class Button : public Component {
 public:
  bool interactable = true;
  std::vector<ClickBinding> onClick;

  /// A click: runs the bound operations in order; nothing while not interactable or hidden.
  /// Returns whether it ran.
  bool Click();
  /// Operations added in code run after the scene's bindings.
  void AddListener(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }

 private:
  std::vector<std::function<void()>> listeners_;
};

class InputField : public Component {
 public:
  std::string text;
  std::string placeholder;
  int characterLimit = 0;  ///< characters; 0 = no limit
  std::vector<ClickBinding> onSubmit;  ///< run in order when the player confirms the text (Enter)

  /// Sets the text as typed, cut to the character limit (counted in code points).
  void SetText(std::string value);
  /// Typing: adds UTF-8 text at the end, as far as the character limit allows.
  void Type(std::string_view typed) { SetText(text + std::string(typed)); }
  /// Backspace: removes the last code point.
  void DeleteBackward();
  /// Enter: runs the submit bindings, as the button next to the field would. Nothing while
  /// hidden. Returns whether it ran.
  bool Submit();
};

void RegisterUiTypes();

}  // namespace sky
