/*
 * Converts a curve to and from its JSON array of keys. Read hands each element to ReadKey, which
 * sends each member through ReadNumber, and the curve's constructor then sorts the collected keys.
 * Errors travel back the same way, and each level puts its own part in front of the path. Write
 * emits all four members of a key, with infinite tangents as the strings that ReadNumber accepts.
 */
#pragma once
// Scene-file form of a curve: its keys in any order, tangents optional (0 when left out):
//   [{"time": 0, "value": 0, "inTangent": 0, "outTangent": 0}, {"time": 1, "value": 1}]
// Include this wherever a component registers an AnimationCurve field.
#include <cmath>
#include <limits>

#include "engine/anim/AnimationCurve.h"
#include "engine/scene/Codecs.h"

namespace sky {

template <>
struct Codec<AnimationCurve> {
  static void Read(AnimationCurve& curve, const json& j, ReadContext&) {
    if (!j.is_array()) Expected("an array of keys {time, value, inTangent, outTangent}", j);
    std::vector<Keyframe> keys;
    keys.reserve(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) {
      try {
        keys.push_back(ReadKey(j[i]));
      } catch (CodecError& e) {
        // ReadKey has already added the member's name, so a bad time in the second key is reported
        // at "/1/time". The exception is caught by reference, so the bare throw passes on the
        // changed path.
        e.path = "/" + std::to_string(i) + e.path;
        throw;
      }
    }
    // Assigned only once every key has been read; a key that throws leaves the curve as it was.
    curve = AnimationCurve(std::move(keys));
  }

  static std::string Kind() { return "curve: array of keys {time, value, inTangent, outTangent}"; }
  static json Write(const AnimationCurve& curve) {
    json out = json::array();
    for (const Keyframe& k : curve.keys())
      out.push_back({{"time", k.time}, {"value", k.value}, {"inTangent", Tangent(k.inTangent)},
                     {"outTangent", Tangent(k.outTangent)}});
    return out;
  }

 private:
  // JSON has no number for infinity, so a stepped tangent is written as a string.
  static json Tangent(float t) {
    if (std::isinf(t)) return t > 0 ? "Infinity" : "-Infinity";
    return t;
  }

  static Keyframe ReadKey(const json& j) {
    if (!j.is_object()) Expected("a key {time, value, inTangent, outTangent}", j);
    Keyframe k;
    // Tracked separately because 0 is a valid time and value, so the defaults cannot show that a
    // member was left out.
    bool hasTime = false, hasValue = false;
    for (auto it = j.begin(); it != j.end(); ++it) {
      float* target = nullptr;
      if (it.key() == "time") {
        target = &k.time;
        hasTime = true;
      } else if (it.key() == "value") {
        target = &k.value;
        hasValue = true;
      } else if (it.key() == "inTangent") {
        target = &k.inTangent;
      } else if (it.key() == "outTangent") {
        target = &k.outTangent;
      } else {
        // A misspelled tangent would otherwise go unnoticed and count as 0.
        throw CodecError("unknown member \"" + it.key() + "\" (members: time, value, inTangent, outTangent)",
                         "/" + it.key());
      }
      try {
        ReadNumber(*target, it.value(), it.key() == "inTangent" || it.key() == "outTangent");
      } catch (CodecError& e) {
        e.path = "/" + it.key() + e.path;
        throw;
      }
    }
    if (!hasTime || !hasValue) throw CodecError("a key needs both \"time\" and \"value\"");
    return k;
  }

  /// Tangents may also be "Infinity" or "-Infinity": a stepped segment.
  static void ReadNumber(float& out, const json& j, bool isTangent) {
    // Only tangents take the strings; for time and value a string goes on to the float codec like
    // any other JSON value.
    if (isTangent && j.is_string()) {
      const auto& s = j.get_ref<const std::string&>();
      if (s == "Infinity" || s == "-Infinity") {
        out = (s[0] == '-' ? -1.0f : 1.0f) * std::numeric_limits<float>::infinity();
        return;
      }
    }
    ReadContext none;
    Codec<float>::Read(out, j, none);
  }
};

}  // namespace sky
