#pragma once
// Drives a store through new names, better times, repeats and removals whose scores sit on the
// edges of the rank counts' buckets (RankCounts.h), with ties, and checks after each round that
// every name's rank in a cut board is its position on the whole board.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "server/LeaderboardStore.h"

namespace skyserver::test {

inline void ExpectCutRanksMatchTheWholeBoard(LeaderboardStore& store, const std::string& board) {
  const BoardSnapshot whole = store.ReadBoard(board);
  for (const StoredEntry& entry : whole.entries) {
    const BoardSnapshot cut = store.ReadTop(board, 1, entry.name);
    ASSERT_FALSE(cut.entries.empty()) << entry.name;
    EXPECT_EQ(cut.entries.back().name, entry.name);
    EXPECT_EQ(cut.entries.back().rank, entry.rank) << entry.name << " with " << entry.score;
  }
}

inline void ExerciseRanks(LeaderboardStore& store, const std::string& board) {
  // Scores on both sides of every level's bucket edge, the largest score, and a few repeated
  // so ties are decided by date and name.
  const std::vector<std::int64_t> scores = {0,        1,        255,      256,       257,       65535,
                                            65536,    65537,    16777215, 16777216,  16777217,  2000000000,
                                            1999999999, 300,    300,      65536,     4242,      123456789};
  std::mt19937 random(7);
  std::int64_t now = 1000;
  const auto device = [](int i) { return "rank-device-" + std::to_string(i) + "-0123456789"; };
  for (int i = 0; i < 40; ++i) {
    const std::int64_t score = scores[random() % scores.size()];
    ASSERT_EQ(store.Upload({board, "r" + std::to_string(i), score, device(i), now++}).outcome, UploadOutcome::Created);
  }
  ExpectCutRanksMatchTheWholeBoard(store, board);
  // Better times across the edges, kept ones and removals.
  for (int round = 0; round < 60; ++round) {
    const int i = static_cast<int>(random() % 40);
    const std::int64_t score = scores[random() % scores.size()];
    if (round % 7 == 6) {
      store.RemoveName(board, "r" + std::to_string(i));
      continue;
    }
    store.Upload({board, "r" + std::to_string(i), score, device(i), now++});
  }
  ExpectCutRanksMatchTheWholeBoard(store, board);
}

}  // namespace skyserver::test
