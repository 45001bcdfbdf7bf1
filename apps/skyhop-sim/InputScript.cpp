/*
 * Turns an input script's JSON into a list of checked events in frame order. LoadInputScript reads
 * and parses a file and passes it on; ParseInputScript also takes JSON built in memory, which is
 * how the course bot sends its events through the same checks. For each event it finds the one key
 * that names the kind, then checks the value that this kind needs, and it sorts the list at the
 * end. The first bad entry stops the reading and is named by its place in the JSON.
 */
#include "apps/skyhop-sim/InputScript.h"

#include <algorithm>
#include <utility>

#include "engine/replay/Recording.h"
#include "engine/scene/Codecs.h"
#include "engine/scene/SceneLoader.h"

namespace sim {

namespace {
// 16 shifted left by 20 bits is 16,777,216 bytes, or 16 MiB.
constexpr size_t kMaxScriptBytes = 16u << 20;
}

bool LoadInputScript(const std::string& path, InputScript& out, std::string& error) {
  std::string text;
  if (!sky::ReadFileCapped(path, kMaxScriptBytes, text, error)) {
    error = path + ": " + error;
    return false;
  }
  nlohmann::json root;
  if (!sky::ParseJsonText(text, root, error)) {
    error = path + ": " + error;
    return false;
  }
  return ParseInputScript(root, path, out, error);
}

// The result is filled as the reading goes, so after a failure out may hold the events before the
// bad one; use it only when this returns true.
bool ParseInputScript(const nlohmann::json& root, const std::string& name, InputScript& out, std::string& error) {
  auto fail = [&](const std::string& where, const std::string& why) {
    error = name + ": at " + where + ": " + why;
    return false;
  };
  if (!root.is_object() || !root.contains("events") || !root["events"].is_array())
    return fail("/", "expected {\"events\": [...]}");
  const auto& events = root["events"];
  out.events.clear();
  // Without this, an InputScript that is used again would keep its old length when the new script
  // gives no "frames".
  out.frames.reset();
  if (root.contains("frames")) {
    if (!root["frames"].is_number_integer() || root["frames"].get<long long>() < 1)
      return fail("/frames", "the run's length is a number of frames, 1 or more; found " + sky::Describe(root["frames"]));
    out.frames = root["frames"].get<long long>();
  }
  for (size_t i = 0; i < events.size(); ++i) {
    const auto& e = events[i];
    const std::string at = "/events/" + std::to_string(i);
    if (!e.is_object()) return fail(at, "expected an event object, found " + sky::Describe(e));
    if (!e.contains("frame") || !e["frame"].is_number_integer() || e["frame"].get<long long>() < 1)
      return fail(at + "/frame", "every event needs a \"frame\" of 1 or more");
    ScriptEvent ev;
    ev.frame = e["frame"].get<long long>();
    // Counts the kind keys found. A later key may overwrite the kind and target of an earlier one,
    // which does not matter, because a count other than 1 is refused below.
    int kinds = 0;
    // An absent key gives true and only a value of the wrong type gives false, so the chain below
    // tries each string kind unless one has a bad value.
    auto str = [&](const char* key, ScriptEvent::Kind kind) -> bool {
      if (!e.contains(key)) return true;
      ++kinds;
      if (!e[key].is_string()) return fail(at + "/" + key, std::string("expected a string, found ") + sky::Describe(e[key]));
      ev.kind = kind;
      ev.target = e[key].get<std::string>();
      return true;
    };
    if (!str("key", ScriptEvent::Kind::Key) || !str("mouse", ScriptEvent::Kind::Mouse) ||
        !str("gamepad", ScriptEvent::Kind::Gamepad) || !str("click", ScriptEvent::Kind::Click) ||
        !str("call", ScriptEvent::Kind::Call) || !str("set", ScriptEvent::Kind::Set) ||
        !str("submit", ScriptEvent::Kind::Submit))
      return false;
    if (e.contains("pointer")) {
      ++kinds;
      ev.kind = ScriptEvent::Kind::Pointer;
      const auto& p = e["pointer"];
      if (!p.is_object() || !p.contains("id") || !p["id"].is_number_integer() || !p.contains("phase") ||
          !p["phase"].is_string() || !p.contains("pos") || !p["pos"].is_array() || p["pos"].size() != 2 ||
          !p["pos"][0].is_number() || !p["pos"][1].is_number())
        return fail(at + "/pointer", "expected {\"id\": N, \"phase\": \"began|moved|stationary|ended|canceled\", \"pos\": [x, y]}");
      const std::string phase = p["phase"].get<std::string>();
      if (phase != "began" && phase != "moved" && phase != "stationary" && phase != "ended" && phase != "canceled")
        return fail(at + "/pointer/phase", "unknown phase \"" + phase + "\"");
      ev.value = p;
    }
    if (e.contains("screen")) {
      ++kinds;
      ev.kind = ScriptEvent::Kind::Screen;
      if (!sky::ReadScreenSize(e["screen"]))
        return fail(at + "/screen", "expected [width, height] in pixels, 1 to " + std::to_string(sky::kMaxScreenSide) +
                                        " each, found " + sky::Describe(e["screen"]));
      ev.value = e["screen"];
    }
    // For these two the key's own value is the state to set, so no separate "value" is read.
    for (const auto& [key, kind] : {std::pair{"touch", ScriptEvent::Kind::Touch}, std::pair{"online", ScriptEvent::Kind::Online}}) {
      if (!e.contains(key)) continue;
      ++kinds;
      ev.kind = kind;
      if (!e[key].is_boolean()) return fail(at + "/" + key, std::string("expected true or false, found ") + sky::Describe(e[key]));
      ev.value = e[key];
    }
    // With no kind key ev.kind would still hold its default, so 0 is refused as well as 2. An
    // event with both "key" and "click" counts 2.
    if (kinds != 1)
      return fail(at, "an event has exactly one of key, mouse, gamepad, pointer, click, call, set, submit, screen, touch, online");
    // Needs the count above, which settles ev.kind. The kinds that fall to the default are
    // complete by now: click, call and submit have only a target, while pointer, screen, touch and
    // online took their value earlier.
    switch (ev.kind) {
      case ScriptEvent::Kind::Key:
        if (!e.contains("down") || !e["down"].is_boolean()) return fail(at + "/down", "a key event needs \"down\": true or false");
        ev.value = e["down"];
        break;
      case ScriptEvent::Kind::Mouse:
      case ScriptEvent::Kind::Gamepad: {
        if (!e.contains("value")) return fail(at + "/value", "a control event needs a \"value\"");
        const auto& v = e["value"];
        // Both forms come from the bot: 1 or 0 for a button, and a pair for the left stick.
        const bool ok = v.is_number() || v.is_boolean() ||
                        (v.is_array() && v.size() == 2 && v[0].is_number() && v[1].is_number());
        if (!ok) return fail(at + "/value", "expected a number, a bool or [x, y], found " + sky::Describe(v));
        ev.value = v;
        break;
      }
      case ScriptEvent::Kind::Set:
        // Only presence is checked here; any JSON value passes, null included.
        if (!e.contains("value")) return fail(at + "/value", "a set event needs a \"value\"");
        ev.value = e["value"];
        break;
      default: break;
    }
    out.events.push_back(std::move(ev));
  }
  // The sort is stable, so events of one frame keep their written order: frames 5, 3, 5 become 3,
  // the first 5, then the second. The pilot lists a frame's button releases before its new
  // presses, and swapping the two for one button would leave it up.
  std::stable_sort(out.events.begin(), out.events.end(),
                   [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
  return true;
}

}  // namespace sim
