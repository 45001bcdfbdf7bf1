#pragma once
// The preferences file format:
//   {"version":1,"entries":{"key":{"type":"int"|"float"|"string","value":...}}}
// Floats are written as the shortest decimal that reads back as the same double, and every
// 32-bit float is exactly a double, so a float reads back bit-identical. JSON has no
// infinities or NaN; those are written as the strings "Infinity", "-Infinity" and "NaN".
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/prefs/PrefsValue.h"

namespace sky {

using PrefsEntries = std::map<std::string, PrefsValue, std::less<>>;

class PrefsCodec {
 public:
  static constexpr int kVersion = 1;

  /// Never fails: bytes that are not valid UTF-8 in a string are replaced by U+FFFD.
  static std::string Encode(const PrefsEntries& entries);

  struct Decoded {
    PrefsEntries entries;
    std::string error;  ///< empty when the text was a valid file; otherwise what is wrong and where
  };
  /// Accepts only a complete, well-typed file; anything else yields an error and no entries.
  static Decoded Decode(std::string_view text);
};

}  // namespace sky
