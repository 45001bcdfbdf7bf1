/*
 * Runs the simulator frame by frame with a pilot at its controls and writes down what the pilot
 * pressed. Each turn asks the pilot for the coming frame's events, passes them one by one through
 * the script parser into the simulator, records them and then steps the frame; the events must be
 * in before their frame runs. The first error text ends the run. FormatScript later prints the
 * recorded script as text.
 */
#include "apps/course-bot/Drive.h"

#include <algorithm>
#include <chrono>
#include <iterator>

#include "apps/course-bot/Pilot.h"
#include "apps/skyhop-sim/Simulator.h"

namespace bot {

DriveResult Drive(const DriveOptions& options) {
  DriveResult result;
  Route route;
  if (!LoadRoute(options.route, route, result.error)) return result;
  sim::SimOptions simOptions = options.sim;
  simOptions.input.clear();
  sim::Simulator simulator(simOptions);
  if (!simulator.Setup(result.error)) return result;

  Pilot pilot(std::move(route));
  nlohmann::json events = nlohmann::json::array();
  std::vector<nlohmann::json> frameEvents;
  const auto start = std::chrono::steady_clock::now();
  while (!pilot.done() && simulator.frame() < options.maxFrames) {
    // The events belong to the frame about to run, one past the last one stepped.
    const long long frame = simulator.frame() + 1;
    if (!pilot.Decide(simulator.scene(), frame, frameEvents, result.error)) break;
    for (const nlohmann::json& e : frameEvents) {
      // Through the script's own reader, so that the run sees exactly what a replay will.
      sim::InputScript one;
      if (!sim::ParseInputScript({{"events", {e}}}, "course-bot", one, result.error) ||
          !simulator.ApplyEvent(one.events.front(), result.error))
        break;
      events.push_back(e);
    }
    // The break above leaves only the event loop, so the error text is tested here before a frame
    // can run with part of its input.
    if (!result.error.empty() || !simulator.StepFrame(result.error)) break;
  }
  result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.frames = simulator.frame();
  result.deaths = pilot.deaths();
  result.falls = pilot.falls();
  // The step can still fail in the frame in which the pilot gets done, and such a run does not
  // count as finished.
  result.finished = pilot.done() && result.error.empty();
  if (result.error.empty() && !result.finished)
    result.error = "the route did not end within " + std::to_string(options.maxFrames) + " frames (at " + pilot.Where() + ")";
  result.script = {{"frames", result.frames}, {"events", std::move(events)}};
  return result;
}

namespace {
/// One event as a person writes it: the frame, what is pressed or clicked, then its value.
std::string FormatEvent(const nlohmann::json& event) {
  // The JSON object lists its keys alphabetically, "down" before "frame"; this order gives
  // {"frame": 5, "key": "leftCtrl", "down": true}.
  static const char* const order[] = {"frame", "key",  "gamepad", "mouse", "pointer",
                                      "click", "call", "set",     "down",  "value"};
  std::string out = "{";
  auto add = [&out](const std::string& key, const nlohmann::json& value) {
    if (out.size() > 1) out += ", ";
    out += nlohmann::json(key).dump() + ": " + value.dump();
  };
  for (const char* key : order)
    if (event.contains(key)) add(key, event[key]);
  // Anything else after them, so that nothing an event holds is ever left out.
  for (auto it = event.begin(); it != event.end(); ++it)
    if (std::find(std::begin(order), std::end(order), it.key()) == std::end(order)) add(it.key(), it.value());
  return out + "}";
}
}  // namespace

std::string FormatScript(const nlohmann::json& script, const std::string& comment) {
  std::string out;
  size_t from = 0;
  // An empty comment writes no line, and a closing newline adds no blank one, because from then
  // equals the size. On a last line without a newline, end is npos and substr stops at the end of
  // the text.
  while (from < comment.size()) {
    const size_t end = comment.find('\n', from);
    out += "// " + comment.substr(from, end - from) + "\n";
    if (end == std::string::npos) break;
    from = end + 1;
  }
  out += "{\"frames\": " + script["frames"].dump() + ", \"events\": [\n";
  const auto& events = script["events"];
  for (size_t i = 0; i < events.size(); ++i) out += "  " + FormatEvent(events[i]) + (i + 1 < events.size() ? ",\n" : "\n");
  out += "]}\n";
  return out;
}

}  // namespace bot
