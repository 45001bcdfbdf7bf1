#pragma once
// How many entries of a board have a lower score, without counting them: each board keeps the
// number of its entries per score bucket on four levels, the buckets of level L being
// 2^(8L) scores wide (level 0 holds each score on its own, level 3 a block of 2^24). The scores
// below s are then the level-3 buckets below s's, plus the level-2 buckets below s's inside its
// level-3 bucket, and so on down to the single scores below s inside its level-1 bucket: at
// most 120 + 3 x 255 rows of the counts, however many entries the board has. The writer keeps
// the counts in the transaction that changes an entry, so they always match the entries.
//
// The rank of an entry is then 1 + that sum + the entries of its own score that rank before it
// (an earlier date, then the name), counted from the entries' rank index.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace skyserver {

struct RankBucket {
  int level = 0;
  std::int64_t bucket = 0;
};

/// A half-open range [from, to) of one level's buckets.
struct RankRange {
  int level = 0;
  std::int64_t from = 0;
  std::int64_t to = 0;
};

struct RankDelta {
  RankBucket bucket;
  int change = 0;  ///< +1 or -1
};

class RankCounts {
 public:
  static constexpr int kLevels = 4;
  static constexpr int kBitsPerLevel = 8;

  /// The bucket of `score` on each level, level 0 first.
  static std::array<RankBucket, kLevels> BucketsOf(std::int64_t score);
  /// The ranges whose counts add up to the number of entries scoring below `score`, top level
  /// first; together they cover exactly the scores 0 to score - 1.
  static std::array<RankRange, kLevels> RangesBelow(std::int64_t score);
  /// What the counts take when an entry's score `removed` (none: a new entry) becomes `added`
  /// (none: the entry goes). Levels where both fall into one bucket are left out.
  static std::vector<RankDelta> Changes(std::optional<std::int64_t> removed, std::optional<std::int64_t> added);
};

}  // namespace skyserver
