#include "engine/input/Touchscreen.h"

#include <algorithm>
#include <utility>

namespace sky {

const char* ToString(TouchPhase phase) {
  switch (phase) {
    case TouchPhase::Began: return "began";
    case TouchPhase::Moved: return "moved";
    case TouchPhase::Stationary: return "stationary";
    case TouchPhase::Ended: return "ended";
    case TouchPhase::Canceled: return "canceled";
  }
  return "?";
}

std::optional<TouchPhase> ParseTouchPhase(std::string_view text) {
  for (TouchPhase phase : {TouchPhase::Began, TouchPhase::Moved, TouchPhase::Stationary, TouchPhase::Ended,
                           TouchPhase::Canceled}) {
    if (text == ToString(phase)) return phase;
  }
  return std::nullopt;
}

const Touch* Touchscreen::FindTouch(int touchId) const {
  for (const auto& touch : touches_) {
    if (touch.touchId == touchId) return &touch;
  }
  return nullptr;
}

Touch* Touchscreen::Find(int touchId) { return const_cast<Touch*>(std::as_const(*this).FindTouch(touchId)); }

void Touchscreen::ApplyTouch(int touchId, TouchPhase phase, glm::vec2 position) {
  Touch* touch = Find(touchId);
  if (touch != nullptr && !touch->Active()) {
    // The id ended earlier this frame; a new finger with the same id is a new touch.
    if (phase == TouchPhase::Ended || phase == TouchPhase::Canceled) return;
    touches_.erase(touches_.begin() + (touch - touches_.data()));
    touch = nullptr;
  }
  if (touch == nullptr) {
    if (phase == TouchPhase::Ended || phase == TouchPhase::Canceled) return;
    touches_.push_back(Touch{touchId, TouchPhase::Began, position, {0.0f, 0.0f}, position});
  } else {
    touch->delta += position - touch->position;
    touch->position = position;
    if (phase == TouchPhase::Ended || phase == TouchPhase::Canceled) {
      touch->phase = phase;
    } else if (touch->phase == TouchPhase::Stationary) {
      // A finger that went down this frame stays Began for the frame, and one that moved stays
      // Moved, whatever follows.
      touch->phase = phase == TouchPhase::Began ? TouchPhase::Moved : phase;
    }
  }
  FeedPrimary();
}

void Touchscreen::BeginUpdate(const std::vector<const InputControl*>& /*queued*/, bool deviceQueued) {
  std::erase_if(touches_, [](const Touch& touch) { return !touch.Active(); });
  for (auto& touch : touches_) {
    touch.phase = TouchPhase::Stationary;
    touch.delta = {0.0f, 0.0f};
  }
  // With finger events to come, the primary touch's controls move straight to their new values
  // rather than passing through rest first.
  if (!deviceQueued) FeedPrimary();
}

void Touchscreen::Reset() {
  touches_.clear();
  FeedPrimary();
}

void Touchscreen::FeedPrimary() {
  const Touch* primary = touches_.empty() ? nullptr : &touches_.front();
  if (primary == nullptr) {
    // The last position stays readable after the finger is lifted, like a mouse pointer's.
    Feed(*FindControl("delta"), {0.0f, 0.0f});
    Feed(*FindControl("press"), {0.0f, 0.0f});
    return;
  }
  Feed(*FindControl("position"), primary->position);
  Feed(*FindControl("delta"), primary->delta);
  Feed(*FindControl("press"), {primary->Active() ? 1.0f : 0.0f, 0.0f});
}

}  // namespace sky
