/*
 * Turns the preferences table into JSON text and back. Encode stores each value beside its type
 * name, and Decode uses that name, not the look of the JSON value, to choose the check and the C++
 * type. Decode works from the outside in (syntax, version, entries, then each entry) and stops at
 * the first problem. Each failure goes through Fail, so a half-filled table never reaches the
 * caller.
 */
#include "engine/prefs/PrefsCodec.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace sky {

namespace {

using nlohmann::json;

constexpr const char* kInfinity = "Infinity";
constexpr const char* kMinusInfinity = "-Infinity";
constexpr const char* kNaN = "NaN";

// JSON numbers cannot be non-finite, and the library would dump them as null, which DecodeFloat
// refuses. Hence the three marker strings.
json EncodeFloat(float f) {
  if (std::isnan(f)) return kNaN;
  if (std::isinf(f)) return f > 0 ? kInfinity : kMinusInfinity;
  return static_cast<double>(f);
}

// Takes any JSON number, so an integer 3 reads as 3.0f. A string must match a marker exactly;
// "nan" is refused.
std::optional<float> DecodeFloat(const json& v) {
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    if (s == kNaN) return std::numeric_limits<float>::quiet_NaN();
    if (s == kInfinity) return std::numeric_limits<float>::infinity();
    if (s == kMinusInfinity) return -std::numeric_limits<float>::infinity();
    return std::nullopt;
  }
  if (!v.is_number()) return std::nullopt;
  const double d = v.get<double>();
  // A finite number beyond float range was not written by us; refuse rather than turn it into
  // an infinity.
  if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
    return std::nullopt;
  // Exact for values EncodeFloat produced; a hand-typed decimal is rounded to a nearby float.
  return static_cast<float>(d);
}

std::optional<std::int32_t> DecodeInt(const json& v) {
  constexpr auto lo = std::numeric_limits<std::int32_t>::min();
  constexpr auto hi = std::numeric_limits<std::int32_t>::max();
  // Unsigned must be tested first, because is_number_integer is also true for unsigned values.
  // Read as int64, 18446744073709551615 would become -1 and pass the range check; here it is
  // refused, as is 2147483648.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(hi)) return std::nullopt;
    return static_cast<std::int32_t>(u);
  }
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    if (i < lo || i > hi) return std::nullopt;
    return static_cast<std::int32_t>(i);
  }
  return std::nullopt;
}

PrefsCodec::Decoded Fail(std::string why) { return {{}, std::move(why)}; }

}  // namespace

std::string PrefsCodec::Encode(const PrefsEntries& entries) {
  json out_entries = json::object();
  for (const auto& [key, value] : entries) {
    json v;
    if (const auto* i = std::get_if<std::int32_t>(&value)) v = *i;
    else if (const auto* f = std::get_if<float>(&value)) v = EncodeFloat(*f);
    else v = std::get<std::string>(value);
    // The nested braces build an object, because each inner list is a pair starting with a string:
    // an int 3 becomes {"type":"int","value":3}.
    out_entries[key] = {{"type", ToString(TypeOf(value))}, {"value", std::move(v)}};
  }
  const json doc = {{"version", kVersion}, {"entries", std::move(out_entries)}};
  // Without the replace handler, dump throws on a string that is not valid UTF-8.
  return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

PrefsCodec::Decoded PrefsCodec::Decode(std::string_view text) {
  // With exceptions off, a syntax error comes back as a discarded value, which has to be tested
  // before any other use of doc.
  const json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return Fail("not valid JSON (truncated or damaged)");
  if (!doc.is_object()) return Fail("$: expected an object");
  const auto version = doc.find("version");
  // The integer test comes before get, so a version of 1.0 or "1" is refused and not converted.
  if (version == doc.end() || !version->is_number_integer() || version->get<std::int64_t>() != kVersion)
    return Fail("$.version: expected 1");
  const auto entries = doc.find("entries");
  if (entries == doc.end() || !entries->is_object()) return Fail("$.entries: expected an object");

  Decoded result;
  for (const auto& [key, entry] : entries->items()) {
    // Dumping the key as JSON quotes and escapes it, so a key holding quotes or line breaks still
    // gives a readable one-line message.
    const std::string where = "$.entries[" + json(key).dump(-1, ' ', false, json::error_handler_t::replace) + "]";
    if (!entry.is_object()) return Fail(where + ": expected an object");
    const auto type = entry.find("type");
    const auto value = entry.find("value");
    if (type == entry.end() || !type->is_string()) return Fail(where + ".type: expected \"int\", \"float\" or \"string\"");
    if (value == entry.end()) return Fail(where + ".value: missing");
    const auto& typeName = type->get_ref<const std::string&>();
    // The names come from the same ToString that Encode uses, which keeps both directions in step.
    // An "int" entry with value 3.0 fails, while a "float" entry with value 3 is accepted.
    if (typeName == ToString(PrefsType::Int)) {
      const auto i = DecodeInt(*value);
      if (!i) return Fail(where + ".value: expected a 32-bit integer");
      result.entries.emplace(key, *i);
    } else if (typeName == ToString(PrefsType::Float)) {
      const auto f = DecodeFloat(*value);
      if (!f) return Fail(where + ".value: expected a 32-bit float");
      result.entries.emplace(key, *f);
    } else if (typeName == ToString(PrefsType::String)) {
      if (!value->is_string()) return Fail(where + ".value: expected a string");
      result.entries.emplace(key, value->get<std::string>());
    } else {
      return Fail(where + ".type: expected \"int\", \"float\" or \"string\"");
    }
  }
  return result;
}

}  // namespace sky
