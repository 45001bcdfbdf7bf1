#pragma once
// Pointer events on the widget tree: a press, its release and the click they make go to the
// topmost widget under the pointer (and up its parents to the first that handles them).
// Pointer ids: touches by their touch id, mouse buttons negative (-1 left, -2 right, -3 middle).
// Screen positions map onto canvases by Canvas::ScaleFor and RootRectFor, the mapping the
// renderer draws with.
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Scene.h"

namespace sky {

class InputField;

struct PointerEventData {
  int pointerId = 0;
  vec2 position{0.0f};       ///< screen px, origin bottom left
  vec2 pressPosition{0.0f};  ///< where the press began
};

class IPointerDownHandler {
 public:
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(const PointerEventData& e) = 0;
};
class IPointerUpHandler {
 public:
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(const PointerEventData& e) = 0;
};
class IPointerClickHandler {
 public:
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(const PointerEventData& e) = 0;
};

enum class PointerAction { Down, Up };

/// Queues pointer presses and releases and delivers them in the frame's input step, after the
/// input devices have been updated (install it after the input step).
class UiPointerSystem : public SceneSystem {
 public:
  explicit UiPointerSystem(Scene& scene) : scene_(scene) {}

  void Queue(int pointerId, PointerAction action, vec2 screenPos) { queued_.push_back({pointerId, action, screenPos}); }
  void BeginFrame() override;
  /// Pointers still reach the window in front of a suspended game (an ad's close control).
  bool servesWhileSuspended() const override { return true; }

  /// Delivers at once (tests, and back ends that are already inside the frame's input step).
  void Dispatch(int pointerId, PointerAction action, vec2 screenPos);
  /// The object that takes pointer events at screenPos, or nullptr.
  SceneObject* HitTest(vec2 screenPos) const;
  /// Whether a pointer that went down on this widget is still down (buttons draw pressed).
  bool IsPressed(const SceneObject& widget) const;

  /// The input field that takes typed text: the one last pressed, until a press lands elsewhere.
  InputField* focused() const;
  void Focus(InputField* field);
  /// Enter in the focused field: at the frame's input step that field submits
  /// (InputField::Submit) and loses the focus, even when the focus has moved on since.
  void QueueSubmit();

  static UiPointerSystem& Of(Scene& scene);

 private:
  struct Queued {
    int id;
    PointerAction action;
    vec2 pos;
  };
  struct Press {
    int id;
    Ref<SceneObject> target;
    vec2 at;
  };
  Scene& scene_;
  std::vector<Queued> queued_;
  std::vector<Press> presses_;
  Ref<InputField> focused_;
  Ref<InputField> submitting_;
};

}  // namespace sky
