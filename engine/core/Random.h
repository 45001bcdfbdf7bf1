#pragma once
// The one random source of the engine; seeded, so a seeded run repeats exactly.
#include <cstdint>
#include <random>

namespace sky {

class Random {
 public:
  static void Seed(std::uint64_t seed);
  /// Uniform float in [min, max].
  static float Range(float min, float max);
  /// Uniform integer in [min, max) like the usual game convention; min when max <= min.
  static int Range(int min, int max);
  static std::uint64_t NextU64();

 private:
  static std::mt19937_64& engine();
};

}  // namespace sky
