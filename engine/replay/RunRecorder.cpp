/*
 * Rebuilds each event with its frame number and appends it to one JSON array. Snapshot copies that
 * array and the header out, so recording can go on afterwards.
 */
#include "engine/replay/RunRecorder.h"

namespace sky {

void RunRecorder::Record(long long frame, nlohmann::json event) {
  // "frame" first, as people write scripts; the rest keeps the event's own order.
  nlohmann::json line = nlohmann::json::object();
  line["frame"] = frame;
  // The argument wins over a "frame" already in the event: Record(7, {"frame": 3, "down": true})
  // stores frame 7.
  for (auto it = event.begin(); it != event.end(); ++it)
    if (it.key() != "frame") line[it.key()] = std::move(it.value());
  events_.push_back(std::move(line));
}

nlohmann::json RunRecorder::KeyEvent(std::string_view key, bool down) {
  return {{"key", std::string(key)}, {"down", down}};
}

nlohmann::json RunRecorder::ControlEvent(std::string_view device, std::string_view control, nlohmann::json value) {
  return {{std::string(device), std::string(control)}, {"value", std::move(value)}};
}

nlohmann::json RunRecorder::PointerEvent(int id, std::string_view phase, float x, float y) {
  // The inner {x, y} becomes a JSON array because its first element is no string.
  return {{"pointer", {{"id", id}, {"phase", std::string(phase)}, {"pos", {x, y}}}}};
}

Recording RunRecorder::Snapshot(long long frames) const {
  Recording r;
  r.header = header_;
  r.frames = frames;
  r.events = events_;
  return r;
}

}  // namespace sky
