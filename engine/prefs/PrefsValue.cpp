/*
 * Gives the value types and store operations their text names; the codec writes and compares the
 * type names, so renaming one makes Decode refuse files saved earlier.
 */
#include "engine/prefs/PrefsValue.h"

namespace sky {

const char* ToString(PrefsType type) {
  switch (type) {
    case PrefsType::Int: return "int";
    case PrefsType::Float: return "float";
    case PrefsType::String: return "string";
  }
  // Reached only by a value outside the enumerators.
  return "int";
}

PrefsType TypeOf(const PrefsValue& value) {
  if (std::holds_alternative<std::int32_t>(value)) return PrefsType::Int;
  if (std::holds_alternative<float>(value)) return PrefsType::Float;
  return PrefsType::String;
}

const char* ToString(PrefsOp op) {
  switch (op) {
    case PrefsOp::Set: return "set";
    case PrefsOp::Flush: return "flush";
    case PrefsOp::Clear: return "clear";
  }
  return "set";
}

}  // namespace sky
