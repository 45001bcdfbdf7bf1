/*
 * Names a score's bucket on each level by shifting it right eight bits per level, for reading
 * counts and for updating them. The functions are pure and expect scores of 0 or more.
 */
#include "server/RankCounts.h"

namespace skyserver {

std::array<RankBucket, RankCounts::kLevels> RankCounts::BucketsOf(std::int64_t score) {
  std::array<RankBucket, kLevels> buckets;
  for (int level = 0; level < kLevels; ++level) buckets[level] = {level, score >> (kBitsPerLevel * level)};
  return buckets;
}

std::array<RankRange, RankCounts::kLevels> RankCounts::RangesBelow(std::int64_t score) {
  std::array<RankRange, kLevels> ranges;
  for (int level = kLevels - 1; level >= 0; --level) {
    // For 70000, levels 3 to 0 give [0, 0), [0, 1), [256, 273) and [69888, 70000): 0 + 65536 +
    // 4352 + 112 scores, exactly those below it.
    const std::int64_t own = score >> (kBitsPerLevel * level);
    // The top level starts at 0; every other one at the first bucket inside the level above's.
    const std::int64_t first = level == kLevels - 1 ? 0 : (own >> kBitsPerLevel) << kBitsPerLevel;
    ranges[kLevels - 1 - level] = {level, first, own};
  }
  return ranges;
}

std::vector<RankDelta> RankCounts::Changes(std::optional<std::int64_t> removed, std::optional<std::int64_t> added) {
  std::vector<RankDelta> changes;
  for (int level = 0; level < kLevels; ++level) {
    const int shift = kBitsPerLevel * level;
    // Going from 300 to 310 changes only level 0, since both lie in bucket 1 of level 1.
    if (removed && added && (*removed >> shift) == (*added >> shift)) continue;
    if (removed) changes.push_back({{level, *removed >> shift}, -1});
    if (added) changes.push_back({{level, *added >> shift}, +1});
  }
  return changes;
}

}  // namespace skyserver
