#pragma once
// Records a run as it is played: every event the input devices and the user-interface pointer
// receive, in the input script's form, at the frame whose input step takes it. The platform back
// end (or the simulator) hands each event over as it queues it; a frame's events keep their order.
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/replay/Recording.h"

namespace sky {

class RunRecorder {
 public:
  explicit RunRecorder(RecordingHeader header) : header_(std::move(header)) {}

  /// One event ({"key": "space", "down": true}, …) taken by the input step of `frame`.
  void Record(long long frame, nlohmann::json event);

  // The input script's events, for a back end that records what it queues.
  static nlohmann::json KeyEvent(std::string_view key, bool down);
  /// `device` is "mouse" or "gamepad"; the value is a number, a bool or [x, y].
  static nlohmann::json ControlEvent(std::string_view device, std::string_view control, nlohmann::json value);
  /// A finger (id 0 and up) or a mouse button (-1 left, -2 right, -3 middle): device and pointer.
  static nlohmann::json PointerEvent(int id, std::string_view phase, float x, float y);

  /// The run so far as a recording of `frames` frames.
  Recording Snapshot(long long frames) const;
  const RecordingHeader& header() const { return header_; }
  std::size_t eventCount() const { return events_.size(); }

 private:
  RecordingHeader header_;
  nlohmann::json events_ = nlohmann::json::array();
};

}  // namespace sky
