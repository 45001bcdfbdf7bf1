#include "engine/core/Random.h"

namespace sky {

std::mt19937_64& Random::engine() {
  static std::mt19937_64 e(0x5eed5eedULL);
  return e;
}

void Random::Seed(std::uint64_t seed) { engine().seed(seed); }

std::uint64_t Random::NextU64() { return engine()(); }

float Random::Range(float min, float max) {
  // Built from raw bits rather than a distribution so the sequence is the same on every library.
  const double unit = static_cast<double>(NextU64() >> 11) * (1.0 / 9007199254740992.0);
  return static_cast<float>(min + (max - min) * unit);
}

int Random::Range(int min, int max) {
  if (max <= min) return min;
  const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min);
  return static_cast<int>(min + static_cast<std::int64_t>(NextU64() % span));
}

}  // namespace sky
