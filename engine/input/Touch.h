#pragma once
// One finger on the touch screen as the frame sees it.
#include <optional>
#include <string_view>

#include <glm/vec2.hpp>

namespace sky {

/// Began and Moved last one frame and then read as Stationary; Ended and Canceled touches stay in
/// the frame's list for the frame they end in and are gone from the next.
enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

const char* ToString(TouchPhase phase);
/// "began", "moved", "stationary", "ended", "canceled".
std::optional<TouchPhase> ParseTouchPhase(std::string_view text);

struct Touch {
  int touchId = 0;
  TouchPhase phase = TouchPhase::Began;
  glm::vec2 position{0.0f, 0.0f};       ///< screen pixels
  glm::vec2 delta{0.0f, 0.0f};          ///< screen pixels moved during this frame
  glm::vec2 startPosition{0.0f, 0.0f};  ///< screen pixels where the finger went down

  bool Active() const { return phase != TouchPhase::Ended && phase != TouchPhase::Canceled; }
};

}  // namespace sky
