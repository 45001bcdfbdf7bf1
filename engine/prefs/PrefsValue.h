#pragma once
// The values a preferences key can hold, and the notifications the store sends about them.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace sky {

enum class PrefsType { Int, Float, String };
/// "int", "float", "string": the names used in the file and in traces.
const char* ToString(PrefsType type);

/// One stored value; the alternative is the key's type.
using PrefsValue = std::variant<std::int32_t, float, std::string>;
PrefsType TypeOf(const PrefsValue& value);

enum class PrefsOp { Set, Flush, Clear };
/// "set", "flush", "clear".
const char* ToString(PrefsOp op);

/// What the store was asked to do. `key` and `value` are filled for Set only.
struct PrefsEvent {
  PrefsOp op = PrefsOp::Set;
  std::string key;
  std::optional<PrefsValue> value;
};

}  // namespace sky
