// libFuzzer target over the saved-progress file format: any text either decodes to well-typed
// entries or is refused with a reason, and whatever decodes encodes to text that decodes to the
// same entries (floats bit-identical, NaN included).
#include <bit>
#include <cstdint>
#include <string_view>
#include <variant>

#include "engine/prefs/PrefsCodec.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

bool SameValue(const sky::PrefsValue& a, const sky::PrefsValue& b) {
  if (a.index() != b.index()) return false;
  if (const float* f = std::get_if<float>(&a)) return std::bit_cast<std::uint32_t>(*f) == std::bit_cast<std::uint32_t>(std::get<float>(b));
  return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const sky::PrefsCodec::Decoded decoded = sky::PrefsCodec::Decode(text);
  if (!decoded.error.empty()) {
    Require(decoded.entries.empty());
    return 0;
  }
  const sky::PrefsCodec::Decoded again = sky::PrefsCodec::Decode(sky::PrefsCodec::Encode(decoded.entries));
  Require(again.error.empty());
  Require(again.entries.size() == decoded.entries.size());
  for (auto a = decoded.entries.begin(), b = again.entries.begin(); a != decoded.entries.end(); ++a, ++b) {
    Require(a->first == b->first);
    Require(SameValue(a->second, b->second));
  }
  return 0;
}
